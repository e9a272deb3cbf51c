// The simulated card as a Modbus TCP remote I/O device: what one request does
// to the signal store and what is answered. No Qt and no client socket: the
// event-loop server (modbus_servidor.h) cuts the byte stream of a connection
// into frames with examinar_trama and hands each whole frame to
// AtencionModbus::atender, which gives back the reply's bytes.
//
// The map, every table from address 0, whatever the unit identifier:
//
//   table              addresses  signal                        access
//   discrete inputs    0..15      digital inputs 0..15          read
//   coils              0..15      digital outputs 0..15         read, write
//   input registers    0..15      analog inputs 0..15, mV       read
//   holding registers  0..1       analog outputs 0..1, mV       read, write
//
// Registers hold millivolts as signed 16-bit numbers (two's complement).
// Reading one gives the nearest millivolt of the store's voltage (milivoltios),
// limited to -32768..32767. Writing a holding register sets the analog output
// to exactly mV / 1000 volts (voltios_de_milivoltios), so that it reads back
// as the same number.
//
// Writes go through the store as a write message does: a coil write sets the
// digital outputs it names (fijar_DO) and leaves the analog outputs as they
// are; a holding-register write sets the analog outputs it names (fijar_DA)
// and leaves the digital outputs as they are. Then the panel's outputs are
// refreshed, mostrar_DO and then mostrar_DA (refresco.h), as after a write
// message.
//
// Functions served: 1 read coils, 2 read discrete inputs, 3 read holding
// registers, 4 read input registers, 5 write single coil, 6 write single
// register, 15 write multiple coils, 16 write multiple registers. Answers:
//
//   any other function code (a code of 0x80 or more comes back
//   as it came, with exception 1)                             exception 1
//   a quantity out of the protocol's limits (1..2000 bits,
//   1..125 registers read; 1..1968 coils, 1..123 registers
//   written), a byte count that does not match the quantity,
//   a single coil value other than 0x0000 or 0xFF00           exception 3
//   any address of the request outside its table              exception 2
//
// A frame that does not hold together (protocol identifier not 0, a length
// field outside 2..254, a request whose length disagrees with its function
// and byte count) is malformed: the server closes that connection and no
// other.
//
// Libmodbus builds every reply (modbus_reply, modbus_reply_exception) from a
// mapping filled from the store just before. It sends replies on a socket of
// its context; here that socket is one end of a local socket pair, and the
// reply is taken from the other end at once, so the library never touches a
// client's connection: it can neither block on it nor discard a client's
// pipelined requests (its exception path flushes its socket).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The port of "/Modbus" without a number.
inline constexpr int kPuertoModbus = 1502;
// The longest frame: 7 bytes of header and a PDU of at most 253.
inline constexpr std::size_t kMaxTramaModbus = 260;
inline constexpr int kSenalesModbus = 16;  // discrete inputs, coils, input registers
inline constexpr int kRegistrosDa = 2;     // holding registers

// The nearest millivolt of a voltage, limited to the signed 16-bit range:
// the exact value v x 1000 rounded to the nearest integer, exact halves away
// from zero (62.5 mV reads 63, -62.5 mV reads -63). Beyond the range, and
// for infinities, the nearest end: -32768 or 32767. NaN reads 0.
int16_t milivoltios(double voltios);
// The voltage of a register's millivolts: mV / 1000, the double nearest to
// the quotient. milivoltios(voltios_de_milivoltios(m)) == m for every m.
double voltios_de_milivoltios(int16_t mv);

// What stands at the head of a connection's received bytes.
struct Trama {
  enum Estado { incompleta, completa, malformada };
  Estado estado = incompleta;
  std::size_t largo = 0;  // bytes of the whole frame, when complete
  std::string motivo;     // what is wrong, when malformed
};

// Looks at the first frame of `datos`: incomplete until its header and as
// many bytes as its length field says have come; malformed as soon as the
// header shows it (protocol identifier, length field) or, once complete, when
// a request of a served function does not have the length its function and
// byte count give. Never reads past datos.
Trama examinar_trama(std::span<const uint8_t> datos);

// The answer to one frame. Holds the libmodbus context, its mapping and the
// socket pair it answers on: one for the whole server, used on one thread.
class AtencionModbus {
 public:
  AtencionModbus();
  ~AtencionModbus();
  AtencionModbus(const AtencionModbus&) = delete;
  AtencionModbus& operator=(const AtencionModbus&) = delete;

  // False when the context or its socket pair could not be made (no memory,
  // no descriptors); error() says why, and atender answers nothing.
  bool lista() const { return lista_; }
  const std::string& error() const { return error_; }

  // The reply to a whole frame that examinar_trama found complete, with the
  // request carried out on the store. Nothing when the frame is not a whole
  // well-formed request or the reply could not be built: the caller closes
  // the connection.
  std::optional<std::string> atender(std::span<const uint8_t> trama);

 private:
  struct Libmodbus;
  Libmodbus* m_;
  int par_[2] = {-1, -1};  // [0] libmodbus sends on it, [1] the reply is read from it
  bool lista_ = false;
  std::string error_;
};

// The command-line switch "Modbus": "/Modbus" or "-Modbus" (any case) asks
// for port 1502, "/Modbus:PORT" for PORT (a decimal number 1..65535). The
// first parameter that names the switch decides.
struct OpcionModbus {
  bool pedido = false;  // the switch is present
  int puerto = 0;       // the port asked for; 0 when the text is not a port
  std::string error;    // why the port is not valid, for a message box
};
OpcionModbus opcion_modbus(const std::vector<std::string>& parametros);
