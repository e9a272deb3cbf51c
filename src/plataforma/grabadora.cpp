/*
 * Carries out the recording platform's entry points against the one Grabadora g: each call appends
 * a Suceso to g.sucesos in call order, and port reads, driver requests and counter reads take
 * their answers from the script kept in that same object. error_actual holds the code ultimo_error
 * reports, and only failing abrir and peticion calls set it. tabla() hands the table of these
 * functions to the card library. The Grabadora accessors then filter the recorded sequence for a
 * test's assertions.
 */
#include "plataforma/grabadora.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace grabadora {
namespace {

Grabadora g;
// Channel handles start at 100 and only grow; this counter and error_actual sit outside Grabadora,
// so Grabadora::reiniciar leaves both as they are.
canal7240 siguiente_canal = 100;
uint32_t error_actual = 0;

canal7240 abrir(const char *dispositivo) {
  Suceso s{.tipo = Tipo::Abrir, .texto = dispositivo};
  // A device named in aperturas_fallidas fails with its scripted code; every open, failing or not,
  // is recorded with the handle it returned.
  const auto f = g.aperturas_fallidas.find(dispositivo);
  if (f != g.aperturas_fallidas.end()) {
    error_actual = f->second;
    s.canal = CANAL7240_INVALIDO;
  } else {
    s.canal = siguiente_canal++;
  }
  g.sucesos.push_back(s);
  return s.canal;
}

int peticion(canal7240 c, uint32_t codigo, const void *entrada, uint32_t tam_entrada, void *salida, uint32_t tam_salida,
             uint32_t *devueltos) {
  Suceso s{.tipo = Tipo::Peticion,
           .canal = c,
           .codigo = codigo,
           .tam_entrada = tam_entrada,
           .tam_salida = tam_salida,
           .con_devueltos = devueltos != nullptr};
  // The bytes are copied only when a buffer is given; with a null entrada the recorded bytes stay
  // empty while tam_entrada keeps the size passed.
  if (entrada) {
    const auto *b = static_cast<const uint8_t *>(entrada);
    s.entrada.assign(b, b + tam_entrada);
  }
  // The request is recorded before any check, so calls on an invalid channel or past the end of
  // the script still show in peticiones().
  g.sucesos.push_back(s);
  // An invalid channel fails without consuming a scripted Respuesta.
  if (c == CANAL7240_INVALIDO) {  // a channel that never opened carries nothing
    error_actual = ERROR7240_HANDLE_INVALIDO;
    return 0;
  }
  if (g.respuestas.empty()) {  // nothing scripted: the driver does not carry it out
    error_actual = ERROR7240_FUNCION_INVALIDA;
    return 0;
  }
  const Respuesta r = g.respuestas.front();
  g.respuestas.pop_front();
  if (!r.hecha) {
    error_actual = r.error;
    return 0;
  }
  // Example: tam_salida 4 with a 6-byte scripted salida copies 4 bytes and reports 4; a 2-byte
  // salida copies and reports 2.
  const uint32_t n = std::min<uint32_t>(tam_salida, uint32_t(r.salida.size()));
  if (salida && n) std::memcpy(salida, r.salida.data(), n);
  if (devueltos) *devueltos = n;
  return 1;
}

void cerrar(canal7240 c) { g.sucesos.push_back(Suceso{.tipo = Tipo::Cerrar, .canal = c}); }

uint32_t ultimo_error() {
  g.sucesos.push_back(Suceso{.tipo = Tipo::UltimoError, .valor = error_actual});
  return error_actual;
}

uint32_t leer(uint32_t puerto, int ancho) {
  uint32_t v = 0;
  auto f = g.lecturas.find(puerto);
  // A value is popped only while another remains behind it, so the last scripted value answers
  // every later read; an unscripted port reads 0.
  if (f != g.lecturas.end() && !f->second.empty()) {
    v = f->second.front();
    if (f->second.size() > 1) f->second.pop_front();
  }
  // Keeps the low bits of the access width: at width 8 a scripted 0x1234 reads 0x34. Width 32
  // skips the mask because shifting by 32 is undefined.
  if (ancho < 32) v &= (1u << ancho) - 1;
  g.sucesos.push_back(Suceso{.tipo = Tipo::Entrada, .puerto = puerto, .ancho = ancho, .valor = v});
  return v;
}

void escribir(uint32_t puerto, int ancho, uint32_t v) {
  g.sucesos.push_back(Suceso{.tipo = Tipo::Salida, .puerto = puerto, .ancho = ancho, .valor = v});
}

uint8_t entrada8(uint32_t p) { return uint8_t(leer(p, 8)); }
uint16_t entrada16(uint32_t p) { return uint16_t(leer(p, 16)); }
uint32_t entrada32(uint32_t p) { return leer(p, 32); }
void salida8(uint32_t p, uint8_t v) { escribir(p, 8, v); }
void salida16(uint32_t p, uint16_t v) { escribir(p, 16, v); }
void salida32(uint32_t p, uint32_t v) { escribir(p, 32, v); }
void habilitar_interrupciones() { g.sucesos.push_back(Suceso{.tipo = Tipo::Interrupciones}); }

int64_t contador() {
  g.sucesos.push_back(Suceso{.tipo = Tipo::Contador});
  // Returns the current value and then advances it: with the defaults successive reads give 0, 1,
  // 2.
  const int64_t v = g.contador;
  g.contador += g.paso_contador;
  return v;
}

int64_t frecuencia() {
  g.sucesos.push_back(Suceso{.tipo = Tipo::Frecuencia});
  return g.frecuencia;
}

void mensaje(const char *texto, const char *titulo) {
  g.sucesos.push_back(Suceso{.tipo = Tipo::Mensaje, .texto = texto, .titulo = titulo});
}

int acceso_puertos() {
  const int v = g.sin_puertos ? 0 : 1;
  g.sucesos.push_back(Suceso{.tipo = Tipo::AccesoPuertos, .valor = uint32_t(v)});
  return v;
}

const plataforma7240 la_tabla = {
    .nombre = "grabadora",
    .abrir = abrir,
    .peticion = peticion,
    .cerrar = cerrar,
    .ultimo_error = ultimo_error,
    .entrada8 = entrada8,
    .entrada16 = entrada16,
    .entrada32 = entrada32,
    .salida8 = salida8,
    .salida16 = salida16,
    .salida32 = salida32,
    .habilitar_interrupciones = habilitar_interrupciones,
    .contador = contador,
    .frecuencia = frecuencia,
    .mensaje = mensaje,
    .acceso_puertos = acceso_puertos,
};

}  // namespace

