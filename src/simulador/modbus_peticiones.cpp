#include "simulador/modbus_peticiones.h"

#include "simulador/estado.h"
#include "simulador/refresco.h"

#include <modbus/modbus.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Frame layout: transaction id (2), protocol id (2), length (2) counting the
// unit id and the PDU, unit id (1), then the PDU: function code first.
constexpr std::size_t kCabecera = 7;
constexpr std::size_t kMinLargo = 2;    // unit id and a function code
constexpr std::size_t kMaxLargo = 254;  // unit id and the longest PDU (253)

constexpr uint8_t kLeerBobinas = 0x01;
constexpr uint8_t kLeerEntradas = 0x02;
constexpr uint8_t kLeerRegistros = 0x03;
constexpr uint8_t kLeerRegistrosEntrada = 0x04;
constexpr uint8_t kEscribirBobina = 0x05;
constexpr uint8_t kEscribirRegistro = 0x06;
constexpr uint8_t kEscribirBobinas = 0x0F;
constexpr uint8_t kEscribirRegistros = 0x10;

bool servida(uint8_t funcion) {
  switch (funcion) {
    case kLeerBobinas:
    case kLeerEntradas:
    case kLeerRegistros:
    case kLeerRegistrosEntrada:
    case kEscribirBobina:
    case kEscribirRegistro:
    case kEscribirBobinas:
    case kEscribirRegistros:
      return true;
    default:
      return false;
  }
}

uint16_t palabra(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The PDU length a request of a served function must have; `pdu` holds at
// least `largo` bytes. 0 when even its fixed part is missing.
std::size_t largo_pdu_esperado(const uint8_t* pdu, std::size_t largo) {
  switch (pdu[0]) {
    case kEscribirBobinas:
    case kEscribirRegistros:
      // function, address, quantity, byte count, then the bytes counted
      return largo >= 6 ? 6 + std::size_t{pdu[5]} : 0;
    default:
      return 5;  // function, address, quantity or value
  }
}

// Exception 3 for a request of a served function whose quantity, byte count
// or coil value the protocol does not allow; 0 when they are allowed.
int excepcion_de_valor(const uint8_t* pdu) {
  const unsigned cantidad = palabra(pdu + 3);
  auto fuera = [&](unsigned maximo) { return cantidad < 1 || cantidad > maximo; };
  switch (pdu[0]) {
    case kLeerBobinas:
    case kLeerEntradas:
      return fuera(MODBUS_MAX_READ_BITS) ? MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE : 0;
    case kLeerRegistros:
    case kLeerRegistrosEntrada:
      return fuera(MODBUS_MAX_READ_REGISTERS) ? MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE : 0;
    case kEscribirBobina:
      return cantidad == 0x0000 || cantidad == 0xFF00 ? 0 : MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
    case kEscribirBobinas:
      return fuera(MODBUS_MAX_WRITE_BITS) || pdu[5] != (cantidad + 7) / 8 ? MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE : 0;
    case kEscribirRegistros:
      return fuera(MODBUS_MAX_WRITE_REGISTERS) || pdu[5] != cantidad * 2 ? MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE : 0;
    default:
      return 0;
  }
}

bool es_digito(char c) { return c >= '0' && c <= '9'; }

char minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The parameter names the switch "Modbus", with or without ":..."; `resto`
// gets what follows the name.
bool nombra_modbus(std::string_view p, std::string_view& resto) {
  constexpr std::string_view nombre = "modbus";
  if (p.size() < 1 + nombre.size() || (p[0] != '/' && p[0] != '-')) return false;
  for (std::size_t i = 0; i < nombre.size(); ++i)
    if (minuscula(p[1 + i]) != nombre[i]) return false;
  resto = p.substr(1 + nombre.size());
  return resto.empty() || resto[0] == ':';
}

}  // namespace

