// The card bound to the real simulator kalovet (port 1024, on a virtual screen
// of the test's own): testkalovet and deposito in card mode drive the panel as
// they do in simulator mode; this process, on the bound card itself
// (TARJETA7240=kalovet), watches the tank plant's level rise through
// single-shot conversions and an interrupt acquisition, and sees an
// acquisition end with a failure when the simulator is killed.
#include "soporte/aplicacion_prueba.h"
#include "soporte/escritorio.h"
#include "soporte/simulador_real.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "tarjeta/7240.h"

namespace {

using namespace std::chrono_literals;
using reloj = std::chrono::steady_clock;

// Starts kalovet with these arguments; the panel's window id once the
// simulator listens, empty on failure.
QString arrancar_simulador(QProcess& kalovet, const Escritorio& escritorio, const QStringList& argumentos = {}) {
  return arrancar_kalovet(kalovet, KALOVET, escritorio, argumentos);
}

// A client program answering the card-or-simulator question with respuesta,
// on the bound card; its window id.
QString arrancar_en_modo(QProcess& programa, const QString& ruta, const Escritorio& escritorio, const QString& patron,
                         const QString& respuesta, const QString& host = {}) {
  QProcessEnvironment e = escritorio.entorno();
  e.insert("TARJETA7240", "kalovet");
  e.insert("KALOVET_RESPUESTAS", respuesta);
  if (!host.isEmpty()) e.insert("KALOVET_HOST", host);
  programa.setProcessEnvironment(e);
  programa.setProcessChannelMode(QProcess::ForwardedChannels);
  programa.start(ruta, {});
  if (!programa.waitForStarted(5000)) return {};
  return escritorio.ventana(patron, 20000);
}

// Moves the pointer to the screen's corner, so that the next click's
// synchronised move is a move (a pointer already at the target never reports
// one, and the click would not be made).
void apartar_puntero(const Escritorio& escritorio) {
  QProcess p;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("DISPLAY", escritorio.display());
  p.setProcessEnvironment(e);
  p.start("xdotool", {"mousemove", "--sync", "0", "0"});
  if (!p.waitForFinished(5000)) p.kill(), p.waitForFinished(1000);
}

class LigadaExtremo : public ::testing::Test {
 protected:
  void SetUp() override {
    soporte::aplicacion<QCoreApplication>("ligada");
    ASSERT_TRUE(escritorio.arrancar());
  }
  void TearDown() override { terminar(kalovet); }

  // One conversion of an analog input at range 0; -1 when it failed.
  static int codigo(int32_t canal) {
    int32_t dato = 0;
    if (W_7240_AD_Set_Range(0, 0) != ERR_None || W_7240_AD_Set_Channel(0, canal) != ERR_None ||
        W_7240_AD_Aquire(0, &dato) != ERR_None)
      return -1;
    return dato >> 4;
  }

