// The emulation's arithmetic and texts, without any library.
#include "acceso/conversion.h"

#include "soporte/tabla.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace acceso;

namespace {

// Fetches the range of a code that must be in the table; a rejected code records a failure and
// returns the zero-initialised range.
Rango rango(int codigo) {
  Rango r{};
  EXPECT_TRUE(rango_AD(codigo, r)) << codigo;
  return r;
}

}  // namespace

struct FilaRango {
  const char* nombre;
  int codigo;
  double minimo, maximo;
};

// Codes 0 to 3 halve a span symmetric about zero, 4 to 7 halve a span starting at 0, and 8 spans
// ±10 V.
const FilaRango filas_rango[] = {
    {.nombre = "codigo 0", .codigo = 0, .minimo = -5.0, .maximo = 5.0},
    {.nombre = "codigo 1", .codigo = 1, .minimo = -2.5, .maximo = 2.5},
    {.nombre = "codigo 2", .codigo = 2, .minimo = -1.25, .maximo = 1.25},
    {.nombre = "codigo 3", .codigo = 3, .minimo = -0.625, .maximo = 0.625},
    {.nombre = "codigo 4", .codigo = 4, .minimo = 0.0, .maximo = 10.0},
    {.nombre = "codigo 5", .codigo = 5, .minimo = 0.0, .maximo = 5.0},
    {.nombre = "codigo 6", .codigo = 6, .minimo = 0.0, .maximo = 2.5},
    {.nombre = "codigo 7", .codigo = 7, .minimo = 0.0, .maximo = 1.25},
    {.nombre = "codigo 8", .codigo = 8, .minimo = -10.0, .maximo = 10.0},
};

class RangoAD : public ::testing::TestWithParam<FilaRango> {};

TEST_P(RangoAD, RangeTable) {
  const FilaRango& f = GetParam();
  const Rango r = rango(f.codigo);
  EXPECT_EQ(r.minimo, f.minimo);
  EXPECT_EQ(r.maximo, f.maximo);
}

INSTANTIATE_TEST_SUITE_P(Tabla, RangoAD, ::testing::ValuesIn(filas_rango), soporte::nombre_fila<FilaRango>);

TEST(Conversion, CodesOutsideTheRangeTable) {
  for (int malo : {9, -1, 15, std::numeric_limits<int>::min()}) {
    // Sentinel bounds that rango_AD must leave untouched when it rejects the code.
    Rango r{1.0, 2.0};
    EXPECT_FALSE(rango_AD(malo, r)) << malo;
    EXPECT_EQ(r.minimo, 1.0);
    EXPECT_EQ(r.maximo, 2.0);
  }
}

const double inf = std::numeric_limits<double>::infinity();

struct FilaCodigo {
  const char* nombre;
  int rango;
  double voltios;
  int32_t codigo;
};

// The expected codes agree with (voltios - minimo) * 4096 / (maximo - minimo) cut towards zero.
// For example, on range 0: 1.25 V gives 6.25 * 409.6 = 2560, -2.0 V gives 1228.8 → 1228, -6 V
// gives -409.6 → -409, and -5.001 V gives -0.41 → 0. NaN gives 0, and values beyond int32 clamp to
// its limits.
const FilaCodigo filas_codigo[] = {
    {.nombre = "mid-scale", .rango = 0, .voltios = 0.0, .codigo = 2048},
    {.nombre = "quarter above", .rango = 0, .voltios = 1.25, .codigo = 2560},
    {.nombre = "minimum", .rango = 0, .voltios = -5.0, .codigo = 0},
    {.nombre = "maximum gives 4096", .rango = 0, .voltios = 5.0, .codigo = 4096},
    {.nombre = "above the maximum", .rango = 0, .voltios = 6.0, .codigo = 4505},
    {.nombre = "below the minimum by less than a step", .rango = 0, .voltios = -5.001, .codigo = 0},
    {.nombre = "below the minimum", .rango = 0, .voltios = -6.0, .codigo = -409},
    {.nombre = "-2.0 V truncates 1228.8", .rango = 0, .voltios = -2.0, .codigo = 1228},
    {.nombre = "range 4: 5 V is mid-scale", .rango = 4, .voltios = 5.0, .codigo = 2048},
    {.nombre = "range 8 maximum", .rango = 8, .voltios = 10.0, .codigo = 4096},
    {.nombre = "range 3 maximum", .rango = 3, .voltios = 0.625, .codigo = 4096},
    {.nombre = "not a number", .rango = 0, .voltios = std::nan(""), .codigo = 0},
    {.nombre = "far above saturates", .rango = 0, .voltios = 1e300, .codigo = std::numeric_limits<int32_t>::max()},
    {.nombre = "far below saturates", .rango = 0, .voltios = -inf, .codigo = std::numeric_limits<int32_t>::min()},
};

