// The Modbus requests over the signal store, frame by frame with no network:
// the conversions between volts and register millivolts, the framing of a
// connection's bytes, the replies and exceptions of the map, what writes do
// to the store and the panel's refresh, and the command-line switch.
#include "simulador/modbus_peticiones.h"

#include "simulador/estado.h"
#include "comunicacion/refresco_grabador.h"
#include "soporte/tabla.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A request frame: transaction 0x1234, protocol 0, the length of unit and
// PDU, then unit and PDU.
Bytes trama(std::initializer_list<uint8_t> pdu, uint8_t unidad = 1) {
  // The length field counts the unit identifier plus the PDU, hence size() + 1, and only its low
  // byte is filled, so frames built here carry PDUs of at most 254 bytes. A five-byte read PDU
  // gives length 6 and a twelve-byte frame.
  Bytes t = {0x12, 0x34, 0x00, 0x00, 0x00, static_cast<uint8_t>(pdu.size() + 1), unidad};
  for (uint8_t b : pdu) t.push_back(b);
  return t;
}

// hi and lo split a 16-bit value into the big-endian byte pair Modbus sends, e.g. 0xEC78 becomes
// 0xEC then 0x78; the cast in lo keeps only the low eight bits.
uint8_t hi(unsigned v) { return static_cast<uint8_t>(v >> 8); }
uint8_t lo(unsigned v) { return static_cast<uint8_t>(v); }

// A read request is function, start address and quantity, each address and quantity as two
// big-endian bytes; leer(4, 0, 16) is 12 34 00 00 00 06 01 04 00 00 00 10.
Bytes leer(uint8_t funcion, unsigned direccion, unsigned cantidad) {
  return trama({funcion, hi(direccion), lo(direccion), hi(cantidad), lo(cantidad)});
}

// The reply as bytes; empty for none.
Bytes pedir(AtencionModbus& a, const Bytes& t) {
  // No reply becomes an empty vector, which pdu_de turns into an empty PDU, so a missing answer
  // shows up as a failed comparison rather than a crash.
  const auto r = a.atender(t);
  return r ? Bytes(r->begin(), r->end()) : Bytes{};
}

// The PDU of a reply, after checking its header against the request's.
Bytes pdu_de(const Bytes& r, const Bytes& pedido) {
  // Nine bytes is the shortest reply taken: the seven-byte header plus at least a function byte
  // and one more, as in an exception reply.
  if (r.size() < 9) return {};
  EXPECT_EQ(r[0], pedido[0]);
  EXPECT_EQ(r[1], pedido[1]);
  EXPECT_EQ(r[2], 0);
  EXPECT_EQ(r[3], 0);
  // The length field must count everything after itself, that is, the unit byte and the PDU.
  EXPECT_EQ(static_cast<size_t>(r[4] << 8 | r[5]), r.size() - 6) << "length field";
  EXPECT_EQ(r[6], pedido[6]) << "unit identifier echoed";
  // Drops the seven header bytes, leaving function code and data.
  return Bytes(r.begin() + 7, r.end());
}

// Every test gets a fresh store, refresh recording through refrescos_llamados, and a server object
// checked ready before it is used.
class Peticiones : public ::testing::Test {
 protected:
  void SetUp() override {
    iniciar_estado();
    grabar_refrescos();
    // If the server is not ready, the test stops here with its error text instead of failing on
    // every request.
    ASSERT_TRUE(a.lista()) << a.error();
  }
  AtencionModbus a;
};

// ---- volts and millivolts ----------------------------------------------------

const double inf = std::numeric_limits<double>::infinity();

// One case for milivoltios: the volts given and the register value expected.
struct FilaMilivoltios {
  const char* nombre;
  double v;
  int16_t mv;
};

