// Pacer, counter 0, interrupt and DMA acquisition over the recording
// platform: exact port accesses in order and at their widths, driver request
// layouts, results, out-arguments and the per-card and library-wide flags.
#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "soporte/banco.h"
#include "soporte/tabla.h"

namespace {

using namespace banco;
using namespace w7240;

// Also the fifth input word of the interrupt set-up request and the first word of the DMA
// interrupt request in the expected layouts below.
constexpr uint32_t OP = 0xD000;  // opBase of the default scripted card
// Expected accesses are compared by absolute port, so each register is the card's I/O base IO plus
// its offset.
constexpr uint32_t CTRL = IO + REG_AD_CTRL, TCTRL = IO + REG_TIMER_CTRL, T0 = IO + REG_TIMER0, T1 = IO + REG_TIMER1,
                   T2 = IO + REG_TIMER2;
// The bridge registers sit at offsets from OP, the second base of the scripted card, not from IO.
constexpr uint32_t WADDR = OP + BRIDGE_WRITE_ADDR, WCOUNT = OP + BRIDGE_WRITE_COUNT, INTCSR = OP + BRIDGE_INT_CSR,
                   MASTER = OP + BRIDGE_MASTER_CSR;
// The 8259 mask ports are fixed PC ports, not card registers, so they carry no base.
constexpr uint32_t PIC1 = PIC_MASTER_MASK, PIC2 = PIC_SLAVE_MASK;

// The width is part of each record, so an 8-bit write where a 32-bit one is expected fails the
// comparison even when port and value agree.
Acceso out8(uint32_t p, uint32_t v) { return {Tipo::Salida, p, 8, v}; }
Acceso in8(uint32_t p, uint32_t v) { return {Tipo::Entrada, p, 8, v}; }
Acceso out32(uint32_t p, uint32_t v) { return {Tipo::Salida, p, 32, v}; }
Acceso in32(uint32_t p, uint32_t v) { return {Tipo::Entrada, p, 32, v}; }

// The six 32-bit writes that program the pacer.
std::vector<Acceso> pacer(uint32_t d1, uint32_t d2) {
  // Counter 1 gets control word 0x76 and counter 2 gets 0xB6, each followed by the low byte and
  // then the high byte of its divider. Each byte is masked to 8 bits, so 0xABCD goes out as 0xCD
  // then 0xAB. pacer(0, 0) is the parking sequence that starts and stops write first or last.
  return {out32(TCTRL, 0x76), out32(T1, d1 & 0xFF), out32(T1, (d1 >> 8) & 0xFF),
          out32(TCTRL, 0xB6), out32(T2, d2 & 0xFF), out32(T2, (d2 >> 8) & 0xFF)};
}

// Takes the left list by value so it can append to it and return it, which lets the expected
// sequences below be written as sums.
std::vector<Acceso> operator+(std::vector<Acceso> a, const std::vector<Acceso> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Any trailing bytes short of a full word are dropped, so the 2-byte stop request gives no words.
// The copy is skipped when there is nothing to copy, so an empty vector's data pointer is never
// handed to memcpy.
std::vector<uint32_t> palabras(const std::vector<uint8_t> &bytes) {
  std::vector<uint32_t> v(bytes.size() / 4);
  if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * 4);
  return v;
}

// The scripted driver answer's output is exactly the bytes of the given words, so respuesta({}) is
// an answer with an empty output.
Respuesta respuesta(std::vector<uint32_t> w) {
  Respuesta r;
  r.salida.resize(w.size() * 4);
  if (!w.empty()) std::memcpy(r.salida.data(), w.data(), r.salida.size());
  return r;
}

// The driver requests carry a 64-bit buffer address as two 32-bit words. This gives the low word
// and alto gives the high one.
uint32_t bajo(const void *p) { return uint32_t(uint64_t(uintptr_t(p))); }
uint32_t alto(const void *p) { return uint32_t(uint64_t(uintptr_t(p)) >> 32); }

class Adquisicion : public Banco {
 protected:
  void SetUp() override {
    Banco::SetUp();
    abrir(10);
  }
  // Opens card 0 with the interrupt line given; masks read 0xFF.
  void abrir(uint32_t irq) {
    // The library is unloaded and reloaded over the recording table, so per-card and library-wide
    // flags from an earlier test cannot carry over.
    g.reiniciar();
    w7240::descargar();
    ASSERT_TRUE(w7240::cargar(grabadora::tabla()));
    guion_tarjeta(Pci{.irq = irq});
    // The accesses of the open itself are then cleared, so g.sucesos starts empty.
    ASSERT_EQ(W_7240_Initial(0, nullptr, nullptr), ERR_None);
    g.sucesos.clear();
    g.frecuencia = 1;  // no settling wait after a channel change
    // Both masks read as fully masked, so the values a start writes show only the bits it clears.
    g.lecturas[PIC1] = {0xFF};
    g.lecturas[PIC2] = {0xFF};
  }
  // Request codes in the order the library sent them, used where only the sequence of requests
  // matters.
  std::vector<uint32_t> codigos() const {
    std::vector<uint32_t> v;
    for (const auto &s : g.peticiones()) v.push_back(s.codigo);
    return v;
  }
};

// ---------------------------------------------------------------- pacer and counter 0

class Contadores : public Adquisicion, public ::testing::WithParamInterface<CasoPuertos> {};

// Each row states the call, the scripted reads, the result, the out-argument and the exact
// accesses. A salida of -7 means the out-argument must be left as it was.
TEST_P(Contadores, PortAccesses) { comprobar_puertos(g, GetParam()); }

// The divider rows show that 4 and 5 (product 20) are accepted while 4 and 4 (product 16) and any
// divider of 1 are refused with no access. The counter-0 rows use standard 8254 control words:
// 0x3A is counter 0, low-then-high access, mode 5. Only the low 16 bits of a count are written, so
// 0x10005 goes out as 0x05, 0x00. A read latches with control word 0x00 and then builds low | high
// << 8, so 0x34 and 0xFE give 0xFE34. A stop reads the count (0x2710 = 10000) and then reloads
// mode 0 with 1.
const CasoPuertos contadores[] = {
    {.nombre = "timer_0_5_accepted",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_AD_Timer(0, 0, 5); },
     .resultado = ERR_None,
     .salida = -7,
     .accesos = pacer(0, 5)},
    {.nombre = "timer_1_100_refused",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_AD_Timer(0, 1, 100); },
     .resultado = ERR_Timer_Divider,
     .salida = -7,
     .accesos = {}},
    {.nombre = "timer_4_5_product_20",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_AD_Timer(0, 4, 5); },
     .resultado = ERR_None,
     .salida = -7,
     .accesos = pacer(4, 5)},
    {.nombre = "timer_4_4_refused",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_AD_Timer(0, 4, 4); },
     .resultado = ERR_Timer_Divider,
     .salida = -7,
     .accesos = {}},
    {.nombre = "timer_100_1_refused",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_AD_Timer(0, 100, 1); },
     .resultado = ERR_Timer_Divider,
     .salida = -7,
     .accesos = {}},
    {.nombre = "timer_two_bytes",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_AD_Timer(0, 0x1234, 0xABCD); },
     .resultado = ERR_None,
     .salida = -7,
     .accesos = pacer(0x1234, 0xABCD)},
    {.nombre = "timer_card_not_open",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_AD_Timer(1, 4, 5); },
     .resultado = ERR_Card_Not_Initial,
     .salida = -7,
     .accesos = {}},
    {.nombre = "counter0_mode5",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_TIMER_Start(0, 5, 0x1234); },
     .resultado = ERR_None,
     .salida = -7,
     .accesos = {out8(TCTRL, 0x3A), out8(T0, 0x34), out8(T0, 0x12)}},
    {.nombre = "counter0_mode0",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_TIMER_Start(0, 0, 0x10005); },
     .resultado = ERR_None,
     .salida = -7,
     .accesos = {out8(TCTRL, 0x30), out8(T0, 0x05), out8(T0, 0x00)}},
    {.nombre = "counter0_mode6_refused",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_TIMER_Start(0, 6, 100); },
     .resultado = ERR_Timer_Mode,
     .salida = -7,
     .accesos = {}},
    {.nombre = "counter0_mode_negative",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_TIMER_Start(0, -1, 100); },
     .resultado = ERR_Timer_Mode,
     .salida = -7,
     .accesos = {}},
    {.nombre = "counter0_read_latches",
     .lecturas = {{T0, {0x34, 0xFE}}},
     .llamar = [](int32_t *o) { return W_7240_TIMER_Read(0, o); },
     .resultado = ERR_None,
     .salida = 0xFE34,
     .accesos = {out8(TCTRL, 0x00), in8(T0, 0x34), in8(T0, 0xFE)}},
    {.nombre = "counter0_stop_reloads_1",
     .lecturas = {{T0, {0x10, 0x27}}},
     .llamar = [](int32_t *o) { return W_7240_TIMER_Stop(0, o); },
     .resultado = ERR_None,
     .salida = 10000,
     .accesos = {out8(TCTRL, 0x00), in8(T0, 0x10), in8(T0, 0x27), out8(TCTRL, 0x30), out8(T0, 1), out8(T0, 0)}},
    {.nombre = "counter0_read_card_not_open",
     .lecturas = {},
     .llamar = [](int32_t *o) { return W_7240_TIMER_Read(2, o); },
     .resultado = ERR_Card_Not_Initial,
     .salida = -7,
     .accesos = {}},
};

