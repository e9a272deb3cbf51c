// What the plant picture shows: bar heights with their extended-precision
// products, read-out formats, alarm colour and overlays.
#include "deposito/vista.h"
#include "soporte/tabla.h"

#include <gtest/gtest.h>

namespace {

// One row of the bar-height table: an input value and the heights in pixels expected for the level
// bar and for the temperature bar; nombre names the row's test case.
struct FilaAltura {
  const char* nombre;
  double valor;
  int nivel, temperatura;
};

// The expected heights are truncated: level is value/50 (7998.046875 gives 159.96, so 159),
// temperature is value × 1.4 (7998.046875 gives 11197.27, so 11197). Values whose product is a
// whole number, such as 100 → 140 and 8000 → 11200, come out one pixel short.
const FilaAltura filas_altura[] = {
    {.nombre = "0.0", .valor = 0.0, .nivel = 0, .temperatura = 0},
    {.nombre = "49.9",
     .valor = 49.9,
     .nivel = 0,
     .temperatura = 69},  // level: 0.998 → 0; temperature 49.9 × 1.4 = 69.86 → 69
    {.nombre = "50.0", .valor = 50.0, .nivel = 1, .temperatura = 69},  // 50 °C is one pixel short of 70
    {.nombre = "25.0", .valor = 25.0, .nivel = 0, .temperatura = 34},  // 25 °C is one pixel short of 35
    {.nombre = "30.0048828125", .valor = 30.0048828125, .nivel = 0, .temperatura = 42},
    {.nombre = "99.9755859375", .valor = 99.9755859375, .nivel = 1, .temperatura = 139},
    {.nombre = "100.0", .valor = 100.0, .nivel = 2, .temperatura = 139},
    {.nombre = "4000.0", .valor = 4000.0, .nivel = 80, .temperatura = 5599},
    {.nombre = "8000.0", .valor = 8000.0, .nivel = 160, .temperatura = 11199},
    {.nombre = "7998.046875", .valor = 7998.046875, .nivel = 159, .temperatura = 11197},
    {.nombre = "menos 5.0", .valor = -5.0, .nivel = 0, .temperatura = 0},  // below the scale: no bar
};

class Alturas : public ::testing::TestWithParam<FilaAltura> {};

TEST_P(Alturas, BarHeights) {
  EXPECT_EQ(altura_nivel(GetParam().valor), GetParam().nivel);
  EXPECT_EQ(altura_temperatura(GetParam().valor), GetParam().temperatura);
}

INSTANTIATE_TEST_SUITE_P(Tabla, Alturas, ::testing::ValuesIn(filas_altura), soporte::nombre_fila<FilaAltura>);

// For t = 5 the loop expects 5 × 14 / 10 − 1 = 6.
TEST(Vista, TemperatureBarOfWholeDegrees) {
  // Multiples of 5 °C come out one pixel short, other whole degrees do not.
  for (int t = 5; t <= 100; t += 5) EXPECT_EQ(altura_temperatura(t), t * 14 / 10 - 1) << t;
  // 1.0 × 1.4 = 1.4 is not whole, so it truncates to 1 with no pixel lost.
  EXPECT_EQ(altura_temperatura(1.0), 1);
  // Any larger product is capped at 1 << 24 = 16,777,216 pixels.
  EXPECT_EQ(altura_temperatura(1e300), 1 << 24);
}

TEST(Vista, BarsStandOnTheirBaseLines) {
  EstadoPlanta e;
  e.nivel = 8000;
  e.temperatura = 100;
  // A bar's top is its base line minus its height: the full level bar of 160 rises from 267 to
  // 107, and the temperature bar of 139 from 168 to 29.
  Vista v = calcular_vista(e, 0);
  EXPECT_EQ(v.barra_nivel.top, 107);  // the level sensor's mark
  EXPECT_EQ(v.barra_nivel.altura, 160);
  EXPECT_EQ(v.barra_temperatura.top, 168 - 139);
  EXPECT_EQ(v.barra_temperatura.altura, 139);
  e.nivel = 0;
  e.temperatura = 0;
  // The offset moves both base lines: the empty level bar's top is 267 + 10 = 277, the temperature
  // bar's 168 + 10 = 178.
  v = calcular_vista(e, 10);  // the drawing moved down by 10
  EXPECT_EQ(v.barra_nivel.top, 277);
  EXPECT_EQ(v.barra_nivel.altura, 0);
  EXPECT_EQ(v.barra_temperatura.top, 178);
}

TEST(Vista, ReadOutsAndStateTexts) {
  EstadoPlanta e;
  e.temperatura = 50.0;
  e.nivel = 0.0;
  Vista v = calcular_vista(e, 0);
  EXPECT_EQ(v.temperatura, " 50.0");
  EXPECT_EQ(v.nivel, "   0.0");
  EXPECT_EQ(v.rebose, "No hay");
  EXPECT_EQ(v.sobrecal, "No hay");
  EXPECT_EQ(v.bomba, "Parada");
  EXPECT_EQ(v.calentador, "Parado");
  EXPECT_EQ(v.valvula, "Cerrada");
  EXPECT_FALSE(v.alarma);
  EXPECT_FALSE(v.tubos_bomba || v.bomba_visible || v.tubo_valvula || v.valvula_visible || v.llamas);

  // Fields in order: temperature, level, the overflow flag, the overheating flag, then three
  // actuator flags, all at 1 here so every state text and overlay turns on; 29.98046875 prints as
  // " 30.0" with one decimal.
  e = {29.98046875, 4000.0, 0, 0, 1, 1, 1};
  v = calcular_vista(e, 0);
  EXPECT_EQ(v.temperatura, " 30.0");
  EXPECT_EQ(v.nivel, "4000.0");
  EXPECT_EQ(v.bomba, "Bombeando");
  EXPECT_EQ(v.calentador, "Calentando");
  EXPECT_EQ(v.valvula, "Abierta");
  EXPECT_TRUE(v.tubos_bomba && v.bomba_visible && v.tubo_valvula && v.valvula_visible && v.llamas);

  // The overflow flag alone raises the alarm, and 8000.0 fills the level's six-character width.
  e = {100.0, 8000.0, 1, 0, 0, 0, 0};
  v = calcular_vista(e, 0);
  EXPECT_EQ(v.temperatura, "100.0");
  EXPECT_EQ(v.nivel, "8000.0");
  EXPECT_EQ(v.rebose, "REBOSANDO");
  EXPECT_TRUE(v.alarma);
  e = {5.25, 6998.046875, 0, 1, 0, 0, 0};
  v = calcular_vista(e, 0);
  EXPECT_EQ(v.temperatura, "  5.2");  // "%5.1f": round half to even of 5.25
  EXPECT_EQ(v.nivel, "6998.0");
  EXPECT_EQ(v.sobrecal, "SOBRECALENTADO");
  EXPECT_TRUE(v.alarma);
  e.sobrecal = 2;  // only 1 is on
  EXPECT_FALSE(calcular_vista(e, 0).alarma);
  EXPECT_EQ(calcular_vista(e, 0).sobrecal, "No hay");
}

}  // namespace