// The rows fix the rounding: nearest millivolt of the double's exact value, exact halves away from
// zero (0.0625 V is 62.5 mV, giving 63), saturation to the int16 range (32.7675 V gives 32767, not
// 32768), and NaN as 0. The 1.0005 V row shows that rounding v * 1000 would not do, since that
// product lands on 1000.5 and would give 1001.
const FilaMilivoltios filas_milivoltios[] = {
    {.nombre = "0.0 V", .v = 0.0, .mv = 0},
    {.nombre = "menos 0.0 V", .v = -0.0, .mv = 0},
    {.nombre = "5.0 V", .v = 5.0, .mv = 5000},
    {.nombre = "menos 5.0 V", .v = -5.0, .mv = -5000},
    {.nombre = "0.0005000500050004997 V",
     .v = 0.0005000500050004997,
     .mv = 1},  // scroll-bar position 5000: rounds, not truncates
    {.nombre = "menos 0.0005000500050005002 V", .v = -0.0005000500050005002, .mv = -1},  // position 4999
    {.nombre = "0.0004999 V", .v = 0.0004999, .mv = 0},
    {.nombre = "menos 0.0004999 V", .v = -0.0004999, .mv = 0},
    {.nombre = "menos 4.998999899989999 V", .v = -4.998999899989999, .mv = -4999},  // position 1
    {.nombre = "1.0005 V", .v = 1.0005, .mv = 1000},  // the double is just below 1.0005; v * 1000 rounds up onto 1000.5
    {.nombre = "menos 1.0005 V", .v = -1.0005, .mv = -1000},
    {.nombre = "2.0005 V", .v = 2.0005, .mv = 2001},  // the double is just above 2.0005
    {.nombre = "0.0015 V", .v = 0.0015, .mv = 2},     // just above 1.5
    {.nombre = "4.9995 V", .v = 4.9995, .mv = 5000},
    {.nombre = "0.0625 V", .v = 0.0625, .mv = 63},  // an exact half: away from zero
    {.nombre = "menos 0.0625 V", .v = -0.0625, .mv = -63},
    {.nombre = "32.767 V", .v = 32.767, .mv = 32767},
    {.nombre = "32.7674 V", .v = 32.7674, .mv = 32767},
    {.nombre = "32.7675 V", .v = 32.7675, .mv = 32767},  // would round to 32768
    {.nombre = "menos 32.768 V", .v = -32.768, .mv = -32768},
    {.nombre = "menos 32.7685 V", .v = -32.7685, .mv = -32768},
    {.nombre = "100.0 V", .v = 100.0, .mv = 32767},
    {.nombre = "menos 1e30 V", .v = -1e30, .mv = -32768},
    {.nombre = "1e300 V", .v = 1e300, .mv = 32767},
    {.nombre = "inf V", .v = inf, .mv = 32767},
    {.nombre = "menos inf V", .v = -inf, .mv = -32768},
    {.nombre = "nan V", .v = std::nan(""), .mv = 0},
};

class Milivoltios : public ::testing::TestWithParam<FilaMilivoltios> {};

TEST_P(Milivoltios, NearestMillivoltOfTheExactValueSaturated) {
  // The volts are printed on failure because several rows differ only far down in their digits.
  EXPECT_EQ(milivoltios(GetParam().v), GetParam().mv) << GetParam().v;
}

// soporte::nombre_fila supplies the case names, as in the other tables here.
INSTANTIATE_TEST_SUITE_P(Tabla, Milivoltios, ::testing::ValuesIn(filas_milivoltios),
                         soporte::nombre_fila<FilaMilivoltios>);

// Walks all 65536 register values: each must convert to exactly m / 1000.0 V and back to m. ASSERT
// stops at the first bad value instead of reporting thousands.
TEST(MilivoltiosRegistro, EveryRegisterValueReadsBackTheSame) {
  for (int m = -32768; m <= 32767; ++m) {
    const double v = voltios_de_milivoltios(static_cast<int16_t>(m));
    ASSERT_EQ(v, m / 1000.0) << m;
    ASSERT_EQ(milivoltios(v), m) << m;
  }
}

// ---- framing ---------------------------------------------------------------

Bytes cortada(Bytes b, size_t n) {
  // cortada and cambiada work on a copy, so the frames they start from stay as built.
  b.resize(n);
  return b;
}

Bytes cambiada(Bytes b, size_t i, uint8_t v) {
  b[i] = v;
  return b;
}

// lectura_16 asks for sixteen input registers from 0 in 12 bytes; escritura_2 writes 1000 (0x03E8)
// and -1000 (0xFC18) into two registers with byte count 4, 17 bytes in all.
const Bytes lectura_16 = leer(4, 0, 16);
const Bytes escritura_2 = trama({16, 0, 0, 0, 2, 4, 0x03, 0xE8, 0xFC, 0x18});

