// The panel's outer size on a virtual X screen: the real kalovet, once under a
// window manager (openbox), which frames the window a moment after it is
// mapped, and once on the bare screen, where the window has no frame. The
// outer box is 409 × 375 both times: the window plus the frame the window
// manager reports (_NET_FRAME_EXTENTS), or the window alone.
#include <gtest/gtest.h>

#include <ostream>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QTcpSocket>

#include "soporte/aplicacion_prueba.h"
#include "soporte/escritorio.h"
#include "soporte/simulador_real.h"

void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }

namespace {

// Runs an X tool on the screen (at most 5 s); its output, empty on failure.
QString herramienta(const Escritorio& e, const QStringList& argumentos) {
  QProcess p;
  QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
  entorno.insert("DISPLAY", e.display());
  p.setProcessEnvironment(entorno);
  p.start(argumentos.front(), argumentos.mid(1));
  if (!p.waitForFinished(5000)) {
    p.kill();
    p.waitForFinished(1000);
    return {};
  }
  return p.exitCode() == 0 ? QString::fromLocal8Bit(p.readAllStandardOutput()) : QString();
}

struct Medida {
  QSize ventana;                           // the window, menu included (xwininfo)
  int izq = 0, der = 0, arr = 0, aba = 0;  // the frame (_NET_FRAME_EXTENTS)
  bool con_marco = false;
  QSize exterior() const { return ventana + QSize(izq + der, arr + aba); }
};

Medida medir(const Escritorio& e, const QString& id) {
  Medida m;
  const QString info = herramienta(e, {"xwininfo", "-id", id});
  const auto ancho = QRegularExpression(R"(Width:\s*(\d+))").match(info);
  const auto alto = QRegularExpression(R"(Height:\s*(\d+))").match(info);
  if (ancho.hasMatch() && alto.hasMatch()) m.ventana = QSize(ancho.captured(1).toInt(), alto.captured(1).toInt());
  const auto marco = QRegularExpression(R"(=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+))")
                         .match(herramienta(e, {"xprop", "-id", id, "_NET_FRAME_EXTENTS"}));
  if (marco.hasMatch()) {
    m.izq = marco.captured(1).toInt();
    m.der = marco.captured(2).toInt();
    m.arr = marco.captured(3).toInt();
    m.aba = marco.captured(4).toInt();
    m.con_marco = m.izq + m.der + m.arr + m.aba > 0;
  }
  return m;
}

std::string texto(const Medida& m) {
  return "window " + std::to_string(m.ventana.width()) + "x" + std::to_string(m.ventana.height()) + ", frame " +
         std::to_string(m.izq) + "," + std::to_string(m.der) + "," + std::to_string(m.arr) + "," +
         std::to_string(m.aba);
}

class Marco : public ::testing::Test {
 protected:
  void SetUp() override {
    soporte::aplicacion<QCoreApplication>("prueba");
    ASSERT_TRUE(escritorio.arrancar());
  }
  void TearDown() override {
    terminar(kalovet);
    terminar(gestor);
  }
  // Starts openbox on the screen and waits (at most 10 s) until it manages it.
  void arrancar_gestor() {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("DISPLAY", escritorio.display());
    gestor.setProcessEnvironment(e);
    gestor.setProcessChannelMode(QProcess::ForwardedChannels);
    gestor.start("openbox", {"--sm-disable"});
    ASSERT_TRUE(gestor.waitForStarted(5000)) << "openbox is missing (scripts/instalar installs it)";
    ASSERT_TRUE(esperar_hasta(
        [this] {
          return herramienta(escritorio, {"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
        },
        10000))
        << "openbox did not take the screen";
  }
  // Waits (at most ms) until the outer box has the size; the last measure.
  Medida esperar_exterior(const QString& id, QSize tamano, int ms) {
    Medida m;
    esperar_hasta([&] { return (m = medir(escritorio, id)).exterior() == tamano && (!bajo_gestor || m.con_marco); },
                  ms);
    return m;
  }

  Escritorio escritorio;
  QProcess gestor;
  QProcess kalovet;
  bool bajo_gestor = false;
};

TEST_F(Marco, BajoUnGestorDeVentanasElMarcoCuentaEnElTamanoExterior) {
  ASSERT_NO_FATAL_FAILURE(arrancar_gestor());
  bajo_gestor = true;
  const QString id = arrancar_kalovet(kalovet, KALOVET, escritorio);
  ASSERT_FALSE(id.isEmpty()) << "the panel did not show";
  const Medida m = esperar_exterior(id, QSize(409, 375), 10000);
  ASSERT_TRUE(m.con_marco) << "the window manager put no frame round the panel: " << texto(m);
  EXPECT_EQ(m.exterior(), QSize(409, 375)) << texto(m);
  EXPECT_LT(m.ventana.height(), 375) << texto(m);
}

TEST_F(Marco, SinGestorDeVentanasElTamanoExteriorEsElDeLaVentana) {
  const QString id = arrancar_kalovet(kalovet, KALOVET, escritorio);
  ASSERT_FALSE(id.isEmpty()) << "the panel did not show";
  Medida m = medir(escritorio, id);
  EXPECT_FALSE(m.con_marco) << texto(m);
  EXPECT_EQ(m.ventana, QSize(409, 375)) << texto(m);
  // Past the panel's wait for a frame that never comes: nothing changed and
  // the simulator still answers a read request.
  esperar_hasta([] { return false; }, 3500);
  m = medir(escritorio, id);
  EXPECT_EQ(m.ventana, QSize(409, 375)) << texto(m);
  QTcpSocket cliente;
  cliente.connectToHost(QHostAddress::LocalHost, 1024);
  ASSERT_TRUE(cliente.waitForConnected(5000));
  cliente.write("lectura");
  EXPECT_TRUE(cliente.waitForReadyRead(5000) && cliente.readAll().contains(','));
}

}  // namespace
