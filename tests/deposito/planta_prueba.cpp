/*
 * Serves the simulator's TCP protocol on a free local port and takes each received chunk as one
 * message. A "lectura" is counted and answered with the plant's state. Anything else is logged as
 * a write, answered "OK", and advances the plant one tick.
 */
#include "deposito/planta_prueba.h"

#include "soporte/respuesta_estado.h"

#include <QDateTime>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>

PlantaPrueba::PlantaPrueba(double n, double t) : nivel(n), temperatura(t) {
  inicio_ = QDateTime::currentMSecsSinceEpoch();
  // Port 0 lets the system pick the port; if listening fails, puerto() reports 0, which the tests
  // check.
  servidor_.listen(QHostAddress::LocalHost, 0);
  connect(&servidor_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* s = servidor_.nextPendingConnection()) {
      connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      connect(s, &QTcpSocket::readyRead, this, [this, s] {
        // One message per received chunk, as the simulator reads them.
        const std::string m = s->readAll().toStdString();
        if (m == "lectura") {
          ++lecturas;
          s->write(QByteArray::fromStdString(estado()));
        } else {
          aplicar(m);
          s->write("OK");
        }
      });
    }
  });
}

std::string PlantaPrueba::estado() const {
  std::string r;
  for (int k = 0; k < 16; ++k) r += (entradas_DI >> k & 1) ? '1' : '0';
  // Inverse of temperature = (V + 5) * 10 and level = (V + 5) * 800: 20 °C gives 20 / 10 - 5 = -3
  // V, and level 6000 gives 6000 / 800 - 5 = 2.5 V.
  const double ad[2] = {temperatura / 10 - 5, nivel / 800 - 5};
  return soporte::respuesta_estado(r, {ad[0], ad[1]});
}

void PlantaPrueba::aplicar(const std::string& m) {
  escrituras.push_back({m, lecturas, nivel, temperatura, QDateTime::currentMSecsSinceEpoch() - inicio_});
  lecturas = 0;
  // Output 15 first: the last three characters are outputs 2, 1, 0.
  if (m.size() >= 16) {
    calentador = m[13] != '0';
    bomba = m[14] != '0';
    valvula = m[15] != '0';
  }
  nivel = std::max(0.0, nivel + (bomba ? kEntradaBomba : 0) - (valvula ? kSalidaValvula : 0));
  temperatura = calentador ? temperatura + kCalor : std::max(20.0, temperatura - kEnfriamiento);
}