// Two frames back to back, to show that examinar_trama measures only the first.
Bytes dos_tramas() {
  Bytes dos = lectura_16;
  dos.insert(dos.end(), escritura_2.begin(), escritura_2.end());
  return dos;
}

// largo is checked only for complete frames; for malformed ones the reason text must not be empty.
struct FilaTrama {
  const char* nombre;
  Bytes datos;
  Trama::Estado estado;
  size_t largo;
};

// Incomplete means the bytes end before the header or the declared length does. Malformed frames
// are rejected without waiting for more bytes: a nonzero protocol once four bytes are in, a length
// below 2 or too large (255, or 0x1006 from byte 4 set to 0x10), a PDU whose size does not match
// its function, or a byte count that disagrees with the bytes that follow. An unknown function is
// complete at whatever length it declares: 7 gives 13 bytes.
const FilaTrama filas_trama[] = {
    {.nombre = "nothing", .datos = {}, .estado = Trama::incompleta, .largo = 0},
    {.nombre = "header cut", .datos = cortada(lectura_16, 5), .estado = Trama::incompleta, .largo = 0},
    {.nombre = "PDU cut", .datos = cortada(lectura_16, 11), .estado = Trama::incompleta, .largo = 0},
    {.nombre = "a read", .datos = lectura_16, .estado = Trama::completa, .largo = 12},
    {.nombre = "a write of two registers", .datos = escritura_2, .estado = Trama::completa, .largo = 17},
    {.nombre = "two frames: the first", .datos = dos_tramas(), .estado = Trama::completa, .largo = 12},
    {.nombre = "an unknown function of any length",
     .datos = trama({0x2B, 0x0E, 1, 0, 9, 9}),
     .estado = Trama::completa,
     .largo = 13},
    {.nombre = "protocol 1, seen in 4 bytes",
     .datos = cortada(cambiada(lectura_16, 3, 1), 4),
     .estado = Trama::malformada,
     .largo = 0},
    {.nombre = "length field 0", .datos = cambiada(lectura_16, 5, 0), .estado = Trama::malformada, .largo = 0},
    {.nombre = "length field 1 (no function)",
     .datos = cambiada(lectura_16, 5, 1),
     .estado = Trama::malformada,
     .largo = 0},
    {.nombre = "length field 255",
     .datos = cambiada(cambiada(lectura_16, 4, 0), 5, 255),
     .estado = Trama::malformada,
     .largo = 0},
    {.nombre = "length field 0x1006", .datos = cambiada(lectura_16, 4, 0x10), .estado = Trama::malformada, .largo = 0},
    {.nombre = "read with a byte too many",
     .datos = trama({4, 0, 0, 0, 16, 0}),
     .estado = Trama::malformada,
     .largo = 0},
    {.nombre = "read with a byte too few", .datos = trama({4, 0, 0, 0}), .estado = Trama::malformada, .largo = 0},
    {.nombre = "single coil without its value", .datos = trama({5, 0, 1}), .estado = Trama::malformada, .largo = 0},
    {.nombre = "registers write, byte count past the frame",
     .datos = trama({16, 0, 0, 0, 2, 6, 0, 1, 0, 2}),
     .estado = Trama::malformada,
     .largo = 0},
    {.nombre = "registers write, bytes past the count",
     .datos = trama({16, 0, 0, 0, 1, 2, 0, 1, 0, 2}),
     .estado = Trama::malformada,
     .largo = 0},
    {.nombre = "coils write without a byte count",
     .datos = trama({15, 0, 0, 0, 8}),
     .estado = Trama::malformada,
     .largo = 0},
};

class Framing : public ::testing::TestWithParam<FilaTrama> {};

