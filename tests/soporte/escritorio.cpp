/*
 * Runs an Xvfb server as a child process and learns its display from the number the server writes
 * to standard output. Programs and the X tools xdotool and import are then run against that
 * display, each with a bounded wait. arrancar must succeed before the other methods, since each of
 * them passes display_ to a child's environment or a tool's arguments. arrancar_cliente joins
 * entorno and ventana to start a program and return its window id.
 */
#include "soporte/escritorio.h"

#include <QDir>
#include <QTemporaryFile>

#include <cstdio>

// Asks the server to end, and kills it only if it has not ended within 3 s, so the destructor
// waits at most about 6 s.
Escritorio::~Escritorio() {
  if (xvfb_.state() != QProcess::NotRunning) {
    xvfb_.terminate();
    if (!xvfb_.waitForFinished(3000)) {
      xvfb_.kill();
      xvfb_.waitForFinished(3000);
    }
  }
}

bool Escritorio::arrancar() {
  // -displayfd: the server takes the first free display and writes its number.
  // -noreset: a tool that leaves as the only client would otherwise reset the
  // server, and a program connecting meanwhile would be refused.
  xvfb_.start("Xvfb", {"-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
  if (!xvfb_.waitForStarted(5000)) {
    std::fprintf(stderr, "Xvfb did not start: %s\n", qPrintable(xvfb_.errorString()));
    return false;
  }
  QByteArray numero;
  QElapsedTimer t;
  t.start();
  // Reads until a newline arrives, since the number may come in pieces; a server that exits stops
  // the loop at once instead of using the full 10 s.
  while (!numero.contains('\n') && t.elapsed() < 10000) {
    if (!xvfb_.waitForReadyRead(500) && xvfb_.state() == QProcess::NotRunning) break;
    numero += xvfb_.readAllStandardOutput();
  }
  if (!numero.contains('\n')) {
    std::fprintf(stderr, "Xvfb gave no display number: %s\n", xvfb_.readAllStandardError().constData());
    return false;
  }
  // For example, an output of "99\n" gives ":99".
  display_ = ":" + QString::fromLatin1(numero.trimmed());
  return true;
}

QProcessEnvironment Escritorio::entorno() const {
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("DISPLAY", display_);
  e.insert("QT_QPA_PLATFORM", "xcb");
  e.insert("TARJETA7240", "virtual");
  return e;
}

bool Escritorio::herramienta(const QStringList& argumentos, QByteArray* salida, int ms) const {
  QProcess p;
  // Only DISPLAY is set here, unlike in entorno, since the tools need no Qt platform or card
  // setting.
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("DISPLAY", display_);
  p.setProcessEnvironment(e);
  p.start(argumentos.front(), argumentos.mid(1));
  // A tool that overruns its time is killed and counts as failed, just like a nonzero exit.
  if (!p.waitForFinished(ms)) {
    p.kill();
    p.waitForFinished(1000);
    return false;
  }
  if (salida) *salida = p.readAllStandardOutput();
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString Escritorio::ventana(const QString& patron, int ms) const {
  QElapsedTimer t;
  t.start();
  do {
    QByteArray salida;
    if (herramienta({"xdotool", "search", "--onlyvisible", "--name", patron}, &salida, 5000)) {
      const QList<QByteArray> ids = salida.trimmed().split('\n');
      // xdotool prints one id per line and the first match is taken; empty output means keep
      // polling.
      if (!ids.isEmpty() && !ids.front().isEmpty()) return QString::fromLatin1(ids.front());
    }
    // The condition is never true, so this only turns the event loop for 100 ms between searches.
    esperar_hasta([] { return false; }, 100);
  } while (t.elapsed() < ms);
  return {};
}

bool Escritorio::pulsar(const QString& ventana, int x, int y) const {
  return herramienta(
      {"xdotool", "mousemove", "--sync", "--window", ventana, QString::number(x), QString::number(y), "click", "1"});
}

QImage Escritorio::imagen(const QString& ventana) const {
  // The file is made only for its unique name; closing it lets import write the picture there.
  QTemporaryFile archivo(QDir::tempPath() + "/escritorio_XXXXXX.png");
  if (!archivo.open()) return {};
  archivo.close();
  if (!herramienta({"import", "-display", display_, "-window", ventana, archivo.fileName()}, nullptr, 20000)) return {};
  return QImage(archivo.fileName());
}

QString arrancar_cliente(QProcess& programa, const QString& ruta, const Escritorio& escritorio, const QString& patron,
                         const QString& host) {
  QProcessEnvironment e = escritorio.entorno();
  e.insert("KALOVET_RESPUESTAS", "Si");
  if (!host.isEmpty()) e.insert("KALOVET_HOST", host);
  programa.setProcessEnvironment(e);
  // The child's output goes straight to the test's own, so it never has to be read.
  programa.setProcessChannelMode(QProcess::ForwardedChannels);
  programa.start(ruta, {});
  if (!programa.waitForStarted(5000)) return {};
  return escritorio.ventana(patron, 20000);
}
