// ConexionCliente, one client connection of the communications window's server
// socket: an accepted descriptor, non-blocking, watched with socket notifiers
// on the main thread's event loop, so that a connection reset by the peer
// (10054) is told apart from an orderly close, which Qt's own socket class
// reports alike.
//
// Bounds: one read event takes at most 1 MiB from the connection (the rest is
// the next message); a client that does not read its answers is not read from
// while more than 1 MiB waits to be sent to it.
#pragma once

#include <QObject>
#include <QString>

#include <string>
#include <string_view>

class QSocketNotifier;

class ConexionCliente : public QObject {
  Q_OBJECT
 public:
  // Takes the descriptor over: the connection closes it.
  ConexionCliente(int descriptor, QObject* padre);
  ~ConexionCliente() override;

  // The client's IPv4 address in dotted form.
  QString RemoteAddress() const { return direccion_; }
  // All bytes received and not yet taken, as one text (empties the buffer).
  std::string ReceiveText();
  // Queues the bytes to the client, bare, and sends what the socket takes now.
  void SendText(std::string_view texto);
  // Closes the connection at once; no further event comes from it.
  void Close();
  bool abierta() const { return descriptor_ >= 0; }

 signals:
  // Bytes arrived; ReceiveText takes them. The receiver may close the
  // connection or delete it.
  void leido(ConexionCliente* c);
  // The peer closed the connection in order; it is closed here too.
  void cerrada(ConexionCliente* c);
  // A receive or send failed; the connection is closed. The code is the
  // error's Winsock number.
  void fallo(ConexionCliente* c, int codigo_winsock);

 private:
  void al_poder_leer();
  void al_poder_escribir();
  void vaciar_salida();
  // Reports an error met during the event (fallo) or the peer's orderly close
  // (cerrada), after closing the connection.
  void terminar_evento(bool fin);

  int descriptor_;
  int error_ = 0;  // errno of the first failed receive or send
  QString direccion_;
  QSocketNotifier* lector_;
  QSocketNotifier* escritor_;
  std::string entrada_;
  std::string salida_;
};
