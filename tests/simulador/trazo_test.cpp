// The canvas's line rule: end point left out, ties to the smaller coordinate,
// the same pixels in either direction, clipped work for far-away lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "simulador/linea_referencia.h"
#include "ventanas/trazo.h"
#include "soporte/tabla.h"

namespace {

using Pixel = std::pair<int32_t, int32_t>;

std::vector<Pixel> trazar(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t w = 64, int32_t h = 64) {
  std::vector<Pixel> v;
  ventanas::trazar_linea(x0, y0, x1, y1, w, h, [&](int32_t x, int32_t y) { v.emplace_back(x, y); });
  return v;
}

std::vector<Pixel> referencia(int x0, int y0, int x1, int y1) { return linea_referencia(x0, y0, x1, y1); }

struct FilaLinea {
  const char* nombre;
  int x0, y0, x1, y1;
  std::vector<Pixel> pixeles;
};
void PrintTo(const FilaLinea& f, std::ostream* os) { *os << f.nombre; }

class Linea : public ::testing::TestWithParam<FilaLinea> {};

TEST_P(Linea, PixelesExactos) {
  const FilaLinea& f = GetParam();
  EXPECT_EQ(trazar(f.x0, f.y0, f.x1, f.y1), f.pixeles) << f.nombre;
}

const FilaLinea filas_lineas[] = {
    {.nombre = "horizontal, end left out",
     .x0 = 2,
     .y0 = 3,
     .x1 = 6,
     .y1 = 3,
     .pixeles = {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},
    {.nombre = "horizontal leftwards", .x0 = 6, .y0 = 3, .x1 = 2, .y1 = 3, .pixeles = {{6, 3}, {5, 3}, {4, 3}, {3, 3}}},
    {.nombre = "vertical up", .x0 = 5, .y0 = 9, .x1 = 5, .y1 = 6, .pixeles = {{5, 9}, {5, 8}, {5, 7}}},
    {.nombre = "diagonal", .x0 = 1, .y0 = 1, .x1 = 4, .y1 = 4, .pixeles = {{1, 1}, {2, 2}, {3, 3}}},
    {.nombre = "slope 1/2, ties go up",
     .x0 = 0,
     .y0 = 0,
     .x1 = 4,
     .y1 = 2,
     .pixeles = {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
    {.nombre = "slope 1/2 reversed, same inner pixels",
     .x0 = 4,
     .y0 = 2,
     .x1 = 0,
     .y1 = 0,
     .pixeles = {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},
    {.nombre = "steep 2/1, ties go left", .x0 = 0, .y0 = 0, .x1 = 1, .y1 = 2, .pixeles = {{0, 0}, {0, 1}}},
    {.nombre = "steep reversed", .x0 = 1, .y0 = 2, .x1 = 0, .y1 = 0, .pixeles = {{1, 2}, {0, 1}}},
    {.nombre = "slope 1/3 no tie", .x0 = 0, .y0 = 0, .x1 = 3, .y1 = 1, .pixeles = {{0, 0}, {1, 0}, {2, 1}}},
    {.nombre = "one pixel", .x0 = 7, .y0 = 7, .x1 = 8, .y1 = 7, .pixeles = {{7, 7}}},
    {.nombre = "zero length draws nothing", .x0 = 7, .y0 = 7, .x1 = 7, .y1 = 7, .pixeles = {}},
    {.nombre = "needle 0 of a gauge at (10,40)",
     .x0 = 10,
     .y0 = 38,
     .x1 = 10,
     .y1 = 12,
     .pixeles = {{10, 38}, {10, 37}, {10, 36}, {10, 35}, {10, 34}, {10, 33}, {10, 32}, {10, 31}, {10, 30},
                 {10, 29}, {10, 28}, {10, 27}, {10, 26}, {10, 25}, {10, 24}, {10, 23}, {10, 22}, {10, 21},
                 {10, 20}, {10, 19}, {10, 18}, {10, 17}, {10, 16}, {10, 15}, {10, 14}, {10, 13}}},
};

INSTANTIATE_TEST_SUITE_P(Casos, Linea, ::testing::ValuesIn(filas_lineas), soporte::nombre_fila<FilaLinea>);

// Every line between points of a small grid, in all eight directions, against
// the rule written out; and the same pixels in both directions apart from the
// two ends.
TEST(Linea, TodasLasDireccionesSiguenLaRegla) {
  for (int x0 = 20; x0 <= 32; ++x0)
    for (int y0 = 20; y0 <= 32; ++y0)
      for (int x1 = 20; x1 <= 32; ++x1)
        for (int y1 = 20; y1 <= 32; ++y1) {
          const auto ida = trazar(x0, y0, x1, y1);
          ASSERT_EQ(ida, referencia(x0, y0, x1, y1)) << x0 << "," << y0 << " -> " << x1 << "," << y1;
          if (ida.empty()) continue;
          std::set<Pixel> a(ida.begin(), ida.end()), b;
          for (const Pixel& p : trazar(x1, y1, x0, y0)) b.insert(p);
          a.erase({x0, y0});
          b.erase({x1, y1});
          ASSERT_EQ(a, b) << x0 << "," << y0 << " <-> " << x1 << "," << y1;
        }
}

// Lines that cross the 64 x 64 surface and leave it; between them they leave
// it on every side.
struct FilaRecorte {
  const char* nombre;
  int x0, y0, x1, y1;
};
void PrintTo(const FilaRecorte& f, std::ostream* os) { *os << f.nombre; }

const FilaRecorte filas_recorte[] = {
    {.nombre = "de arriba a la izquierda a abajo a la derecha", .x0 = -10, .y0 = -5, .x1 = 80, .y1 = 70},
    {.nombre = "de arriba a la derecha a abajo a la izquierda", .x0 = 70, .y0 = -3, .x1 = -9, .y1 = 66},
    {.nombre = "de izquierda a derecha casi horizontal", .x0 = -4, .y0 = 30, .x1 = 90, .y1 = 31},
};

class Recorte : public ::testing::TestWithParam<FilaRecorte> {};

TEST_P(Recorte, SoloSeVisitanPixelesDeLaSuperficie) {
  const FilaRecorte& l = GetParam();
  const auto todos = referencia(l.x0, l.y0, l.x1, l.y1);
  std::vector<Pixel> dentro;
  for (const Pixel& p : todos)
    if (p.first >= 0 && p.first < 64 && p.second >= 0 && p.second < 64) dentro.push_back(p);
  EXPECT_EQ(trazar(l.x0, l.y0, l.x1, l.y1), dentro);
}

INSTANTIATE_TEST_SUITE_P(Linea, Recorte, ::testing::ValuesIn(filas_recorte), soporte::nombre_fila<FilaRecorte>);

TEST(Linea, FueraDeLaSuperficieNoSeVisitaNada) {
  EXPECT_TRUE(trazar(-100, -100, -1, 50).empty());
  EXPECT_TRUE(trazar(0, 0, 10, 10, 0, 64).empty());
}

TEST(Linea, LineasLejanasCuestanLoQueLaSuperficie) {
  const int32_t mil_millones = 1000000000;
  // Exact pixels of very long lines that cross the surface.
  std::vector<Pixel> esperado;
  for (int x = 0; x < 64; ++x) esperado.emplace_back(x, 7);
  EXPECT_EQ(trazar(-mil_millones, 7, mil_millones, 7), esperado);
  esperado.clear();
  for (int i = 0; i < 64; ++i) esperado.emplace_back(i, i);
  EXPECT_EQ(trazar(-mil_millones, -mil_millones, mil_millones, mil_millones), esperado);
  const int32_t mn = std::numeric_limits<int32_t>::min(), mx = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(trazar(mn, mn, mx, mx).size(), 64u);
  // Slope 1/2 through the origin: y = x/2 with ties going up.
  esperado.clear();
  for (int x = 0; x < 64; ++x) esperado.emplace_back(x, x / 2);
  EXPECT_EQ(trazar(-2 * mil_millones, -mil_millones, 2 * mil_millones, mil_millones), esperado);

  // A thousand lines two billion pixels long, most of them missing the
  // surface: the steps walked are those over the surface's span, never more
  // than its side, and the line crossing it is walked from its first pixel
  // on the surface to its last.
  int64_t mas_pasos = 0;
  for (int k = 0; k < 1000; ++k) {
    mas_pasos =
        std::max({mas_pasos, ventanas::recorrido_linea(-mil_millones, k - 500, mil_millones, 500 - k, 400, 400).pasos(),
                  ventanas::recorrido_linea(k, -mil_millones, k + 3, mil_millones, 400, 400).pasos()});
  }
  EXPECT_EQ(mas_pasos, 400);
  const ventanas::RecorridoLinea r = ventanas::recorrido_linea(-mil_millones, 7, mil_millones, 7, 400, 400);
  EXPECT_EQ(r.desde, mil_millones);
  EXPECT_EQ(r.hasta, mil_millones + 400);
  const ventanas::RecorridoLinea atras = ventanas::recorrido_linea(mil_millones, 7, -mil_millones, 7, 400, 400);
  EXPECT_EQ(atras.desde, mil_millones - 399);
  EXPECT_EQ(atras.hasta, mil_millones + 1);
}

TEST(Rectangulo, SeOrdenaYSeRecorta) {
  const ventanas::Rect r = ventanas::recortar({30, 40, -5, 10}, 20, 35);
  EXPECT_EQ(r.izquierda, 0);
  EXPECT_EQ(r.derecha, 20);
  EXPECT_EQ(r.arriba, 10);
  EXPECT_EQ(r.abajo, 35);
}

}  // namespace
