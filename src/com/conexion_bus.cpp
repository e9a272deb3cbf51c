#include "com/conexion_bus.h"

#include <QSocketNotifier>
#include <QTimer>

namespace com::bus {

namespace {

// A notifier or timer may be dropped while its own signal runs.
template <class T>
void soltar_luego(std::unique_ptr<T>& p) {
  if (!p) return;
  p->blockSignals(true);
  p.release()->deleteLater();
}

}  // namespace

ConexionBus::Vigilancia::Vigilancia() = default;
ConexionBus::Vigilancia::Vigilancia(Vigilancia&&) noexcept = default;
ConexionBus::Vigilancia::~Vigilancia() = default;

std::unique_ptr<ConexionBus> ConexionBus::abrir(std::string& error) {
  ErrorBus e;
  DBusConnection* c = dbus_bus_get_private(DBUS_BUS_SESSION, &e);
  if (!c) {
    error = e.hay() ? e.mensaje() : "no session bus";
    return nullptr;
  }
  return std::unique_ptr<ConexionBus>(new ConexionBus(c));
}

ConexionBus::ConexionBus(DBusConnection* c) : c_(c) {
  // A lost bus does not end the program: automation clients can no longer
  // reach it, the rest goes on.
  dbus_connection_set_exit_on_disconnect(c_, FALSE);
  dbus_connection_add_filter(c_, filtro, this, nullptr);
  dbus_connection_set_dispatch_status_function(c_, estado_despacho, this, nullptr);
  dbus_connection_set_watch_functions(c_, anadir_vigilancia, quitar_vigilancia, cambiar_vigilancia, this, nullptr);
  dbus_connection_set_timeout_functions(c_, anadir_plazo, quitar_plazo, cambiar_plazo, this, nullptr);
  programar_despacho();  // whatever came with the connection
}

ConexionBus::~ConexionBus() {
  // No flush here (it has no bound): the replies queued before the class
  // objects gave up their names went out while the bus daemon answered that.
  dbus_connection_set_watch_functions(c_, nullptr, nullptr, nullptr, nullptr, nullptr);
  dbus_connection_set_timeout_functions(c_, nullptr, nullptr, nullptr, nullptr, nullptr);
  dbus_connection_set_dispatch_status_function(c_, nullptr, nullptr, nullptr);
  dbus_connection_remove_filter(c_, filtro, this);
  dbus_connection_close(c_);
  dbus_connection_unref(c_);
}

dbus_bool_t ConexionBus::anadir_vigilancia(DBusWatch* w, void* datos) {
  auto* self = static_cast<ConexionBus*>(datos);
  const int fd = dbus_watch_get_unix_fd(w);
  const unsigned int flags = dbus_watch_get_flags(w);
  Vigilancia& v = self->vigilancias_[w];
  auto notificador = [&](QSocketNotifier::Type tipo, unsigned int condicion) {
    auto n = std::make_unique<QSocketNotifier>(fd, tipo);
    QObject::connect(n.get(), &QSocketNotifier::activated, &self->contexto_,
                     [self, w, condicion] { self->notificar(w, condicion); });
    n->setEnabled(dbus_watch_get_enabled(w));
    return n;
  };
  if (flags & DBUS_WATCH_READABLE) v.leer = notificador(QSocketNotifier::Read, DBUS_WATCH_READABLE);
  if (flags & DBUS_WATCH_WRITABLE) v.escribir = notificador(QSocketNotifier::Write, DBUS_WATCH_WRITABLE);
  return TRUE;
}

void ConexionBus::quitar_vigilancia(DBusWatch* w, void* datos) {
  auto* self = static_cast<ConexionBus*>(datos);
  auto it = self->vigilancias_.find(w);
  if (it == self->vigilancias_.end()) return;
  soltar_luego(it->second.leer);
  soltar_luego(it->second.escribir);
  self->vigilancias_.erase(it);
}

void ConexionBus::cambiar_vigilancia(DBusWatch* w, void* datos) {
  auto* self = static_cast<ConexionBus*>(datos);
  auto it = self->vigilancias_.find(w);
  if (it == self->vigilancias_.end()) return;
  const bool activa = dbus_watch_get_enabled(w);
  if (it->second.leer) it->second.leer->setEnabled(activa);
  if (it->second.escribir) it->second.escribir->setEnabled(activa);
}

void ConexionBus::notificar(DBusWatch* w, unsigned int condicion) {
  // The watch may have gone meanwhile (its notifier is only dropped later).
  if (!vigilancias_.count(w)) return;
  atento_ = true;
  dbus_watch_handle(w, condicion);
  atento_ = false;
  despachar();
}

dbus_bool_t ConexionBus::anadir_plazo(DBusTimeout* t, void* datos) {
  auto* self = static_cast<ConexionBus*>(datos);
  auto temporizador = std::make_unique<QTimer>();
  temporizador->setInterval(dbus_timeout_get_interval(t));
  QObject::connect(temporizador.get(), &QTimer::timeout, &self->contexto_, [self, t] {
    if (!self->plazos_.count(t)) return;
    self->atento_ = true;
    dbus_timeout_handle(t);
    self->atento_ = false;
    self->despachar();
  });
  if (dbus_timeout_get_enabled(t)) temporizador->start();
  self->plazos_[t] = std::move(temporizador);
  return TRUE;
}

void ConexionBus::quitar_plazo(DBusTimeout* t, void* datos) {
  auto* self = static_cast<ConexionBus*>(datos);
  auto it = self->plazos_.find(t);
  if (it == self->plazos_.end()) return;
  it->second->stop();
  soltar_luego(it->second);
  self->plazos_.erase(it);
}

void ConexionBus::cambiar_plazo(DBusTimeout* t, void* datos) {
  auto* self = static_cast<ConexionBus*>(datos);
  auto it = self->plazos_.find(t);
  if (it == self->plazos_.end()) return;
  it->second->stop();
  it->second->setInterval(dbus_timeout_get_interval(t));
  if (dbus_timeout_get_enabled(t)) it->second->start();
}

void ConexionBus::estado_despacho(DBusConnection*, DBusDispatchStatus estado, void* datos) {
  // Messages read outside a turn of this connection's own (libdbus does not
  // allow dispatching from here): served at the loop's next turn.
  auto* self = static_cast<ConexionBus*>(datos);
  if (estado == DBUS_DISPATCH_DATA_REMAINS && !self->atento_ && !self->despachando_) self->programar_despacho();
}

void ConexionBus::programar_despacho() {
  if (despacho_programado_) return;
  despacho_programado_ = true;
  QMetaObject::invokeMethod(
      &contexto_,
      [this] {
        despacho_programado_ = false;
        despachar();
      },
      Qt::QueuedConnection);
}

void ConexionBus::despachar() {
  // A handler never runs inside another one: a loop that a handler might run
  // leaves the next messages to the turn that runs the handler, which goes on
  // once the handler is done. Messages read meanwhile (while a handler waits
  // for the bus daemon) are served in the same turn, before anything the
  // handler posted to the loop.
  if (despachando_) return;
  despachando_ = true;
  while (dbus_connection_dispatch(c_) == DBUS_DISPATCH_DATA_REMAINS) {
  }
  despachando_ = false;
}

DBusHandlerResult ConexionBus::filtro(DBusConnection*, DBusMessage* m, void* datos) {
  auto* self = static_cast<ConexionBus*>(datos);
  if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_SIGNAL && self->senales_) self->senales_(m);
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

Mensaje ConexionBus::llamar_daemon(const char* metodo, const std::function<bool(DBusMessageIter*)>& argumentos,
                                   ErrorBus& e) {
  Mensaje m(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, metodo));
  if (!m) {
    dbus_set_error_const(&e, DBUS_ERROR_NO_MEMORY, "out of memory");
    return nullptr;
  }
  DBusMessageIter it;
  dbus_message_iter_init_append(m.get(), &it);
  if (argumentos && !argumentos(&it)) {
    dbus_set_error_const(&e, DBUS_ERROR_NO_MEMORY, "out of memory");
    return nullptr;
  }
  return Mensaje(dbus_connection_send_with_reply_and_block(c_, m.get(), kEsperaBusMs, &e));
}

