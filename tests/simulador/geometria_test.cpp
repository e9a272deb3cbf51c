// Gauge geometry: the worked offsets for radius 48, the needle angle of the
// -15..15 scale, and defined results for values that have no pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "simulador/geometria.h"
#include "soporte/tabla.h"

namespace {

using medidor::angulo_aguja;
using medidor::Desplazamiento;
using medidor::polar;

struct FilaPolar {
  const char* nombre;
  double r;
  double a;
  Desplazamiento esperado;
};
void PrintTo(const FilaPolar& f, std::ostream* os) { *os << f.nombre; }

class Polar : public ::testing::TestWithParam<FilaPolar> {};

TEST_P(Polar, DesplazamientoTruncado) {
  const FilaPolar f = GetParam();
  EXPECT_EQ(polar(f.r, f.a), f.esperado) << f.nombre << ": got (" << polar(f.r, f.a).dx << ", " << polar(f.r, f.a).dy
                                         << ")";
}

// Radius 48: ticks at 34 and 30, texts at 42, needle at 29.
const FilaPolar filas_polares[] = {
    {.nombre = "tick 30 outer", .r = 34, .a = 30, .esperado = {29, 16}},
    {.nombre = "tick 30 inner", .r = 30, .a = 30, .esperado = {25, 14}},
    {.nombre = "tick 90 outer", .r = 34, .a = 90, .esperado = {0, 33}},
    {.nombre = "tick 90 inner", .r = 30, .a = 90, .esperado = {0, 29}},
    {.nombre = "tick 150 outer", .r = 34, .a = 150, .esperado = {-29, 17}},
    {.nombre = "tick 150 inner", .r = 30, .a = 150, .esperado = {-25, 15}},
    {.nombre = "text 15", .r = 42, .a = 30, .esperado = {36, 20}},
    {.nombre = "text 0", .r = 42, .a = 90, .esperado = {0, 41}},
    {.nombre = "text minus 15", .r = 42, .a = 150, .esperado = {-36, 21}},
    {.nombre = "needle minus 15", .r = 29, .a = 150, .esperado = {-25, 14}},
    {.nombre = "needle 0", .r = 29, .a = 90, .esperado = {0, 28}},
    {.nombre = "needle 2.5", .r = 29, .a = 80, .esperado = {5, 28}},
    {.nombre = "needle 15", .r = 29, .a = 30, .esperado = {25, 14}},
    {.nombre = "needle 22.5", .r = 29, .a = 0, .esperado = {29, 0}},
    {.nombre = "needle minus 22.5", .r = 29, .a = 180, .esperado = {-28, 0}},
    {.nombre = "needle 30 (-30 deg)", .r = 29, .a = -30, .esperado = {25, -14}},
    {.nombre = "needle 60 (-150 deg)", .r = 29, .a = -150, .esperado = {-25, -14}},
};

INSTANTIATE_TEST_SUITE_P(Radio48, Polar, ::testing::ValuesIn(filas_polares), soporte::nombre_fila<FilaPolar>);

TEST(AnguloAguja, EscalaMenos15Mas15EsCuatroGradosPorUnidad) {
  EXPECT_EQ(angulo_aguja(-15.0, -15.0, 15.0), 150.0);
  EXPECT_EQ(angulo_aguja(0.0, -15.0, 15.0), 90.0);
  EXPECT_EQ(angulo_aguja(2.5, -15.0, 15.0), 80.0);
  EXPECT_EQ(angulo_aguja(5.0, -15.0, 15.0), 70.0);
  EXPECT_EQ(angulo_aguja(15.0, -15.0, 15.0), 30.0);
  EXPECT_EQ(angulo_aguja(22.5, -15.0, 15.0), 0.0);
  EXPECT_EQ(angulo_aguja(30.0, -15.0, 15.0), -30.0);
  EXPECT_EQ(angulo_aguja(60.0, -15.0, 15.0), -150.0);
  // Other scales follow minimo and maximo: minimo at 150, maximo at 30.
  EXPECT_EQ(angulo_aguja(0.0, 0.0, 10.0), 150.0);
  EXPECT_EQ(angulo_aguja(10.0, 0.0, 10.0), 30.0);
}

// A needle of radius 29 for every value: huge finite values still give an
// offset on the circle; values without an angle give the zero offset.
TEST(Polar, ValoresSinPixelDanDesplazamientoDefinido) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double v : {1e300, -1e300, 1e18, -std::numeric_limits<double>::max()}) {
    const Desplazamiento d = polar(29, angulo_aguja(v, -15.0, 15.0));
    EXPECT_LE(std::abs(d.dx), 29) << v;
    EXPECT_LE(std::abs(d.dy), 29) << v;
  }
  for (double v : {inf, -inf, nan}) EXPECT_EQ(polar(29, angulo_aguja(v, -15.0, 15.0)), (Desplazamiento{0, 0})) << v;
  // A scale with maximo == minimo has no angle either.
  EXPECT_EQ(polar(29, angulo_aguja(1.0, 5.0, 5.0)), (Desplazamiento{0, 0}));
  // Radii far beyond int are held at the limit, keeping their sign.
  EXPECT_EQ(polar(1e300, 0.0), (Desplazamiento{medidor::kLimiteDesplazamiento, 0}));
  EXPECT_EQ(polar(-1e300, 90.0).dy, -medidor::kLimiteDesplazamiento);
  EXPECT_EQ(polar(inf, 0.0), (Desplazamiento{0, 0}));
  EXPECT_EQ(polar(nan, 45.0), (Desplazamiento{0, 0}));
}

}  // namespace