INSTANTIATE_TEST_SUITE_P(Tabla, Contadores, ::testing::ValuesIn(contadores), soporte::nombre_fila<CasoPuertos>);

// ---------------------------------------------------------------- interrupt acquisition

struct Rechazo {
  // A start the library must refuse and the code it must refuse it with.
  const char *nombre;
  int32_t canal, rango, d1, d2;
  int32_t resultado;
};

class InicioRechazado : public Adquisicion, public ::testing::WithParamInterface<Rechazo> {};

// Refused starts change nothing: no port access, no request, no flag.
TEST_P(InicioRechazado, ChangesNothing) {
  // Both the W_ and the V_ start are tried with the same arguments, and both must give the same
  // refusal.
  const Rechazo &r = GetParam();
  uint16_t buffer[4];
  EXPECT_EQ(W_7240_AD_INT_Start(0, 0, r.canal, r.rango, 4, buffer, r.d1, r.d2), r.resultado);
  EXPECT_EQ(V_7240_AD_INT_Start(0, 0, r.canal, r.rango, 4, buffer, r.d1, r.d2), r.resultado);
  EXPECT_TRUE(g.sucesos.empty());
  // A refused start must not set the started flag, so the stop still answers not-started, and the
  // control shadow stays 0.
  EXPECT_EQ(W_7240_AD_INT_Stop(0, nullptr), ERR_INT_Not_Started);
  EXPECT_EQ(card_of(0).adControl, 0);
}

// The last row has a bad channel, a bad range and zero dividers at once yet expects
// ERR_AD_Channel, so the channel is tested before the other two.
const Rechazo rechazos[] = {
    {.nombre = "zero_divider", .canal = 3, .rango = 0, .d1 = 0, .d2 = 100, .resultado = ERR_Timer_Divider},
    {.nombre = "divider_1", .canal = 3, .rango = 0, .d1 = 1, .d2 = 100, .resultado = ERR_Timer_Divider},
    {.nombre = "product_16", .canal = 3, .rango = 0, .d1 = 4, .d2 = 4, .resultado = ERR_Timer_Divider},
    {.nombre = "range_16", .canal = 3, .rango = 16, .d1 = 10, .d2 = 10, .resultado = ERR_AD_Range},
    {.nombre = "range_negative", .canal = 3, .rango = -1, .d1 = 10, .d2 = 10, .resultado = ERR_AD_Range},
    {.nombre = "channel_16", .canal = 16, .rango = 0, .d1 = 10, .d2 = 10, .resultado = ERR_AD_Channel},
    {.nombre = "channel_negative", .canal = -1, .rango = 16, .d1 = 0, .d2 = 0, .resultado = ERR_AD_Channel},
};

INSTANTIATE_TEST_SUITE_P(Tabla, InicioRechazado, ::testing::ValuesIn(rechazos), soporte::nombre_fila<Rechazo>);

TEST_F(Adquisicion, IntStopBeforeAnyStartIs27) {
  // The count is preset to -7 to show a refused stop does not write it.
  int32_t cuenta = -7;
  EXPECT_EQ(W_7240_AD_INT_Stop(0, &cuenta), ERR_INT_Not_Started);
  EXPECT_EQ(cuenta, -7);
  EXPECT_TRUE(g.sucesos.empty());
}