int16_t milivoltios(double v) {
  if (std::isnan(v)) return 0;
  // v x 1000 rounded to a double can land on a half although the exact
  // product is not one (1.0005 V: the double just below 1.0005, times 1000,
  // rounds to 1000.5). Off a half, the double product and the exact one round
  // to the same integer: a half between them would be a nearer double.
  const double p = v * 1000.0;
  if (p >= 32767.0) return 32767;
  if (p <= -32768.0) return -32768;
  double r = std::round(p);  // halves away from zero
  if (std::fabs(p - r) == 0.5) {
    // p is a half (exactly representable): the exact product lies beside it
    // by the rounding error of the product, which decides the side.
    const double e = std::fma(v, 1000.0, -p);
    if (e > 0) r = std::ceil(p);
    if (e < 0) r = std::floor(p);
  }
  if (r > 32767.0) return 32767;
  if (r < -32768.0) return -32768;
  return static_cast<int16_t>(r);
}

double voltios_de_milivoltios(int16_t mv) { return static_cast<double>(mv) / 1000.0; }

Trama examinar_trama(std::span<const uint8_t> d) {
  Trama t;
  if (d.size() >= 4 && palabra(d.data() + 2) != 0) {
    t.estado = Trama::malformada;
    t.motivo = "protocol identifier " + std::to_string(palabra(d.data() + 2)) + ", not 0";
    return t;
  }
  if (d.size() < 6) return t;
  const std::size_t largo = palabra(d.data() + 4);
  if (largo < kMinLargo || largo > kMaxLargo) {
    t.estado = Trama::malformada;
    t.motivo = "length field " + std::to_string(largo) + ", outside 2..254";
    return t;
  }
  if (d.size() < 6 + largo) return t;
  t.largo = 6 + largo;
  const uint8_t* pdu = d.data() + kCabecera;
  const std::size_t largo_pdu = largo - 1;
  if (servida(pdu[0]) && largo_pdu != largo_pdu_esperado(pdu, largo_pdu)) {
    t.estado = Trama::malformada;
    t.motivo = "function " + std::to_string(pdu[0]) + " with a PDU of " + std::to_string(largo_pdu) + " bytes";
    return t;
  }
  t.estado = Trama::completa;
  return t;
}

struct AtencionModbus::Libmodbus {
  modbus_t* ctx = nullptr;
  modbus_mapping_t* mapa = nullptr;
};

AtencionModbus::AtencionModbus() : m_(new Libmodbus) {
  // The context's address is never used: it only answers on the socket pair.
  m_->ctx = modbus_new_tcp("127.0.0.1", kPuertoModbus);
  m_->mapa = modbus_mapping_new_start_address(0, kSenalesModbus, 0, kSenalesModbus, 0, kRegistrosDa, 0, kSenalesModbus);
  if (!m_->ctx || !m_->mapa) {
    error_ = std::string("libmodbus: ") + modbus_strerror(errno);
    return;
  }
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par_) != 0) {
    error_ = std::string("socketpair: ") + std::strerror(errno);
    par_[0] = par_[1] = -1;
    return;
  }
  ::fcntl(par_[1], F_SETFL, ::fcntl(par_[1], F_GETFL) | O_NONBLOCK);
  modbus_set_socket(m_->ctx, par_[0]);
  // Some of the library's exception replies first wait the response timeout
  // and flush the socket: the shortest wait it takes, 1 us.
  modbus_set_response_timeout(m_->ctx, 0, 1);
  lista_ = true;
}

AtencionModbus::~AtencionModbus() {
  if (m_->ctx) {
    modbus_set_socket(m_->ctx, -1);
    modbus_free(m_->ctx);
  }
  if (m_->mapa) modbus_mapping_free(m_->mapa);
  delete m_;
  for (int fd : par_)
    if (fd >= 0) ::close(fd);
}

