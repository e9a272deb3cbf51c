// The card library over the hardware backend in a process refused port
// access, with the card on a PCI tree of the test's (TARJETA7240_BUS_PCI) and
// a plain file for the card driver's node (TARJETA7240_NODO).
//
// The backend asks for port permission once per process, so this program
// takes CAP_SYS_RAWIO away from itself before anything runs: then neither
// iopl nor ioperm can succeed, also for root on a machine with the card.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

#include "tarjeta/7240.h"
#include "plataforma/plataforma7240.h"
#include "tarjeta/tarjeta.h"
#include "soporte/carpeta_temporal.h"

namespace {

const bool sin_rawio = [] {
  __user_cap_header_struct cabecera{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct datos[2]{};
  if (syscall(SYS_capget, &cabecera, datos) != 0) return false;
  const unsigned bit = 1u << (CAP_SYS_RAWIO % 32);
  auto &d = datos[CAP_SYS_RAWIO / 32];
  d.effective &= ~bit;
  d.permitted &= ~bit;
  d.inheritable &= ~bit;
  return syscall(SYS_capset, &cabecera, datos) == 0;
}();

// True when this process could still reach the ports (and gives that up again).
bool puede_usar_puertos() {
#if defined(__x86_64__) || defined(__i386__)
  if (iopl(3) == 0) {
    iopl(0);
    return true;
  }
  if (ioperm(0, 0x10000, 1) == 0) {
    ioperm(0, 0x10000, 0);
    return true;
  }
#endif
  return false;
}

std::vector<std::string> mensajes;
void apuntar(const char *texto, const char *) { mensajes.emplace_back(texto); }

void escribir(const std::string &ruta, const void *datos, size_t n) {
  FILE *f = std::fopen(ruta.c_str(), "wb");
  ASSERT_NE(f, nullptr) << ruta;
  ASSERT_EQ(std::fwrite(datos, 1, n, f), n);
  std::fclose(f);
}
void escribir(const std::string &ruta, const std::string &texto) { escribir(ruta, texto.data(), texto.size()); }

// One PCI device folder as Linux lays it out: vendor, device, config.
void dispositivo(const std::string &raiz, const char *nombre, uint16_t fabricante, uint16_t id, uint8_t comando) {
  const std::string d = raiz + "/" + nombre;
  ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
  char t[16];
  std::snprintf(t, sizeof t, "0x%04x\n", fabricante);
  escribir(d + "/vendor", t);
  std::snprintf(t, sizeof t, "0x%04x\n", id);
  escribir(d + "/device", t);
  uint8_t config[64] = {};
  config[0] = uint8_t(fabricante), config[1] = uint8_t(fabricante >> 8);
  config[2] = uint8_t(id), config[3] = uint8_t(id >> 8);
  config[0x04] = comando;
  config[0x10] = 0x01, config[0x11] = 0xD0;  // BAR0 0xD001
  config[0x18] = 0x01, config[0x19] = 0xC0;  // BAR2 0xC001
  config[0x3C] = 10;
  escribir(d + "/config", config, sizeof config);
}

class SinPuertos : public ::testing::Test {
 protected:
  soporte::CarpetaTemporal temporal{"bus7240"};
  std::string raiz = temporal.ruta(), nodo;
  const plataforma7240 *p = plataforma7240_hardware();

  void SetUp() override {
    ASSERT_TRUE(sin_rawio) << "CAP_SYS_RAWIO could not be dropped";
    if (puede_usar_puertos()) GTEST_SKIP() << "this process cannot be refused port access";
    nodo = raiz + "/nodo";
    escribir(nodo, "");
    setenv("TARJETA7240_BUS_PCI", raiz.c_str(), 1);
    setenv("TARJETA7240_NODO", nodo.c_str(), 1);
    mensajes.clear();
    plataforma7240_fijar_mensaje(apuntar);
  }
  void TearDown() override {
    w7240::descargar();
    plataforma7240_fijar_mensaje(nullptr);
    unsetenv("TARJETA7240_BUS_PCI");
    unsetenv("TARJETA7240_NODO");
  }
  void cargar() { ASSERT_TRUE(w7240::cargar(p)); }
};

uint16_t muestras[8];

TEST_F(SinPuertos, CardOnTheBusIsRefusedAndGivesNoReadings) {
  dispositivo(raiz, "0000:00:00.0", 0x1234, 0x0001, 7);
  dispositivo(raiz, "0000:00:05.0", w7240::VENDOR_ID, w7240::DEVICE_ID, 7);
  cargar();
  EXPECT_EQ(p->acceso_puertos(), 0);

  int32_t base = -7, linea = -7;
  EXPECT_EQ(W_7240_Initial(0, &base, &linea), ERR_PCI_Unavailable);
  EXPECT_EQ(base, -7);
  EXPECT_EQ(linea, -7);
  EXPECT_EQ(mensajes, std::vector<std::string>{w7240::NO_PORT_ACCESS_MESSAGE});

  // Every call that would read the card fails as for a card not
  // initialised, its out-arguments untouched.
  struct Llamada {
    const char *nombre;
    std::function<int32_t(int32_t *, int32_t *)> llamar;
  };
  const Llamada llamadas[] = {
      {"DI", [](int32_t *a, int32_t *) { return W_7240_DI(0, a); }},
      {"DI_Channel", [](int32_t *a, int32_t *) { return W_7240_DI_Channel(0, 3, a); }},
      {"AD_Aquire", [](int32_t *a, int32_t *) { return W_7240_AD_Aquire(0, a); }},
      {"TIMER_Read", [](int32_t *a, int32_t *) { return W_7240_TIMER_Read(0, a); }},
      {"AD_INT_Status", [](int32_t *a, int32_t *b) { return W_7240_AD_INT_Status(0, a, b); }},
      {"V_AD_INT_Start", [](int32_t *, int32_t *) { return V_7240_AD_INT_Start(0, 0, 0, 0, 8, muestras, 10, 10); }},
      {"DO", [](int32_t *, int32_t *) { return W_7240_DO(0, 0xFFFF); }},
  };
  for (const Llamada &l : llamadas) {
    SCOPED_TRACE(l.nombre);
    int32_t a = -7, b = -7;
    EXPECT_EQ(l.llamar(&a, &b), ERR_Card_Not_Initial);
    EXPECT_EQ(a, -7);
    EXPECT_EQ(b, -7);
  }
}

// What the tree says still comes first: a card that is not there, or not
// enabled, is answered as it always is, without the port message.
TEST_F(SinPuertos, MissingOrDisabledCardAnswersAsBefore) {
  dispositivo(raiz, "0000:00:05.0", w7240::VENDOR_ID, w7240::DEVICE_ID, 4);
  cargar();
  EXPECT_EQ(W_7240_Initial(1, nullptr, nullptr), ERR_Card_Not_Found);
  EXPECT_EQ(W_7240_Initial(0, nullptr, nullptr), ERR_PCI_Unavailable);
  EXPECT_TRUE(mensajes.empty());
}

}  // namespace