// Line 10: the start clears the master's cascade bit and slave bit 2; the
// stop writes the slave mask back and leaves the cascade bit cleared.
TEST_F(Adquisicion, IntStartOnLine10ArmsEverythingInOrder) {
  // The masks read as 0xBF and 0x8F, so the written values 0xBB and 0x8B show that only bit 2 of
  // each register is cleared and every other bit is kept.
  g.lecturas[PIC1] = {0xBF};
  g.lecturas[PIC2] = {0x8F};
  g.respuestas.push_back(respuesta({0x77, 5, 6, 7, 8, 9}));  // set-up answer
  g.respuestas.push_back(respuesta({}));                     // run
  std::vector<uint16_t> buffer(1000);
  // Arguments are card 0, 1, channel 3, range 2, 1000 samples, the buffer, and dividers 10 and 20.
  // The 1 shows up as bit 0x10 of the control word.
  ASSERT_EQ(W_7240_AD_INT_Start(0, 1, 3, 2, 1000, buffer.data(), 10, 20), ERR_None);

  // The control word holds the range at bit 9 and the channel at bit 5. The start writes it in
  // three steps (range, then channel, then bit 0x10) and sets mode 6 only after the masks and the
  // bridge interrupt register.
  const uint16_t rango = 2 << 9, canal = 3 << 5;
  EXPECT_EQ(g.puertos(),
            (pacer(0, 0) +
             std::vector<Acceso>{out16(CTRL, rango), out16(CTRL, rango | canal), out16(CTRL, rango | canal | 0x10),
                                 in8(PIC1, 0xBF), out8(PIC1, 0xBB), in8(PIC2, 0x8F), out8(PIC2, 0x8B),
                                 out32(INTCSR, 0x28001F00), out16(CTRL, rango | canal | 0x10 | 6)} +
             pacer(10, 20)));
  const auto p = g.peticiones();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].codigo, REQ_INT_SETUP);
  EXPECT_EQ(palabras(p[0].entrada), (std::vector<uint32_t>{0, 10, 0, 1000, OP, 1, IO}));
  EXPECT_EQ(p[0].tam_salida, 24u);
  EXPECT_TRUE(p[0].con_devueltos);
  EXPECT_EQ(p[1].codigo, REQ_INT_RUN);
  // The run request carries card 0 followed by words 1 to 5 of the set-up answer (5 to 9). The
  // answer's first word, 0x77, is not forwarded.
  EXPECT_EQ(palabras(p[1].entrada), (std::vector<uint32_t>{0, 5, 6, 7, 8, 9}));
  // Output size is the sample count times two bytes (1000 x 2).
  EXPECT_EQ(p[1].tam_salida, 2000u);
  EXPECT_EQ(g.contar(Tipo::Interrupciones), 1);
  EXPECT_TRUE(g.mensajes().empty());
  EXPECT_EQ(card_of(0).intStarted, 1u);

  g.sucesos.clear();
  // One word is queued, but the stop declares two bytes of output, so only 0x03E8 = 1000 reaches
  // the count.
  g.respuestas.push_back(respuesta({0x03E8}));  // count 1000 (two bytes declared)
  int32_t cuenta = -7;
  ASSERT_EQ(W_7240_AD_INT_Stop(0, &cuenta), ERR_None);
  EXPECT_EQ(cuenta, 1000);
  // The stop writes back the slave mask it read at start (0x8F) and does not touch the master
  // mask, then parks the pacer.
  EXPECT_EQ(g.puertos(), std::vector<Acceso>{out8(PIC2, 0x8F)} + pacer(0, 0));
  const auto q = g.peticiones();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].codigo, REQ_INT_CONTROL);
  EXPECT_EQ(q[0].tam_entrada, 2u);
  EXPECT_EQ(q[0].tam_salida, 2u);
  // The 2-byte input is sub-command 1 as a little 16-bit value.
  EXPECT_EQ(q[0].entrada, (std::vector<uint8_t>{1, 0}));  // sub-command 1

  // Accepted every time once started.
  g.sucesos.clear();
  EXPECT_EQ(W_7240_AD_INT_Stop(0, nullptr), ERR_None);
  // The stop is accepted again because the started flag is not cleared by a stop. It repeats the
  // mask write-back.
  EXPECT_EQ(g.puertos().front(), out8(PIC2, 0x8F));
}

struct Linea {
  const char *nombre;
  uint32_t irq;
  // Only the 8259 accesses are listed, since the rest of a start is covered elsewhere.
  std::vector<Acceso> inicio, parada;  // 8259 accesses of a start and of its stop
};

class Mascaras : public Adquisicion, public ::testing::WithParamInterface<Linea> {};

TEST_P(Mascaras, StartUnmasksAndStopRestores) {
  abrir(GetParam().irq);
  g.lecturas[PIC1] = {0xFF};
  g.lecturas[PIC2] = {0xFF};
  // Keeps only the mask-port accesses and then clears the record, so each call sees just the
  // accesses since the previous one.
  auto pic = [&] {
    std::vector<Acceso> v;
    for (const Acceso &a : g.puertos())
      if (a.puerto == PIC1 || a.puerto == PIC2) v.push_back(a);
    g.sucesos.clear();
    return v;
  };
  uint16_t buffer[8];
  ASSERT_EQ(W_7240_AD_INT_Start(0, 0, 0, 0, 8, buffer, 10, 10), ERR_None);
  EXPECT_EQ(pic(), GetParam().inicio);
  ASSERT_EQ(W_7240_AD_INT_Stop(0, nullptr), ERR_None);
  EXPECT_EQ(pic(), GetParam().parada);
  // The DMA start and stop must do the same mask work as the interrupt ones.
  ASSERT_EQ(W_7240_AD_DMA_Start(0, 0, 0, 0, 8, buffer, 10, 10), ERR_None);
  EXPECT_EQ(pic(), GetParam().inicio);
  ASSERT_EQ(W_7240_AD_DMA_Stop(0, nullptr), ERR_None);
  EXPECT_EQ(pic(), GetParam().parada);
}

// Lines above 15 have no mask bit: nothing is read or written for them.
const Linea lineas[] = {
    {.nombre = "line_3", .irq = 3, .inicio = {in8(PIC1, 0xFF), out8(PIC1, 0xF7)}, .parada = {out8(PIC1, 0xFF)}},
    {.nombre = "line_8",
     .irq = 8,
     .inicio = {in8(PIC1, 0xFF), out8(PIC1, 0xFB), in8(PIC2, 0xFF), out8(PIC2, 0xFE)},
     .parada = {out8(PIC2, 0xFF)}},
    {.nombre = "line_15",
     .irq = 15,
     .inicio = {in8(PIC1, 0xFF), out8(PIC1, 0xFB), in8(PIC2, 0xFF), out8(PIC2, 0x7F)},
     .parada = {out8(PIC2, 0xFF)}},
    {.nombre = "line_16", .irq = 16, .inicio = {}, .parada = {}},
};

INSTANTIATE_TEST_SUITE_P(Tabla, Mascaras, ::testing::ValuesIn(lineas), soporte::nombre_fila<Linea>);