TEST_P(Framing, IncompleteCompleteAndMalformed) {
  const FilaTrama& c = GetParam();
  const Trama t = examinar_trama(c.datos);
  EXPECT_EQ(t.estado, c.estado);
  if (c.estado == Trama::completa) {
    EXPECT_EQ(t.largo, c.largo);
  }
  if (c.estado == Trama::malformada) {
    EXPECT_FALSE(t.motivo.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Tramas, Framing, ::testing::ValuesIn(filas_trama), soporte::nombre_fila<FilaTrama>);

// ---- the map -----------------------------------------------------------------

// The store that the reads below see.
void estado_de_lectura() {
  // The store every read case sees: inputs 0, 2, 9 and 15 toggled on, outputs 1, 8 and 15 on, and
  // analog inputs set by position, where 0 reads -5000 mV, 9999 reads 5000 mV, 5000 reads 1 mV and
  // 1234 reads -3766 mV.
  for (int n : {0, 2, 9, 15}) conmutar_DI(n);
  for (int n : {1, 8, 15}) fijar_DO(n, 1);
  fijar_AD(0, 0);
  fijar_AD(1, 9999);
  fijar_AD(2, 5000);
  fijar_AD(15, 1234);  // -3.765877 V
  // 2.5 V reads back as holding register 2500 and -12.3456 V as -12346 (0xCFC6), the nearest
  // millivolt.
  fijar_DA(0, 2.5);
  fijar_DA(1, -12.3456);
  // Setting the store may itself record refreshes; clearing them leaves only those caused by the
  // request.
  refrescos_llamados().clear();
}

struct FilaLectura {
  const char* nombre;
  Bytes pedido;
  Bytes pdu;
};

// Bits are packed from the least significant bit up, one byte per eight: inputs 0 and 2 give
// 0b00000101, inputs 9 and 15 give 0b10000010, and reading 9..11 puts input 9 in bit 0. Registers
// are signed millivolts, so 0xEC78 is -5000.
const FilaLectura filas_lectura[] = {
    {.nombre = "discrete inputs 0..15", .pedido = leer(2, 0, 16), .pdu = {2, 2, 0b00000101, 0b10000010}},
    {.nombre = "discrete inputs 9..11", .pedido = leer(2, 9, 3), .pdu = {2, 1, 0b001}},
    {.nombre = "discrete input 15", .pedido = leer(2, 15, 1), .pdu = {2, 1, 1}},
    {.nombre = "coils 0..15", .pedido = leer(1, 0, 16), .pdu = {1, 2, 0b00000010, 0b10000001}},
    {.nombre = "coils 8..15", .pedido = leer(1, 8, 8), .pdu = {1, 1, 0b10000001}},
    {.nombre = "input registers 0..2",
     .pedido = leer(4, 0, 3),
     .pdu = {4, 6, hi(0xEC78), lo(0xEC78), hi(5000), lo(5000), 0, 1}},
    {.nombre = "input register 15", .pedido = leer(4, 15, 1), .pdu = {4, 2, hi(0xF14A), lo(0xF14A)}},  // -3766
    {.nombre = "holding registers 0..1",
     .pedido = leer(3, 0, 2),
     .pdu = {3, 4, hi(2500), lo(2500), hi(0xCFC6), lo(0xCFC6)}},  // -12346
    {.nombre = "unit 0", .pedido = leer(2, 0, 1), .pdu = {2, 1, 1}},
};

// The base SetUp must run first so the store is reset before the read state is laid over it.
class LecturaMapa : public Peticiones, public ::testing::WithParamInterface<FilaLectura> {
 protected:
  void SetUp() override {
    Peticiones::SetUp();
    estado_de_lectura();
  }
};

TEST_P(LecturaMapa, ReadsTheStoreThroughTheMap) {
  const FilaLectura& c = GetParam();
  EXPECT_EQ(pdu_de(pedir(a, c.pedido), c.pedido), c.pdu);
  // Reads must never trigger a refresh of the outputs.
  EXPECT_TRUE(refrescos_llamados().empty()) << "a read refreshes nothing";
}

INSTANTIATE_TEST_SUITE_P(Lecturas, LecturaMapa, ::testing::ValuesIn(filas_lectura), soporte::nombre_fila<FilaLectura>);

TEST_F(Peticiones, ReadsTheStoreThroughTheMap) {
  // pdu_de checks that the unit byte comes back, so each identifier, including broadcast 0 and
  // 255, is shown echoed.
  estado_de_lectura();
  // Any unit identifier is answered, and echoed.
  for (int unidad : {0, 1, 17, 247, 255}) {
    const Bytes p = trama({2, 0, 0, 0, 1}, static_cast<uint8_t>(unidad));
    EXPECT_EQ(pdu_de(pedir(a, p), p), (Bytes{2, 1, 1})) << unidad;
  }
  // All sixteen input registers.
  const Bytes p = leer(4, 0, 16);
  const Bytes r = pdu_de(pedir(a, p), p);
  // Function byte and byte count, then sixteen registers of two bytes each.
  ASSERT_EQ(r.size(), 2u + 32u);
  // Each register must equal milivoltios of the same input's volts, so the map and the conversion
  // tested above agree.
  for (int n = 0; n < 16; ++n)
    EXPECT_EQ(static_cast<int16_t>(r[2 + 2 * n] << 8 | r[3 + 2 * n]), milivoltios(leer_AD(n))) << n;
  EXPECT_TRUE(refrescos_llamados().empty()) << "a read refreshes nothing";
}

struct FilaExcepcion {
  const char* nombre;
  Bytes pedido;
  uint8_t excepcion;
};

// Code 2 is an address outside the map of 16 bits and 2 holding registers, code 3 a quantity, byte
// count or coil value the protocol forbids, code 1 a function not served. Reading 2001 coils from
// 0 is both too many and past the map yet gets 3, so the quantity is checked first. Coil values
// other than 0xFF00 and 0x0000 are refused, and byte counts must match the quantity.
const FilaExcepcion filas_excepcion[] = {
    // beyond the map
    {.nombre = "discrete inputs 0..16", .pedido = leer(2, 0, 17), .excepcion = 2},
    {.nombre = "discrete input 16", .pedido = leer(2, 16, 1), .excepcion = 2},
    {.nombre = "coils 15..16", .pedido = leer(1, 15, 2), .excepcion = 2},
    {.nombre = "input registers 10..25", .pedido = leer(4, 10, 16), .excepcion = 2},
    {.nombre = "input register 65535", .pedido = leer(4, 0xFFFF, 1), .excepcion = 2},
    {.nombre = "holding registers 1..2", .pedido = leer(3, 1, 2), .excepcion = 2},
    {.nombre = "holding register 2", .pedido = leer(3, 2, 1), .excepcion = 2},
    {.nombre = "write coil 16", .pedido = trama({5, 0, 16, 0xFF, 0}), .excepcion = 2},
    {.nombre = "write coils 12..19", .pedido = trama({15, 0, 12, 0, 8, 1, 0xFF}), .excepcion = 2},
    {.nombre = "write register 2", .pedido = trama({6, 0, 2, 0, 1}), .excepcion = 2},
    {.nombre = "write registers 1..2", .pedido = trama({16, 0, 1, 0, 2, 4, 0, 1, 0, 2}), .excepcion = 2},
    // quantities and values the protocol does not allow
    {.nombre = "read 0 inputs", .pedido = leer(2, 0, 0), .excepcion = 3},
    {.nombre = "read 2001 coils", .pedido = leer(1, 0, 2001), .excepcion = 3},
    {.nombre = "read 126 registers", .pedido = leer(3, 0, 126), .excepcion = 3},
    {.nombre = "read 0 input registers", .pedido = leer(4, 0, 0), .excepcion = 3},
    {.nombre = "coil value 0x1234", .pedido = trama({5, 0, 3, 0x12, 0x34}), .excepcion = 3},
    {.nombre = "coil value 0x00FF", .pedido = trama({5, 0, 3, 0x00, 0xFF}), .excepcion = 3},
    {.nombre = "write 0 coils", .pedido = trama({15, 0, 0, 0, 0, 0}), .excepcion = 3},
    {.nombre = "8 coils with 2 bytes", .pedido = trama({15, 0, 0, 0, 8, 2, 0, 0}), .excepcion = 3},
    {.nombre = "write 0 registers", .pedido = trama({16, 0, 0, 0, 0, 0}), .excepcion = 3},
    {.nombre = "2 registers with 2 bytes", .pedido = trama({16, 0, 0, 0, 2, 2, 0, 1}), .excepcion = 3},
    {.nombre = "124 registers", .pedido = trama({16, 0, 0, 0, 124, 0}), .excepcion = 3},
    // functions not served
    {.nombre = "function 0", .pedido = trama({0}), .excepcion = 1},
    {.nombre = "read exception status (7)", .pedido = trama({7}), .excepcion = 1},
    {.nombre = "report server id (17)", .pedido = trama({17}), .excepcion = 1},
    {.nombre = "mask write register (22)", .pedido = trama({22, 0, 0, 0xFF, 0xFF, 0, 0}), .excepcion = 1},
    {.nombre = "read/write registers (23)", .pedido = trama({23, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 5}), .excepcion = 1},
    {.nombre = "device identification (43)", .pedido = trama({43, 14, 1, 0}), .excepcion = 1},
    {.nombre = "an exception code as a function (0x83)", .pedido = trama({0x83, 2}), .excepcion = 1},
    {.nombre = "function 0xFF", .pedido = trama({0xFF}), .excepcion = 1},
};

// Known non-default outputs, so any change an exception leaks into the store can be seen.
class ExcepcionMapa : public Peticiones, public ::testing::WithParamInterface<FilaExcepcion> {
 protected:
  void SetUp() override {
    Peticiones::SetUp();
    fijar_DO(3, 1);
    fijar_DA(0, 1.23456789);
    fijar_DA(1, -7.5);
    refrescos_llamados().clear();
  }
};

TEST_P(ExcepcionMapa, ExceptionsLeaveTheStoreAlone) {
  const FilaExcepcion& c = GetParam();
  const Bytes pdu = pdu_de(pedir(a, c.pedido), c.pedido);
  // An exception reply is the request's function byte (pedido[7]) with the top bit set, then the
  // code: function 4 gives 0x84; 0x83 stays 0x83.
  EXPECT_EQ(pdu, (Bytes{static_cast<uint8_t>(c.pedido[7] | 0x80), c.excepcion}));
  for (int n = 0; n < 16; ++n) EXPECT_EQ(leer_DO(n), n == 3 ? 1 : 0) << n;
  EXPECT_EQ(leer_DA(0), 1.23456789);
  EXPECT_EQ(leer_DA(1), -7.5);
  EXPECT_TRUE(refrescos_llamados().empty());
}

INSTANTIATE_TEST_SUITE_P(Excepciones, ExcepcionMapa, ::testing::ValuesIn(filas_excepcion),
                         soporte::nombre_fila<FilaExcepcion>);

// Coils change only the digital outputs they name, registers only the analog
// outputs they name; each write refreshes the outputs as a write message.
TEST_F(Peticiones, WritesGoThroughTheStoreAndRefreshTheOutputs) {
  // Rows run in order from this start, each from the outputs the previous one left.
  fijar_DO(0, 1);
  fijar_DO(15, 1);
  fijar_DA(0, 1.23456789);
  fijar_DA(1, -7.5);
  // The outputs as sixteen characters, output 15 first.
  auto DO = [] {
    std::string s;
    for (int n = 15; n >= 0; --n) s += leer_DO(n) ? '1' : '0';
    return s;
  };
  // Single writes echo the request; multiple writes echo address and quantity. In coils 4..13 the
  // data bit 0 goes to coil 4: 0b10100101 then 0b11 sets coils 4, 6, 9, 11, 12 and 13, and keeps 0
  // and 3 from before, giving 0011101001011001. Register 0xF63C is -2500 mV, so -2.5 V.
  struct Fila {
    const char* nombre;
    Bytes pedido;
    Bytes pdu;       // the reply's PDU
    std::string DO;  // outputs 15..0 afterwards
    double DA0, DA1;
  } filas[] = {
      {.nombre = "coil 3 on",
       .pedido = trama({5, 0, 3, 0xFF, 0}),
       .pdu = {5, 0, 3, 0xFF, 0},
       .DO = "1000000000001001",
       .DA0 = 1.23456789,
       .DA1 = -7.5},
      {.nombre = "coil 3 on again",
       .pedido = trama({5, 0, 3, 0xFF, 0}),
       .pdu = {5, 0, 3, 0xFF, 0},
       .DO = "1000000000001001",
       .DA0 = 1.23456789,
       .DA1 = -7.5},
      {.nombre = "coil 15 off",
       .pedido = trama({5, 0, 15, 0, 0}),
       .pdu = {5, 0, 15, 0, 0},
       .DO = "0000000000001001",
       .DA0 = 1.23456789,
       .DA1 = -7.5},
      {.nombre = "coils 4..13",
       .pedido = trama({15, 0, 4, 0, 10, 2, 0b10100101, 0b11}),
       .pdu = {15, 0, 4, 0, 10},
       .DO = "0011101001011001",
       .DA0 = 1.23456789,
       .DA1 = -7.5},
      {.nombre = "coils 0..15",
       .pedido = trama({15, 0, 0, 0, 16, 2, 0x34, 0x12}),
       .pdu = {15, 0, 0, 0, 16},
       .DO = "0001001000110100",
       .DA0 = 1.23456789,
       .DA1 = -7.5},
      {.nombre = "register 0 = -2500",
       .pedido = trama({6, 0, 0, 0xF6, 0x3C}),
       .pdu = {6, 0, 0, 0xF6, 0x3C},
       .DO = "0001001000110100",
       .DA0 = -2.5,
       .DA1 = -7.5},
      {.nombre = "register 1 = 1",
       .pedido = trama({6, 0, 1, 0, 1}),
       .pdu = {6, 0, 1, 0, 1},
       .DO = "0001001000110100",
       .DA0 = -2.5,
       .DA1 = 0.001},
      {.nombre = "registers 0..1",
       .pedido = trama({16, 0, 0, 0, 2, 4, hi(32767), lo(32767), hi(0x8000), lo(0x8000)}),
       .pdu = {16, 0, 0, 0, 2},
       .DO = "0001001000110100",
       .DA0 = 32.767,
       .DA1 = -32.768},
      {.nombre = "register 1 alone",
       .pedido = trama({16, 0, 1, 0, 1, 2, hi(1250), lo(1250)}),
       .pdu = {16, 0, 1, 0, 1},
       .DO = "0001001000110100",
       .DA0 = 32.767,
       .DA1 = 1.25},
  };
  // Each write starts from the outputs the previous one left.
  for (const Fila& c : filas) {
    SCOPED_TRACE(c.nombre);
    // Clearing per row makes the refresh check below count only this row's write.
    refrescos_llamados().clear();
    EXPECT_EQ(pdu_de(pedir(a, c.pedido), c.pedido), c.pdu);
    EXPECT_EQ(DO(), c.DO);
    EXPECT_EQ(leer_DA(0), c.DA0);
    EXPECT_EQ(leer_DA(1), c.DA1);
    // Every write gives exactly two refreshes, DO then DA, even one that changes nothing (coil 3
    // on again) or touches only an analog output.
    EXPECT_EQ(refrescos_llamados(), (std::vector<std::string>{"DO", "DA"}));
  }
  // The analog outputs read back as written.
  const Bytes p = leer(3, 0, 2);
  // The stored volts convert back to the registers written: 32767 and 1250.
  EXPECT_EQ(pdu_de(pedir(a, p), p), (Bytes{3, 4, hi(32767), lo(32767), 1250 >> 8, 1250 & 0xFF}));
}

// atender answers only a buffer that is exactly one whole well-formed frame: empty, cut by a byte,
// two frames, protocol 0x0100, or a read with a byte too many all get no reply.
TEST_F(Peticiones, WholeWellFormedFramesOnly) {
  const Bytes bien = leer(2, 0, 16);
  Bytes dos = bien;
  dos.insert(dos.end(), bien.begin(), bien.end());
  const Bytes corta(bien.begin(), bien.end() - 1);
  Bytes protocolo = bien;
  protocolo[2] = 1;
  // The size printed tells which buffer was answered.
  for (const Bytes& b : {Bytes{}, corta, dos, protocolo, trama({3, 0, 0, 0, 2, 0})})
    EXPECT_FALSE(a.atender(b).has_value()) << b.size();
  // And the next good one is still answered.
  EXPECT_EQ(pdu_de(pedir(a, bien), bien), (Bytes{2, 2, 0, 0}));
}

// ---- the switch ---------------------------------------------------------------

struct FilaOpcion {
  // The switch cases: the parameters given, whether the switch is found, and the port, with 0
  // standing for a port that must be reported as an error.
  const char* nombre;
  std::vector<std::string> parametros;
  bool pedido;
  int puerto;  // 0: an error
};

// The switch is "/" or "-" then Modbus in any case and nothing more, with an optional ":" and
// decimal digits from 1 to 65535, leading zeros allowed but no sign or blank. Other parameters are
// passed over, and the first Modbus switch wins.
const FilaOpcion filas_opcion[] = {
    {.nombre = "ninguno", .parametros = {}, .pedido = false, .puerto = 0},
    {.nombre = "solo Automation", .parametros = {"/Automation"}, .pedido = false, .puerto = 0},
    {.nombre = "sin barra", .parametros = {"Modbus"}, .pedido = false, .puerto = 0},
    {.nombre = "nombre mas largo", .parametros = {"/ModbusX"}, .pedido = false, .puerto = 0},
    {.nombre = "nombre mas corto", .parametros = {"/Modbu"}, .pedido = false, .puerto = 0},
    {.nombre = "barra", .parametros = {"/Modbus"}, .pedido = true, .puerto = 1502},
    {.nombre = "guion en minusculas", .parametros = {"-modbus"}, .pedido = true, .puerto = 1502},
    {.nombre = "mayusculas con puerto", .parametros = {"/MODBUS:1503"}, .pedido = true, .puerto = 1503},
    {.nombre = "puerto con ceros delante", .parametros = {"/Modbus:0080"}, .pedido = true, .puerto = 80},
    {.nombre = "puerto 1", .parametros = {"/Modbus:1"}, .pedido = true, .puerto = 1},
    {.nombre = "puerto 65535", .parametros = {"/Modbus:65535"}, .pedido = true, .puerto = 65535},
    {.nombre = "tras otro interruptor", .parametros = {"/Automation", "/Modbus:1600"}, .pedido = true, .puerto = 1600},
    {.nombre = "el primero vale", .parametros = {"/Modbus:1600", "/Modbus:1700"}, .pedido = true, .puerto = 1600},
    {.nombre = "puerto 0", .parametros = {"/Modbus:0"}, .pedido = true, .puerto = 0},
    {.nombre = "puerto 65536", .parametros = {"/Modbus:65536"}, .pedido = true, .puerto = 0},
    {.nombre = "puerto enorme", .parametros = {"/Modbus:999999999999"}, .pedido = true, .puerto = 0},
    {.nombre = "dos puntos sin puerto", .parametros = {"/Modbus:"}, .pedido = true, .puerto = 0},
    {.nombre = "puerto con letra", .parametros = {"/Modbus:12a"}, .pedido = true, .puerto = 0},
    {.nombre = "puerto negativo", .parametros = {"/Modbus:-5"}, .pedido = true, .puerto = 0},
    {.nombre = "blanco antes del puerto", .parametros = {"/Modbus: 1502"}, .pedido = true, .puerto = 0},
    {.nombre = "signo mas", .parametros = {"/Modbus:+1502"}, .pedido = true, .puerto = 0},
};

class OpcionModbusTabla : public ::testing::TestWithParam<FilaOpcion> {};

TEST_P(OpcionModbusTabla, SwitchAndPort) {
  const FilaOpcion& c = GetParam();
  const OpcionModbus o = opcion_modbus(c.parametros);
  // Failure messages name the last parameter, which in every error row is the offending switch.
  const std::string que = c.parametros.empty() ? "(none)" : c.parametros.back();
  EXPECT_EQ(o.pedido, c.pedido) << que;
  EXPECT_EQ(o.puerto, c.puerto) << que;
  // An error is expected exactly when the switch is found but its port is bad, and its text must
  // quote that parameter.
  EXPECT_EQ(o.error.empty(), !c.pedido || c.puerto != 0) << que;
  if (!o.error.empty()) {
    EXPECT_NE(o.error.find(c.parametros.back()), std::string::npos) << o.error;
  }
}

INSTANTIATE_TEST_SUITE_P(Interruptores, OpcionModbusTabla, ::testing::ValuesIn(filas_opcion),
                         soporte::nombre_fila<FilaOpcion>);

}  // namespace
