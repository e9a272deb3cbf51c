// The real deposito against the real kalovet running its tank plant
// (/Planta:deposito), for two minutes of real time, with the run recorded
// (/Grabar:) and the trend window open (/Tendencias). From the recording: the
// level never passes 7000 by more than one tick's inflow, no alarm switch ever
// turns on, the level settles just under 7000 and the temperature ends in the
// controller's 25..35 °C band, and the outputs change as the controller
// switches pump, heater and valve. A picture of the trend window after the
// first minute is left in the build folder (FOTO_TENDENCIAS).
#include "soporte/aplicacion_prueba.h"
#include "soporte/escritorio.h"
#include "soporte/simulador_real.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "simulador/grabacion.h"
#include "planta/modelo_deposito.h"

namespace {

double nivel(const registro_grabacion& r) { return (r.valores.AD[1] + 5) * 800; }
double temperatura(const registro_grabacion& r) { return (r.valores.AD[0] + 5) * 10; }

// Raises a window above the others on a screen without a window manager.
void levantar(const Escritorio& escritorio, const QString& ventana) {
  QProcess x;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("DISPLAY", escritorio.display());
  x.setProcessEnvironment(e);
  x.start("xdotool", {"windowmove", ventana, "0", "0", "windowraise", ventana});
  if (!x.waitForFinished(5000)) x.kill();
  x.waitForFinished(1000);
}

TEST(PlantaSimulada, DepositoControlaElDepositoDeKalovetDosMinutos) {
  soporte::aplicacion<QCoreApplication>("prueba");
  Escritorio escritorio;
  ASSERT_TRUE(escritorio.arrancar());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString grabacion = dir.filePath("lazo.csv");

  QProcess kalovet;
  const QString panel =
      arrancar_kalovet(kalovet, KALOVET, escritorio, {"/Planta:deposito", "/Grabar:" + grabacion, "/Tendencias"});
  ASSERT_FALSE(panel.isEmpty());
  QProcess deposito;
  const QString ventana = arrancar_cliente(deposito, DEPOSITO, escritorio, "Proyecto Inform");
  ASSERT_FALSE(ventana.isEmpty());
  ASSERT_TRUE(escritorio.pulsar(ventana, 408 + 32, 212 + 12));  // "Arrancar"

  // Two minutes; the picture of the trend window after the first, which shows
  // the tank filling and heating, then settling.
  QElapsedTimer reloj;
  reloj.start();
  esperar_hasta([&] { return kalovet.state() == QProcess::NotRunning; }, 62'000);
  ASSERT_EQ(kalovet.state(), QProcess::Running);
  const QString tendencias = escritorio.ventana("^Tendencias$", 10'000);
  ASSERT_FALSE(tendencias.isEmpty());
  levantar(escritorio, tendencias);
  esperar_hasta([] { return false; }, 500);
  const QImage foto = escritorio.imagen(tendencias);
  ASSERT_FALSE(foto.isNull());
  EXPECT_TRUE(foto.save(FOTO_TENDENCIAS));
  esperar_hasta([&] { return kalovet.state() == QProcess::NotRunning; }, int(122'000 - reloj.elapsed()));
  ASSERT_EQ(kalovet.state(), QProcess::Running);
  // Killed as it runs: every line before the end is whole.
  terminar(deposito);
  terminar(kalovet);

  const grabacion_leida g = leer_grabacion(grabacion.toStdString());
  for (const error_grabacion& e : g.errores) ADD_FAILURE() << texto_error(e);
  ASSERT_GT(g.registros.size(), 100u);
  const auto& r = g.registros;
  ASSERT_GE(r.back().t_ms, 118'000);

  // Level under 7000 plus one tick's inflow, and no alarm, all along.
  const double tope = 7000 + planta::kCaudalBomba * 0.5;
  double mas_alto = 0;
  for (const registro_grabacion& x : r) {
    mas_alto = std::max(mas_alto, nivel(x));
    EXPECT_LT(nivel(x), tope) << "t_ms " << x.t_ms;
    EXPECT_EQ(x.valores.DI[0], 0) << "overheat at t_ms " << x.t_ms;
    EXPECT_EQ(x.valores.DI[1], 0) << "overflow at t_ms " << x.t_ms;
  }
  // Settled by the end: just under 7000, in the temperature band.
  const int64_t fin = r.back().t_ms;
  double nivel_min = 1e9, t_min = 1e9, t_max = -1e9;
  for (const registro_grabacion& x : r) {
    if (x.t_ms < fin - 15'000) continue;
    nivel_min = std::min(nivel_min, nivel(x));
    t_min = std::min(t_min, temperatura(x));
    t_max = std::max(t_max, temperatura(x));
  }
  std::printf("highest level %.1f; last 15 s: level from %.1f, %.2f..%.2f °C; %zu lines over %.1f s\n", mas_alto,
              nivel_min, t_min, t_max, r.size(), double(fin) / 1000);
  // Just under 7000: at most the valve's outflow of two ticks below it (a
  // tick of a loaded machine may come late).
  EXPECT_GT(nivel_min, 7000 - planta::kCaudalValvula * 1.0);
  EXPECT_GE(temperatura(r.back()), 25);
  EXPECT_LE(temperatura(r.back()), 35);

  // The outputs as the controller switched them, from its first write with an
  // output on: pump and heater on from the start (empty and cold), then off
  // (full, warm); the valve shut while cold, then open.
  size_t inicio = 0;
  while (inicio < r.size() && !(r[inicio].valores.DO[0] || r[inicio].valores.DO[1] || r[inicio].valores.DO[2]))
    ++inicio;
  auto pasa = [&](int salida, int de, int a) {
    size_t k = inicio;
    while (k < r.size() && r[k].valores.DO[salida] != de) ++k;
    while (k < r.size() && r[k].valores.DO[salida] != a) ++k;
    return k < r.size();
  };
  EXPECT_TRUE(pasa(1, 1, 0)) << "pump on, then off";
  EXPECT_TRUE(pasa(2, 1, 0)) << "heater on, then off";
  EXPECT_TRUE(pasa(0, 0, 1)) << "valve shut, then open";
}

}  // namespace
