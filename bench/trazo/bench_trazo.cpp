// The canvas's line rule on lines two billion pixels long that cross a
// 400 x 400 surface (or miss it), against the reference: the same lines cut
// to the surface's span, drawn from ends beside the surface. Clipping makes the
// work of a far line that of its part on the surface, so the ratio stays
// near 1 however long the lines are; walking the whole line would make it
// millions. The two take turns round by round, and the median round counts.
//
//   build/bench/trazo/bench_trazo [rounds, default 15]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "ventanas/trazo.h"

namespace {

constexpr int32_t kLado = 400;
constexpr int32_t kMilMillones = 1000000000;

struct Linea {
  int32_t x0, y0, x1, y1;
};

// Far lines: a thousand nearly level ones that sweep across the surface's
// height (most of them miss it) and a thousand nearly upright ones across
// its width.
std::vector<Linea> lejanas() {
  std::vector<Linea> v;
  for (int32_t k = 0; k < 1000; ++k) {
    v.push_back({-kMilMillones, k - 500, kMilMillones, 500 - k});
    v.push_back({k, -kMilMillones, k + 3, kMilMillones});
  }
  return v;
}

// The same lines cut to the surface's span along their major axis: from the
// first step on it to one beyond the last, at the minor coordinates the far
// line has there. Each walks the same steps and lights the same pixels as its
// far line (a line that misses the surface's other side walks them in vain
// too), but from ends that lie by the surface.
std::vector<Linea> de_borde_a_borde(const std::vector<Linea>& lineas) {
  std::vector<Linea> v;
  for (const Linea& l : lineas) {
    const ventanas::RecorridoLinea r = ventanas::recorrido_linea(l.x0, l.y0, l.x1, l.y1, kLado, kLado);
    // Minor coordinate of step i: n0 + floor((2*i*dn + largo - 1) / (2*largo)).
    auto menor = [&](int64_t i) {
      return int32_t(r.n0 + int64_t(ventanas::detalle::dividir_abajo(__int128{2 * r.dn} * i + r.largo - 1,
                                                                     __int128{2 * r.largo})));
    };
    auto mayor = [&](int64_t i) { return int32_t(r.m0 + r.paso * i); };
    if (r.pasos() == 0)
      v.push_back({-10, -10, -10, -10});
    else if (r.x_mayor)
      v.push_back({mayor(r.desde), menor(r.desde), mayor(r.hasta), menor(r.hasta)});
    else
      v.push_back({menor(r.desde), mayor(r.desde), menor(r.hasta), mayor(r.hasta)});
  }
  return v;
}

double ahora_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

volatile uint64_t sumidero;

struct Vuelta {
  double ns = 0;
  uint64_t pixeles = 0;
};

Vuelta trazar_todas(const std::vector<Linea>& lineas, int repeticiones) {
  uint64_t pixeles = 0, suma = 0;
  const double t0 = ahora_ns();
  for (int r = 0; r < repeticiones; ++r)
    for (const Linea& l : lineas)
      ventanas::trazar_linea(l.x0, l.y0, l.x1, l.y1, kLado, kLado, [&](int32_t x, int32_t y) {
        ++pixeles;
        suma += uint32_t(x) * 7 + uint32_t(y);
      });
  const double ns = ahora_ns() - t0;
  sumidero = suma;
  return {ns / double(uint64_t(repeticiones) * lineas.size()), pixeles / uint64_t(repeticiones)};
}

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rondas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const std::vector<Linea> lejos = lejanas();
  const std::vector<Linea> cerca = de_borde_a_borde(lejos);
  constexpr int kRepeticiones = 20;
  std::vector<double> t_lejos, t_cerca, cocientes;
  uint64_t p_lejos = 0, p_cerca = 0;
  for (int r = 0; r < rondas; ++r) {
    // The order turns every round, so that neither always runs first.
    Vuelta a, b;
    if (r % 2 == 0) {
      a = trazar_todas(lejos, kRepeticiones);
      b = trazar_todas(cerca, kRepeticiones);
    } else {
      b = trazar_todas(cerca, kRepeticiones);
      a = trazar_todas(lejos, kRepeticiones);
    }
    t_lejos.push_back(a.ns);
    t_cerca.push_back(b.ns);
    cocientes.push_back(a.ns / b.ns);
    p_lejos = a.pixeles;
    p_cerca = b.pixeles;
  }
  std::printf("%zu lines on a %d x %d surface, %d rounds in turns, median round (pixels: lit by all the lines):\n",
              lejos.size(), kLado, kLado, rondas);
  std::printf("  %-52s %10s %10s %12s\n", "", "ns/line", "pixels", "x reference");
  std::printf("  %-52s %10.1f %10llu %12.2f\n", "reference: the same lines cut to the surface", mediana(t_cerca),
              static_cast<unsigned long long>(p_cerca), 1.0);
  std::printf("  %-52s %10.1f %10llu %12.2f\n", "lines 2,000,000,000 pixels long", mediana(t_lejos),
              static_cast<unsigned long long>(p_lejos), mediana(cocientes));
  std::printf("far lines / cut lines: %.2f   goal: near 1 (walking the whole lines would be about %.0f)\n",
              mediana(cocientes), 2.0 * kMilMillones / kLado);
  // The cut lines round their minor coordinate over a shorter length, so a
  // few pixels next to an edge may differ; many more would mean that they do
  // not stand for the far lines.
  if (std::abs(double(p_lejos) - double(p_cerca)) > 0.01 * double(p_lejos)) {
    std::fprintf(stderr, "the two sets of lines lit different numbers of pixels: the comparison does not hold\n");
    return 1;
  }
  return 0;
}