  Escritorio escritorio;
  QProcess kalovet;
};

// testkalovet's output test lights the same lamps on the panel whether it
// reaches the simulator through the client library ("Si") or runs in card
// mode on the bound card ("No").
TEST_F(LigadaExtremo, TestkalovetLightsTheSameLampsInCardMode) {
  const QString panel = arrancar_simulador(kalovet, escritorio);
  ASSERT_FALSE(panel.isEmpty());
  const std::array<int, 16> apagadas{};
  std::array<int, 16> en_simulador{}, en_tarjeta{};
  for (const char* respuesta : {"Si", "No"}) {
    ASSERT_TRUE(esperar_hasta([&] { return lamparas_salida(escritorio.imagen(panel)) == apagadas; }, 5000));
    QProcess prueba;
    const QString ventana = arrancar_en_modo(prueba, TESTKALOVET, escritorio, "^Test Kalovet$", respuesta);
    ASSERT_FALSE(ventana.isEmpty()) << respuesta;
    apartar_puntero(escritorio);
    ASSERT_TRUE(escritorio.pulsar(ventana, 8 + 34, 32 + 8));  // Button2
    std::array<int, 16>& lamparas = respuesta[0] == 'S' ? en_simulador : en_tarjeta;
    esperar_hasta([&] { return (lamparas = lamparas_salida(escritorio.imagen(panel))) != apagadas; }, 5000);
    terminar(prueba);
    // All off again, from this process's own bound card.
    int32_t io = 0, irq = 0;
    ASSERT_EQ(W_7240_Initial(0, &io, &irq), ERR_None);
    ASSERT_EQ(W_7240_DO(0, 0), ERR_None);
  }
  const std::array<int, 16> patron{1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0};
  EXPECT_EQ(en_simulador, patron);
  EXPECT_EQ(en_tarjeta, en_simulador);
}

// deposito in card mode on the bound card, through a relay that records the
// messages: the same writes as in simulator mode ("all off" at the start, the
// pump alone with the inputs at 0 V, "all off" at "Salir"), and per tick six
// read exchanges: two digital inputs and two conversions of two triggers each
// (its own software trigger and the one W_7240_AD_Aquire makes).
TEST_F(LigadaExtremo, DepositoInCardModeDrivesThePanel) {
  const QString panel = arrancar_simulador(kalovet, escritorio);
  ASSERT_FALSE(panel.isEmpty());
  Intermediario relevo;
  QProcess deposito;
  const QString ventana = arrancar_en_modo(deposito, DEPOSITO, escritorio, "Proyecto Inform", "No",
                                           QString("127.0.0.1:%1").arg(relevo.puerto()));
  ASSERT_FALSE(ventana.isEmpty());
  ASSERT_TRUE(escritorio.pulsar(ventana, 408 + 32, 212 + 12));  // "Arrancar"

  auto escrituras = [&] {
    std::vector<std::string> e;
    for (const auto& m : relevo.mensajes)
      if (m != "lectura") e.push_back(m);
    return e;
  };
  ASSERT_TRUE(esperar_hasta([&] { return escrituras().size() >= 7; }, 15000));
  const std::vector<std::string> e = escrituras();
  EXPECT_EQ(e[0], "0000000000000000,0.000000,0.000000");
  for (size_t tick = 1; tick < 7; ++tick) EXPECT_EQ(e[tick], "0000000000000010,0.000000,0.000000") << tick;
  // Between two writes of the running controller, six read exchanges.
  std::vector<size_t> escritas;
  for (size_t i = 0; i < relevo.mensajes.size(); ++i)
    if (relevo.mensajes[i] != "lectura") escritas.push_back(i);
  for (size_t k = 1; k + 1 < escritas.size() && k < 6; ++k)
    EXPECT_EQ(escritas[k + 1] - escritas[k] - 1, 6u) << "tick " << k;

  std::array<int, 16> lamparas{};
  const std::array<int, 16> solo_bomba{0, 1};
  EXPECT_TRUE(
      esperar_hasta([&] { return (lamparas = lamparas_salida(escritorio.imagen(panel))) == solo_bomba; }, 5000));
  EXPECT_EQ(lamparas, solo_bomba);

  ASSERT_TRUE(escritorio.pulsar(ventana, 408 + 32, 244 + 12));  // "Salir"
  ASSERT_TRUE(esperar_hasta([&] { return deposito.state() == QProcess::NotRunning; }, 10000));
  EXPECT_EQ(deposito.exitCode(), 0);
  EXPECT_EQ(escrituras().back(), "0000000000000000,0.000000,0.000000");
  const std::array<int, 16> apagadas{};
  EXPECT_TRUE(esperar_hasta([&] { return lamparas_salida(escritorio.imagen(panel)) == apagadas; }, 5000));
}

// With the tank plant on, the pump switched on through W_7240_DO: single-shot
// readings of the level (analog input 1) rise within five seconds, and an
// interrupt acquisition of 2,000 samples at 1,000 a second sees it rise from
// its first quarter to its last.
TEST_F(LigadaExtremo, TankLevelRisesThroughTheCardLibrary) {
  const QString panel = arrancar_simulador(kalovet, escritorio, {"/Planta:deposito"});
  ASSERT_FALSE(panel.isEmpty());
  int32_t io = 0, irq = 0;
  ASSERT_EQ(W_7240_Initial(0, &io, &irq), ERR_None);
  ASSERT_EQ(W_7240_AD_Set_Mode(0, 0), ERR_None);
  // A nearly full tank is drained first (valve open), so that the level has room to rise.
  ASSERT_EQ(W_7240_DO(0, 1), ERR_None);
  ASSERT_TRUE(esperar_hasta(
      [&] {
        const int c = codigo(1);
        return c >= 0 && c < 3000;
      },
      90000))
      << codigo(1);

  ASSERT_EQ(W_7240_DO(0, 2), ERR_None);  // pump on, valve and heater off
  const int inicial = codigo(1);
  ASSERT_GE(inicial, 0);
  int ultimo = inicial;
  EXPECT_TRUE(esperar_hasta([&] { return (ultimo = codigo(1)) > inicial + 20; }, 5000)) << inicial << " -> " << ultimo;

  std::vector<uint16_t> b(2000, 0);
  ASSERT_EQ(V_7240_AD_INT_Start(0, 0, 1, 0, 2000, b.data(), 100, 100), ERR_None);
  double primero = 0, ultimo_cuarto = 0;
  for (size_t i = 0; i < 500; ++i) {
    ASSERT_EQ(b[i] & 0x0F, 1);
    primero += (b[i] >> 4) / 500.0;
    ultimo_cuarto += (b[1500 + i] >> 4) / 500.0;
  }
  // The pump fills 0.25 V a second: about 150 codes between the quarters' middles.
  EXPECT_GT(ultimo_cuarto, primero + 50) << primero << " -> " << ultimo_cuarto;
  EXPECT_EQ(W_7240_DO(0, 0), ERR_None);
}

// The simulator killed in the middle of an interrupt acquisition: the waiting
// start gives up with ERR_AD_Timeout; with the simulator started again the
// card reads and converts again.
TEST_F(LigadaExtremo, KilledSimulatorEndsTheAcquisition) {
  ASSERT_FALSE(arrancar_simulador(kalovet, escritorio).isEmpty());
  int32_t io = 0, irq = 0;
  ASSERT_EQ(W_7240_Initial(0, &io, &irq), ERR_None);
  std::vector<uint16_t> b(10000, 0);
  auto espera =
      std::async(std::launch::async, [&] { return V_7240_AD_INT_Start(0, 0, 0, 0, 10000, b.data(), 100, 100); });
  std::this_thread::sleep_for(1s);
  const auto muerte = reloj::now();
  kalovet.kill();
  kalovet.waitForFinished(3000);
  ASSERT_EQ(espera.wait_for(10s), std::future_status::ready) << "the acquisition does not end";
  EXPECT_EQ(espera.get(), ERR_AD_Timeout);
  EXPECT_LT(reloj::now() - muerte, 4s);

  int32_t palabra = 0;
  EXPECT_EQ(W_7240_DI(0, &palabra), ERR_None);
  EXPECT_EQ(palabra, 0xFFFF);  // nothing drives the inputs
  QProcess otro;
  ASSERT_FALSE(arrancar_simulador(otro, escritorio).isEmpty());
  EXPECT_EQ(W_7240_DI(0, &palabra), ERR_None);
  EXPECT_EQ(palabra, 0);
  EXPECT_EQ(codigo(0), 2048);  // 0 V
  terminar(otro);
}

}  // namespace
