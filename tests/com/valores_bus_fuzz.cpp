// Fuzz target: a bus call with any signature and body, as libdbus accepts it
// from a client, converted argument by argument to VARIANTs (as the bridge
// does with every call) and each VARIANT back to a bus value (as it does with
// results). The input is a signature length byte, the signature, the body.
#include <cstdint>
#include <cstring>
#include <string>

#include "com/valores_bus.h"

using namespace com;
using namespace com::bus;

namespace {

// The wire form of a little-endian method call to /o, member m, with the
// given signature and body: what a client would send.
std::string mensaje_crudo(const std::string& firma, const uint8_t* cuerpo, size_t largo) {
  std::string d;
  auto alinear = [&](size_t n) {
    while (d.size() % n) d.push_back('\0');
  };
  auto u32 = [&](uint32_t v) {
    alinear(4);
    d.append(reinterpret_cast<const char*>(&v), 4);
  };
  auto campo = [&](char codigo, char tipo, const std::string& valor) {
    alinear(8);
    d.push_back(codigo);
    d.push_back('\1');
    d.push_back(tipo);
    d.push_back('\0');
    if (tipo == 'g') {
      d.push_back(static_cast<char>(valor.size()));
    } else {
      u32(static_cast<uint32_t>(valor.size()));
    }
    d += valor;
    d.push_back('\0');
  };
  d.assign("l\1\0\1", 4);  // little-endian, method call, no flags, version 1
  u32(static_cast<uint32_t>(largo));
  u32(1);  // serial
  u32(0);  // length of the header fields, filled in below
  const size_t inicio = d.size();
  campo(1, 'o', "/o");
  campo(3, 's', "m");
  campo(8, 'g', firma);
  const uint32_t campos = static_cast<uint32_t>(d.size() - inicio);
  std::memcpy(&d[12], &campos, 4);
  alinear(8);
  d.append(reinterpret_cast<const char*>(cuerpo), largo);
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tam) {
  if (tam < 1 || tam > (1u << 16)) return 0;
  const size_t largo_firma = datos[0] % 64;
  if (tam < 1 + largo_firma) return 0;
  const std::string firma(reinterpret_cast<const char*>(datos + 1), largo_firma);
  if (firma.find('\0') != std::string::npos) return 0;
  const std::string crudo = mensaje_crudo(firma, datos + 1 + largo_firma, tam - 1 - largo_firma);
  ErrorBus e;
  Mensaje m(dbus_message_demarshal(crudo.data(), static_cast<int>(crudo.size()), &e));
  if (!m) return 0;  // libdbus refuses it: no call would reach the bridge
  DBusMessageIter it;
  Argumentos a(dbus_message_iter_init(m.get(), &it) ? &it : nullptr);
  Mensaje salida(dbus_message_new_method_return(m.get()));
  if (!salida) return 0;
  DBusMessageIter fuera;
  dbus_message_iter_init_append(salida.get(), &fuera);
  for (UINT k = 0; k < a.params()->cArgs; ++k) anadir_variante(&fuera, a.params()->rgvarg[k]);
  return 0;
}