std::string describir(const Acceso &a) {
  char b[64];
  // Example: a 16-bit read of port 0x300 that returned 0xFF prints "in16 0x300 = 0xFF"; any type
  // other than Salida prints as "in".
  std::snprintf(b, sizeof b, "%s%d 0x%X = 0x%X", a.tipo == Tipo::Salida ? "out" : "in", a.ancho, a.puerto, a.valor);
  return b;
}

std::vector<Acceso> Grabadora::puertos() const {
  std::vector<Acceso> v;
  for (const Suceso &s : sucesos)
    if (s.tipo == Tipo::Entrada || s.tipo == Tipo::Salida) v.push_back({s.tipo, s.puerto, s.ancho, s.valor});
  return v;
}

std::vector<Suceso> Grabadora::peticiones() const {
  std::vector<Suceso> v;
  for (const Suceso &s : sucesos)
    if (s.tipo == Tipo::Peticion) v.push_back(s);
  return v;
}

std::vector<std::string> Grabadora::mensajes() const {
  std::vector<std::string> v;
  for (const Suceso &s : sucesos)
    if (s.tipo == Tipo::Mensaje) v.push_back(s.texto);
  return v;
}

int Grabadora::contar(Tipo t) const {
  return int(std::count_if(sucesos.begin(), sucesos.end(), [t](const Suceso &s) { return s.tipo == t; }));
}

Grabadora &actual() { return g; }
const plataforma7240 *tabla() { return &la_tabla; }

}  // namespace grabadora
