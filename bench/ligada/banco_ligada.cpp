// Benchmark (not a test): the card library on the card bound to the simulator
// (TARJETA7240=kalovet), against a running kalovet.
//
// 1. Single-shot calls: median round trip of W_7240_DI, W_7240_AD_Aquire and
//    W_7240_DO, side by side with the client library's own exchanges against
//    the same simulator (kalovet_rebre for a read, kalovet_enviar for a
//    write). Goal: within 1.2 times.
// 2. Continuous DMA acquisition: the highest pacer rate at which it runs the
//    full time with no overrun while the caller copies every half, and its
//    processor time (this process: the driver's handler, the sampler, the
//    caller), side by side with the same run on the plain virtual card in a
//    child process (TARJETA7240=virtual). Goal: 500,000 samples a second at
//    under 10 % of a core.
//
//   banco_ligada [seconds of the full run, default 10]
//
// It starts the simulator it was built with (offscreen) unless something
// already listens where KALOVET_HOST (default 127.0.0.1:1024) points; run it
// in a network namespace of its own when other simulators share the machine:
//   unshare -n sh -c 'ip link set lo up; TARJETA7240=kalovet build/bench/ligada/banco_ligada'
// (the card platform is chosen as the card library loads, before main).

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "tarjeta/7240.h"
#include "cliente/kalovet.h"
#include "soporte/adquisicion_continua.h"

extern char **environ;

namespace {

using continua::cpu_segundos;
using continua::reloj;
using continua::Resultado;
using continua::Ritmo;

// Round-trip times of one kind of call, in microseconds, and its failures.
struct Tiempos {
  std::vector<double> us;
  int fallos = 0;