// No interrupt line: range, channel and autoscan are set and nothing else is
// armed; the stop is accepted and writes no mask back.
TEST_F(Adquisicion, IntStartWithoutInterruptLineReturnsEarly) {
  // 0xFF as the interrupt line means the card has none.
  abrir(0xFF);
  uint16_t buffer[8];
  ASSERT_EQ(W_7240_AD_INT_Start(0, 1, 7, 4, 8, buffer, 10, 10), ERR_None);
  const uint16_t w = 4 << 9 | 7 << 5;
  EXPECT_EQ(g.puertos(),
            (pacer(0, 0) + std::vector<Acceso>{out16(CTRL, 4 << 9), out16(CTRL, w), out16(CTRL, w | 0x10)}));
  EXPECT_TRUE(g.peticiones().empty());
  EXPECT_EQ(g.contar(Tipo::Interrupciones), 0);
  // The mode bits of the shadow stay 0, because mode 6 is never set without a line.
  EXPECT_EQ(card_of(0).adControl & AD_MODE_MASK, 0);

  g.sucesos.clear();
  EXPECT_EQ(W_7240_AD_INT_Stop(0, nullptr), ERR_None);
  // The stop only parks the pacer.
  EXPECT_EQ(g.puertos(), pacer(0, 0));
}

TEST_F(Adquisicion, RefusedSetupShowsErrorAndStillRuns) {
  // The set-up request is not carried out (error 1); the run request still gets its own answer.
  g.respuestas.push_back(Respuesta{.hecha = false, .salida = {}, .error = 1});
  g.respuestas.push_back(respuesta({}));
  uint16_t buffer[8];
  EXPECT_EQ(W_7240_AD_INT_Start(0, 0, 0, 0, 8, buffer, 10, 10), ERR_None);
  EXPECT_EQ(g.mensajes(), std::vector<std::string>{"Error"});
  const auto p = g.peticiones();
  ASSERT_EQ(p.size(), 2u);
  // With no set-up output, the run request carries card 0 and five zero words.
  EXPECT_EQ(palabras(p[1].entrada), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0}));
}

// ---------------------------------------------------------------- waiting start

// A driver that answers the interrupt control request with both whole words,
// as the card driver does whatever length is declared; the rest goes to the
// recording platform.
struct Control {
  // The front report is consumed except the last, so {1, 1, 1, 0} gives three running reports and
  // then finished on every later call.
  std::deque<uint32_t> estados;  // status reports, count 123; the last repeats
  // When set, the report {count, status} at a time of the counter instead.
  std::function<std::array<uint32_t, 2>(int64_t)> progreso;
  std::vector<uint32_t> subordenes;
  // Stays -1 unless a stop sub-command arrives, so tests can see both whether and when the stop
  // came.
  int64_t parada = -1;  // the counter's time at the stop request
};
// Shared between the stub driver and the tests, and reset in each SetUp before the library is
// loaded.
Control control;

int peticion_control(canal7240 c, uint32_t codigo, const void *in, uint32_t tin, void *out, uint32_t tout,
                     uint32_t *devueltos) {
  // Only interrupt-control requests to the card driver are answered here; everything else is
  // recorded as usual.
  if (c != w7240::lib.cardDriver || codigo != REQ_INT_CONTROL)
    return grabadora::tabla()->peticion(c, codigo, in, tin, out, tout, devueltos);
  uint32_t w[2];
  // Both input words are read whatever size is declared, and the first one is the sub-command.
  std::memcpy(w, in, 8);
  control.subordenes.push_back(w[0]);
  // The counter's value at this request is its time in milliseconds, since the Espera fixture
  // counts 1000 a second.
  const int64_t ahora = grabadora::actual().contador;
  uint32_t respuesta[2] = {123, 0};
  // Sub-command 1 is the stop: it records the time and answers the default {123, 0}.
  if (w[0] == 1) {
    control.parada = ahora;
  } else if (control.progreso) {
    const auto r = control.progreso(ahora);
    respuesta[0] = r[0];
    respuesta[1] = r[1];
  } else {
    respuesta[1] = control.estados.front();
    if (control.estados.size() > 1) control.estados.pop_front();
  }
  // Always writes two whole words of output, whatever size was declared.
  std::memcpy(out, respuesta, 8);
  return 1;
}

class Espera : public Adquisicion {
 protected:
  // A copy of the recording table, so its request entry can be replaced without changing the
  // shared table.
  plataforma7240 tabla = *grabadora::tabla();
  void SetUp() override {
    tabla.peticion = peticion_control;
    control = {};
    g.reiniciar();
    ASSERT_TRUE(w7240::cargar(&tabla));
    guion_tarjeta();
    ASSERT_EQ(W_7240_Initial(0, nullptr, nullptr), ERR_None);
    g.sucesos.clear();
    g.frecuencia = 1000;  // no settling wait; the bound counts 1000 a second
    // The counter does not move per read here; EsperaRitmo sets 1 so each read advances it by 1
    // ms.
    g.paso_contador = 0;
    g.lecturas[PIC1] = {0xFF};
    g.lecturas[PIC2] = {0xFF};
    // The answers for the set-up request and the run request of the start.
    g.respuestas.push_back(respuesta({}));
    g.respuestas.push_back(respuesta({}));
  }
};

TEST_F(Espera, WaitsForFinishedThenStops) {
  control.estados = {1, 1, 1, 0};
  uint16_t buffer[8];
  EXPECT_EQ(V_7240_AD_INT_Start(0, 0, 3, 0, 8, buffer, 10, 10), ERR_None);
  // Three running reports and one finished report give four status sub-commands (0), followed by
  // exactly one stop (1).
  EXPECT_EQ(control.subordenes, (std::vector<uint32_t>{0, 0, 0, 0, 1}));
  // The stop restored the slave mask and parked the pacer.
  const auto p = g.puertos();
  // The last seven accesses are the slave mask write-back followed by the six pacer writes.
  EXPECT_EQ(std::vector<Acceso>(p.end() - 7, p.end()), std::vector<Acceso>{out8(PIC2, 0xFF)} + pacer(0, 0));
}

// A driver whose count grows on the counter's clock (1000 counts a second,
// one count per read): the waiting start goes on for as long as new samples
// keep coming, however long the whole acquisition takes, and once the count
// has stood still for the stall window (1 s, or ten pacer periods at 10 MHz
// when longer) it stops the acquisition and reports 28.
struct Ritmo {
  const char *nombre;
  // Dividers as passed to the start; their product sets the pacer period in 10 MHz ticks.
  int32_t d1, d2, muestras;
  int64_t cada_ms;  // one new sample every cada_ms
  uint32_t tope;    // the driver's count goes no higher
  bool termina;     // it reports finished once it holds every sample
  int32_t resultado;
  int64_t parada_ms;  // when the stop request comes (up to 10 ms later)
};

// Lets gtest print a row by its name instead of by its bytes.
void PrintTo(const Ritmo &r, std::ostream *os) { *os << r.nombre; }

class EsperaRitmo : public Espera, public ::testing::WithParamInterface<Ritmo> {};

