// Cost of one tick of the tank plant inside the simulator, on Qt's offscreen
// platform with the real panel shown: the model's step, the sensors written
// into the store, the panel's analog labels and two scroll bars refreshed, and
// (second row) the recording's line written to a file. Printed beside
// references measured in the same run:
//   - the model's step alone (what bench/planta times);
//   - the panel's analog-input refresh alone (mostrar_AD), what a person's
//     scroll-bar move costs the event loop anyway.
// Also the share of one core that the tick takes at its 20 ticks a second,
// by the process's processor time (a repaint the refresh schedules is drawn
// inside the round: the event loop runs after every tick).
//
//   build/bench/proceso/bench_proceso [rounds, default 5]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "simulador/estado.h"
#include "simulador/fp.h"
#include "simulador/mensajes.h"
#include "simulador/proceso.h"
#include "simulador/refresco.h"

namespace {

double segundos(clockid_t reloj) {
  timespec t;
  clock_gettime(reloj, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Coste {
  double pared_us;
  double cpu_us;
};

// Best of `rondas` rounds of n calls, by processor time; the event loop runs
// after every call, so what a call schedules (a repaint) is counted.
Coste medir(int rondas, int n, const std::function<void(int)>& f) {
  Coste mejor{1e300, 1e300};
  for (int r = 0; r < rondas; ++r) {
    const double p0 = segundos(CLOCK_MONOTONIC), c0 = segundos(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < n; ++i) {
      f(i);
      QCoreApplication::processEvents();
    }
    const double cpu = (segundos(CLOCK_PROCESS_CPUTIME_ID) - c0) * 1e6 / n;
    if (cpu < mejor.cpu_us) mejor = {(segundos(CLOCK_MONOTONIC) - p0) * 1e6 / n, cpu};
  }
  return mejor;
}

volatile double sumidero;

}  // namespace

int main(int argc, char** argv) {
  const int rondas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  iniciar_estado();
  fprin = new Tfprin;
  primera_vez = false;  // no splash second
  fprin->show();
  QCoreApplication::processEvents();
  TProceso proceso(fprin);
  constexpr int kTics = 2000;

  // The controller's pattern: each actuator changes now and then.
  auto salidas = [](int i) {
    aplicar_escritura(std::string("0000000000000") + ((i & 256) ? '1' : '0') + ((i & 128) ? '1' : '0') +
                      ((i & 64) ? '1' : '0') + ",0,0");
  };

  planta::estado e{3000, 25};
  const Coste modelo = medir(rondas, kTics, [&](int i) {
    e = planta::paso(e, planta::actuadores_de_DO(static_cast<uint16_t>((i >> 6) & 7)), 0.05);
    const planta::sensores s = planta::leer_sensores(e);
    sumidero = s.voltios_AD0 + s.voltios_AD1;
  });
  const Coste refresco = medir(rondas, kTics, [&](int i) {
    fijar_AD(0, i % 10000);
    mostrar_AD();
  });

  proceso.poner_planta(tipo_planta::deposito);
  proceso.paso_planta(10);
  salidas(0);
  const Coste tic = medir(rondas, kTics, [&](int i) {
    if (i % 64 == 0) salidas(i);
    proceso.paso_planta(0.05);
  });

  QTemporaryDir dir;
  QString error;
  if (!proceso.grabar(dir.filePath("bench.csv"), error)) {
    std::fprintf(stderr, "%s\n", error.toStdString().c_str());
    return 1;
  }
  const Coste grabando = medir(rondas, kTics, [&](int i) {
    if (i % 64 == 0) salidas(i);
    proceso.paso_planta(0.05);
  });
  proceso.parar_grabacion();

  std::printf(
      "simulator's plant tick (50 ms simulated), real panel on the offscreen platform, best of %d rounds of "
      "%d ticks:\n",
      rondas, kTics);
  std::printf("%-52s %9s %9s %10s %10s %12s\n", "", "wall us", "cpu us", "x model", "x refresh", "core @20/s");
  auto fila = [&](const char* nombre, const Coste& c) {
    std::printf("%-52s %9.2f %9.2f %10.1f %10.2f %11.4f %%\n", nombre, c.pared_us, c.cpu_us, c.cpu_us / modelo.cpu_us,
                c.cpu_us / refresco.cpu_us, c.cpu_us * 20 / 1e6 * 100);
  };
  fila("plant tick: step, store, labels, scroll bars", tic);
  fila("plant tick while recording (one line a tick)", grabando);
  fila("reference: model step alone", modelo);
  fila("reference: panel's analog refresh alone", refresco);
  std::printf("tick / model step: %.1f; tick / analog refresh: %.2f; recording adds %.2f us a tick\n",
              tic.cpu_us / modelo.cpu_us, tic.cpu_us / refresco.cpu_us, grabando.cpu_us - tic.cpu_us);
  return 0;
}
