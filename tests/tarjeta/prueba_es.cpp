// Single-shot I/O over the recording platform: exact port accesses, widths,
// results and out-arguments.
#include <functional>

#include "soporte/banco.h"
#include "soporte/tabla.h"

namespace {

using namespace banco;
using namespace w7240;

// The absolute port addresses are the card's I/O base plus each register's offset.
constexpr uint32_t DIO = IO + REG_DIO, DA0 = IO + REG_DA0, DA1 = IO + REG_DA1, CTRL = IO + REG_AD_CTRL,
                   TRIG = IO + REG_SOFT_TRIG, DATA = IO + REG_AD_DATA;

// A sequence of calls on card 0 after W_7240_Initial: the last call's result
// and out-argument, and every port access of the whole sequence.
using Caso = CasoPuertos;

class ES : public Banco, public ::testing::WithParamInterface<Caso> {
 protected:
  void SetUp() override {
    Banco::SetUp();
    abrir_tarjeta();
    // Below a frequency of 20000 no counter read happens at all (see lento_no_espera), so the
    // expected access lists hold only port accesses.
    g.frecuencia = 1;  // settling waits are tested on their own
  }
};

TEST_P(ES, PortAccesses) { comprobar_puertos(g, GetParam()); }

// A conversion that never becomes ready: the trigger, then 201 status reads with bit 0 clear, and
// no data read before the time-out.
std::vector<Acceso> estado_nunca_listo() {
  std::vector<Acceso> v{out16(TRIG, 0)};
  for (int i = 0; i < 201; ++i) v.push_back(in16(CTRL, 0xFFFE));
  return v;
}

// For example, listo_en(3, d) is the trigger, two status reads of 0, a third status read of 1, and
// then the data register read that returns d.
std::vector<Acceso> listo_en(int lectura, uint32_t dato) {
  std::vector<Acceso> v{out16(TRIG, 0)};
  for (int i = 1; i < lectura; ++i) v.push_back(in16(CTRL, 0));
  v.push_back(in16(CTRL, 1));
  v.push_back(in16(DATA, dato));
  return v;
}

// The scripted status values for the control port: lectura − 1 zeros followed by a single 1,
// matching listo_en.
std::deque<uint32_t> estados_listo_en(int lectura) {
  std::deque<uint32_t> d(size_t(lectura - 1), 0);
  d.push_back(1);
  return d;
}

// The table shows these rules. DO and DA keep the low 16 bits of their value. An out-of-range
// channel touches no port. A range is taken modulo 16, so 17 writes 0x0200 and -1 writes 0x1E00.
// Odd autoscan values set bit 4 and even ones clear it. Every field setter rewrites the whole
// control word, so setting range 0 after channel 7 writes 0x00E0 again. Rows whose call never
// writes the out-argument expect -7 there.
const Caso casos[] = {
    {.nombre = "DI",
     .lecturas = {{DIO, {0x8001}}},
     .llamar = [](int32_t *o) { return W_7240_DI(0, o); },
     .resultado = ERR_None,
     .salida = 0x8001,
     .accesos = {in16(DIO, 0x8001)}},
    {.nombre = "DI_sin_salida",
     .lecturas = {{DIO, {0x8001}}},
     .llamar = [](int32_t *) { return W_7240_DI(0, nullptr); },
     .resultado = ERR_None,
     .salida = -7,
     .accesos = {in16(DIO, 0x8001)}},
    {.nombre = "DI_Channel_15",
     .lecturas = {{DIO, {0x8000}}},
     .llamar = [](int32_t *o) { return W_7240_DI_Channel(0, 15, o); },
     .resultado = ERR_None,
     .salida = 1,
     .accesos = {in16(DIO, 0x8000)}},
    {.nombre = "DI_Channel_0",
     .lecturas = {{DIO, {0x8000}}},
     .llamar = [](int32_t *o) { return W_7240_DI_Channel(0, 0, o); },
     .resultado = ERR_None,
     .salida = 0,
     .accesos = {in16(DIO, 0x8000)}},
    {.nombre = "DI_Channel_16",
     .lecturas = {},
     .llamar = [](int32_t *o) { return W_7240_DI_Channel(0, 16, o); },
     .resultado = ERR_DI_Channel,
     .salida = -7,
     .accesos = {}},
    {.nombre = "DI_Channel_menos_1",
     .lecturas = {},
     .llamar = [](int32_t *o) { return W_7240_DI_Channel(0, -1, o); },
     .resultado = ERR_DI_Channel,
     .salida = -7,
     .accesos = {}},
    {.nombre = "DO",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_DO(0, 0x12345); },
     .resultado = ERR_None,
     .salida = -7,
     .accesos = {out16(DIO, 0x2345)}},
    {.nombre = "DA0",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_DA(0, 0, 0x12345); },
     .resultado = ERR_None,
     .salida = -7,
     .accesos = {out16(DA0, 0x2345)}},
    {.nombre = "DA1",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_DA(0, 1, 4095); },
     .resultado = ERR_None,
     .salida = -7,
     .accesos = {out16(DA1, 4095)}},
    {.nombre = "DA2",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_DA(0, 2, 1); },
     .resultado = ERR_DA_Channel,
     .salida = -7,
     .accesos = {}},
    {.nombre = "DA_menos_1",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_DA(0, -1, 1); },
     .resultado = ERR_DA_Channel,
     .salida = -7,
     .accesos = {}},
    {.nombre = "canal_7_luego_rango_0",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_AD_Set_Channel(0, 7) | W_7240_AD_Set_Range(0, 0); },
     .resultado = ERR_None,
     .salida = -7,
     .accesos = {out16(CTRL, 0x00E0), out16(CTRL, 0x00E0)}},
    {.nombre = "canal_16",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_AD_Set_Channel(0, 16); },
     .resultado = ERR_AD_Channel,
     .salida = -7,
     .accesos = {}},
    {.nombre = "canal_menos_1",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_AD_Set_Channel(0, -1); },
     .resultado = ERR_AD_Channel,
     .salida = -7,
     .accesos = {}},
    {.nombre = "rango_17_es_1",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_AD_Set_Range(0, 17); },
     .resultado = ERR_None,
     .salida = -7,
     .accesos = {out16(CTRL, 0x0200)}},
    {.nombre = "rango_menos_1_es_15",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_AD_Set_Range(0, -1); },
     .resultado = ERR_None,
     .salida = -7,
     .accesos = {out16(CTRL, 0x1E00)}},
    {.nombre = "autoscan_1_luego_2",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_AD_Set_Autoscan(0, 1) | W_7240_AD_Set_Autoscan(0, 2); },
     .resultado = ERR_None,
     .salida = -7,
     .accesos = {out16(CTRL, 0x0010), out16(CTRL, 0x0000)}},
    {.nombre = "autoscan_3",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_AD_Set_Autoscan(0, 3); },
     .resultado = ERR_None,
     .salida = -7,
     .accesos = {out16(CTRL, 0x0010)}},
    {.nombre = "modo_16_no_escribe",
     .lecturas = {},
     .llamar =
         [](int32_t *) {
           // Mode 5 writes 0x0005 to the control port.
           W_7240_AD_Set_Mode(0, 5);
           // Mode 16 is rejected with result 23 and writes nothing.
           return W_7240_AD_Set_Mode(0, 16);
         },
     .resultado = 23,
     .salida = -7,
     .accesos = {out16(CTRL, 0x0005)}},
    {.nombre = "modo_16_deja_la_sombra",
     .lecturas = {},
     .llamar =
         [](int32_t *) {
           // Modes 16 and -1 are both rejected and change nothing, so the kept control word still
           // holds mode 5.
           W_7240_AD_Set_Mode(0, 5);
           W_7240_AD_Set_Mode(0, 16);
           W_7240_AD_Set_Mode(0, -1);
           // The autoscan write is therefore 0x0005 | 0x0010 = 0x0015.
           return W_7240_AD_Set_Autoscan(0, 1);
         },
     .resultado = 0,
     .salida = -7,
     .accesos = {out16(CTRL, 0x0005), out16(CTRL, 0x0015)}},
    {.nombre = "campos_juntos",
     .lecturas = {},
     .llamar =
         [](int32_t *) {
           // The expected writes trace the field layout. Mode 6 gives 0x0006. Channel 15 adds
           // 15<<5 = 0x1E0 for 0x01E6, range 8 adds 8<<9 for 0x11E6, and autoscan adds bit 4 for
           // 0x11F6. Channel 2 replaces the channel field for 0x1056, and mode 15 gives 0x105F.
           // Because the results are ORed together, the row's 0 requires every call to return 0.
           return W_7240_AD_Set_Mode(0, 6) | W_7240_AD_Set_Channel(0, 15) | W_7240_AD_Set_Range(0, 8) |
                  W_7240_AD_Set_Autoscan(0, 1) | W_7240_AD_Set_Channel(0, 2) | W_7240_AD_Set_Mode(0, 15);
         },
     .resultado = 0,
     .salida = -7,
     .accesos = {out16(CTRL, 0x0006), out16(CTRL, 0x01E6), out16(CTRL, 0x11E6), out16(CTRL, 0x11F6),
                 out16(CTRL, 0x1056), out16(CTRL, 0x105F)}},
    {.nombre = "disparo",
     .lecturas = {},
     .llamar = [](int32_t *) { return W_7240_AD_Soft_Trig(0); },
     .resultado = ERR_None,
     .salida = -7,
     .accesos = {out16(TRIG, 0)}},
    {.nombre = "adquirir_listo_en_3",
     .lecturas = {{CTRL, estados_listo_en(3)}, {DATA, {0xFFF5}}},
     .llamar = [](int32_t *o) { return W_7240_AD_Aquire(0, o); },
     .resultado = ERR_None,
     .salida = 0xFFF5,
     .accesos = listo_en(3, 0xFFF5)},
    {.nombre = "adquirir_listo_en_201",
     .lecturas = {{CTRL, estados_listo_en(201)}, {DATA, {0x8000}}},
     .llamar = [](int32_t *o) { return W_7240_AD_Aquire(0, o); },
     .resultado = ERR_None,
     .salida = 0x8000,
     .accesos = listo_en(201, 0x8000)},
    {.nombre = "adquirir_nunca_listo",
     .lecturas = {{CTRL, {0xFFFE}}},
     .llamar = [](int32_t *o) { return W_7240_AD_Aquire(0, o); },
     .resultado = ERR_AD_Timeout,
     .salida = -7,
     .accesos = estado_nunca_listo()},
};

