// The tank plant's pure logic: sensor conversions and control rules.
#include "deposito/planta.h"
#include "soporte/tabla.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Each row pairs a raw code with the degrees and level it must convert to, with degrees = code *
// 100 / 4096 and level = code * 8000 / 4096. For example, 1228 gives 29.98046875 and 2398.4375;
// both are exact in binary, which lets EXPECT_EQ compare the doubles.
struct FilaCodigo {
  const char* nombre;
  int32_t codigo;
  double grados, nivel;
};

// The rows sit on both sides of the thresholds the rules use: 1228/1229 around 30 °C, 1433/1434
// around 35 °C and 3583/3584 around level 7000, plus full scale 4096 and a negative code.
const FilaCodigo filas_codigo[] = {
    {.nombre = "codigo 0", .codigo = 0, .grados = 0.0, .nivel = 0.0},
    {.nombre = "codigo 1024", .codigo = 1024, .grados = 25.0, .nivel = 2000.0},
    {.nombre = "codigo 1228", .codigo = 1228, .grados = 29.98046875, .nivel = 2398.4375},
    {.nombre = "codigo 1229", .codigo = 1229, .grados = 30.0048828125, .nivel = 2400.390625},
    {.nombre = "codigo 1433", .codigo = 1433, .grados = 34.9853515625, .nivel = 2798.828125},
    {.nombre = "codigo 1434", .codigo = 1434, .grados = 35.009765625, .nivel = 2800.78125},
    {.nombre = "codigo 2048", .codigo = 2048, .grados = 50.0, .nivel = 4000.0},
    {.nombre = "codigo 3583", .codigo = 3583, .grados = 87.4755859375, .nivel = 6998.046875},
    {.nombre = "codigo 3584", .codigo = 3584, .grados = 87.5, .nivel = 7000.0},
    {.nombre = "codigo 4095", .codigo = 4095, .grados = 99.9755859375, .nivel = 7998.046875},
    {.nombre = "codigo 4096", .codigo = 4096, .grados = 100.0, .nivel = 8000.0},
    {.nombre = "codigo menos 409", .codigo = -409, .grados = -9.98535156250, .nivel = -798.828125},
};

class Conversiones : public ::testing::TestWithParam<FilaCodigo> {};

// Both conversions are checked on the same word and for three channels, so neither may depend on
// the low bits.
TEST_P(Conversiones, CodesToDegreesAndLevel) {
  const FilaCodigo& f = GetParam();
  for (int32_t canal : {0, 1, 15}) {  // the channel bits do not count
    // The code sits above four channel bits, so 1024 on channel 15 becomes 0x4000 | 0xF = 0x400F;
    // shifting as unsigned keeps the negative row's shift well defined.
    const int32_t palabra = static_cast<int32_t>(static_cast<uint32_t>(f.codigo) << 4) | canal;
    EXPECT_EQ(temperatura_de_palabra(palabra), f.grados) << "channel " << canal;
    EXPECT_EQ(nivel_de_palabra(palabra), f.nivel) << "channel " << canal;
  }
}

INSTANTIATE_TEST_SUITE_P(Tabla, Conversiones, ::testing::ValuesIn(filas_codigo), soporte::nombre_fila<FilaCodigo>);

// One tick's inputs (temperature t, level l and the two alarm values) with the three outputs the
// rules must give.
struct FilaRegla {
  const char* nombre;
  double t, l;
  int rebose, sobrecal;
  int valvula, bomba, calentador;
};

