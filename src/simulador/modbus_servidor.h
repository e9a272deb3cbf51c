// ServidorModbus, kalovet's Modbus TCP server: a QObject on the main thread's
// event loop, beside the communications window's server and the panel. It
// listens on all local IPv4 addresses, accepts every connection, and answers
// each whole request frame of a connection with AtencionModbus
// (modbus_peticiones.h), in the order the frames came, on that connection.
//
// Nothing here waits: each connection is a non-blocking socket watched by
// socket notifiers; bytes are taken as they come, a frame is answered once
// all its bytes are there, and what the socket does not take at once is sent
// when it can take more. So a slow, stalled or flooding client never holds
// the panel, the other clients or the other server up.
//
// Bounds, per connection: one event reads at most kLecturaPorEvento bytes
// (the rest waits for the next event, after the other events of the loop);
// a client that sends faster than it reads its replies is not read from
// while more than kMaxSalida bytes wait to be sent to it.
//
// A malformed frame (examinar_trama) closes its own connection at once, with
// whatever came after it; a connection that the client closes or resets is
// closed. Neither touches any other connection.
#pragma once

#include "simulador/modbus_peticiones.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

class ServidorModbus : public QObject {
  Q_OBJECT
 public:
  static constexpr std::size_t kLecturaPorEvento = 4096;
  static constexpr std::size_t kMaxSalida = 64 * 1024;

  explicit ServidorModbus(QObject* padre = nullptr);
  ~ServidorModbus() override;

  // Starts listening on `puerto` (closing first whatever was open). On
  // failure returns false with the reason in error_texto().
  bool abrir(int puerto);
  // Closes the listening socket and every connection.
  void cerrar();
  bool activo() const;
  int puerto() const { return puerto_; }
  // Connections open now.
  int clientes() const { return static_cast<int>(conexiones_.size()); }
  QString error_texto() const { return error_texto_; }

 signals:
  // The number of open connections changed (a client came or went, or the
  // server closed them all).
  void clientes_cambiados(int clientes);

 private:
  class Escucha;
  class Conexion;
  void aceptar(int descriptor);
  void quitar(Conexion* c);

  Escucha* escucha_;
  AtencionModbus atencion_;
  std::vector<Conexion*> conexiones_;
  int puerto_ = 0;
  QString error_texto_;
};
