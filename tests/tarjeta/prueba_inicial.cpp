// W_7240_Initial, the card table and the card check, over the recording platform.
#include <climits>
#include <deque>
#include <functional>

#include "soporte/banco.h"
#include "soporte/tabla.h"

namespace {

using namespace banco;

// Copies a recorded request's input bytes into a register image. It flags a size mismatch but
// copies at most sizeof r, so a short input leaves the remaining registers zero and a long one
// cannot overrun.
w7240::PciBiosRegs imagen(const grabadora::Suceso &s) {
  w7240::PciBiosRegs r{};
  EXPECT_EQ(s.entrada.size(), sizeof r);
  std::memcpy(&r, s.entrada.data(), std::min(s.entrada.size(), sizeof r));
  return r;
}

class Inicial : public Banco {};

TEST_F(Inicial, AsksThePciBiosInOrderAndReturnsBaseAndLine) {
  // The load records two opens (see AntesDeInicial), and every BIOS request below must use the
  // channel of the second one.
  const canal7240 pci = g.sucesos[1].canal;
  guion_tarjeta();
  // The -1 starting values show that Initial really writes both out-arguments.
  int32_t base = -1, linea = -1;
  ASSERT_EQ(W_7240_Initial(0, &base, &linea), ERR_None);
  EXPECT_EQ(base, 0xC000);
  EXPECT_EQ(linea, 10);
  // Initial works only through driver requests, never through direct port access.
  EXPECT_TRUE(g.puertos().empty());

  // One expected request: its control code and the low 16 bits of the registers that matter for
  // it.
  struct Esperada {
    uint32_t codigo, eax, ebx, ecx, edx, esi, edi;
  };
  const Esperada esperadas[] = {
      {1, 0xB101, 0, 0, 0, 0, 0},         {2, 0xB102, 0, 0x80D7, 0x10E8, 0, 0}, {1, 0xB108, 0x0120, 0, 0, 0, 0x04},
      {1, 0xB109, 0x0120, 0, 0, 0, 0x10}, {1, 0xB109, 0x0120, 0, 0, 0, 0x18},   {1, 0xB108, 0x0120, 0, 0, 0, 0x3C},
  };
  const auto peticiones = g.peticiones();
  // The count is checked first, so a missing or extra request fails here rather than indexing past
  // the table.
  ASSERT_EQ(peticiones.size(), std::size(esperadas));
  for (size_t i = 0; i < peticiones.size(); ++i) {
    SCOPED_TRACE(i);
    const auto &p = peticiones[i];
    EXPECT_EQ(p.canal, pci);
    EXPECT_EQ(p.codigo, esperadas[i].codigo);
    // Every request sends and receives a full 28-byte register image.
    EXPECT_EQ(p.tam_entrada, 28u);
    EXPECT_EQ(p.tam_salida, 28u);
    EXPECT_FALSE(p.con_devueltos);
    const auto r = imagen(p);
    // Only the low halves are compared, so the high 16 bits of each register may hold anything.
    EXPECT_EQ(r.eax & 0xFFFF, esperadas[i].eax);
    // The code-2 row checks ecx, edx and esi. esi is the search index, so it is 0 for card 0
    // (compare the second-card test, where it is 1).
    if (esperadas[i].codigo == 2) {
      EXPECT_EQ(r.ecx & 0xFFFF, esperadas[i].ecx);
      EXPECT_EQ(r.edx & 0xFFFF, esperadas[i].edx);
      EXPECT_EQ(r.esi & 0xFFFF, esperadas[i].esi);
    } else if (esperadas[i].eax != 0xB101) {
      EXPECT_EQ(r.ebx & 0xFFFF, esperadas[i].ebx);
      EXPECT_EQ(r.edi & 0xFFFF, esperadas[i].edi);
    } else {
      EXPECT_EQ(r.esi & 0xFFFF, 0u);
    }
  }
}

// One outcome of W_7240_Initial for card 0 from a scripted bus.
struct Caso {
  const char *nombre;
  // Scripts the recorder's answers. It runs inside the test body, after the fixture has loaded the
  // library.
  std::function<void()> guion;
  // The expected return code, which also decides whether base and linea must be written or left at
  // -7.
  int32_t resultado;
  int mensajes;         // message boxes, each showing texto
  int32_t base, linea;  // out-arguments on success
  const char *texto = "I need pcibios.vxd.";
};

class InicialCasos : public Banco, public ::testing::WithParamInterface<Caso> {};

// Every row first checks Initial's return, messages and out-arguments. It then checks whether DI
// and AD_Aquire accept the card afterwards.
TEST_P(InicialCasos, Outcome) {
  const Caso &c = GetParam();
  c.guion();
  int32_t base = -7, linea = -7;
  EXPECT_EQ(W_7240_Initial(0, &base, &linea), c.resultado);
  const auto mensajes = g.mensajes();
  EXPECT_EQ(int(mensajes.size()), c.mensajes);
  for (const auto &m : mensajes) EXPECT_EQ(m, c.texto);
  // On failure the -7 must survive: Initial writes its out-arguments only when it returns
  // ERR_None.
  EXPECT_EQ(base, c.resultado == ERR_None ? c.base : -7);
  EXPECT_EQ(linea, c.resultado == ERR_None ? c.linea : -7);
  EXPECT_TRUE(g.puertos().empty());
  // The card check follows what Initial decided: a refused card gives no
  // reading, not even the all-ones of a port nobody answers.
  int32_t di = -7, ad = -7;
  // On success the card registers sit at the base Initial reported; otherwise at IO. Scripting
  // 0xFFFF there means a refused card that still read ports would show 0xFFFF instead of -7.
  const uint32_t io = c.resultado == ERR_None ? uint32_t(c.base) : IO;
  g.lecturas[io + w7240::REG_DIO] = {0xFFFF};
  g.lecturas[io + w7240::REG_AD_STATUS] = {0xFFFF};
  g.lecturas[io + w7240::REG_AD_DATA] = {0xFFFF};
  const int32_t esperado = c.resultado == ERR_None ? ERR_None : ERR_Card_Not_Initial;
  EXPECT_EQ(W_7240_DI(0, &di), esperado);
  EXPECT_EQ(W_7240_AD_Aquire(0, &ad), esperado);
  EXPECT_EQ(di, esperado == ERR_None ? 0xFFFF : -7);
  EXPECT_EQ(ad, esperado == ERR_None ? 0xFFFF : -7);
}

// Appends answers in order to the current recorder. Each answer is consumed by one later driver
// request.
void empuja(std::initializer_list<Respuesta> rs) {
  for (const auto &r : rs) grabadora::actual().respuestas.push_back(r);
}

// A card on the bus, or none, for a process refused port access.
void sin_puertos(bool tarjeta) {
  // With a card, the full script runs. Without one, the BIOS answers present and the search finds
  // nothing.
  if (tarjeta)
    guion_tarjeta();
  else
    empuja({bios_presente(), no_encontrada()});
  // Set after the script, so the bus answers as scripted and only port access is refused.
  grabadora::actual().sin_puertos = true;
}

Caso comando(uint32_t valor, bool aceptado) {
  // A deque keeps earlier elements in place on push_back, so the c_str pointers held by earlier
  // rows stay valid. A vector could reallocate and leave them dangling.
  static std::deque<std::string> nombres;  // stable addresses for the row names
  nombres.push_back("comando_" + std::to_string(valor));
  return {.nombre = nombres.back().c_str(),
          .guion = [valor] { guion_tarjeta({.comando = valor}); },
          .resultado = aceptado ? ERR_None : ERR_PCI_Unavailable,
          .mensajes = 0,
          .base = 0xC000,
          .linea = 10};
}

// The three BIOS rows cover no answer, a nonzero first value (0x8101) and a wrong fourth value;
// each gives one message. The base rows show 0xE001 and 0x1234E003 both becoming 0xE000. The line
// rows take the low byte: 0x1205 gives 5 and 0xFF gives 255. Of the command rows, 5, 6, 7 and
// 0x0105 are accepted and 0, 1, 3, 4 and 0x1C refused.
const Caso casos[] = {
    {.nombre = "bios_no_responde",
     .guion = [] {},
     .resultado = ERR_PCI_Unavailable,
     .mensajes = 1,
     .base = 0,
     .linea = 0},
    {.nombre = "bios_ah_no_cero",
     .guion = [] { empuja({regs(0x8101, 0, 0, w7240::PCIBIOS_SIGNATURE)}); },
     .resultado = ERR_PCI_Unavailable,
     .mensajes = 1,
     .base = 0,
     .linea = 0},
    {.nombre = "bios_firma_mala",
     .guion = [] { empuja({regs(0x0001, 0, 0, 0x20494351)}); },
     .resultado = ERR_PCI_Unavailable,
     .mensajes = 1,
     .base = 0,
     .linea = 0},
    {.nombre = "no_encontrada",
     .guion =
         [] {
           // A present BIOS with no matching card is ERR_Card_Not_Found and shows no message; only
           // a missing BIOS shows one.
           empuja({bios_presente(), no_encontrada()});
         },
     .resultado = ERR_Card_Not_Found,
     .mensajes = 0,
     .base = 0,
     .linea = 0},
    {.nombre = "acarreo_sin_ah",
     .guion =
         [] {
           // The fifth value alone turns the search answer into a failure, even though the first
           // is zero and ebx looks like a found device.
           empuja({bios_presente(), regs(0, 0x0120, 0, 0, 1)});
         },
     .resultado = ERR_Card_Not_Found,
     .mensajes = 0,
     .base = 0,
     .linea = 0},
    {.nombre = "busqueda_no_hecha",
     .guion = [] { empuja({bios_presente()}); },
     .resultado = ERR_Card_Not_Found,
     .mensajes = 0,
     .base = 0,
     .linea = 0},
    comando(0, false),
    comando(1, false),
    comando(3, false),
    comando(4, false),
    comando(0x1C, false),
    comando(5, true),
    comando(6, true),
    comando(7, true),
    comando(0x0105, true),
    {.nombre = "base_e001",
     .guion = [] { guion_tarjeta({.bar2 = 0xE001}); },
     .resultado = ERR_None,
     .mensajes = 0,
     .base = 0xE000,
     .linea = 10},
    {.nombre = "base_palabra_baja",
     .guion = [] { guion_tarjeta({.bar2 = 0x1234E003}); },
     .resultado = ERR_None,
     .mensajes = 0,
     .base = 0xE000,
     .linea = 10},
    {.nombre = "linea_ff",
     .guion = [] { guion_tarjeta({.irq = 0xFF}); },
     .resultado = ERR_None,
     .mensajes = 0,
     .base = 0xC000,
     .linea = 255},
    {.nombre = "linea_byte_bajo",
     .guion = [] { guion_tarjeta({.irq = 0x1205}); },
     .resultado = ERR_None,
     .mensajes = 0,
     .base = 0xC000,
     .linea = 5},
    {.nombre = "sin_puertos",
     .guion = [] { sin_puertos(true); },
     .resultado = ERR_PCI_Unavailable,
     .mensajes = 1,
     .base = 0,
     .linea = 0,
     .texto = "No access to the card's I/O ports."},
    {.nombre = "sin_puertos_ni_tarjeta",
     .guion = [] { sin_puertos(false); },
     .resultado = ERR_Card_Not_Found,
     .mensajes = 0,
     .base = 0,
     .linea = 0},
};

// Each instance is named after its row's nombre.
INSTANTIATE_TEST_SUITE_P(Bus, InicialCasos, ::testing::ValuesIn(casos), soporte::nombre_fila<Caso>);

// Uses no fixture: it resets the recorder and makes the PCI driver's open fail twice before
// loading. The message must then appear on each failing call, not only the first.
TEST(InicialSinPciBios, ShowsTheMessageOncePerCall) {
  auto &g = grabadora::actual();
  g.reiniciar();
  g.aperturas_fallidas[w7240::PCI_DRIVER] = 2;
  ASSERT_TRUE(w7240::cargar(grabadora::tabla()));
  int32_t base = -7, linea = -7;
  for (int llamada = 1; llamada <= 2; ++llamada) {
    EXPECT_EQ(W_7240_Initial(0, &base, &linea), ERR_PCI_Unavailable);
    // The collected messages grow by one per call: one after the first call, two after the second.
    EXPECT_EQ(g.mensajes(), std::vector<std::string>(size_t(llamada), "I need pcibios.vxd."));
  }
  EXPECT_EQ(g.sucesos.back().titulo, "");
  EXPECT_EQ(base, -7);
  EXPECT_EQ(linea, -7);
  // Unloads here because there is no fixture TearDown to do it.
  w7240::descargar();
}

TEST_F(Inicial, SecondCardMissingLeavesTheFirstUsable) {
  guion_tarjeta();
  // Null out-arguments are accepted when the caller wants neither value.
  ASSERT_EQ(W_7240_Initial(0, nullptr, nullptr), ERR_None);
  empuja({bios_presente(), no_encontrada()});
  int32_t base = -7;
  EXPECT_EQ(W_7240_Initial(1, &base, nullptr), ERR_Card_Not_Found);
  // The failed search for card 1 leaves base untouched.
  EXPECT_EQ(base, -7);
  EXPECT_TRUE(g.mensajes().empty());
  const auto r = imagen(g.peticiones().back());
  EXPECT_EQ(r.esi & 0xFFFF, 1u);  // the card number is the search index

  // Card 0 still answers at its recorded base after card 1 failed.
  g.lecturas[IO + w7240::REG_DIO] = {0xBEEF};
  int32_t di = 0;
  EXPECT_EQ(W_7240_DI(0, &di), ERR_None);
  EXPECT_EQ(di, 0xBEEF);
  // Card 1's slot was never filled, so the card check refuses it.
  EXPECT_EQ(W_7240_DI(1, &di), ERR_Card_Not_Initial);
}

// Re-initialising card 0 at bar2 0xB001 moves its base to 0xB000. It also drops the AD state set
// before: Set_Range then writes 0x0000 to 0xB000 + 0x18, with none of the mode 3 bits.
TEST_F(Inicial, AgainOverwritesTheRecordAndClearsTheAdShadow) {
  guion_tarjeta();
  ASSERT_EQ(W_7240_Initial(0, nullptr, nullptr), ERR_None);
  ASSERT_EQ(W_7240_AD_Set_Mode(0, 3), ERR_None);
  guion_tarjeta({.bar2 = 0xB001});
  ASSERT_EQ(W_7240_Initial(0, nullptr, nullptr), ERR_None);
  // Clears the earlier events so the port list below holds only Set_Range's access.
  g.sucesos.clear();
  ASSERT_EQ(W_7240_AD_Set_Range(0, 0), ERR_None);
  EXPECT_EQ(g.puertos(), (std::vector<Acceso>{out16(0xB018, 0x0000)}));
  // A later failed search does not close the card.
  empuja({bios_presente(), no_encontrada()});
  // A later failed search on the same card keeps the earlier record, so DO still succeeds.
  EXPECT_EQ(W_7240_Initial(0, nullptr, nullptr), ERR_Card_Not_Found);
  EXPECT_EQ(W_7240_DO(0, 1), ERR_None);
}

// A card number with no slot among the four the library keeps.
struct FilaNumero {
  const char *nombre;
  int32_t numero;
};

// The values around and beyond the four slots, including both int extremes, catch a slot check
// that overflows or only tests one end.
const FilaNumero filas_numero[] = {
    {.nombre = "menos uno", .numero = -1},
    {.nombre = "cuatro", .numero = 4},
    {.nombre = "cinco", .numero = 5},
    {.nombre = "el mayor int", .numero = INT_MAX},
    {.nombre = "el menor int", .numero = INT_MIN},
};

class NumeroSinHueco : public Banco, public ::testing::WithParamInterface<FilaNumero> {};

// Card 0 is opened first, so a wrong slot index could land on a live record. Events are cleared so
// any bus or port activity for the bad number would show.
TEST_P(NumeroSinHueco, IsNotFoundAndFailsTheCardCheck) {
  guion_tarjeta();
  ASSERT_EQ(W_7240_Initial(0, nullptr, nullptr), ERR_None);
  g.sucesos.clear();
  const int32_t numero = GetParam().numero;
  int32_t base = -7, valor = -7;
  EXPECT_EQ(W_7240_Initial(numero, &base, nullptr), ERR_Card_Not_Found);
  EXPECT_EQ(W_7240_DI(numero, &valor), ERR_Card_Not_Initial);
  EXPECT_EQ(W_7240_DO(numero, 1), ERR_Card_Not_Initial);
  EXPECT_EQ(W_7240_AD_Aquire(numero, &valor), ERR_Card_Not_Initial);
  EXPECT_TRUE(g.sucesos.empty());  // nothing asked of the bus or the card
  EXPECT_EQ(base, -7);
  EXPECT_EQ(valor, -7);
}

INSTANTIATE_TEST_SUITE_P(Numeros, NumeroSinHueco, ::testing::ValuesIn(filas_numero), soporte::nombre_fila<FilaNumero>);

// Every export that checks the card, called before W_7240_Initial: result 1,
// no port access, no driver request, out-arguments untouched.
struct Llamada {
  const char *nombre;
  std::function<int32_t(int32_t *, int32_t *)> llamar;
};

class AntesDeInicial : public Banco, public ::testing::WithParamInterface<Llamada> {};

// No Initial is called, so every export must stop at the card check.
TEST_P(AntesDeInicial, ReturnsOneAndTouchesNothing) {
  int32_t a = -7, b = -7;
  EXPECT_EQ(GetParam().llamar(&a, &b), ERR_Card_Not_Initial);
  EXPECT_EQ(a, -7);
  EXPECT_EQ(b, -7);
  EXPECT_EQ(g.sucesos.size(), 2u);  // the two opens of the load only
}

// Buffer passed to the start calls; none of them gets past the card check here.
uint16_t muestras[8];

// Arguments such as channel 99 or mode 99 are out of range, yet the expected result is
// ERR_Card_Not_Initial. That means the card check comes before argument checks.
const Llamada llamadas[] = {
    {.nombre = "DI", .llamar = [](int32_t *a, int32_t *) { return W_7240_DI(0, a); }},
    {.nombre = "DI_Channel", .llamar = [](int32_t *a, int32_t *) { return W_7240_DI_Channel(0, 99, a); }},
    {.nombre = "DO", .llamar = [](int32_t *, int32_t *) { return W_7240_DO(0, 1); }},
    {.nombre = "DA", .llamar = [](int32_t *, int32_t *) { return W_7240_DA(0, 7, 1); }},
    {.nombre = "AD_Set_Channel", .llamar = [](int32_t *, int32_t *) { return W_7240_AD_Set_Channel(0, 99); }},
    {.nombre = "AD_Set_Range", .llamar = [](int32_t *, int32_t *) { return W_7240_AD_Set_Range(0, 1); }},
    {.nombre = "AD_Set_Mode", .llamar = [](int32_t *, int32_t *) { return W_7240_AD_Set_Mode(0, 99); }},
    {.nombre = "AD_Set_Autoscan", .llamar = [](int32_t *, int32_t *) { return W_7240_AD_Set_Autoscan(0, 1); }},
    {.nombre = "AD_Soft_Trig", .llamar = [](int32_t *, int32_t *) { return W_7240_AD_Soft_Trig(0); }},
    {.nombre = "AD_Aquire", .llamar = [](int32_t *a, int32_t *) { return W_7240_AD_Aquire(0, a); }},
    {.nombre = "AD_Timer", .llamar = [](int32_t *, int32_t *) { return W_7240_AD_Timer(0, 1, 1); }},
    {.nombre = "TIMER_Start", .llamar = [](int32_t *, int32_t *) { return W_7240_TIMER_Start(0, 9, 1); }},
    {.nombre = "TIMER_Read", .llamar = [](int32_t *a, int32_t *) { return W_7240_TIMER_Read(0, a); }},
    {.nombre = "TIMER_Stop", .llamar = [](int32_t *a, int32_t *) { return W_7240_TIMER_Stop(0, a); }},
    {.nombre = "AD_INT_Start",
     .llamar = [](int32_t *, int32_t *) { return W_7240_AD_INT_Start(0, 0, 99, 99, 8, muestras, 1, 1); }},
    {.nombre = "V_AD_INT_Start",
     .llamar = [](int32_t *, int32_t *) { return V_7240_AD_INT_Start(0, 0, 99, 99, 8, muestras, 1, 1); }},
    {.nombre = "AD_INT_Status", .llamar = [](int32_t *a, int32_t *b) { return W_7240_AD_INT_Status(0, a, b); }},
    {.nombre = "AD_INT_Stop", .llamar = [](int32_t *a, int32_t *) { return W_7240_AD_INT_Stop(0, a); }},
    {.nombre = "AD_DMA_Start",
     .llamar = [](int32_t *, int32_t *) { return W_7240_AD_DMA_Start(0, 0, 99, 99, 8, muestras, 1, 1); }},
    {.nombre = "AD_DMA_Status", .llamar = [](int32_t *a, int32_t *b) { return W_7240_AD_DMA_Status(0, a, b); }},
    {.nombre = "AD_DMA_Stop", .llamar = [](int32_t *a, int32_t *) { return W_7240_AD_DMA_Stop(0, a); }},
    {.nombre = "ContDmaStart",
     .llamar = [](int32_t *, int32_t *) { return W_7240_ContDmaStart(0, 0, 99, 0, 16, muestras, 1, 1); }},
    {.nombre = "ContDmaStop", .llamar = [](int32_t *, int32_t *) { return W_7240_ContDmaStop(0); }},
};

INSTANTIATE_TEST_SUITE_P(Exportaciones, AntesDeInicial, ::testing::ValuesIn(llamadas), soporte::nombre_fila<Llamada>);

}  // namespace