TEST_P(EsperaRitmo, WaitsWhileSamplesArrive) {
  const Ritmo r = GetParam();
  g.paso_contador = 1;  // 1 ms a read
  control.progreso = [r](int64_t ms) -> std::array<uint32_t, 2> {
    // The count is the samples arrived so far, ms / cada_ms, capped at tope. For example, 500 ms a
    // sample gives 3 at 1500 ms and 8 at 4000 ms.
    const uint32_t cuenta = uint32_t(std::min<int64_t>(r.tope, ms / r.cada_ms));
    // After a minute the driver reports finished whatever the row says,
    // so that a wait that would not end fails here instead of hanging.
    const bool fin = (r.termina && cuenta >= uint32_t(r.muestras)) || ms > 60000;
    return {cuenta, fin ? 0u : 1u};
  };
  std::vector<uint16_t> buffer(size_t(r.muestras));
  EXPECT_EQ(V_7240_AD_INT_Start(0, 0, 3, 0, r.muestras, buffer.data(), r.d1, r.d2), r.resultado);
  // The stop must come within 10 ms after the expected time.
  EXPECT_GE(control.parada, r.parada_ms);
  EXPECT_LE(control.parada, r.parada_ms + 10);
  ASSERT_FALSE(control.subordenes.empty());
  EXPECT_EQ(control.subordenes.back(), 1u);
  // Exactly one stop is sent, and it is the last control request.
  EXPECT_EQ(std::count(control.subordenes.begin(), control.subordenes.end(), 1u), 1);
  // The pacer park is the last port access, after the stop.
  EXPECT_EQ(g.puertos().back(), pacer(0, 0).back());
}

// se_detiene reaches its cap of 3 at 1500 ms and then stands still for the 1 s window, so the stop
// comes at 2500. nada_llega never counts, so the window runs from the start and ends at 1000. The
// slow rows have dividers 10000 x 1000 = 10,000,000 ticks, a 1 s period, so ten periods give a 10
// s window: 5000 ms for the first sample plus 10000 for the stall. cuenta_sin_fin holds all 8
// samples at 800 ms; counts past 8 do not reset the window, so the stop comes at 1800.
const Ritmo ritmos[] = {
    // 8 samples at 10 MHz / 100 last 80 us; here they take 4 s.
    {.nombre = "lenta_termina",
     .d1 = 10,
     .d2 = 10,
     .muestras = 8,
     .cada_ms = 500,
     .tope = 8,
     .termina = true,
     .resultado = ERR_None,
     .parada_ms = 4000},
    {.nombre = "se_detiene",
     .d1 = 10,
     .d2 = 10,
     .muestras = 8,
     .cada_ms = 500,
     .tope = 3,
     .termina = true,
     .resultado = ERR_AD_Timeout,
     .parada_ms = 1500 + 1000},
    {.nombre = "nada_llega",
     .d1 = 10,
     .d2 = 10,
     .muestras = 8,
     .cada_ms = 500,
     .tope = 0,
     .termina = true,
     .resultado = ERR_AD_Timeout,
     .parada_ms = 1000},
    // A 1 s pacer period at 10 MHz: a 10 s window.
    {.nombre = "pacer_lento_termina",
     .d1 = 10000,
     .d2 = 1000,
     .muestras = 3,
     .cada_ms = 5000,
     .tope = 3,
     .termina = true,
     .resultado = ERR_None,
     .parada_ms = 15000},
    {.nombre = "pacer_lento_se_detiene",
     .d1 = 10000,
     .d2 = 1000,
     .muestras = 3,
     .cada_ms = 5000,
     .tope = 1,
     .termina = true,
     .resultado = ERR_AD_Timeout,
     .parada_ms = 5000 + 10000},
    // A count that goes on past the request is not progress.
    {.nombre = "cuenta_sin_fin",
     .d1 = 10,
     .d2 = 10,
     .muestras = 8,
     .cada_ms = 100,
     .tope = 0xFFFFFFFFu,
     .termina = false,
     .resultado = ERR_AD_Timeout,
     .parada_ms = 800 + 1000},
};

INSTANTIATE_TEST_SUITE_P(Driver, EsperaRitmo, ::testing::ValuesIn(ritmos), soporte::nombre_fila<Ritmo>);

// ---------------------------------------------------------------- single DMA

TEST_F(Adquisicion, DmaStatusAndStopsBeforeAnyStartAre26) {
  // Both out-arguments are preset to -7 to show that a refused status or stop writes neither.
  int32_t a = -7, b = -7;
  EXPECT_EQ(W_7240_AD_DMA_Status(0, &a, &b), ERR_DMA_Not_Started);
  EXPECT_EQ(W_7240_AD_DMA_Stop(0, &a), ERR_DMA_Not_Started);
  // The continuous stop shares the not-started check with the single one.
  EXPECT_EQ(W_7240_ContDmaStop(0), ERR_DMA_Not_Started);
  EXPECT_EQ(a, -7);
  EXPECT_EQ(b, -7);
  EXPECT_TRUE(g.sucesos.empty());
}

TEST_F(Adquisicion, DmaStartResetsBridgeAndGoesInOrder) {
  g.lecturas[PIC2] = {0xF4};
  g.lecturas[INTCSR] = {0x00400000};
  // Master CSR: two reads in the reset, then busy twice, then ready.
  g.lecturas[MASTER] = {0x11, 0x22, 0x20, 0x20, 0x00, 0x0E000200};
  // The third word of the buffer answer is the bus address that goes to the bridge's write address
  // register.
  g.respuestas.push_back(respuesta({0, 0, 0x1F000000}));  // bus address
  g.respuestas.push_back(respuesta({}));
  std::vector<uint16_t> buffer(1000);
  ASSERT_EQ(W_7240_AD_DMA_Start(0, 0, 5, 1, 1000, buffer.data(), 4, 5), ERR_None);

  // Unlike the interrupt start, the DMA start unmasks before touching the control word or the
  // pacer. Mode 5 is set only after the bridge is loaded, and the pacer is programmed after that.
  const uint16_t w = 1 << 9 | 5 << 5;
  EXPECT_EQ(g.puertos(),
            ((std::vector<Acceso>{in8(PIC1, 0xFF), out8(PIC1, 0xFB), in8(PIC2, 0xF4), out8(PIC2, 0xF0),
                                  out16(CTRL, 1 << 9), out16(CTRL, 1 << 9), out16(CTRL, w),
                                  // the bridge reset
                                  out32(WCOUNT, 0x100), out32(MASTER, 0x0E000000), out32(MASTER, 0),
                                  out32(INTCSR, 0x00BF0000), out32(INTCSR, 0), out32(INTCSR, 0x28004000),
                                  in32(INTCSR, 0x00400000), out32(INTCSR, 0x00FF0000), in32(INTCSR, 0x00400000),
                                  in32(MASTER, 0x11), out32(MASTER, 0x0E000211), in32(MASTER, 0x22),
                                  out32(WADDR, 0x1F000000), out32(WCOUNT, 2000), out16(CTRL, w | 5)}) +
             pacer(4, 5) +
             std::vector<Acceso>{in32(MASTER, 0x20), in32(MASTER, 0x20), in32(MASTER, 0x00), in32(MASTER, 0x0E000200),
                                 out32(MASTER, 0x0E000600)}));
  const auto p = g.peticiones();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].codigo, REQ_DMA_BUFFER);
  EXPECT_EQ(palabras(p[0].entrada),
            (std::vector<uint32_t>{0, 2000, 10, bajo(buffer.data()), 0, alto(buffer.data()), 0}));
  EXPECT_EQ(p[0].tam_salida, 24u);
  EXPECT_EQ(p[1].codigo, REQ_DMA_IRQ);
  EXPECT_EQ(palabras(p[1].entrada), (std::vector<uint32_t>{OP, IO, 0, 10, 0, 0, 0}));
  EXPECT_EQ(p[1].tam_salida, 24u);
  EXPECT_EQ(card_of(0).dmaRunning, 1u);
  // dmaBytes keeps the byte count, and the status call later subtracts the bridge's remaining
  // count from it.
  EXPECT_EQ(card_of(0).dmaBytes, 2000u);
}