// Each case is named after its row's nombre through soporte::nombre_fila.
INSTANTIATE_TEST_SUITE_P(Exportaciones, ES, ::testing::ValuesIn(casos), soporte::nombre_fila<Caso>);

// The settling wait after a channel write, on a scripted counter.
struct Espera {
  const char *nombre;
  // The frequency the scripted counter reports.
  int64_t frecuencia;
  // How far the counter advances at each read.
  int64_t paso;
  int lecturas;  // counter reads: the start and every comparison
};

class Asentamiento : public Banco, public ::testing::WithParamInterface<Espera> {};

TEST_P(Asentamiento, WaitsTenMicrosecondsOfCounts) {
  abrir_tarjeta();
  g.frecuencia = GetParam().frecuencia;
  g.paso_contador = GetParam().paso;
  g.contador = 1000;
  ASSERT_EQ(W_7240_AD_Set_Channel(0, 3), ERR_None);
  // The channel is written first, then the wait runs, changed channel or not.
  ASSERT_GE(g.sucesos.size(), 2u);
  // The channel must be written to the port before the frequency is queried for the wait.
  EXPECT_EQ(g.sucesos[0].tipo, Tipo::Salida);
  EXPECT_EQ(g.sucesos[1].tipo, Tipo::Frecuencia);
  EXPECT_EQ(g.contar(Tipo::Contador), GetParam().lecturas);
  // The frequency is queried exactly once, even when no wait follows.
  EXPECT_EQ(g.contar(Tipo::Frecuencia), 1);
}