namespace {

// Appends a C string argument.
std::function<bool(DBusMessageIter*)> con_texto(const std::string& s,
                                                std::function<bool(DBusMessageIter*)> luego = {}) {
  return [s, luego](DBusMessageIter* it) {
    const char* p = s.c_str();
    return dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p) && (!luego || luego(it));
  };
}
std::function<bool(DBusMessageIter*)> con_numero(dbus_uint32_t n) {
  return [n](DBusMessageIter* it) { return dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &n); };
}

// The first argument of a reply of the bus daemon, of type `tipo`.
template <class T>
bool respuesta_basica(DBusMessage* r, int tipo, T& valor) {
  DBusMessageIter it;
  if (!r || !dbus_message_iter_init(r, &it) || dbus_message_iter_get_arg_type(&it) != tipo) return false;
  dbus_message_iter_get_basic(&it, &valor);
  return true;
}

}  // namespace

bool tomar_nombre(ConexionBus& c, const std::string& nombre, std::string& motivo) {
  ErrorBus e;
  Mensaje r = c.llamar_daemon("RequestName", con_texto(nombre, con_numero(DBUS_NAME_FLAG_DO_NOT_QUEUE)), e);
  dbus_uint32_t resultado = 0;
  if (!respuesta_basica(r.get(), DBUS_TYPE_UINT32, resultado)) {
    motivo = e.hay() ? e.mensaje() : "no answer";
    return false;
  }
  if (resultado != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER && resultado != DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER) {
    motivo = "taken";
    return false;
  }
  return true;
}

bool dejar_nombre(ConexionBus& c, const std::string& nombre, std::string& motivo) {
  ErrorBus e;
  Mensaje r = c.llamar_daemon("ReleaseName", con_texto(nombre), e);
  if (!r) motivo = e.mensaje();
  return r != nullptr;
}

bool tiene_dueno(ConexionBus& c, const std::string& nombre) {
  ErrorBus e;
  Mensaje r = c.llamar_daemon("NameHasOwner", con_texto(nombre), e);
  dbus_bool_t tiene = TRUE;
  return !respuesta_basica(r.get(), DBUS_TYPE_BOOLEAN, tiene) || tiene;
}

}  // namespace com::bus
