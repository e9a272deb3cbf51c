#include "simulador/conexion.h"

#include "simulador/errores_socket.h"

#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

// At most this much is read from one connection in one event; the rest comes
// with the next event. Keeps one event's work and memory bounded.
constexpr std::size_t kMaxLectura = 1 << 20;
// A client that sends faster than it reads its answers is not read from while
// this much is waiting to be sent to it.
constexpr std::size_t kMaxSalida = 1 << 20;

}  // namespace

ConexionCliente::ConexionCliente(int descriptor, QObject* padre) : QObject(padre), descriptor_(descriptor) {
  ::fcntl(descriptor_, F_SETFL, ::fcntl(descriptor_, F_GETFL) | O_NONBLOCK);
  int uno = 1;
  ::setsockopt(descriptor_, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
  sockaddr_storage dir{};
  socklen_t largo = sizeof dir;
  if (::getpeername(descriptor_, reinterpret_cast<sockaddr*>(&dir), &largo) == 0)
    direccion_ = QHostAddress(reinterpret_cast<sockaddr*>(&dir)).toString();
  lector_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
  escritor_ = new QSocketNotifier(descriptor_, QSocketNotifier::Write, this);
  escritor_->setEnabled(false);
  connect(lector_, &QSocketNotifier::activated, this, &ConexionCliente::al_poder_leer);
  connect(escritor_, &QSocketNotifier::activated, this, &ConexionCliente::al_poder_escribir);
}

ConexionCliente::~ConexionCliente() { Close(); }

void ConexionCliente::Close() {
  if (descriptor_ < 0) return;
  lector_->setEnabled(false);
  escritor_->setEnabled(false);
  ::close(descriptor_);
  descriptor_ = -1;
  entrada_.clear();
  salida_.clear();
}

std::string ConexionCliente::ReceiveText() {
  std::string t;
  t.swap(entrada_);
  return t;
}

void ConexionCliente::SendText(std::string_view texto) {
  if (descriptor_ < 0) return;
  salida_.append(texto);
  vaciar_salida();
}

// Sends what the socket takes now; the rest waits for the write notifier. A
// send error is reported by the event that is running (read or write).
void ConexionCliente::vaciar_salida() {
  std::size_t enviado = 0;
  while (enviado < salida_.size()) {
    ssize_t r = ::send(descriptor_, salida_.data() + enviado, salida_.size() - enviado, MSG_NOSIGNAL);
    if (r > 0) {
      enviado += static_cast<std::size_t>(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      error_ = errno;
      break;
    }
  }
  salida_.erase(0, enviado);
  escritor_->setEnabled(!salida_.empty() && error_ == 0);
  // Reading again only once the client has taken most of its answers.
  lector_->setEnabled(error_ == 0 && salida_.size() <= kMaxSalida);
}

void ConexionCliente::al_poder_leer() {
  QPointer<ConexionCliente> yo(this);
  bool fin = false;
  // One scratch buffer for every connection: everything runs on one thread.
  static char trozo[64 * 1024];
  while (entrada_.size() < kMaxLectura) {
    const std::size_t pedido = std::min(sizeof trozo, kMaxLectura - entrada_.size());
    ssize_t r = ::recv(descriptor_, trozo, pedido, 0);
    if (r > 0) {
      entrada_.append(trozo, static_cast<std::size_t>(r));
      if (static_cast<std::size_t>(r) < pedido) break;  // the socket had no more
      continue;
    }
    if (r == 0) {
      fin = true;
    } else if (errno == EINTR) {
      continue;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      error_ = errno;
    }
    break;
  }
  if (!entrada_.empty()) {
    emit leido(this);
    if (!yo || descriptor_ < 0) return;
  }
  terminar_evento(fin);
}

void ConexionCliente::al_poder_escribir() {
  vaciar_salida();
  terminar_evento(false);
}

void ConexionCliente::terminar_evento(bool fin) {
  if (error_ != 0) {
    const int codigo = codigo_winsock(error_);
    Close();
    emit fallo(this, codigo);
  } else if (fin) {
    Close();
    emit cerrada(this);
  }
}
