// The card library on the card bound to the simulator (TARJETA7240=kalovet),
// against a stand-in for the simulator's TCP server in this process
// (KALOVET_HOST points the client library at it): what each card call sends,
// inputs read at the moment of the call, acquisitions sampling the
// simulator's inputs, and a simulator that goes away, never answers, answers
// late or comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tarjeta/7240.h"
#include "ligada/falso_simulador.h"

namespace {

using namespace std::chrono_literals;
using reloj = std::chrono::steady_clock;

FalsoSimulador &falso() {
  static FalsoSimulador *f = [] {
    auto *s = new FalsoSimulador;
    const std::string host = "127.0.0.1:" + std::to_string(s->puerto());
    setenv("KALOVET_HOST", host.c_str(), 1);
    return s;
  }();
  return *f;
}

// The code of a voltage at range 0 (-5 V to +5 V), as the card's converter gives it.
unsigned codigo(double v) { return unsigned(std::clamp(std::trunc(4096.0 / 10.0 * (v + 5.0)), 0.0, 4095.0)); }

double media(const std::vector<uint16_t> &b, size_t desde, size_t hasta) {
  double s = 0;
  for (size_t i = desde; i < hasta; ++i) s += b[i] >> 4;
  return s / double(hasta - desde);
}

class Ligada : public ::testing::Test {
 protected:
  void SetUp() override {
    FalsoSimulador &f = falso();
    f.levantar();
    f.fijar_mudo(false);
    f.fijar_retardo(0ms);
    f.fijar_DI(std::string(16, '0'));
    for (int k = 0; k < 16; ++k) f.fijar_AD(k, 0.0);
    int32_t io = 0, irq = 0;
    ASSERT_EQ(W_7240_Initial(0, &io, &irq), ERR_None);  // touches no signal
    // Outputs off, whatever an earlier test left.
    ASSERT_EQ(W_7240_DO(0, 0), ERR_None);
    ASSERT_EQ(W_7240_DA(0, 0, 0), ERR_None);
    ASSERT_EQ(W_7240_DA(0, 1, 0), ERR_None);
    f.olvidar();
  }