// The wait lasts ceil(frequency × 10 µs) counts, and the reads are the start read plus one per
// comparison. At 20000, 0.2 counts rounds up to 1, giving 2 reads. At 10^9 with steps of 1000,
// 10000 counts take 10 steps, giving 11 reads. With steps of 3 it takes 3334 steps, giving 3335
// reads. Below 20000 no wait happens at all.
const Espera esperas[] = {
    {.nombre = "lento_no_espera", .frecuencia = 19999, .paso = 1, .lecturas = 0},
    {.nombre = "justo_20000", .frecuencia = 20000, .paso = 1, .lecturas = 2},         // 0.2 counts round up to 1
    {.nombre = "redondea_arriba", .frecuencia = 1000001, .paso = 1, .lecturas = 12},  // 10.00001 counts: wait 11
    {.nombre = "un_gigahercio", .frecuencia = 1000000000, .paso = 1000, .lecturas = 11},
    {.nombre = "un_gigahercio_paso_3", .frecuencia = 1000000000, .paso = 3, .lecturas = 3335},
};

INSTANTIATE_TEST_SUITE_P(Contadores, Asentamiento, ::testing::ValuesIn(esperas), soporte::nombre_fila<Espera>);

TEST_F(Asentamiento, WaitsAgainWhenTheChannelDoesNotChange) {
  abrir_tarjeta();
  g.frecuencia = 1000000;
  ASSERT_EQ(W_7240_AD_Set_Channel(0, 3), ERR_None);
  const int una = g.contar(Tipo::Contador);
  ASSERT_EQ(W_7240_AD_Set_Channel(0, 3), ERR_None);
  // At 1 MHz the wait is 10 counts: one start read plus ten comparisons gives 11 reads for each
  // call.
  EXPECT_EQ(una, 11);
  EXPECT_EQ(g.contar(Tipo::Contador), 2 * una);
}

}  // namespace
