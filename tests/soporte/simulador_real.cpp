/*
 * Test helpers around the real simulator. The port probes make one localhost connection attempt
 * and drop it, and esperar_hasta runs them with a time limit. The launcher only starts kalovet
 * once port 1024 is free, then waits for its panel window and for its server. lamparas_salida
 * scans a panel picture for the output lamp row. Intermediario relays clients to port 1024,
 * recording each chunk a client sends before forwarding it and copying the simulator's replies
 * back unchanged.
 */
#include "soporte/simulador_real.h"

#include <QTcpSocket>

namespace {

// A refused connection, or no answer within 500 ms, counts as nothing listening; abort drops the
// socket at once instead of closing it in an orderly way.
bool conecta(quint16 puerto) {
  QTcpSocket s;
  s.connectToHost(QHostAddress::LocalHost, puerto);
  const bool ok = s.waitForConnected(500);
  s.abort();
  return ok;
}

// Only an exact RGB match counts; alpha is not compared.
bool es(QColor c, int r, int g, int b) { return c.red() == r && c.green() == g && c.blue() == b; }

}  // namespace

bool puerto_libre(quint16 puerto, int ms) {
  return esperar_hasta([&] { return !conecta(puerto); }, ms);
}

bool puerto_escuchando(quint16 puerto, int ms) {
  return esperar_hasta([&] { return conecta(puerto); }, ms);
}

QString arrancar_kalovet(QProcess& kalovet, const QString& ruta, const Escritorio& escritorio,
                         const QStringList& parametros) {
  // If a previous simulator were still listening, the listening check below would pass for the
  // wrong process.
  if (!puerto_libre(1024, 120000)) return {};  // another simulator still running
  kalovet.setProcessEnvironment(escritorio.entorno());
  // The child's output goes to this test's own stdout and stderr.
  kalovet.setProcessChannelMode(QProcess::ForwardedChannels);
  kalovet.start(ruta, parametros);
  if (!kalovet.waitForStarted(5000)) return {};
  const QString ventana = escritorio.ventana("^Kalovet v", 20000);
  if (ventana.isEmpty() || !puerto_escuchando(1024, 20000)) return {};
  return ventana;
}

std::array<int, 16> lamparas_salida(const QImage& panel) {
  std::array<int, 16> r;
  r.fill(-1);
  int fila = -1;
  // The scan goes from the bottom up and stops at the first row whose 16 sample points are all red
  // or lime, which is the lowest such row.
  for (int y = panel.height() - 1; y >= 0 && fila < 0; --y) {
    bool todas = true;
    for (int n = 0; n < 16 && todas; ++n) {
      const int x = 266 - 16 * n;
      // Lamp 0's column, x = 266, is the widest, so a picture narrower than that returns all -1 on
      // the first check.
      if (x >= panel.width()) return r;
      const QColor c = panel.pixelColor(x, y);
      todas = es(c, 255, 0, 0) || es(c, 0, 255, 0);
    }
    if (todas) fila = y;
  }
  if (fila < 0) return r;
  // Read a few pixels above the row's lowest line: the middle of the lamps.
  const int y = fila - 4;
  for (int n = 0; n < 16; ++n) {
    const QColor c = panel.pixelColor(266 - 16 * n, y);
    // For example, n = 15 samples x = 26; a colour that is neither red nor lime there gives -1 for
    // output 15.
    r[n] = es(c, 255, 0, 0) ? 1 : es(c, 0, 255, 0) ? 0 : -1;
  }
  return r;
}

Intermediario::Intermediario() {
  // Port 0 lets the system choose a free port, which puerto() then reports.
  servidor_.listen(QHostAddress::LocalHost, 0);
  connect(&servidor_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* cliente = servidor_.nextPendingConnection()) {
      // The simulator socket is the client's child, so it goes away when the client is deleted
      // after disconnecting.
      auto* simulador = new QTcpSocket(cliente);
      simulador->connectToHost(QHostAddress::LocalHost, 1024);
      connect(cliente, &QTcpSocket::disconnected, cliente, &QObject::deleteLater);
      connect(cliente, &QTcpSocket::readyRead, this, [this, cliente, simulador] {
        const QByteArray m = cliente->readAll();
        mensajes.push_back(m.toStdString());
        // A client may write before the connection to the simulator has completed, so the first
        // write waits up to 2 s for it. Each readAll chunk is recorded as one message.
        if (simulador->state() != QAbstractSocket::ConnectedState) simulador->waitForConnected(2000);
        simulador->write(m);
      });
      connect(simulador, &QTcpSocket::readyRead, cliente,
              [cliente, simulador] { cliente->write(simulador->readAll()); });
    }
  });
}

void terminar(QProcess& p) {
  // A program that has already ended is left alone.
  if (p.state() == QProcess::NotRunning) return;
  p.terminate();
  if (!p.waitForFinished(3000)) {
    p.kill();
    p.waitForFinished(3000);
  }
}
