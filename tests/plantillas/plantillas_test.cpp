// The two templates, built against the kit installed into a prefix
// (preparar.py), run against the real simulator kalovet on a virtual screen:
// through a relay that records their messages, and seen on the panel's
// output lamps. The console template answers the question with
// KALOVET_MODO=simulador and stops at SIGINT; the Qt template shows the
// question's box (answered by KALOVET_RESPUESTAS) through the access
// library's Qt helper, as any Qt program linked with the library does.
#include "soporte/aplicacion_prueba.h"
#include "soporte/escritorio.h"
#include "soporte/simulador_real.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <string>

namespace {

const std::string kApagadas = "0000000000000000,0.000000,0.000000";
const std::string kBomba = "0000000000000010,0.000000,0.000000";  // inputs at 0 V: 50 °C, level 4000

int escrituras(const Intermediario& relevo) {
  int n = 0;
  for (const auto& m : relevo.mensajes) n += m != "lectura";
  return n;
}

// Every write before the last `finales` is the pump alone, and each follows
// the cycle's four reads (two analog inputs, two digital inputs).
void comprobar_ciclos(const std::vector<std::string>& mensajes, size_t finales) {
  ASSERT_GT(mensajes.size(), finales);
  size_t lecturas = 0, ciclos = 0;
  for (size_t i = 0; i + finales < mensajes.size(); ++i) {
    if (mensajes[i] == "lectura") {
      ++lecturas;
      continue;
    }
    if (i == 0 && mensajes[i] == kApagadas) continue;  // the Qt template's start: all off
    EXPECT_EQ(mensajes[i], kBomba) << "message " << i;
    EXPECT_EQ(lecturas, 4u) << "reads before message " << i;
    lecturas = 0;
    ++ciclos;
  }
  EXPECT_GE(ciclos, 5u);
}

class Plantillas : public testing::Test {
 protected:
  // Before the fixture's members: the relay listens through the application.
  static void SetUpTestSuite() { soporte::aplicacion<QCoreApplication>("prueba"); }
  void SetUp() override {
    ASSERT_NE(relevo.puerto(), 0);
    ASSERT_TRUE(escritorio.arrancar());
    panel = arrancar_kalovet(kalovet, KALOVET, escritorio);
    ASSERT_FALSE(panel.isEmpty());
    ASSERT_EQ(lamparas_salida(escritorio.imagen(panel)), apagadas);
  }
  void TearDown() override {
    terminar(programa);
    terminar(kalovet);
  }
  QProcessEnvironment entorno() {
    QProcessEnvironment e = escritorio.entorno();
    e.remove("KALOVET_MODO");
    e.remove("KALOVET_RESPUESTAS");
    e.insert("KALOVET_HOST", QString("127.0.0.1:%1").arg(relevo.puerto()));
    return e;
  }
  bool lamparas(const std::array<int, 16>& esperadas) {
    std::array<int, 16> vistas{};
    const bool ok =
        esperar_hasta([&] { return (vistas = lamparas_salida(escritorio.imagen(panel))) == esperadas; }, 5000);
    if (!ok) {
      std::string t;
      for (int v : vistas) t += std::to_string(v) + " ";
      ADD_FAILURE() << "lamps seen: " << t;
    }
    return ok;
  }

