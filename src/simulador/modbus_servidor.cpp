#include "simulador/modbus_servidor.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <span>
#include <string>

// The listening socket: Qt's server, each accepted descriptor handed over as
// it comes.
class ServidorModbus::Escucha : public QTcpServer {
 public:
  explicit Escucha(ServidorModbus* s) : QTcpServer(s), servidor_(s) {}

 protected:
  void incomingConnection(qintptr descriptor) override { servidor_->aceptar(static_cast<int>(descriptor)); }

 private:
  ServidorModbus* servidor_;
};

// One client connection: the received bytes not yet answered, the reply bytes
// not yet sent.
class ServidorModbus::Conexion : public QObject {
 public:
  Conexion(int descriptor, ServidorModbus* s) : QObject(s), servidor_(s), descriptor_(descriptor) {
    ::fcntl(descriptor_, F_SETFL, ::fcntl(descriptor_, F_GETFL) | O_NONBLOCK);
    int uno = 1;
    ::setsockopt(descriptor_, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
    lector_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
    escritor_ = new QSocketNotifier(descriptor_, QSocketNotifier::Write, this);
    escritor_->setEnabled(false);
    QObject::connect(lector_, &QSocketNotifier::activated, this, [this] { al_poder_leer(); });
    QObject::connect(escritor_, &QSocketNotifier::activated, this, [this] { al_poder_escribir(); });
  }
  ~Conexion() override { cerrar(); }

  void cerrar() {
    if (descriptor_ < 0) return;
    lector_->setEnabled(false);
    escritor_->setEnabled(false);
    ::close(descriptor_);
    descriptor_ = -1;
  }

 private:
  void al_poder_leer() {
    // One scratch buffer for every connection: everything runs on one thread.
    static uint8_t trozo[kLecturaPorEvento];
    ssize_t r;
    do r = ::recv(descriptor_, trozo, sizeof trozo, 0);
    while (r < 0 && errno == EINTR);
    if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
      terminar();  // closed or reset by the client
      return;
    }
    if (r < 0) return;
    entrada_.insert(entrada_.end(), trozo, trozo + r);
    if (!responder()) {
      terminar();
      return;
    }
    vaciar_salida();
  }

  void al_poder_escribir() { vaciar_salida(); }

  // Answers every whole frame received, in order. False when a frame is
  // malformed or cannot be answered: the connection must close.
  bool responder() {
    std::size_t usado = 0;
    bool bien = true;
    while (usado < entrada_.size()) {
      const std::span<const uint8_t> resto(entrada_.data() + usado, entrada_.size() - usado);
      const Trama t = examinar_trama(resto);
      if (t.estado == Trama::incompleta) break;
      if (t.estado == Trama::malformada) {
        bien = false;
        break;
      }
      const auto respuesta = servidor_->atencion_.atender(resto.first(t.largo));
      if (!respuesta) {
        bien = false;
        break;
      }
      salida_.append(*respuesta);
      usado += t.largo;
    }
    entrada_.erase(entrada_.begin(), entrada_.begin() + static_cast<std::ptrdiff_t>(usado));
    return bien;
  }

  // Sends what the socket takes now; the rest waits for the write notifier.
  void vaciar_salida() {
    std::size_t enviado = 0;
    while (enviado < salida_.size()) {
      const ssize_t r = ::send(descriptor_, salida_.data() + enviado, salida_.size() - enviado, MSG_NOSIGNAL);
      if (r > 0) {
        enviado += static_cast<std::size_t>(r);
      } else if (r < 0 && errno == EINTR) {
        continue;
      } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        break;
      } else {
        terminar();
        return;
      }
    }
    salida_.erase(0, enviado);
    escritor_->setEnabled(!salida_.empty());
    lector_->setEnabled(salida_.size() <= kMaxSalida);
  }

  // Closes this connection and leaves the server's list; deleted once the
  // event that is running has returned.
  void terminar() {
    cerrar();
    servidor_->quitar(this);
  }

  ServidorModbus* servidor_;
  int descriptor_;
  QSocketNotifier* lector_;
  QSocketNotifier* escritor_;
  std::vector<uint8_t> entrada_;
  std::string salida_;
};

ServidorModbus::ServidorModbus(QObject* padre) : QObject(padre), escucha_(new Escucha(this)) {
  // Out of descriptors, Qt stops accepting; try again shortly instead of never.
  connect(escucha_, &QTcpServer::acceptError, this, [this] {
    QTimer::singleShot(100, escucha_, [this] {
      if (escucha_->isListening()) escucha_->resumeAccepting();
    });
  });
}

ServidorModbus::~ServidorModbus() { cerrar(); }

bool ServidorModbus::abrir(int puerto) {
  cerrar();
  error_texto_.clear();
  if (!atencion_.lista()) {
    error_texto_ = QString::fromStdString(atencion_.error());
    return false;
  }
  if (puerto < 1 || puerto > 65535) {
    error_texto_ = QStringLiteral("puerto %1 fuera de 1..65535").arg(puerto);
    return false;
  }
  escucha_->setListenBacklogSize(1024);
  if (!escucha_->listen(QHostAddress::AnyIPv4, static_cast<quint16>(puerto))) {
    error_texto_ = escucha_->errorString();
    return false;
  }
  puerto_ = puerto;
  return true;
}

void ServidorModbus::cerrar() {
  escucha_->close();
  const bool habia = !conexiones_.empty();
  for (Conexion* c : conexiones_) {
    c->cerrar();
    c->deleteLater();
  }
  conexiones_.clear();
  if (habia) emit clientes_cambiados(0);
}

bool ServidorModbus::activo() const { return escucha_->isListening(); }

void ServidorModbus::aceptar(int descriptor) {
  conexiones_.push_back(new Conexion(descriptor, this));
  emit clientes_cambiados(clientes());
}

void ServidorModbus::quitar(Conexion* c) {
  const auto i = std::find(conexiones_.begin(), conexiones_.end(), c);
  if (i == conexiones_.end()) return;
  conexiones_.erase(i);
  c->deleteLater();
  emit clientes_cambiados(clientes());
}
