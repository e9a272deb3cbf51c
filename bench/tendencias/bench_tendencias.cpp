// Cost of one update of the trend window with every signal shown (16 analog
// inputs, 2 analog outputs, 16 digital inputs and 16 digital outputs: 50
// traces), a full minute of moving signals in view, on Qt's offscreen
// platform: one sample fed, then the plot repainted at once. Printed beside
// references measured in the same run, on widgets of the same size:
//   - an empty widget's repaint: what any repaint costs on this platform;
//   - the simulator's panel repainted whole (gauges and every control);
//   - the same plot built on QtCharts (a line series per signal, points
//     appended and dropped as the minute scrolls), when the build found it.
// Also the same update when the plot's background has to be drawn again
// (after a change of size, of the signals shown or of the scale), the share
// of one core that 20 updates a second take (processor time of the process),
// and the cost of feeding a sample alone.
//
//   build/bench/tendencias/bench_tendencias [rounds, default 5]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>

#include <QApplication>
#include <QWidget>

#include "simulador/fp.h"
#include "simulador/tendencias.h"

#ifdef KALOVET_QTCHARTS
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>
#endif

namespace {

double segundos(clockid_t reloj) {
  timespec t;
  clock_gettime(reloj, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Coste {
  double pared_ms;  // wall time per call
  double cpu_ms;    // processor time of the process per call
};

// Best of `rondas` rounds of n calls, by processor time.
Coste medir(int rondas, int n, const std::function<void()>& f) {
  Coste mejor{1e300, 1e300};
  for (int r = 0; r < rondas; ++r) {
    const double p0 = segundos(CLOCK_MONOTONIC), c0 = segundos(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < n; ++i) f();
    const double cpu = (segundos(CLOCK_PROCESS_CPUTIME_ID) - c0) * 1e3 / n;
    if (cpu < mejor.cpu_ms) mejor = {(segundos(CLOCK_MONOTONIC) - p0) * 1e3 / n, cpu};
  }
  return mejor;
}

// Every signal moving: sines of different periods on the analog ones, square
// waves of different periods on the digital lines.
instantanea_tarjeta senales(int64_t t) {
  instantanea_tarjeta s;
  for (int p = 0; p < 16; ++p) {
    s.AD[p] = 4.5 * std::sin(double(t) / (700.0 + 150.0 * p) + p);
    s.DI[p] = (t / (900 + 311 * p)) % 2;
    s.DO[p] = (t / (1300 + 257 * p)) % 2;
  }
  s.DA[0] = 8 * std::sin(double(t) / 4000.0);
  s.DA[1] = -6 + double(t % 20'000) * 6e-4;
  return s;
}

#ifdef KALOVET_QTCHARTS
// The same plot on QtCharts: one line series per signal on one chart, the
// digital lines stacked as offsets under the analog band, a minute in view.
class GraficaCharts {
 public:
  GraficaCharts(QSize tam) {
    grafico_ = new QChart;
    grafico_->legend()->hide();
    eje_x_ = new QValueAxis;
    eje_y_ = new QValueAxis;
    eje_y_->setRange(-42, 10);
    grafico_->addAxis(eje_x_, Qt::AlignBottom);
    grafico_->addAxis(eje_y_, Qt::AlignLeft);
    for (int k = 0; k < kSenalesTendencias; ++k) {
      series_[k] = new QLineSeries;
      series_[k]->setColor(TTendencias::color_senal(k));
      grafico_->addSeries(series_[k]);
      series_[k]->attachAxis(eje_x_);
      series_[k]->attachAxis(eje_y_);
    }
    vista_ = std::make_unique<QChartView>(grafico_);
    vista_->setRenderHint(QPainter::Antialiasing, false);
    vista_->resize(tam);
    vista_->show();
  }
  void anotar(int64_t t, const instantanea_tarjeta& s) {
    const double x = double(t) / 1000.0;
    for (int k = 0; k < kSenalesTendencias; ++k) {
      const double v = valor_senal(s, k);
      const double y = senal_digital(k) ? -6.0 - 1.1 * (k - kPrimeraDI) + 0.8 * v : v;
      QLineSeries* serie = series_[k];
      serie->append(x, y);
      int viejos = 0;
      while (viejos < serie->count() - 1 && serie->at(viejos + 1).x() <= x - 60) ++viejos;
      if (viejos) serie->removePoints(0, viejos);
    }
    eje_x_->setRange(x - 60, x);
  }
  void repintar() { vista_->repaint(); }

 private:
  QChart* grafico_;
  QValueAxis* eje_x_;
  QValueAxis* eje_y_;
  QLineSeries* series_[kSenalesTendencias];
  std::unique_ptr<QChartView> vista_;
};
#endif

void fila(const char* nombre, const Coste& c, const Coste& ref) {
  std::printf("%-48s %9.3f %9.3f %9.2f %10.2f %%\n", nombre, c.pared_ms, c.cpu_ms, c.cpu_ms / ref.cpu_ms,
              c.cpu_ms * 20 / 10);
}

}  // namespace

int main(int argc, char** argv) {
  const int rondas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  constexpr int kActualizaciones = 100;  // 5 s of feed per round

  // The trend window, every signal shown, a minute already in view.
  TTendencias ventana;
  ventana.show();
  int64_t t = 0;
  for (; t <= 60'000; t += 50) ventana.anotar(t, senales(t));
  QApplication::processEvents();
  ventana.grafica->repaint();
  const QSize tam = ventana.grafica->size();

  const Coste tendencias = medir(rondas, kActualizaciones, [&] {
    t += 50;
    ventana.anotar(t, senales(t));
    ventana.grafica->repaint();
  });
  // The worst case: the background (grid, scale, names) drawn again at
  // every update, as after a change of size, of the signals shown or of
  // the analog scale.
  bool estrecha = false;
  const Coste con_fondo = medir(rondas, kActualizaciones / 4, [&] {
    t += 50;
    ventana.anotar(t, senales(t));
    estrecha = !estrecha;
    ventana.grafica->resize(tam.width() - (estrecha ? 1 : 0), tam.height());
    ventana.grafica->repaint();
  });
  ventana.grafica->resize(tam);
  const Coste solo_anotar = medir(rondas, 20'000, [&] {
    t += 1;
    ventana.anotar(t, senales(t));
  });

  QWidget vacio;
  vacio.resize(tam);
  vacio.show();
  QApplication::processEvents();
  const Coste referencia_vacio = medir(rondas, kActualizaciones, [&] { vacio.repaint(); });

  primera_vez = false;  // no splash second
  Tfprin panel;
  fprin = &panel;
  panel.show();
  QApplication::processEvents();
  const Coste referencia_panel = medir(rondas, kActualizaciones / 4, [&] {
    panel.cliente->invalidar();
    panel.repaint();
  });

  std::printf("trend window update with all %d signals shown, a minute in view; plot %dx%d, offscreen platform;\n",
              kSenalesTendencias, tam.width(), tam.height());
  std::printf("best of %d rounds by processor time:\n", rondas);
  std::printf("%-48s %9s %9s %9s %12s\n", "", "wall ms", "cpu ms", "x empty", "core @20/s");
  fila("trend window: sample + plot repaint", tendencias, referencia_vacio);
  fila("trend window, background drawn again each time", con_fondo, referencia_vacio);
  fila("reference: empty widget repaint, same size", referencia_vacio, referencia_vacio);
  fila("reference: simulator panel, whole repaint", referencia_panel, referencia_vacio);
#ifdef KALOVET_QTCHARTS
  {
    GraficaCharts charts(tam);
    int64_t tc = 0;
    for (; tc <= 60'000; tc += 50) charts.anotar(tc, senales(tc));
    QApplication::processEvents();
    charts.repintar();
    const Coste c = medir(rondas, kActualizaciones / 4, [&] {
      tc += 50;
      charts.anotar(tc, senales(tc));
      charts.repintar();
    });
    fila("comparison: the same plot on QtCharts", c, referencia_vacio);
    std::printf("QtCharts / trend window: %.1f\n", c.cpu_ms / tendencias.cpu_ms);
  }
#else
  std::printf("(QtCharts not found by the build: no comparison with it)\n");
#endif
  std::printf("feeding one sample alone: %.2f us\n", solo_anotar.cpu_ms * 1e3);
  std::printf("trend window / empty widget: %.2f; trend window / panel: %.2f\n",
              tendencias.cpu_ms / referencia_vacio.cpu_ms, tendencias.cpu_ms / referencia_panel.cpu_ms);
  std::printf("share of a core at 20 updates a second: %.2f %%   goal < 5 %%\n", tendencias.cpu_ms * 20 / 10);
  return 0;
}
