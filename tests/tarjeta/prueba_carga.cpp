// Loading and unloading the card library over the recording platform.
#include "soporte/banco.h"
#include "soporte/tabla.h"

namespace {

using namespace banco;
using w7240::CARD_DRIVER;
using w7240::PCI_DRIVER;

// The recorded event types in order, so the whole sequence can be compared at once.
std::vector<Tipo> tipos(const grabadora::Grabadora &g) {
  std::vector<Tipo> v;
  for (const auto &s : g.sucesos) v.push_back(s.tipo);
  return v;
}

// Loading opens the card driver and then the PCI BIOS driver; unloading closes the PCI channel
// first and the card channel last.
TEST(Carga, OpensCardDriverThenPciBiosAndClosesInReverse) {
  auto &g = grabadora::actual();
  g.reiniciar();
  ASSERT_TRUE(w7240::cargar(grabadora::tabla()));
  ASSERT_EQ(g.sucesos.size(), 2u);
  EXPECT_EQ(g.sucesos[0].texto, CARD_DRIVER);
  EXPECT_EQ(g.sucesos[1].texto, PCI_DRIVER);
  // The channel handles are kept so the closes can be matched to their opens.
  const canal7240 tarjeta = g.sucesos[0].canal, pci = g.sucesos[1].canal;
  w7240::descargar();
  ASSERT_EQ(g.sucesos.size(), 4u);
  EXPECT_EQ(g.sucesos[2].tipo, Tipo::Cerrar);
  EXPECT_EQ(g.sucesos[2].canal, pci);
  EXPECT_EQ(g.sucesos[3].canal, tarjeta);
  EXPECT_TRUE(g.mensajes().empty());
}

TEST(Carga, MissingPciBiosDriverDoesNotFailTheLoad) {
  auto &g = grabadora::actual();
  g.reiniciar();
  // The PCI BIOS open fails with error 2, but the load still succeeds and shows no message.
  g.aperturas_fallidas[PCI_DRIVER] = 2;
  EXPECT_TRUE(w7240::cargar(grabadora::tabla()));
  EXPECT_TRUE(g.mensajes().empty());
  w7240::descargar();
  // Only the channel that opened is closed.
  EXPECT_EQ(g.contar(Tipo::Cerrar), 1);
}

struct FalloCarga {
  const char *nombre;
  uint32_t error;
  const char *mensaje;
};

class CargaFallida : public ::testing::TestWithParam<FalloCarga> {};

TEST_P(CargaFallida, ShowsOneMessageAndFails) {
  auto &g = grabadora::actual();
  g.reiniciar();
  // aperturas_fallidas makes the card driver's open fail with this row's error code.
  g.aperturas_fallidas[CARD_DRIVER] = GetParam().error;
  EXPECT_FALSE(w7240::cargar(grabadora::tabla()));
  // The error is taken before the PCI BIOS driver is opened; both opens are made.
  EXPECT_EQ(tipos(g), (std::vector<Tipo>{Tipo::Abrir, Tipo::UltimoError, Tipo::Abrir, Tipo::Mensaje}));
  EXPECT_EQ(g.sucesos[2].texto, PCI_DRIVER);
  // The code is printed in lowercase hex without leading zeros, so 0x1F4 appears as "1f4" and 2 as
  // "2". Error 50 gets its own wording instead of a code.
  EXPECT_EQ(g.sucesos[3].texto, GetParam().mensaje);
  EXPECT_EQ(g.sucesos[3].titulo, "");
  w7240::descargar();
}

const FalloCarga fallos[] = {
    {.nombre = "no_encontrado", .error = 2, .mensaje = "Unable to open VxD, Error code: 2"},
    {.nombre = "no_soportado", .error = 50, .mensaje = "Unable to open VxD, device does not support DeviceIOCTL"},
    {.nombre = "hexadecimal", .error = 0x1F4, .mensaje = "Unable to open VxD, Error code: 1f4"},
    {.nombre = "cero", .error = 0, .mensaje = "Unable to open VxD, Error code: 0"},
    {.nombre = "todo_unos", .error = 0xFFFFFFFFu, .mensaje = "Unable to open VxD, Error code: ffffffff"},
};

// Each case is named after its row's nombre, for example
// Errores/CargaFallida.ShowsOneMessageAndFails/cero.
INSTANTIATE_TEST_SUITE_P(Errores, CargaFallida, ::testing::ValuesIn(fallos), soporte::nombre_fila<FalloCarga>);

}  // namespace
