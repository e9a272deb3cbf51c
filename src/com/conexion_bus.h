// A private connection to the session bus, served by the main thread's Qt
// event loop: the loop watches the socket and every message is dispatched on
// the main thread as it arrives, so a call runs there between the loop's
// other events and its reply is written from there, with no other thread on
// the way. libdbus answers the bus's own requests (Peer.Ping) in the same
// turn. Also the few calls a server makes to the bus daemon, each bounded.
#pragma once

#include <dbus/dbus.h>

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "com/valores_bus.h"

class QSocketNotifier;
class QTimer;

namespace com::bus {

// Bound of the calls this server makes to the bus daemon (taking and giving
// up its name, asking whether a client is still there).
inline constexpr int kEsperaBusMs = 10000;

class ConexionBus {
 public:
  // The session bus on a connection of this server's own; null, with the
  // reason in `error`, when there is none.
  static std::unique_ptr<ConexionBus> abrir(std::string& error);
  ~ConexionBus();
  ConexionBus(const ConexionBus&) = delete;
  ConexionBus& operator=(const ConexionBus&) = delete;

  DBusConnection* c() const { return c_; }
  // Queues the message for sending; it is written at once where the socket
  // takes it, else as soon as it does.
  void enviar(DBusMessage* m) {
    if (m) dbus_connection_send(c_, m, nullptr);
  }
  // A call to the bus daemon that waits for its reply (at most kEsperaBusMs).
  // Messages that arrive meanwhile are served afterwards, in their order.
  Mensaje llamar_daemon(const char* metodo, const std::function<bool(DBusMessageIter*)>& argumentos, ErrorBus& e);
  // Signals the bus sends this connection (which clients left).
  void al_recibir_senal(std::function<void(DBusMessage*)> f) { senales_ = std::move(f); }

 private:
  explicit ConexionBus(DBusConnection* c);
  struct Vigilancia {
    std::unique_ptr<QSocketNotifier> leer, escribir;
    Vigilancia();
    Vigilancia(Vigilancia&&) noexcept;
    ~Vigilancia();
  };
  static dbus_bool_t anadir_vigilancia(DBusWatch* w, void* datos);
  static void quitar_vigilancia(DBusWatch* w, void* datos);
  static void cambiar_vigilancia(DBusWatch* w, void* datos);
  static dbus_bool_t anadir_plazo(DBusTimeout* t, void* datos);
  static void quitar_plazo(DBusTimeout* t, void* datos);
  static void cambiar_plazo(DBusTimeout* t, void* datos);
  static void estado_despacho(DBusConnection*, DBusDispatchStatus estado, void* datos);
  static DBusHandlerResult filtro(DBusConnection*, DBusMessage* m, void* datos);
  void notificar(DBusWatch* w, unsigned int condicion);
  // Dispatches every message read so far, each to its handler.
  void despachar();
  void programar_despacho();

  DBusConnection* c_;
  QObject contexto_;  // the main thread's: owns the notifiers' and timers' connections
  std::map<DBusWatch*, Vigilancia> vigilancias_;
  std::map<DBusTimeout*, std::unique_ptr<QTimer>> plazos_;
  std::function<void(DBusMessage*)> senales_;
  bool despachando_ = false;
  bool despacho_programado_ = false;
  // The queue is looked at before control goes back to the loop, so a change
  // of the dispatch status needs no turn of the loop of its own.
  bool atento_ = false;
};

// Takes the bus name for this server alone (no queueing, no replacement).
// True when it is this server's now; otherwise the reason in `motivo`.
bool tomar_nombre(ConexionBus& c, const std::string& nombre, std::string& motivo);
// Gives the name up and waits for the bus daemon to have done so (or to
// answer that it was not this server's): every reply queued before has been
// written by then, and no call reaches this server by the name afterwards.
bool dejar_nombre(ConexionBus& c, const std::string& nombre, std::string& motivo);
// False only when the bus daemon answers that nobody owns the name.
bool tiene_dueno(ConexionBus& c, const std::string& nombre);

}  // namespace com::bus