  // Runs f and tells how long it took.
  template <class F>
  static reloj::duration cronometrar(F f) {
    const auto t0 = reloj::now();
    f();
    return reloj::now() - t0;
  }
};

// Every write of the output register or of a DA register sends one write
// message with all 16 outputs and both DA voltages as the card holds them.
TEST_F(Ligada, EachOutputWriteSendsOneMessageWithAllOutputs) {
  struct Paso {
    int32_t (*llamada)();
    const char *mensaje;
  };
  const Paso pasos[] = {
      {[] { return W_7240_DO(0, 0x8001); }, "1000000000000001,0.000000,0.000000"},
      {[] { return W_7240_DA(0, 1, 2048); }, "1000000000000001,0.000000,2.500000"},
      {[] { return W_7240_DA(0, 0, 3210); }, "1000000000000001,3.918457,2.500000"},
      {[] { return W_7240_DO(0, 0x10002); }, "0000000000000010,3.918457,2.500000"},     // bit 16 and up dropped
      {[] { return W_7240_DA(0, 0, 0x12345); }, "0000000000000010,1.021729,2.500000"},  // 12-bit converter
      {[] { return W_7240_DA(0, 0, 0); }, "0000000000000010,0.000000,2.500000"},
  };
  size_t n = 0;
  for (const Paso &p : pasos) {
    EXPECT_EQ(p.llamada(), ERR_None) << p.mensaje;
    const std::vector<std::string> e = falso().escrituras();
    ASSERT_EQ(e.size(), ++n) << p.mensaje;
    EXPECT_EQ(e.back(), p.mensaje);
  }
  // Refused calls send nothing; nor do the AD settings.
  EXPECT_EQ(W_7240_DA(0, 2, 100), ERR_DA_Channel);
  EXPECT_EQ(W_7240_AD_Set_Range(0, 4), ERR_None);
  EXPECT_EQ(W_7240_AD_Set_Channel(0, 5), ERR_None);
  EXPECT_EQ(falso().mensajes().size(), n);
}

// Reading the digital inputs and each conversion trigger make one read
// exchange at that moment; nothing is kept from an earlier one.
TEST_F(Ligada, EachInputReadIsOneExchangeAtThatMoment) {
  FalsoSimulador &f = falso();
  f.fijar_DI("1000000000001001");
  int32_t palabra = -1, bit = -1;
  ASSERT_EQ(W_7240_DI(0, &palabra), ERR_None);
  EXPECT_EQ(palabra, 0x9001);
  EXPECT_EQ(f.lecturas(), 1u);
  ASSERT_EQ(W_7240_DI_Channel(0, 12, &bit), ERR_None);
  EXPECT_EQ(bit, 1);
  f.fijar_DI("0000000000000000");
  ASSERT_EQ(W_7240_DI_Channel(0, 12, &bit), ERR_None);
  EXPECT_EQ(bit, 0);
  EXPECT_EQ(W_7240_DI_Channel(0, 16, &bit), ERR_DI_Channel);  // no exchange
  EXPECT_EQ(f.lecturas(), 3u);

  struct Caso {
    double voltios;
    int32_t rango;
    unsigned codigo;
  };
  const Caso casos[] = {
      {0.0, 0, 2048}, {1.25, 0, 2560}, {-5.0, 0, 0},   {5.0, 0, 4095},  // the card saturates
      {-7.0, 0, 0},   {5.0, 4, 2048},  {2.5, 5, 2048}, {-1.0, 8, 1843},
  };
  ASSERT_EQ(W_7240_AD_Set_Mode(0, 0), ERR_None);
  ASSERT_EQ(W_7240_AD_Set_Channel(0, 7), ERR_None);
  for (const Caso &c : casos) {
    f.fijar_AD(7, c.voltios);
    ASSERT_EQ(W_7240_AD_Set_Range(0, c.rango), ERR_None);
    const size_t antes = f.lecturas();
    int32_t dato = -1;
    ASSERT_EQ(W_7240_AD_Aquire(0, &dato), ERR_None) << c.voltios;
    EXPECT_EQ(unsigned(dato) >> 4, c.codigo) << c.voltios << " V, range " << c.rango;
    EXPECT_EQ(dato & 0x0F, 7);
    EXPECT_EQ(f.lecturas(), antes + 1);
  }
  // A trigger by itself converts too: one exchange.
  const size_t antes = f.lecturas();
  ASSERT_EQ(W_7240_AD_Soft_Trig(0), ERR_None);
  EXPECT_EQ(f.lecturas(), antes + 1);
}

// A simulator that has gone away: the calls return at once with the
// library's codes, digital inputs read all ones, a conversion times out; all
// comes back with the simulator, which is then sent the outputs it missed.
TEST_F(Ligada, GoneSimulatorAndItsReturn) {
  FalsoSimulador &f = falso();
  f.fijar_DI("0100000000000000");
  f.fijar_AD(0, 2.5);
  f.caer();
  int32_t palabra = 0, bit = 0, dato = -1;
  const auto duracion = cronometrar([&] {
    EXPECT_EQ(W_7240_DI(0, &palabra), ERR_None);
    EXPECT_EQ(W_7240_DI_Channel(0, 3, &bit), ERR_None);
    EXPECT_EQ(W_7240_AD_Aquire(0, &dato), ERR_AD_Timeout);
    EXPECT_EQ(W_7240_DO(0, 5), ERR_None);
    EXPECT_EQ(W_7240_DA(0, 0, 2048), ERR_None);
  });
  EXPECT_LT(duracion, 3s);
  EXPECT_EQ(palabra, 0xFFFF);
  EXPECT_EQ(bit, 1);
  EXPECT_EQ(dato, -1);

  ASSERT_TRUE(f.levantar());
  ASSERT_EQ(W_7240_AD_Set_Range(0, 0), ERR_None);
  ASSERT_EQ(W_7240_AD_Set_Channel(0, 0), ERR_None);
  ASSERT_EQ(W_7240_AD_Aquire(0, &dato), ERR_None);
  EXPECT_EQ(unsigned(dato) >> 4, codigo(2.5));
  ASSERT_EQ(W_7240_DI(0, &palabra), ERR_None);
  EXPECT_EQ(palabra, 0x0002);
  // The outputs written while it was away reached it with the first exchange back.
  const std::vector<std::string> e = f.escrituras();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0], "0000000000000101,2.500000,0.000000");
}