// 1000 samples, the bridge's count reading 1500: 250 transferred. The
// finished report of the driver is kept until the next single start.
TEST_F(Adquisicion, DmaStatusCountsFromTheBridgeAndKeepsFinished) {
  g.lecturas[MASTER] = {0};
  g.respuestas.push_back(respuesta({0, 0, 0x1000}));
  g.respuestas.push_back(respuesta({}));
  std::vector<uint16_t> buffer(1000);
  ASSERT_EQ(W_7240_AD_DMA_Start(0, 0, 0, 0, 1000, buffer.data(), 10, 10), ERR_None);
  g.sucesos.clear();
  // The bridge's count register reads 1500, so the status is (2000 - 1500) / 2 = 250 samples.
  g.lecturas[WCOUNT] = {1500};
  int32_t estado = -7, cuenta = -7;
  g.respuestas.push_back(respuesta({1}));
  ASSERT_EQ(W_7240_AD_DMA_Status(0, &estado, &cuenta), ERR_None);
  EXPECT_EQ(estado, 1);
  EXPECT_EQ(cuenta, 250);
  const auto p = g.peticiones();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].codigo, REQ_DMA_STATUS);
  EXPECT_EQ(p[0].tam_entrada, 40u);
  EXPECT_EQ(p[0].tam_salida, 40u);
  EXPECT_EQ(palabras(p[0].entrada)[1], 0u);
  EXPECT_EQ(g.puertos(), std::vector<Acceso>{in32(WCOUNT, 1500)});

  g.lecturas[WCOUNT] = {0};
  // The first status call uses the {0} answer and latches finished; the second gets {1} and must
  // still report finished.
  g.respuestas.push_back(respuesta({0}));
  g.respuestas.push_back(respuesta({1}));
  ASSERT_EQ(W_7240_AD_DMA_Status(0, &estado, &cuenta), ERR_None);
  EXPECT_EQ(estado, 0);
  // A remaining count of 0 gives 2000 / 2 = 1000 samples.
  EXPECT_EQ(cuenta, 1000);
  ASSERT_EQ(W_7240_AD_DMA_Status(0, &estado, &cuenta), ERR_None);
  EXPECT_EQ(estado, 0);  // dmaDone holds though the driver says running
  // Signed arithmetic, rounding toward zero.
  g.lecturas[WCOUNT] = {2003};
  g.respuestas.push_back(respuesta({1}));
  ASSERT_EQ(W_7240_AD_DMA_Status(0, &estado, &cuenta), ERR_None);
  // (2000 - 2003) / 2 = -3 / 2, which rounds to -1 in signed integer division.
  EXPECT_EQ(cuenta, -1);
}

TEST_F(Adquisicion, DmaStopThenSecondStopIs26) {
  g.lecturas[MASTER] = {0};
  uint16_t buffer[8];
  ASSERT_EQ(W_7240_AD_DMA_Start(0, 0, 2, 0, 8, buffer, 10, 10), ERR_None);
  g.sucesos.clear();
  int32_t intacto = -7;
  ASSERT_EQ(W_7240_AD_DMA_Stop(0, &intacto), ERR_None);
  // The single stop does not write its count argument.
  EXPECT_EQ(intacto, -7);
  const uint16_t w = 2 << 5;
  // The control word keeps the channel (2 << 5) with its mode cleared; then the pacer is parked
  // and the slave mask is restored.
  EXPECT_EQ(g.puertos(), std::vector<Acceso>{out16(CTRL, w)} + pacer(0, 0) + std::vector<Acceso>{out8(PIC2, 0xFF)});
  const auto p = g.peticiones();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].codigo, REQ_DMA_STOP);
  EXPECT_EQ(p[0].tam_entrada, 40u);
  EXPECT_EQ(palabras(p[0].entrada)[1], 0u);
  EXPECT_EQ(W_7240_AD_DMA_Stop(0, nullptr), ERR_DMA_Not_Started);
}

TEST_F(Adquisicion, RangeChecksOfTheDmaStarts) {
  uint16_t buffer[8];
  EXPECT_EQ(W_7240_AD_DMA_Start(0, 0, 0, 16, 8, buffer, 10, 10), ERR_AD_Range);
  EXPECT_EQ(W_7240_AD_DMA_Start(0, 0, 16, 0, 8, buffer, 10, 10), ERR_AD_Channel);
  EXPECT_EQ(W_7240_ContDmaStart(0, 0, -1, 0, 8, buffer, 10, 10), ERR_AD_Channel);
  // All three refusals happen before any access or request, and none of them sets the running
  // flag.
  EXPECT_TRUE(g.sucesos.empty());
  EXPECT_EQ(card_of(0).dmaRunning, 0u);
  // The continuous start does not test the range: 16 keeps range code 0.
  g.lecturas[MASTER] = {0};
  // The shadow is preset with range 3, so a first control write of 0 shows that the start replaces
  // the range bits rather than keeping them.
  card_of(0).adControl = 3 << 9;
  EXPECT_EQ(W_7240_ContDmaStart(0, 0, 0, 16, 8, buffer, 10, 10), ERR_None);
  const auto p = g.puertos();
  const auto primero = std::find_if(p.begin(), p.end(), [](const Acceso &a) { return a.puerto == CTRL; });
  ASSERT_NE(primero, p.end());
  EXPECT_EQ(*primero, out16(CTRL, 0));
}