std::optional<std::string> AtencionModbus::atender(std::span<const uint8_t> trama) {
  if (!lista_) return std::nullopt;
  const Trama t = examinar_trama(trama);
  if (t.estado != Trama::completa || t.largo != trama.size()) return std::nullopt;

  // The library reads a request's fields where the function puts them:
  // give it a whole frame's room, zeros past the request.
  uint8_t pedido[kMaxTramaModbus] = {};
  std::memcpy(pedido, trama.data(), trama.size());
  const int largo = static_cast<int>(trama.size());
  const uint8_t* pdu = pedido + kCabecera;
  const uint8_t funcion = pdu[0];
  const unsigned direccion = palabra(pdu + 1);

  modbus_mapping_t* m = m_->mapa;
  int enviado;
  if (!servida(funcion)) {
    // The library answers function f with f + 0x80 in a byte: a request whose
    // code already has the high bit would get a code without it. Such a code
    // is an exception's, never a request's; it gets its own code back.
    pedido[kCabecera] = funcion & 0x7F;
    enviado = modbus_reply_exception(m_->ctx, pedido, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
  } else if (const int x = excepcion_de_valor(pdu)) {
    enviado = modbus_reply_exception(m_->ctx, pedido, static_cast<unsigned>(x));
  } else {
    // The table the function reads or writes, from the store as it is now.
    switch (funcion) {
      case kLeerBobinas:
      case kEscribirBobina:
      case kEscribirBobinas:
        for (int n = 0; n < kSenalesModbus; ++n) m->tab_bits[n] = leer_DO(n) != 0 ? 1 : 0;
        break;
      case kLeerEntradas:
        for (int n = 0; n < kSenalesModbus; ++n) m->tab_input_bits[n] = leer_DI(n) != 0 ? 1 : 0;
        break;
      case kLeerRegistros:
      case kEscribirRegistro:
      case kEscribirRegistros:
        for (int n = 0; n < kRegistrosDa; ++n) m->tab_registers[n] = static_cast<uint16_t>(milivoltios(leer_DA(n)));
        break;
      case kLeerRegistrosEntrada:
        for (int n = 0; n < kSenalesModbus; ++n)
          m->tab_input_registers[n] = static_cast<uint16_t>(milivoltios(leer_AD(n)));
        break;
    }
    enviado = modbus_reply(m_->ctx, pedido, largo, m);
  }
  if (enviado <= 0) return std::nullopt;

  std::string respuesta(kMaxTramaModbus, '\0');
  ssize_t r;
  do r = ::recv(par_[1], respuesta.data(), respuesta.size(), 0);
  while (r < 0 && errno == EINTR);
  if (r != enviado) {
    // Whatever is left in the pair belongs to no reply.
    char resto[kMaxTramaModbus];
    while (::recv(par_[1], resto, sizeof resto, 0) > 0) {
    }
    return std::nullopt;
  }
  respuesta.resize(static_cast<std::size_t>(r));

  // A write that was answered without an exception changed the map: the
  // store takes the coils or registers the request named, nothing else.
  const bool excepcion = (static_cast<uint8_t>(respuesta[kCabecera]) & 0x80) != 0;
  if (!excepcion) {
    bool escrito = true;
    switch (funcion) {
      case kEscribirBobina:
        fijar_DO(static_cast<int>(direccion), m->tab_bits[direccion] ? 1 : 0);
        break;
      case kEscribirBobinas:
        for (unsigned n = direccion; n < direccion + palabra(pdu + 3); ++n)
          fijar_DO(static_cast<int>(n), m->tab_bits[n] ? 1 : 0);
        break;
      case kEscribirRegistro:
        fijar_DA(static_cast<int>(direccion),
                 voltios_de_milivoltios(static_cast<int16_t>(m->tab_registers[direccion])));
        break;
      case kEscribirRegistros:
        for (unsigned n = direccion; n < direccion + palabra(pdu + 3); ++n)
          fijar_DA(static_cast<int>(n), voltios_de_milivoltios(static_cast<int16_t>(m->tab_registers[n])));
        break;
      default:
        escrito = false;
    }
    if (escrito) {
      const RefrescoPanel& panel = refresco_panel();
      panel.mostrar_DO();
      panel.mostrar_DA();
    }
  }
  return respuesta;
}

OpcionModbus opcion_modbus(const std::vector<std::string>& parametros) {
  OpcionModbus o;
  for (const std::string& p : parametros) {
    std::string_view resto;
    if (!nombra_modbus(p, resto)) continue;
    o.pedido = true;
    if (resto.empty()) {
      o.puerto = kPuertoModbus;
      return o;
    }
    const std::string_view numero = resto.substr(1);
    long puerto = 0;
    bool valido = !numero.empty() && numero.size() <= 5;
    for (char c : numero) {
      if (!es_digito(c)) valido = false;
      if (valido) puerto = puerto * 10 + (c - '0');
    }
    if (valido && puerto >= 1 && puerto <= 65535) {
      o.puerto = static_cast<int>(puerto);
    } else {
      o.error = "\"" + p + "\": el puerto Modbus debe ser un número de 1 a 65535.";
    }
    return o;
  }
  return o;
}
