/*
 * The server socket on Qt. A QTcpServer subclass hands each accepted descriptor to aceptar, which
 * wraps it in a ConexionCliente owned by the server, keeps a guarded pointer to it and relays its
 * read, close and failure signals as the server's own. quitar drops one connection from the list
 * and deletes it later, and Close does the same for all of them. A failed listen is turned into a
 * Winsock number through codigo_winsock.
 */
#include "simulador/servidor.h"

#include "simulador/errores_socket.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTimer>

#include <cerrno>

#include <algorithm>

// The listening socket: Qt's server, with each accepted descriptor handed to
// the server socket as it comes, before Qt wraps it in a socket of its own.
class TServerSocket::Escucha : public QTcpServer {
 public:
  explicit Escucha(TServerSocket* s) : QTcpServer(s), servidor_(s) {}

 protected:
  void incomingConnection(qintptr descriptor) override { servidor_->aceptar(static_cast<int>(descriptor)); }

 private:
  TServerSocket* servidor_;
};

TServerSocket::TServerSocket(QObject* padre) : QObject(padre), escucha_(new Escucha(this)) {
  // Out of descriptors, Qt stops accepting; try again shortly instead of never.
  connect(escucha_, &QTcpServer::acceptError, this, [this] {
    // The retry is tied to the listener, and resumeAccepting is only called while it still
    // listens, so a Close in the meantime ends the retries.
    QTimer::singleShot(100, escucha_, [this] {
      if (escucha_->isListening()) escucha_->resumeAccepting();
    });
  });
}

TServerSocket::~TServerSocket() { Close(); }

bool TServerSocket::Open() {
  error_codigo_ = 0;
  error_texto_.clear();
  // The backlog of 1024 pending connections is set before listen, where it takes effect.
  escucha_->setListenBacklogSize(1024);
  if (escucha_->listen(QHostAddress::AnyIPv4, static_cast<quint16>(Port))) return true;
  // Only three Qt errors get their own Winsock numbers; any other failure is reported as address
  // not available.
  switch (escucha_->serverError()) {
    case QAbstractSocket::AddressInUseError:
      error_codigo_ = codigo_winsock(EADDRINUSE);
      break;
    case QAbstractSocket::SocketAccessError:
      error_codigo_ = codigo_winsock(EACCES);
      break;
    case QAbstractSocket::SocketResourceError:
      error_codigo_ = codigo_winsock(EMFILE);
      break;
    default:
      error_codigo_ = codigo_winsock(EADDRNOTAVAIL);
      break;
  }
  error_texto_ = escucha_->errorString();
  return false;
}

void TServerSocket::Close() {
  escucha_->close();
  for (auto& c : conexiones_) {
    // An entry whose connection object is already gone reads as null through QPointer and is
    // skipped.
    if (!c) continue;
    c->Close();
    c->deleteLater();
  }
  conexiones_.clear();
}

bool TServerSocket::Active() const { return escucha_->isListening(); }

int TServerSocket::ActiveConnections() const {
  return static_cast<int>(std::count_if(conexiones_.begin(), conexiones_.end(),
                                        [](const QPointer<ConexionCliente>& c) { return c && c->abierta(); }));
}

void TServerSocket::aceptar(int descriptor) {
  auto* c = new ConexionCliente(descriptor, this);
  conexiones_.emplace_back(c);
  connect(c, &ConexionCliente::leido, this, &TServerSocket::OnClientRead);
  connect(c, &ConexionCliente::cerrada, this, [this](ConexionCliente* c) {
    emit OnClientDisconnect(c);
    quitar(c);
  });
  connect(c, &ConexionCliente::fallo, this, [this](ConexionCliente* c, int codigo) {
    quitar(c);
    // The handler restarts the server, which closes every connection: it runs
    // once the failing connection's event has returned.
    QMetaObject::invokeMethod(
        this, [this, codigo] { emit OnClientError(codigo); }, Qt::QueuedConnection);
  });
  emit OnAccept(c);
}

void TServerSocket::quitar(ConexionCliente* c) {
  // Also prunes every entry whose object is gone, so after each removal the list holds only live
  // connections.
  conexiones_.erase(std::remove_if(conexiones_.begin(), conexiones_.end(),
                                   [c](const QPointer<ConexionCliente>& p) { return !p || p == c; }),
                    conexiones_.end());
  c->deleteLater();
}