// A bridge that never becomes ready: after 100,000 reads the start gives up,
// undoes itself as a stop would, and reports 28.
TEST_F(Adquisicion, BusMasterGoIsBounded) {
  // Every read of the master register shows the busy bit, so the wait can only end at its bound.
  g.lecturas[MASTER] = {0x20};
  uint16_t buffer[8];
  EXPECT_EQ(W_7240_AD_DMA_Start(0, 0, 0, 0, 8, buffer, 10, 10), ERR_AD_Timeout);
  const auto p = g.puertos();
  const auto lecturas = std::count(p.begin(), p.end(), in32(MASTER, 0x20));
  EXPECT_EQ(lecturas, 2 + 100000);  // two in the reset
  EXPECT_EQ(
      std::count_if(p.begin(), p.end(),
                    [](const Acceso &a) { return a.tipo == Tipo::Salida && a.puerto == MASTER && (a.valor & 0x400); }),
      0);
  // The undo sends the stop request of the same kind of start, and restoring the slave mask is its
  // last access.
  EXPECT_EQ(codigos(), (std::vector<uint32_t>{REQ_DMA_BUFFER, REQ_DMA_IRQ, REQ_DMA_STOP}));
  EXPECT_EQ(p.back(), out8(PIC2, 0xFF));
  EXPECT_EQ(card_of(0).dmaRunning, 0u);

  g.sucesos.clear();
  EXPECT_EQ(W_7240_ContDmaStart(0, 0, 0, 0, 8, buffer, 10, 10), ERR_AD_Timeout);
  // The continuous start gives up the same way, with its own request codes.
  EXPECT_EQ(codigos(), (std::vector<uint32_t>{REQ_CONT_BUFFER, REQ_CONT_IRQ, REQ_CONT_STOP}));
  EXPECT_EQ(card_of(0).dmaRunning, 0u);
}

// ---------------------------------------------------------------- continuous DMA

TEST_F(Adquisicion, ContinuousStartRequests) {
  g.lecturas[MASTER] = {0};
  g.respuestas.push_back(respuesta({0, 0, 0x2000}));
  g.respuestas.push_back(respuesta({}));
  std::vector<uint16_t> buffer(2048);
  ASSERT_EQ(W_7240_ContDmaStart(0, 1, 4, 0, 2048, buffer.data(), 2, 50), ERR_None);
  const auto p = g.peticiones();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].codigo, REQ_CONT_BUFFER);
  // Same layout as the single buffer request, but word 1 is the sample count as passed (2048), not
  // a byte count. The bridge count and dmaBytes are 2048 as well.
  EXPECT_EQ(palabras(p[0].entrada),
            (std::vector<uint32_t>{0, 2048, 10, bajo(buffer.data()), 0, alto(buffer.data()), 0}));
  EXPECT_EQ(p[1].codigo, REQ_CONT_IRQ);
  // Unlike the single interrupt request, this one carries the buffer address in words 3 and 5, and
  // it declares 1 byte of output.
  EXPECT_EQ(palabras(p[1].entrada), (std::vector<uint32_t>{OP, IO, 0, bajo(buffer.data()), 0, alto(buffer.data()), 0}));
  EXPECT_EQ(p[1].tam_salida, 1u);
  // The pacer is parked first, the dividers come after mode 5.
  const auto a = g.puertos();
  EXPECT_EQ(std::vector<Acceso>(a.begin(), a.begin() + 6), pacer(0, 0));
  const std::vector<Acceso> puente{out32(WADDR, 0x2000), out32(WCOUNT, 2048)};
  EXPECT_NE(std::search(a.begin(), a.end(), puente.begin(), puente.end()), a.end());
  // The tail shows mode 5 with bit 0x10 and channel 4, then the pacer, then two master reads, then
  // 0x400 written on the last value read (0).
  const std::vector<Acceso> cola = std::vector<Acceso>{out16(CTRL, 4 << 5 | 0x10 | 5)} + pacer(2, 50) +
                                   std::vector<Acceso>{in32(MASTER, 0), in32(MASTER, 0), out32(MASTER, 0x400)};
  // Compares just the last accesses, since the bridge reset in the middle is checked in
  // DmaStartResetsBridgeAndGoesInOrder.
  EXPECT_EQ(std::vector<Acceso>(a.end() - long(cola.size()), a.end()), cola);
  EXPECT_EQ(card_of(0).dmaBytes, 2048u);
}

TEST_F(Adquisicion, ContinuousStopAfterSingleStartIsAccepted) {
  g.lecturas[MASTER] = {0};
  uint16_t buffer[8];
  ASSERT_EQ(W_7240_AD_DMA_Start(0, 0, 6, 0, 8, buffer, 10, 10), ERR_None);
  g.sucesos.clear();
  card_of(0).adControl = 6 << 5 | 5;
  // The master reads with 0x400 set, and the stop writes it back cleared (0x0E000200) after a
  // 32-bit zero write to the control register.
  g.lecturas[MASTER] = {0x0E000600};
  ASSERT_EQ(W_7240_ContDmaStop(0), ERR_None);
  EXPECT_EQ(g.puertos(), (std::vector<Acceso>{in32(MASTER, 0x0E000600), out16(CTRL, 6 << 5)} + pacer(0, 0) +
                          std::vector<Acceso>{out32(CTRL, 0), out32(MASTER, 0x0E000200), out8(PIC2, 0xFF)}));
  const auto p = g.peticiones();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].codigo, REQ_CONT_STOP);
  EXPECT_EQ(p[0].tam_entrada, 24u);
  EXPECT_EQ(p[0].tam_salida, 0u);
  EXPECT_EQ(card_of(0).adControl, 6 << 5);  // shadow keeps its fields, mode 0
  int32_t a, b;
  // The continuous stop clears the running flag that the single start set, so the single status
  // call is refused afterwards.
  EXPECT_EQ(W_7240_AD_DMA_Status(0, &a, &b), ERR_DMA_Not_Started);  // shared flag cleared
}