// A simulator that takes the connection and never answers: each call ends
// within the client library's bound of 3 s.
TEST_F(Ligada, SilentSimulatorIsWaitedForBoundedly) {
  FalsoSimulador &f = falso();
  f.fijar_mudo(true);
  int32_t palabra = 0, dato = -1;
  EXPECT_LT(cronometrar([&] { EXPECT_EQ(W_7240_DI(0, &palabra), ERR_None); }), 4s);
  EXPECT_EQ(palabra, 0xFFFF);
  EXPECT_LT(cronometrar([&] { EXPECT_EQ(W_7240_AD_Aquire(0, &dato), ERR_AD_Timeout); }), 4s);
  f.fijar_mudo(false);
  f.fijar_DI("1000000000000000");
  ASSERT_EQ(W_7240_DI(0, &palabra), ERR_None);
  EXPECT_EQ(palabra, 1);
}

// An interrupt acquisition of 2,000 samples at 1,000 a second follows an
// input that the simulator ramps up: the driver samples the simulator about
// every 5 ms and holds the values in between. In the first second nothing
// else reads the simulator; in the second the caller reads the digital inputs
// meanwhile, and still never two exchanges are in flight.
TEST_F(Ligada, AcquisitionSamplesTheSimulatorsInputs) {
  FalsoSimulador &f = falso();
  f.fijar_rampa(1, [](double s) { return std::fmod(s, 4.0) * 2.0 - 4.0; });  // 2 V/s, -4 to +4 V
  // Start where the ramp has at least 2.2 s to go before it wraps.
  while (true) {
    int32_t dato = 0;
    ASSERT_EQ(W_7240_AD_Set_Channel(0, 1), ERR_None);
    ASSERT_EQ(W_7240_AD_Aquire(0, &dato), ERR_None);
    if ((unsigned(dato) >> 4) < codigo(-3.0)) break;
    std::this_thread::sleep_for(20ms);
  }
  f.olvidar();
  std::vector<uint16_t> b(2000, 0xFFFF);
  const auto inicio = reloj::now();
  ASSERT_EQ(W_7240_AD_INT_Start(0, 0, 1, 0, 2000, b.data(), 100, 100), ERR_None);
  int32_t estado = 1, cuenta = 0, palabra = 0;
  while (estado != 0 && reloj::now() - inicio < 5s) {
    if (cuenta > 1000) {
      ASSERT_EQ(W_7240_DI(0, &palabra), ERR_None);
    }
    ASSERT_EQ(W_7240_AD_INT_Status(0, &estado, &cuenta), ERR_None);
    std::this_thread::sleep_for(3ms);
  }
  ASSERT_EQ(estado, 0);
  ASSERT_EQ(W_7240_AD_INT_Stop(0, &cuenta), ERR_None);
  EXPECT_EQ(cuenta, 2000);
  EXPECT_EQ(f.maximo_en_vuelo(), 1);

  std::set<unsigned> primer_segundo;
  for (size_t i = 0; i < b.size(); ++i) {
    ASSERT_EQ(b[i] & 0x0F, 1) << i;
    if (i > 0) {
      ASSERT_GE(b[i] >> 4, b[i - 1] >> 4) << i;  // held, never back
    }
    if (i < 1000) primer_segundo.insert(b[i] >> 4);
  }
  // 2 s of a 2 V/s ramp is about 1,640 codes of travel.
  EXPECT_GT(media(b, 1500, 2000) - media(b, 0, 500), 1000.0);
  // The first second, sampled by the driver alone at least every 10 ms:
  // 100 distinct held values.
  EXPECT_GE(primer_segundo.size(), 100u);
}