  Escritorio escritorio;
  QProcess kalovet;
  QString panel;
  Intermediario relevo;
  QProcess programa;
  QString salida;
  const std::array<int, 16> apagadas{};
  const std::array<int, 16> solo_bomba{0, 1};
};

TEST_F(Plantillas, ConsoleTemplateUntilCtrlC) {
  QProcessEnvironment e = entorno();
  e.insert("KALOVET_MODO", "simulador");
  programa.setProcessEnvironment(e);
  programa.setProcessChannelMode(QProcess::MergedChannels);
  QObject::connect(&programa, &QProcess::readyRead, [&] { salida += QString::fromUtf8(programa.readAll()); });
  programa.start(CONSOLA, {});
  ASSERT_TRUE(programa.waitForStarted(5000));

  // A few seconds of cycles: the pump's lamp on the panel.
  ASSERT_TRUE(esperar_hasta([&] { return escrituras(relevo) >= 20; }, 20000))
      << salida.toStdString() << relevo.mensajes.size()
      << " messages, the last: " << (relevo.mensajes.empty() ? "" : relevo.mensajes.back());
  EXPECT_TRUE(lamparas(solo_bomba));
  EXPECT_TRUE(salida.contains("Modo: SIMULADOR")) << salida.toStdString();

  // Ctrl-C: every output off, status 0.
  const size_t antes = relevo.mensajes.size();
  ASSERT_EQ(::kill(static_cast<pid_t>(programa.processId()), SIGINT), 0);
  ASSERT_TRUE(esperar_hasta([&] { return programa.state() == QProcess::NotRunning; }, 10000));
  EXPECT_EQ(programa.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(programa.exitCode(), 0) << salida.toStdString();
  EXPECT_TRUE(salida.endsWith("Salidas apagadas. Fin.\n")) << salida.toStdString();
  ASSERT_GE(relevo.mensajes.size(), antes + 3);
  const std::vector<std::string> finales(relevo.mensajes.end() - 3, relevo.mensajes.end());
  EXPECT_EQ(finales, std::vector<std::string>(3, kApagadas));  // DO 0, DA 0 and DA 1 at 0
  comprobar_ciclos(relevo.mensajes, 3);
  EXPECT_TRUE(lamparas(apagadas));
}

TEST_F(Plantillas, QtTemplateWithTheQuestionBox) {
  QProcessEnvironment e = entorno();
  e.insert("KALOVET_RESPUESTAS", "Si");
  programa.setProcessEnvironment(e);
  programa.setProcessChannelMode(QProcess::MergedChannels);
  QObject::connect(&programa, &QProcess::readyRead, [&] { salida += QString::fromUtf8(programa.readAll()); });
  programa.start(QT, {});
  ASSERT_TRUE(programa.waitForStarted(5000));
  const QString ventana = escritorio.ventana("^Plantilla Kalovet$", 20000);
  ASSERT_FALSE(ventana.isEmpty()) << salida.toStdString();
  ASSERT_TRUE(escritorio.pulsar(ventana, 10 + 50, 10 + 15));  // "Arrancar"

  ASSERT_TRUE(esperar_hasta([&] { return escrituras(relevo) >= 6; }, 20000)) << salida.toStdString();
  // The question came up as a box of the program's (logged, answered "Si").
  EXPECT_TRUE(
      salida.contains("[caja] Kalovet | Pulsa \"SI\" para usar el SIMULADOR\ny \"NO\" para usar la "
                      "TARJETA de adquisición -> Si"))
      << salida.toStdString();
  EXPECT_FALSE(salida.contains("pulsa \"S\"")) << salida.toStdString();  // not the terminal's question
  EXPECT_TRUE(lamparas(solo_bomba));

  const size_t antes = relevo.mensajes.size();
  ASSERT_TRUE(escritorio.pulsar(ventana, 120 + 50, 10 + 15));  // "Salir"
  ASSERT_TRUE(esperar_hasta([&] { return programa.state() == QProcess::NotRunning; }, 10000));
  EXPECT_EQ(programa.exitCode(), 0) << salida.toStdString();
  ASSERT_GE(relevo.mensajes.size(), antes + 3);
  EXPECT_EQ(relevo.mensajes.back(), kApagadas);
  comprobar_ciclos(relevo.mensajes, relevo.mensajes.size() - antes);
  EXPECT_TRUE(lamparas(apagadas));
}

TEST_F(Plantillas, QtTemplateOnTheVirtualCard) {
  // KALOVET_MODO=tarjeta: no box, the virtual card; nothing reaches the simulator.
  QProcessEnvironment e = entorno();
  e.insert("KALOVET_MODO", "tarjeta");
  e.insert("KALOVET_RESPUESTAS", "");  // a box would be logged, answered as closed
  programa.setProcessEnvironment(e);
  programa.setProcessChannelMode(QProcess::MergedChannels);
  QObject::connect(&programa, &QProcess::readyRead, [&] { salida += QString::fromUtf8(programa.readAll()); });
  programa.start(QT, {});
  ASSERT_TRUE(programa.waitForStarted(5000));
  const QString ventana = escritorio.ventana("^Plantilla Kalovet$", 20000);
  ASSERT_FALSE(ventana.isEmpty()) << salida.toStdString();
  ASSERT_TRUE(escritorio.pulsar(ventana, 10 + 50, 10 + 15));  // "Arrancar"
  esperar_hasta([] { return false; }, 1500);                  // three cycles
  EXPECT_EQ(programa.state(), QProcess::Running) << salida.toStdString();
  ASSERT_TRUE(escritorio.pulsar(ventana, 120 + 50, 10 + 15));  // "Salir"
  ASSERT_TRUE(esperar_hasta([&] { return programa.state() == QProcess::NotRunning; }, 10000));
  EXPECT_EQ(programa.exitCode(), 0) << salida.toStdString();
  EXPECT_FALSE(salida.contains("[caja]")) << salida.toStdString();
  EXPECT_TRUE(relevo.mensajes.empty());
}

}  // namespace