// Read together, the rows fix the rules. The pump runs below level 7000, and the heater runs below
// 30 °C. The valve opens from 25 to 35 °C inclusive, but only with a level above 0. An alarm equal
// to 1 turns all three off.
const FilaRegla filas_regla[] = {
    {.nombre = "level 7000 (code 3584) stops the pump",
     .t = 50,
     .l = 7000.0,
     .rebose = 0,
     .sobrecal = 0,
     .valvula = 0,
     .bomba = 0,
     .calentador = 0},
    {.nombre = "level 6998.046875 (code 3583) pumps",
     .t = 50,
     .l = 6998.046875,
     .rebose = 0,
     .sobrecal = 0,
     .valvula = 0,
     .bomba = 1,
     .calentador = 0},
    {.nombre = "29.98046875 (code 1228) heats",
     .t = 29.98046875,
     .l = 100,
     .rebose = 0,
     .sobrecal = 0,
     .valvula = 1,
     .bomba = 1,
     .calentador = 1},
    {.nombre = "30.0048828125 (code 1229) does not",
     .t = 30.0048828125,
     .l = 100,
     .rebose = 0,
     .sobrecal = 0,
     .valvula = 1,
     .bomba = 1,
     .calentador = 0},
    {.nombre = "exactly 30 does not heat",
     .t = 30.0,
     .l = 100,
     .rebose = 0,
     .sobrecal = 0,
     .valvula = 1,
     .bomba = 1,
     .calentador = 0},
    {.nombre = "25.0 (code 1024) opens the valve",
     .t = 25.0,
     .l = 1,
     .rebose = 0,
     .sobrecal = 0,
     .valvula = 1,
     .bomba = 1,
     .calentador = 1},
    {.nombre = "34.9853515625 (code 1433) open",
     .t = 34.9853515625,
     .l = 100,
     .rebose = 0,
     .sobrecal = 0,
     .valvula = 1,
     .bomba = 1,
     .calentador = 0},
    {.nombre = "35.0 open", .t = 35.0, .l = 100, .rebose = 0, .sobrecal = 0, .valvula = 1, .bomba = 1, .calentador = 0},
    {.nombre = "35.009765625 (code 1434) closed",
     .t = 35.009765625,
     .l = 100,
     .rebose = 0,
     .sobrecal = 0,
     .valvula = 0,
     .bomba = 1,
     .calentador = 0},
    {.nombre = "24.9 closed",
     .t = 24.9,
     .l = 100,
     .rebose = 0,
     .sobrecal = 0,
     .valvula = 0,
     .bomba = 1,
     .calentador = 1},
    {.nombre = "level 0 keeps the valve closed",
     .t = 30.0,
     .l = 0.0,
     .rebose = 0,
     .sobrecal = 0,
     .valvula = 0,
     .bomba = 1,
     .calentador = 0},
    {.nombre = "overflow stops everything",
     .t = 20,
     .l = 100,
     .rebose = 1,
     .sobrecal = 0,
     .valvula = 0,
     .bomba = 0,
     .calentador = 0},
    {.nombre = "overheat stops everything",
     .t = 30,
     .l = 100,
     .rebose = 0,
     .sobrecal = 1,
     .valvula = 0,
     .bomba = 0,
     .calentador = 0},
    {.nombre = "both alarms", .t = 30, .l = 100, .rebose = 1, .sobrecal = 1, .valvula = 0, .bomba = 0, .calentador = 0},
    {.nombre = "an alarm value other than 1 is no alarm",
     .t = 30,
     .l = 100,
     .rebose = 2,
     .sobrecal = -1,
     .valvula = 1,
     .bomba = 1,
     .calentador = 0},
};

class Reglas : public ::testing::TestWithParam<FilaRegla> {};

TEST_P(Reglas, PumpHeaterAndValve) {
  const FilaRegla& f = GetParam();
  // Resetting first keeps one row's plant state from leaking into the next.
  reiniciar_planta_para_pruebas();
  set_valvula(7);  // whatever the last tick decided
  set_bomba(7);
  set_calentador(7);
  set_temperatura(f.t);
  set_nivel(f.l);
  set_rebose(f.rebose);
  set_sobrecal(f.sobrecal);
  // aplicar_control must write all three outputs; a 7 left in any of them fails the comparisons
  // below.
  aplicar_control();
  EXPECT_EQ(get_valvula(), f.valvula);
  EXPECT_EQ(get_bomba(), f.bomba);
  EXPECT_EQ(get_calentador(), f.calentador);
}

INSTANTIATE_TEST_SUITE_P(Tabla, Reglas, ::testing::ValuesIn(filas_regla), soporte::nombre_fila<FilaRegla>);

}  // namespace
