// TServerSocket, the communications window's server socket SrvSk: a QObject
// owned by the window. It listens on Port on all local IPv4 addresses, accepts
// every connection and keeps the list of open client connections
// (ConexionCliente), all on the main thread's event loop. What to do with an
// event is the window's business: the server only reports it.
#pragma once

#include "simulador/conexion.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class TServerSocket : public QObject {
  Q_OBJECT
 public:
  explicit TServerSocket(QObject* padre = nullptr);
  ~TServerSocket() override;

  int Port = 0;
  // Starts listening on Port. On failure returns false and leaves the error's
  // Winsock number and text in error_codigo()/error_texto().
  bool Open();
  // Closes the listening socket and every open client connection.
  void Close();
  bool Active() const;
  int ActiveConnections() const;

  int error_codigo() const { return error_codigo_; }
  QString error_texto() const { return error_texto_; }

 signals:
  void OnAccept(ConexionCliente* c);
  void OnClientRead(ConexionCliente* c);
  void OnClientDisconnect(ConexionCliente* c);
  // Emitted after the failing connection's own event has returned: by then
  // that connection is closed and must not be used.
  void OnClientError(int codigo_winsock);

 private:
  class Escucha;
  void aceptar(int descriptor);
  void quitar(ConexionCliente* c);

  Escucha* escucha_;
  std::vector<QPointer<ConexionCliente>> conexiones_;
  int error_codigo_ = 0;
  QString error_texto_;
};
