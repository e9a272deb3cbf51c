#include "plataforma/enlace_kalovet.h"

#include <dlfcn.h>

#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace plataforma::kalovet {

namespace {

using FnRebre = const char *(*)();
using FnEnviar = int32_t (*)(const char *);

constexpr const char *kNombreLibreria = "libkalovet.so";
constexpr const char *kRutaFijaLibreria = "/opt/kalovet/libkalovet.so";

FnRebre rebre = nullptr;
FnEnviar enviar = nullptr;

// The exchange token and what the exchanges left behind; all under m.
std::mutex m;
std::condition_variable cv;
bool ocupado = false;    // an exchange is in flight
uint64_t hechos = 0;     // exchanges ended
bool ultimo_ok = true;   // how the last one ended
bool perdido = false;    // the simulator is known not to answer (said on stderr)
bool pendiente = false;  // `ultima` did not reach the simulator
std::string ultima;      // the last write message

void avisar(const char *texto) {
  const char *host = std::getenv("KALOVET_HOST");
  std::fprintf(stderr, "TARJETA7240=kalovet: %s (%s)\n", texto, host && *host ? host : "127.0.0.1:1024");
  std::fflush(stderr);
}

// Takes the token for one exchange. False when the caller must fail at once:
// the exchange it found in flight has just failed.
bool tomar_turno() {
  std::unique_lock lk(m);
  if (ocupado) {
    const uint64_t n = hechos;
    cv.wait(lk, [&] { return hechos != n; });  // bounded by the client library
    if (!ultimo_ok) return false;
    cv.wait(lk, [] { return !ocupado; });
  }
  ocupado = true;
  return true;
}

// Gives the token back with the exchange's outcome; tells the user when the
// simulator stops or starts answering again.
void dejar_turno(bool ok) {
  {
    std::lock_guard lk(m);
    ocupado = false;
    ++hechos;
    ultimo_ok = ok;
    if (!ok && !perdido)
      avisar(
          "the simulator kalovet does not answer: digital inputs read all ones, "
          "conversions time out, running acquisitions stop");
    else if (ok && perdido)
      avisar("the simulator kalovet answers again");
    perdido = !ok;
  }
  cv.notify_all();
}

// Sends a write message; needs the token.
bool enviar_con_turno(const std::string &mensaje) {
  const bool ok = enviar(mensaje.c_str()) == 0;
  std::lock_guard lk(m);
  if (mensaje == ultima) pendiente = !ok;
  return ok;
}

// After an exchange that succeeded: the write message that earlier did not
// get through, once more. Needs the token.
bool reenviar_pendiente() {
  std::string mensaje;
  {
    std::lock_guard lk(m);
    if (!pendiente) return true;
    mensaje = ultima;
  }
  return enviar_con_turno(mensaje);
}

}  // namespace

bool leer_estado(std::string_view texto, Entradas &e) {
  if (texto.size() < 17 || texto[16] != ',') return false;
  Entradas r;
  for (int k = 0; k < 16; ++k)
    if (texto[k] == '1') r.di = uint16_t(r.di | (1u << k));
  const char *p = texto.data() + 17;
  const char *fin = texto.data() + texto.size();
  for (int k = 0; k < 16; ++k) {
    if (k > 0) {
      if (p == fin || *p != ',') return false;
      ++p;
    }
    const auto [q, error] = std::from_chars(p, fin, r.voltios[k]);
    if (error != std::errc()) return false;
    p = q;
  }
  if (p != fin) return false;
  e = r;
  return true;
}

double voltios_DA(uint16_t registro) { return 5.0 * double(registro & 0x0FFFu) / 4096.0; }

std::string componer_escritura(uint16_t salidas, double da0, double da1) {
  std::string texto(16, '0');
  for (int i = 0; i < 16; ++i)
    if ((salidas >> (15 - i)) & 1u) texto[i] = '1';
  for (double v : {da0, da1}) {
    char numero[64];
    // Fixed notation, six decimals, a point: "%f" in the C locale.
    const auto [fin, error] = std::to_chars(numero, numero + sizeof numero, v, std::chars_format::fixed, 6);
    texto += ',';
    texto.append(numero, error == std::errc() ? fin : numero);
  }
  return texto;
}

bool cargar() {
  static const bool cargada = [] {
    void *h = dlopen(kNombreLibreria, RTLD_NOW);
    if (!h) {
      const char *e = dlerror();
      const std::string por_nombre = e ? e : kNombreLibreria;
      h = dlopen(kRutaFijaLibreria, RTLD_NOW);
      if (!h) {
        e = dlerror();
        std::fprintf(stderr, "TARJETA7240=kalovet: %s\nTARJETA7240=kalovet: %s\n", por_nombre.c_str(),
                     e ? e : kRutaFijaLibreria);
        return false;
      }
    }
    rebre = reinterpret_cast<FnRebre>(dlsym(h, "kalovet_rebre"));
    enviar = reinterpret_cast<FnEnviar>(dlsym(h, "kalovet_enviar"));
    if (!rebre || !enviar) {
      std::fprintf(stderr, "TARJETA7240=kalovet: %s lacks kalovet_rebre or kalovet_enviar\n", kNombreLibreria);
      return false;
    }
    return true;
  }();
  return cargada;
}

bool leer(const std::function<void(const Entradas &)> &aplicar) {
  if (!cargar() || !tomar_turno()) return false;
  // The reply belongs to the client library until its next call: read it
  // while holding the token.
  const char *respuesta = rebre();
  Entradas e;
  const bool ok = respuesta && leer_estado(respuesta, e);
  if (ok) {
    aplicar(e);
    reenviar_pendiente();
  }
  dejar_turno(ok);
  return ok;
}

bool escribir(const std::string &mensaje) {
  {
    std::lock_guard lk(m);
    ultima = mensaje;
    pendiente = true;
  }
  if (!cargar() || !tomar_turno()) return false;
  const bool ok = enviar_con_turno(mensaje);
  dejar_turno(ok);
  return ok;
}

}  // namespace plataforma::kalovet