// The AD code is truncated towards zero and not limited to the 12-bit scale.
class CodigoAD : public ::testing::TestWithParam<FilaCodigo> {};

TEST_P(CodigoAD, IsTruncatedAndNotLimited) {
  EXPECT_EQ(codigo_AD(GetParam().voltios, rango(GetParam().rango)), GetParam().codigo);
}

INSTANTIATE_TEST_SUITE_P(Tabla, CodigoAD, ::testing::ValuesIn(filas_codigo), soporte::nombre_fila<FilaCodigo>);

// The word is code * 16 plus the channel, with no masking: 2048 * 16 + 7 = 32775, 4096 * 16 + 3
// passes 16 bits, and -1 * 16 + 15 = -1.
TEST(Conversion, AdDataWordPutsCodeAboveChannel) {
  EXPECT_EQ(palabra_AD(2048, 0), 32768);
  EXPECT_EQ(palabra_AD(2048, 7), 32775);
  EXPECT_EQ(palabra_AD(4096, 3), 65536 + 3);
  EXPECT_EQ(palabra_AD(-409, 0), -409 * 16);
  EXPECT_LT(palabra_AD(-1, 15), 0);
  EXPECT_EQ(palabra_AD(-1, 15), -1);
}

// Volts are 5.0 * code / 4096, so 2048 gives 2.5 and 4095 gives 4.998779296875, just under full
// scale.
TEST(Conversion, DaVoltsFromUnsignedCode) {
  EXPECT_EQ(voltios_de_codigo_DA(0), 0.0);
  EXPECT_EQ(voltios_de_codigo_DA(2048), 2.5);
  EXPECT_EQ(voltios_de_codigo_DA(4095), 4.998779296875);
  EXPECT_EQ(voltios_de_codigo_DA(4096), 5.0);
  EXPECT_EQ(voltios_de_codigo_DA(3210), 5.0 * 3210 / 4096);
  // A negative int handed to the card call is a large unsigned code.
  EXPECT_EQ(voltios_de_codigo_DA(static_cast<uint32_t>(-1)), 5.0 * 4294967295.0 / 4096);
}

TEST(Conversion, WriteMessageOutputsFromBit15Down) {
  // Element k holds bit k of v; the expected strings then put element 15 first, e.g. 5 ends in
  // "0101".
  auto imagen = [](unsigned v) {
    std::array<int, 16> a{};
    for (int k = 0; k < 16; ++k) a[k] = (v >> k) & 1;
    return a;
  };
  EXPECT_EQ(componer_escritura(imagen(0x8001), 0.0, 0.0), "1000000000000001,0.000000,0.000000");
  EXPECT_EQ(componer_escritura(imagen(5), 0.0, 2.5), "0000000000000101,0.000000,2.500000");
  EXPECT_EQ(componer_escritura(imagen(0x6355), 5.0, -1.0), "0110001101010101,5.000000,-1.000000");
  // The DA value of the wrapped code, written like the others with six decimals:
  // 5242879.998779296875 → 5242879.998779.
  EXPECT_EQ(componer_escritura(imagen(0), 5.0 * 4294967295.0 / 4096, 0.0), "0000000000000000,5242879.998779,0.000000");
}

struct FilaEstado {
  const char* nombre;
  const char* respuesta;  // nullptr: a null reply
  unsigned palabra_DI;
  std::array<double, 4> primeros_AD;  // AD0..AD3 after reading; AD15 checked below
  double ad15;
};