// A simulator that answers each message 40 ms late slows the sampling, not
// the pacer: a continuous acquisition at 100,000 samples a second fills every
// half on time (halves of 500 ms, a margin that a loaded machine's scheduling
// of this caller does not eat), with no overrun and at most one exchange in
// flight.
TEST_F(Ligada, SlowSimulatorDoesNotSlowThePacer) {
  FalsoSimulador &f = falso();
  f.fijar_AD(3, 1.25);
  f.fijar_retardo(40ms);
  constexpr int32_t kMitad = 50000;
  const uint16_t palabra = uint16_t(codigo(1.25) << 4 | 3);
  std::vector<uint16_t> dma(2 * kMitad), mitad(kMitad);
  ASSERT_EQ(W_7240_ContDmaStart(0, 0, 3, 0, kMitad * 2, dma.data(), 2, 50), ERR_None);
  int copiadas = 0;
  const auto inicio = reloj::now();
  while (copiadas < 4 && reloj::now() - inicio < 10s) {
    int32_t lista = 0;
    W_7240_CheckHalfReady(0, &lista);
    if (!lista) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    W_7240_DblBufferTransfer(0, mitad.data());
    EXPECT_EQ(std::count(mitad.begin(), mitad.end(), palabra), kMitad) << "half " << copiadas;
    ++copiadas;
  }
  int32_t overrun = -1;
  W_7240_GetOverrunStatus(0, &overrun);
  ASSERT_EQ(W_7240_ContDmaStop(0), ERR_None);
  EXPECT_EQ(copiadas, 4);
  EXPECT_EQ(overrun, 0);
  EXPECT_EQ(f.maximo_en_vuelo(), 1);
  EXPECT_GE(f.lecturas(), 10u);  // sampled all along, as fast as it answers
}

// The simulator killed in the middle of an acquisition: the waiting interrupt
// start gives up with ERR_AD_Timeout, a continuous acquisition delivers no
// more halves and reports an overrun; with the simulator back, acquisitions
// work again.
TEST_F(Ligada, KilledSimulatorEndsTheAcquisitionWithAFailure) {
  FalsoSimulador &f = falso();
  std::vector<uint16_t> b(5000, 0);
  auto espera =
      std::async(std::launch::async, [&] { return V_7240_AD_INT_Start(0, 0, 2, 0, 5000, b.data(), 100, 100); });
  std::this_thread::sleep_for(500ms);
  const auto caida = reloj::now();
  f.caer();
  ASSERT_EQ(espera.wait_for(10s), std::future_status::ready) << "the wait does not end";
  EXPECT_EQ(espera.get(), ERR_AD_Timeout);
  EXPECT_LT(reloj::now() - caida, 3s);

  ASSERT_TRUE(f.levantar());
  constexpr int32_t kMitad = 500;  // 50 ms at 10,000 a second
  std::vector<uint16_t> dma(2 * kMitad), mitad(kMitad);
  ASSERT_EQ(W_7240_ContDmaStart(0, 0, 2, 0, kMitad * 2, dma.data(), 20, 50), ERR_None);
  int32_t lista = 0, overrun = -1;
  for (auto t = reloj::now(); !lista && reloj::now() - t < 2s; std::this_thread::sleep_for(2ms))
    W_7240_CheckHalfReady(0, &lista);
  ASSERT_EQ(lista, 1);
  W_7240_DblBufferTransfer(0, mitad.data());
  W_7240_GetOverrunStatus(0, &overrun);
  EXPECT_EQ(overrun, 0);
  f.caer();
  // The halves filled before it went are copied out; after that none comes.
  std::this_thread::sleep_for(150ms);
  for (int i = 0; i < 3; ++i) {
    W_7240_CheckHalfReady(0, &lista);
    if (lista) W_7240_DblBufferTransfer(0, mitad.data());
  }
  std::this_thread::sleep_for(300ms);  // six halves' time
  W_7240_CheckHalfReady(0, &lista);
  EXPECT_EQ(lista, 0);
  W_7240_GetOverrunStatus(0, &overrun);
  EXPECT_EQ(overrun, 1);
  EXPECT_EQ(W_7240_ContDmaStop(0), ERR_None);

  ASSERT_TRUE(f.levantar());
  f.fijar_AD(2, -2.5);
  std::vector<uint16_t> otra(200, 0);
  EXPECT_EQ(V_7240_AD_INT_Start(0, 0, 2, 0, 200, otra.data(), 100, 100), ERR_None);
  EXPECT_EQ(otra.front() >> 4, codigo(-2.5));
  EXPECT_EQ(otra.back() >> 4, codigo(-2.5));
}

}  // namespace
