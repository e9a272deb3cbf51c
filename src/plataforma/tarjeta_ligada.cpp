// The virtual card bound to the simulator kalovet (TARJETA7240=kalovet): the
// register model's inputs and outputs carried by enlace_kalovet.h, and the
// thread that samples the inputs while an acquisition runs.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "plataforma/enlace_kalovet.h"
#include "plataforma/modelo_virtual.h"

namespace plataforma::virtual7240 {

namespace {

std::atomic<bool> ligado{false};

void guardar(Tarjeta &t, const kalovet::Entradas &e) {
  for (int k = 0; k < 16; ++k) std::atomic_ref<double>(t.voltios[k]).store(e.voltios[k], std::memory_order_relaxed);
}

// Reads the bound card's inputs every kIntervaloMuestreoMs (start to start;
// back to back when an exchange takes longer) while the driver has an
// acquisition of it that takes conversions, and sleeps otherwise. Exchanges
// are serialised by the link, so this thread never has two in flight and a
// slow simulator slows the sampling, never the pacer.
class Muestreador {
 public:
  Muestreador() : hilo_([this] { bucle(); }) {}
  ~Muestreador() {
    {
      std::lock_guard lk(m_);
      salir_ = true;
    }
    cv_.notify_all();
    hilo_.join();  // at most one exchange, bounded by the client library
  }
  Muestreador(const Muestreador &) = delete;
  Muestreador &operator=(const Muestreador &) = delete;

  // An acquisition has just been armed, and its inputs read.
  void despertar() {
    {
      std::lock_guard lk(m_);
      aviso_ = true;
    }
    cv_.notify_all();
  }

 private:
  void bucle() {
    using reloj = std::chrono::steady_clock;
    const auto intervalo = std::chrono::milliseconds(kIntervaloMuestreoMs);
    auto proximo = reloj::now();
    std::unique_lock lk(m_);
    while (!salir_) {
      if (aviso_) {
        aviso_ = false;
        proximo = reloj::now() + intervalo;
      }
      if (reloj::now() < proximo) {
        cv_.wait_until(lk, proximo, [this] { return salir_ || aviso_; });
        continue;
      }
      lk.unlock();
      const bool activa = driver().necesita_entradas(TARJETA_LIGADA);
      if (activa) {
        proximo = reloj::now() + intervalo;
        muestrear();
      }
      lk.lock();
      if (!activa) cv_.wait(lk, [this] { return salir_ || aviso_; });
    }
  }

  static void muestrear() {
    const bool ok = kalovet::leer([](const kalovet::Entradas &e) {
      std::lock_guard lk(cerrojo_entradas());
      if (Tarjeta *t = tarjeta(TARJETA_LIGADA)) guardar(*t, e);
    });
    if (!ok) driver().perder_entradas(TARJETA_LIGADA);
  }

  std::mutex m_;
  std::condition_variable cv_;
  bool salir_ = false;
  bool aviso_ = false;
  std::thread hilo_;  // last: it starts once the rest is built
};

Muestreador &muestreador() {
  static Muestreador m;
  return m;
}

// An acquisition of the bound card is armed: its inputs are read at once, so
// that its first conversions are of the present, and then sampled.
void al_armar(int n) {
  if (n != TARJETA_LIGADA) return;
  Tarjeta *t = tarjeta(n);
  if (!t || !t->ligada) return;
  if (!refrescar_entradas(*t)) driver().perder_entradas(n);
  muestreador().despertar();
}

}  // namespace

std::mutex &cerrojo_entradas() {
  static std::mutex m;
  return m;
}

bool ligado_al_simulador() { return ligado.load(); }

bool ligar_al_simulador() {
  if (!kalovet::cargar()) return false;
  // Built before the sampler, so that they outlive it at exit.
  cerrojo_entradas();
  driver();
  ligado = true;
  bus().tarjetas[TARJETA_LIGADA].ligada = true;
  driver().fijar_aviso_inicio(al_armar);
  return true;
}

bool refrescar_entradas(Tarjeta &t) {
  return kalovet::leer([&t](const kalovet::Entradas &e) {
    t.di = e.di;
    guardar(t, e);
  });
}

void enviar_salidas(const Tarjeta &t) {
  kalovet::escribir(
      kalovet::componer_escritura(t.do_latch, kalovet::voltios_DA(t.da[0]), kalovet::voltios_DA(t.da[1])));
}

}  // namespace plataforma::virtual7240
