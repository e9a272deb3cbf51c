// Cost of one step of the tank plant model (50 ms of simulated time, the
// simulator's plant period, with the sensors read back as the simulator
// does), printed beside references measured in the same run:
//   - the same arithmetic bare: one exp and one sqrt of changing values, the
//     least a step can cost;
//   - the formatting of one recording line, what the simulator does anyway for
//     every change of the store while it records.
// Also the share of one core that stepping 20 times a second takes, and the
// time of the longest step one call takes.
//
//   build/bench/planta/bench_planta [rounds, default 5]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "simulador/grabacion.h"
#include "planta/modelo_deposito.h"

namespace {

double ahora_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// Nanoseconds per call of f: the best of `rondas` rounds of n calls.
template <class F>
double coste(int rondas, long n, F f) {
  double mejor = 1e300;
  for (int r = 0; r < rondas; ++r) {
    const double t0 = ahora_ns();
    for (long i = 0; i < n; ++i) f(i);
    mejor = std::min(mejor, (ahora_ns() - t0) / double(n));
  }
  return mejor;
}

volatile double sumidero;

}  // namespace

int main(int argc, char** argv) {
  const int rondas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  // The plant under the controller's pattern: each actuator changes now and
  // then, so no branch is always taken.
  planta::estado e{3000, 25};
  const double paso = coste(rondas, 2'000'000, [&](long i) {
    const planta::actuadores a{(i & 64) != 0, (i & 128) != 0, (i & 256) != 0};
    e = planta::paso(e, a, 0.05);
    const planta::sensores s = planta::leer_sensores(e);
    sumidero = s.voltios_AD0 + s.voltios_AD1;
  });

  double x = 0.5;
  const double bare = coste(rondas, 2'000'000, [&](long i) {
    x = std::exp(-x * 1e-3) * std::sqrt(x + double(i & 1023));
    sumidero = x;
  });

  instantanea_tarjeta s;
  for (int p = 0; p < 16; ++p) s.AD[p] = p * 0.3 - 4.5;
  const double linea = coste(rondas, 200'000, [&](long i) {
    s.AD[0] = double(i & 1023) * 0.001;
    sumidero = double(linea_grabacion(i, s).size());
  });

  // The longest step one call takes (kPasoMaximo, 72,000 sub-steps): what a
  // caller that steps by the real time elapsed pays after a long stall.
  planta::estado largo{3000, 25};
  const double paso_maximo = coste(rondas, 20, [&](long i) {
    largo = planta::paso(largo, planta::actuadores_de_DO(static_cast<uint16_t>(i & 7)), planta::kPasoMaximo);
    sumidero = largo.nivel;
  });

  std::printf("one plant step (50 ms simulated, sensors read back), best of %d rounds:\n", rondas);
  std::printf("%-44s %10s %12s\n", "", "ns", "x step");
  std::printf("%-44s %10.1f %12.2f\n", "plant step", paso, 1.0);
  std::printf("%-44s %10.1f %12.2f\n", "reference: bare exp + sqrt", bare, bare / paso);
  std::printf("%-44s %10.1f %12.2f\n", "reference: format one recording line", linea, linea / paso);
  std::printf("step / bare arithmetic: %.2f; step / recording line: %.2f\n", paso / bare, paso / linea);
  std::printf("share of a core at 20 steps a second: %.6f %%   goal < 0.1 %%\n", paso * 20 / 1e9 * 100);
  std::printf("longest step (%.0f s simulated in one call): %.2f ms\n", planta::kPasoMaximo, paso_maximo / 1e6);
  return 0;
}