TEST_F(Adquisicion, HalfReadyAndOverrunAskTheDriverWithoutCardCheck) {
  int32_t listo = -7, overrun = -7;
  g.respuestas.push_back(respuesta({1, 0, 1}));
  // Card 3 is never opened, yet the request is made and accepted, and the card number goes in word
  // 0 of the input.
  EXPECT_EQ(W_7240_CheckHalfReady(3, &listo), ERR_None);  // card 3 never opened
  EXPECT_EQ(listo, 1);
  g.respuestas.push_back(respuesta({1, 0, 2}));
  EXPECT_EQ(W_7240_CheckHalfReady(3, &listo), ERR_None);
  // Ready is reported only when word 2 of the answer equals 1; 2 gives 0.
  EXPECT_EQ(listo, 0);  // only the value 1 is "ready"
  g.respuestas.push_back(respuesta({1, 7}));
  EXPECT_EQ(W_7240_GetOverrunStatus(3, &overrun), ERR_None);
  // The overrun value is word 1 of the answer, copied as it is.
  EXPECT_EQ(overrun, 7);
  for (const auto &p : g.peticiones()) {
    EXPECT_EQ(p.codigo, REQ_CONT_HALF);
    EXPECT_EQ(palabras(p.entrada), (std::vector<uint32_t>{3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(p.tam_salida, 24u);
    EXPECT_TRUE(p.con_devueltos);
  }
  // Half-ready and overrun read nothing from the card's ports.
  EXPECT_TRUE(g.puertos().empty());

  // The driver's "ended" sets the library-wide finished flag.
  g.lecturas[MASTER] = {0};
  uint16_t buffer[8];
  ASSERT_EQ(W_7240_AD_DMA_Start(0, 0, 0, 0, 8, buffer, 10, 10), ERR_None);
  g.respuestas.clear();
  // Word 0 of the answer is 0 here, the driver's ended report.
  g.respuestas.push_back(respuesta({0, 0, 0}));
  EXPECT_EQ(W_7240_CheckHalfReady(0, &listo), ERR_None);
  g.respuestas.push_back(respuesta({1}));
  int32_t estado = -7;
  // The status answer {1} says running, but the flag latched by the half-ready call wins. A null
  // count pointer is accepted.
  EXPECT_EQ(W_7240_AD_DMA_Status(0, &estado, nullptr), ERR_None);
  EXPECT_EQ(estado, 0);
}

TEST_F(Adquisicion, DblBufferTransferCopiesTheHalfThenReleasesIt) {
  // dmaBytes sets how much is copied: 8 bytes, four samples, leaving destino[4] and destino[5] at
  // 0.
  card_of(0).dmaBytes = 8;
  const uint16_t mitad[4] = {0x1111, 0x2222, 0x3333, 0x4444};
  uint16_t destino[6] = {};
  // Words 4 and 5 of the answer are the half's address, low then high.
  g.respuestas.push_back(respuesta({1, 0, 1, 0, bajo(mitad), alto(mitad)}));
  g.respuestas.push_back(respuesta({}));
  EXPECT_EQ(W_7240_DblBufferTransfer(0, destino), ERR_None);
  EXPECT_EQ(std::vector<uint16_t>(destino, destino + 6), (std::vector<uint16_t>{0x1111, 0x2222, 0x3333, 0x4444, 0, 0}));
  const auto p = g.peticiones();
  ASSERT_EQ(p.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(p[i].codigo, REQ_CONT_HALF);
    EXPECT_EQ(p[i].tam_entrada, 40u);
    EXPECT_FALSE(p[i].con_devueltos);
    EXPECT_EQ(palabras(p[i].entrada)[0], 0u);
    // The first request asks (sub-command 0) and the second releases (sub-command 1). Both are
    // 40-byte inputs with no pointer for a returned count.
    EXPECT_EQ(palabras(p[i].entrada)[1], uint32_t(i));
  }
  // A driver that gives no address: nothing is copied, the release is sent.
  g.sucesos.clear();
  uint16_t otro[4] = {9, 9, 9, 9};
  EXPECT_EQ(W_7240_DblBufferTransfer(0, otro), ERR_None);
  EXPECT_EQ(otro[0], 9);
  // Both requests are still sent even though nothing was copied.
  EXPECT_EQ(g.peticiones().size(), 2u);
}

// ---------------------------------------------------------------- DMA memory and samples

struct CasoMemoria {
  const char *nombre;
  Respuesta respuesta;
  int32_t resultado;
  uint32_t direccion, segunda;
};

class Memoria : public Adquisicion, public ::testing::WithParamInterface<CasoMemoria> {};

// Both out-words are preset to 7, so each row shows that the call writes them whatever the answer.
TEST_P(Memoria, AllocWritesBothWordsAlways) {
  g.respuestas.push_back(GetParam().respuesta);
  uint32_t direccion = 7, segunda = 7;
  // Card 2 goes in word 0 of a 48-byte request.
  EXPECT_EQ(W_7240_Alloc_DMA_Mem(2, &direccion, &segunda), GetParam().resultado);
  EXPECT_EQ(direccion, GetParam().direccion);
  EXPECT_EQ(segunda, GetParam().segunda);
  const auto p = g.peticiones();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].codigo, REQ_MEM_ALLOC);
  EXPECT_EQ(p[0].tam_entrada, 48u);
  EXPECT_EQ(p[0].tam_salida, 48u);
  EXPECT_FALSE(p[0].con_devueltos);
  EXPECT_EQ(palabras(p[0].entrada)[0], 2u);
}

// An address of 0xFFFFFFFF from the driver counts as no memory, and its second word (5) is still
// passed on. A request not carried out gives 0xFFFFFFFF and 0.
const CasoMemoria memorias[] = {
    {.nombre = "granted",
     .respuesta = respuesta({0x00123000, 0x100000}),
     .resultado = ERR_None,
     .direccion = 0x00123000,
     .segunda = 0x100000},
    {.nombre = "none",
     .respuesta = respuesta({0xFFFFFFFF, 5}),
     .resultado = ERR_DMA_Alloc,
     .direccion = 0xFFFFFFFF,
     .segunda = 5},
    {.nombre = "not_carried_out",
     .respuesta = Respuesta{.hecha = false, .salida = {}, .error = 1},
     .resultado = ERR_DMA_Alloc,
     .direccion = 0xFFFFFFFF,
     .segunda = 0},
};

INSTANTIATE_TEST_SUITE_P(Tabla, Memoria, ::testing::ValuesIn(memorias), soporte::nombre_fila<CasoMemoria>);

TEST_F(Adquisicion, FreeAndGetSample) {
  // Free sends card 1 in word 0 of a 48-byte input.
  EXPECT_EQ(W_7240_Free_DMA_Mem(1), ERR_None);
  const auto p = g.peticiones();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].codigo, REQ_MEM_FREE);
  EXPECT_EQ(p[0].tam_entrada, 48u);
  EXPECT_EQ(palabras(p[0].entrada)[0], 1u);

  const uint16_t muestras[5] = {10, 11, 12, 0xBEEF, 14};
  uint16_t m = 0;
  // Index 3 picks the fourth sample, 0xBEEF.
  EXPECT_EQ(W_7240_Get_Sample(muestras, 3, &m), ERR_None);
  EXPECT_EQ(m, 0xBEEF);
  m = 7;
  // A null sample buffer still returns ERR_None and leaves the output as it was.
  EXPECT_EQ(W_7240_Get_Sample(nullptr, 3, &m), ERR_None);
  EXPECT_EQ(m, 7);
}

}  // namespace