// In the reply, the first character is input 0, the opposite of the write message. Only '1' sets
// an input, so "2x1111111111111Y" turns on bits 2 to 14 = 0x7FFC. AD values are taken in order
// until the first bad one or the end of the reply. A first field longer than 16 leaves every AD at
// 9.
const FilaEstado filas_estado[] = {
    {.nombre = "input 0 first",
     .respuesta = "1000000000000000,1.0,2.0,3.0,4.0,0,0,0,0,0,0,0,0,0,0,0,15.5",
     .palabra_DI = 0x0001,
     .primeros_AD = {1, 2, 3, 4},
     .ad15 = 15.5},
    {.nombre = "input 15 last",
     .respuesta = "0000000000000001,-5.000000,5.000000,0,0,0,0,0,0,0,0,0,0,0,0,0,-0.5",
     .palabra_DI = 0x8000,
     .primeros_AD = {-5, 5, 0, 0},
     .ad15 = -0.5},
    {.nombre = "only \"1\" is on",
     .respuesta = "2x1111111111111Y,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0",
     .palabra_DI = 0x7FFC,
     .primeros_AD = {0, 0, 0, 0},
     .ad15 = 0},
    {.nombre = "short reply", .respuesta = "11", .palabra_DI = 0x0003, .primeros_AD = {9, 9, 9, 9}, .ad15 = 9},
    {.nombre = "empty reply", .respuesta = "", .palabra_DI = 0, .primeros_AD = {9, 9, 9, 9}, .ad15 = 9},
    {.nombre = "null reply", .respuesta = nullptr, .palabra_DI = 0, .primeros_AD = {9, 9, 9, 9}, .ad15 = 9},
    {.nombre = "stops at the first bad value",
     .respuesta = "1111111111111111,1.5,2.5,abc,4,5",
     .palabra_DI = 0xFFFF,
     .primeros_AD = {1.5, 2.5, 9, 9},
     .ad15 = 9},
    {.nombre = "field longer than 16",
     .respuesta = "11111111111111111,1,2",
     .palabra_DI = 0xFFFF,
     .primeros_AD = {9, 9, 9, 9},
     .ad15 = 9},
    {.nombre = "exponent and blanks",
     .respuesta = "0000000000000000, 1e0,-2.5E0,+3,0x1p2",
     .palabra_DI = 0,
     .primeros_AD = {1, -2.5, 3, 4},
     .ad15 = 9},
};

class LecturaEstado : public ::testing::TestWithParam<FilaEstado> {};

TEST_P(LecturaEstado, StateReplyReading) {
  const FilaEstado& f = GetParam();
  std::array<int, 16> di;
  // Prefilled with 7 and 9.0 so that unwritten entries show up; the loop below then requires every
  // input to end up 0 or 1, even for a null or short reply.
  di.fill(7);
  std::array<double, 16> ad;
  ad.fill(9.0);
  leer_estado(f.respuesta, di, ad);
  unsigned palabra = 0;
  for (int k = 0; k < 16; ++k) {
    EXPECT_TRUE(di[k] == 0 || di[k] == 1);
    palabra |= static_cast<unsigned>(di[k]) << k;
  }
  EXPECT_EQ(palabra, f.palabra_DI);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ad[k], f.primeros_AD[k]) << "AD" << k;
  EXPECT_EQ(ad[15], f.ad15);
}

INSTANTIATE_TEST_SUITE_P(Tabla, LecturaEstado, ::testing::ValuesIn(filas_estado), soporte::nombre_fila<FilaEstado>);

// Parsing and formatting must use a decimal point under a locale with a decimal comma. The locale
// is switched back to C before any expectation is checked.
TEST(Conversion, DecimalPointWhateverTheLocale) {
  ASSERT_NE(std::setlocale(LC_ALL, "es_ES.UTF-8"), nullptr) << "es_ES.UTF-8 locale not available";
  std::array<int, 16> di{};
  std::array<double, 16> ad{};
  leer_estado("0000000000000000,1.500000,-2.250000,0,0,0,0,0,0,0,0,0,0,0,0,0,0", di, ad);
  // Formatted while the comma locale is still active; only the comparisons come after the reset.
  const std::string texto = componer_escritura(di, ad[0], ad[1]);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(ad[0], 1.5);
  EXPECT_EQ(ad[1], -2.25);
  EXPECT_EQ(texto, "0000000000000000,1.500000,-2.250000");
}
