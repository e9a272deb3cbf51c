// The signal store: start values, toggling, the scroll-bar mapping to the last
// bit, unclamped outputs and out-of-range channels.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <ostream>

#include "simulador/estado.h"
#include "soporte/tabla.h"

namespace {

// Compares doubles by their bit pattern, because EXPECT_EQ on doubles counts -0.0 equal to 0.0 and
// would also hide a difference in the last bit.
uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

// The store is reached only through free functions, so its values outlive a test; resetting it in
// SetUp keeps one test's channels from leaking into the next.
class Estado : public ::testing::Test {
 protected:
  void SetUp() override { iniciar_estado(); }
};

// Every kind of channel is first moved off its start value, so the checks below prove that
// iniciar_estado resets a used store, not only that a fresh one starts at zero.
TEST_F(Estado, TrasIniciarTodoEstaACeroYLosRangosSonMas5Menos5) {
  for (int n = 0; n < 16; ++n) {
    conmutar_DI(n);
    fijar_DO(n, 1);
    fijar_AD(n, 1234);
  }
  fijar_DA(0, 3.0);
  fijar_DA(1, -3.0);
  iniciar_estado();
  for (int n = 0; n < 16; ++n) {
    EXPECT_EQ(leer_DI(n), 0) << n;
    EXPECT_EQ(leer_DO(n), 0) << n;
    EXPECT_EQ(bits(leer_AD(n)), bits(0.0)) << n;
    EXPECT_EQ(minimo_AD(n), -5.0) << n;
    EXPECT_EQ(maximo_AD(n), 5.0) << n;
  }
  EXPECT_EQ(bits(leer_DA(0)), bits(0.0));
  EXPECT_EQ(bits(leer_DA(1)), bits(0.0));
}

TEST_F(Estado, ConmutarDosVecesVuelveAlPrincipioSinTocarOtrosCanales) {
  conmutar_DI(3);
  for (int n = 0; n < 16; ++n) EXPECT_EQ(leer_DI(n), n == 3 ? 1 : 0) << n;
  conmutar_DI(3);
  for (int n = 0; n < 16; ++n) EXPECT_EQ(leer_DI(n), 0) << n;
}

TEST_F(Estado, FijarDOSoloCambiaSuCanal) {
  fijar_DO(15, 1);
  for (int n = 0; n < 16; ++n) EXPECT_EQ(leer_DO(n), n == 15 ? 1 : 0) << n;
}

// Every stored value to the last bit: a computation in double (or a divisor of
// 10000) differs in the last bits for positions 4999, 5000 and 9998.
struct FilaAD {
  const char* nombre;
  int posicion;
  double valor;
  uint64_t hex;
};
void PrintTo(const FilaAD& f, std::ostream* os) { *os << "position " << f.posicion; }

class EstadoAD : public Estado, public ::testing::WithParamInterface<FilaAD> {};

// Each position is checked on the first, a middle and the last channel, so a mapping that depended
// on the channel would show; the second check, against the literal bits, also catches a row whose
// valor and hex disagree.
TEST_P(EstadoAD, ValorGuardadoBitABit) {
  const FilaAD f = GetParam();
  for (int canal : {0, 7, 15}) {
    fijar_AD(canal, f.posicion);
    const double v = leer_AD(canal);
    EXPECT_EQ(bits(v), bits(f.valor)) << "position " << f.posicion << " channel " << canal << ": " << v;
    EXPECT_EQ(bits(v), f.hex) << std::hexfloat << v;
  }
}

// The rows follow -5 + 10·p/9999, so position 0 is -5 and 9999 is 5; for p = 1 that is -5 +
// 0.00100010001… = -4.998999899989999. Positions 4999 and 5000 sit either side of zero at about
// ±0.00050005, and their magnitudes differ in the last bits.
const FilaAD filas_ad[] = {
    {.nombre = "posicion 0", .posicion = 0, .valor = -5.0, .hex = 0xc014000000000000ull},
    {.nombre = "posicion 1", .posicion = 1, .valor = -4.998999899989999, .hex = 0xc013fef9d46ca843ull},
    {.nombre = "posicion 4999", .posicion = 4999, .valor = -0.0005000500050005002, .hex = 0xbf4062b9357bd6f0ull},
    {.nombre = "posicion 5000", .posicion = 5000, .valor = 0.0005000500050004997, .hex = 0x3f4062b9357bd6ecull},
    {.nombre = "posicion 9998", .posicion = 9998, .valor = 4.998999899989999, .hex = 0x4013fef9d46ca843ull},
    {.nombre = "posicion 9999", .posicion = 9999, .valor = 5.0, .hex = 0x4014000000000000ull},
};

INSTANTIATE_TEST_SUITE_P(Tabla, EstadoAD, ::testing::ValuesIn(filas_ad), soporte::nombre_fila<FilaAD>);

// anterior starts below the lowest value, -5, so position 0 passes the rising check; no value may
// be exactly 0, because the midpoint of 0..9999 is 4999.5, which is not a position.
TEST_F(Estado, NingunaPosicionDaCeroYLaSerieCrece) {
  double anterior = -6.0;
  for (int p = 0; p <= 9999; ++p) {
    fijar_AD(2, p);
    const double v = leer_AD(2);
    EXPECT_NE(v, 0.0) << p;
    EXPECT_GT(v, anterior) << p;
    anterior = v;
  }
}

// Outputs keep whatever is set, even far outside the input range, and writing them leaves input
// channel 0 at its start value.
TEST_F(Estado, LasSalidasAnalogicasNoSeLimitan) {
  fijar_DA(0, 12.5);
  fijar_DA(1, -1e30);
  EXPECT_EQ(leer_DA(0), 12.5);
  EXPECT_EQ(leer_DA(1), -1e30);
  EXPECT_EQ(leer_AD(0), 0.0);
}

// Volts as given inside the range, bit for bit; held at the range's ends
// outside it.
struct FilaVoltios {
  const char* nombre;
  double voltios;
  double guardado;
};
void PrintTo(const FilaVoltios& f, std::ostream* os) { *os << f.nombre; }

const double inf = std::numeric_limits<double>::infinity();
// Inside [-5, 5] a value is stored exactly; anything beyond, infinities included, is held at the
// nearer end. -0.0 keeps its sign, which only the bit compare can see.
const FilaVoltios filas_voltios[] = {
    {.nombre = "menos 3", .voltios = -3.0, .guardado = -3.0},
    {.nombre = "dentro con 15 cifras", .voltios = 0.123456789012345, .guardado = 0.123456789012345},
    {.nombre = "maximo", .voltios = 5.0, .guardado = 5.0},
    {.nombre = "minimo", .voltios = -5.0, .guardado = -5.0},
    {.nombre = "apenas sobre el maximo", .voltios = 5.000001, .guardado = 5.0},
    {.nombre = "bajo el minimo", .voltios = -7.5, .guardado = -5.0},
    {.nombre = "1e300", .voltios = 1e300, .guardado = 5.0},
    {.nombre = "menos infinito", .voltios = -inf, .guardado = -5.0},
    {.nombre = "infinito", .voltios = inf, .guardado = 5.0},
    {.nombre = "menos cero", .voltios = -0.0, .guardado = -0.0},
};

class EstadoVoltios : public Estado, public ::testing::WithParamInterface<FilaVoltios> {};

TEST_P(EstadoVoltios, FijarADEnVoltiosSeQuedaEnElRango) {
  // Channel 4 is set to 1.0 first, so a write that was dropped instead of stored or clamped would
  // leave 1.0 behind and fail every row, the -0.0 row included.
  fijar_AD_voltios(4, 1.0);
  fijar_AD_voltios(4, GetParam().voltios);
  EXPECT_EQ(bits(leer_AD(4)), bits(GetParam().guardado));
}

INSTANTIATE_TEST_SUITE_P(Tabla, EstadoVoltios, ::testing::ValuesIn(filas_voltios), soporte::nombre_fila<FilaVoltios>);

// NaN leaves the channel as it was. Only the channel named moves.
TEST_F(Estado, FijarADEnVoltiosNanNoCambiaYSoloMueveSuCanal) {
  // The NaN write must leave the channel untouched, not clamp it, so 2.5 stays.
  fijar_AD_voltios(4, 2.5);
  fijar_AD_voltios(4, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(leer_AD(4), 2.5);
  for (int n = 0; n < 16; ++n)
    if (n != 4) {
      EXPECT_EQ(bits(leer_AD(n)), bits(0.0)) << n;
    }
}

TEST_F(Estado, FijarDIGuardaSoloCeroOUno) {
  // In turn on one input, so that each value is stored over the last one.
  struct Fila {
    const char* nombre;
    int valor;
    int guardado;
  };
  // Any non-zero value, negative or the largest int alike, must be stored as 1, and 0 must clear
  // the input again after either.
  const Fila filas[] = {
      {.nombre = "uno", .valor = 1, .guardado = 1},
      {.nombre = "cero tras uno", .valor = 0, .guardado = 0},
      {.nombre = "dos", .valor = 2, .guardado = 1},
      {.nombre = "menos uno", .valor = -1, .guardado = 1},
      {.nombre = "cero tras menos uno", .valor = 0, .guardado = 0},
      {.nombre = "el mayor int", .valor = 2147483647, .guardado = 1},
  };
  for (const Fila& f : filas) {
    SCOPED_TRACE(f.nombre);
    fijar_DI(9, f.valor);
    EXPECT_EQ(leer_DI(9), f.guardado) << f.valor;
  }
  // A set 1 followed by a toggle must give 0, so fijar_DI and conmutar_DI act on the same stored
  // input.
  fijar_DI(9, 1);
  conmutar_DI(9);
  EXPECT_EQ(leer_DI(9), 0);
  for (int n = 0; n < 16; ++n)
    if (n != 9) {
      EXPECT_EQ(leer_DI(n), 0) << n;
    }
}

// No caller passes a bad channel; the store still gives each one a defined
// result and never writes outside its record.
TEST_F(Estado, CanalesFueraDeRangoNoEscribenYLeenCero) {
  // The lowest int is spelled -2147483647 - 1 because 2147483648 does not fit in an int literal.
  // Every writer is tried on each bad channel, and each reader must then give 0.
  for (int canal : {-1, 16, 1000, -2147483647 - 1}) {
    conmutar_DI(canal);
    fijar_DO(canal, 1);
    fijar_AD(canal, 9999);
    fijar_AD_voltios(canal, 1.0);
    fijar_DI(canal, 1);
    EXPECT_EQ(leer_DI(canal), 0);
    EXPECT_EQ(leer_DO(canal), 0);
    EXPECT_EQ(leer_AD(canal), 0.0);
  }
  // The analog outputs have only channels 0 and 1, so channel 2 is already out of range for them.
  for (int canal : {-1, 2, 16}) {
    fijar_DA(canal, 7.0);
    EXPECT_EQ(leer_DA(canal), 0.0);
  }
  // No write to a bad channel may have landed on a valid one either.
  for (int n = 0; n < 16; ++n) {
    EXPECT_EQ(leer_DI(n), 0);
    EXPECT_EQ(leer_DO(n), 0);
    EXPECT_EQ(leer_AD(n), 0.0);
  }
  EXPECT_EQ(leer_DA(0), 0.0);
  EXPECT_EQ(leer_DA(1), 0.0);
}

}  // namespace