  template <class F>
  void medir(F f) {
    const auto t0 = reloj::now();
    if (!f()) ++fallos;
    us.push_back(std::chrono::duration<double, std::micro>(reloj::now() - t0).count());
  }
  double mediana() {
    std::nth_element(us.begin(), us.begin() + us.size() / 2, us.end());
    return us[us.size() / 2];
  }
};

constexpr int32_t kCanal = 1;

Resultado correr(const Ritmo &r, double segundos, uint16_t *dma) { return continua::correr(r, segundos, dma, kCanal); }

void informar(const char *que, const Ritmo &r, const Resultado &res) {
  std::printf(
      "  %-22s %7.0f samples/s: %s, %.1f s, %llu of %llu samples copied, overrun %d, "
      "cpu %.3f s = %.2f %% of a core\n",
      que, r.muestras_segundo(), res.valido ? "kept up" : "FELL BEHIND", res.segundos, res.muestras, res.esperadas,
      res.overrun, res.cpu, res.segundos > 0 ? 100.0 * res.cpu / res.segundos : 0.0);
  std::fflush(stdout);
}

// The reference run: this program again on the plain virtual card, one
// continuous run; its result line read back.
bool referencia(const Ritmo &r, double segundos, Resultado &res) {
  char orden[512];
  std::snprintf(orden, sizeof orden, "TARJETA7240=virtual '/proc/%d/exe' --referencia %d %d %g", int(getpid()), r.d1,
                r.d2, segundos);
  FILE *p = popen(orden, "r");
  if (!p) return false;
  int valido = 0;
  const int n = std::fscanf(p, "%d %lf %lf %llu %llu %d", &valido, &res.segundos, &res.cpu, &res.muestras,
                            &res.esperadas, &res.overrun);
  pclose(p);
  res.valido = valido;
  return n == 6;
}

int modo_referencia(int argc, char **argv) {
  if (argc < 5) return 2;
  const Ritmo r{std::atoi(argv[2]), std::atoi(argv[3])};
  int32_t io = 0, irq = 0;
  uint32_t direccion = 0, tam = 0;
  if (W_7240_Initial(0, &io, &irq) != ERR_None || W_7240_Alloc_DMA_Mem(0, &direccion, &tam) != ERR_None) return 1;
  const Resultado res = correr(r, std::atof(argv[4]), reinterpret_cast<uint16_t *>(uintptr_t(direccion)));
  std::printf("%d %f %f %llu %llu %d\n", int(res.valido), res.segundos, res.cpu, res.muestras, res.esperadas,
              int(res.overrun));
  W_7240_Free_DMA_Mem(0);
  return 0;
}

// The simulator this benchmark started, if any.
pid_t simulador = 0;

bool arrancar_simulador() {
  if (kalovet_usar() == 0) {
    std::printf("using the simulator already listening (KALOVET_HOST or 127.0.0.1:1024)\n");
    return true;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char *args[] = {const_cast<char *>(KALOVET), nullptr};
  if (posix_spawn(&simulador, KALOVET, nullptr, nullptr, args, environ) != 0) {
    simulador = 0;
    return false;
  }
  for (auto t0 = reloj::now(); reloj::now() - t0 < std::chrono::seconds(20);
       std::this_thread::sleep_for(std::chrono::milliseconds(100)))
    if (kalovet_usar() == 0) {
      std::printf("started %s (offscreen)\n", KALOVET);
      return true;
    }
  return false;
}

void parar_simulador() {
  if (simulador <= 0) return;
  kill(simulador, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(simulador, nullptr, WNOHANG) == simulador) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(simulador, SIGKILL);
  waitpid(simulador, nullptr, 0);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], "--referencia") == 0) return modo_referencia(argc, argv);
  const char *tarjeta = std::getenv("TARJETA7240");
  if (!tarjeta || std::strcmp(tarjeta, "kalovet") != 0) {
    // The card platform is chosen as the library loads, before main.
    std::fprintf(stderr, "run it with TARJETA7240=kalovet\n");
    return 2;
  }
  const double segundos = argc > 1 ? std::atof(argv[1]) : 10.0;
  if (!(segundos > 0)) {
    std::fprintf(stderr, "usage: %s [seconds > 0]\n", argv[0]);
    return 2;
  }
  if (!arrancar_simulador()) {
    std::fprintf(stderr, "no simulator answers and %s could not be started\n", KALOVET);
    parar_simulador();
    return 1;
  }
  int salida = 0;
  int32_t io = 0, irq = 0;
  if (W_7240_Initial(0, &io, &irq) != ERR_None) {
    std::fprintf(stderr, "no card\n");
    parar_simulador();
    return 1;
  }

  // 1. Single-shot calls against the client library's own exchanges.
  constexpr int kVeces = 3000;
  W_7240_AD_Set_Mode(0, 0);
  W_7240_AD_Set_Range(0, 0);
  W_7240_AD_Set_Channel(0, kCanal);
  // The calls of each group take turns, so that whatever slows the machine
  // or the simulator meanwhile weighs on all of them alike. Each write
  // changes the outputs (the reference and W_7240_DO set different ones),
  // so that both pay the panel's refresh alike.
  for (int i = 0; i < 200; ++i) kalovet_rebre();  // warm up
  Tiempos t_lectura, t_di, t_ad, t_escritura, t_do;
  for (int i = 0; i < kVeces; ++i) {
    t_lectura.medir([] { return *kalovet_rebre() != '\0'; });
    t_di.medir([] {
      int32_t w = 0;
      return W_7240_DI(0, &w) == ERR_None && w != 0xFFFF;
    });
    t_ad.medir([] {
      int32_t d = 0;
      return W_7240_AD_Aquire(0, &d) == ERR_None;
    });
  }
  for (int i = 0; i < kVeces; ++i) {
    t_escritura.medir([] { return kalovet_enviar("0000000000000101,0.000000,0.000000") == 0; });
    t_do.medir([] { return W_7240_DO(0, 0x000A) == ERR_None; });
  }
  const double lectura = t_lectura.mediana(), di = t_di.mediana(), ad = t_ad.mediana();
  const double escritura = t_escritura.mediana(), do_ = t_do.mediana();
  const int f_lectura = t_lectura.fallos, f_di = t_di.fallos, f_ad = t_ad.fallos;
  const int f_escritura = t_escritura.fallos, f_do = t_do.fallos;
  std::printf("\nSingle-shot calls on the bound card, median of %d round trips (failures in brackets)\n", kVeces);
  std::printf("  %-34s %8.1f us  (reference)  [%d]\n", "kalovet_rebre (\"lectura\")", lectura, f_lectura);
  std::printf("  %-34s %8.1f us  ratio %.3f     [%d]\n", "W_7240_DI", di, di / lectura, f_di);
  std::printf("  %-34s %8.1f us  ratio %.3f     [%d]\n", "W_7240_AD_Aquire", ad, ad / lectura, f_ad);
  std::printf("  %-34s %8.1f us  (reference)  [%d]\n", "kalovet_enviar (write message)", escritura, f_escritura);
  std::printf("  %-34s %8.1f us  ratio %.3f     [%d]\n", "W_7240_DO", do_, do_ / escritura, f_do);
  std::printf("  goal: within 1.2 times: %s\n",
              di / lectura <= 1.2 && ad / lectura <= 1.2 && do_ / escritura <= 1.2 ? "met" : "NOT MET");
  if (f_di || f_ad || f_do || di / lectura > 1.2 || ad / lectura > 1.2 || do_ / escritura > 1.2) salida = 1;
  W_7240_DO(0, 0);

  // 2. Continuous acquisition.
  uint32_t direccion = 0, tam = 0;
  if (W_7240_Alloc_DMA_Mem(0, &direccion, &tam) != ERR_None) {
    std::fprintf(stderr, "no DMA memory\n");
    parar_simulador();
    return 1;
  }
  auto *dma = reinterpret_cast<uint16_t *>(uintptr_t(direccion));
  // From the pacer's highest rate (500,000 a second) down.
  const Ritmo ritmos[] = {{2, 10}, {2, 15}, {2, 20}, {2, 25}, {4, 10}, {2, 50}};
  const Ritmo *mejor = nullptr;
  std::printf("\nContinuous DMA on the bound card, halves of 50 ms, caller polling every 2 ms\n");
  for (const Ritmo &r : ritmos) {
    const Resultado res = correr(r, 1.0, dma);
    informar("try 1 s", r, res);
    if (res.valido) {
      mejor = &r;
      break;
    }
  }
  while (mejor) {
    const Resultado res = correr(*mejor, segundos, dma);
    informar("full run, bound", *mejor, res);
    if (res.valido) break;
    mejor = mejor == std::end(ritmos) - 1 ? nullptr : mejor + 1;
  }
  if (mejor)
    std::printf("  highest rate kept up for %.0f s: %.0f samples a second\n", segundos, mejor->muestras_segundo());
  else
    std::printf("  no rate kept up\n");

  const Ritmo objetivo{2, 10};
  const Resultado meta = correr(objetivo, segundos, dma);
  informar("goal, bound", objetivo, meta);
  Resultado ref;
  if (referencia(objetivo, segundos, ref)) {
    informar("goal, plain virtual", objetivo, ref);
    std::printf("  processor time bound / plain virtual: %.2f\n", ref.cpu > 0 ? meta.cpu / ref.cpu : 0.0);
  } else {
    std::printf("  reference run on the plain virtual card failed\n");
  }
  const bool cumple = meta.valido && meta.cpu / meta.segundos < 0.10;
  std::printf("  goal: 500,000 samples a second, no overrun, under 10 %% of a core: %s\n", cumple ? "met" : "NOT MET");
  if (!cumple) salida = 1;
  W_7240_Free_DMA_Mem(0);
  parar_simulador();
  return salida;
}
