#include "com/bus.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "com/biblioteca_tipos.h"
#include "com/bstr.h"
#include "com/conexion_bus.h"
#include "com/ptr.h"
#include "com/valores_bus.h"
#include "com/variante.h"

namespace com::bus {

namespace {

constexpr const char* kFabrica = "kalovet.IClassFactory";
constexpr const char* kUnknown = "kalovet.IUnknown";
constexpr const char* kDispatch = "kalovet.IDispatch";
constexpr const char* kErrorObjeto = "org.freedesktop.DBus.Error.UnknownObject";
constexpr const char* kErrorInterfaz = "org.freedesktop.DBus.Error.UnknownInterface";
constexpr const char* kErrorMetodo = "org.freedesktop.DBus.Error.UnknownMethod";
std::string_view vista_de(const char* s) { return s ? std::string_view(s) : std::string_view(); }

std::unique_ptr<ConexionBus>& conexion() {
  static std::unique_ptr<ConexionBus> c;
  return c;
}

// ---------------------------------------------------------------------------
// The bridge of one class object.

// The references one client holds on one object through the bus, given back
// together when the holder goes (the client left the bus).
class ReferenciasCliente {
 public:
  // Takes over the reference of the object's creation.
  ReferenciasCliente(Ptr<IUnknown> objeto, std::string cliente)
      : objeto_(std::move(objeto)), cliente_(std::move(cliente)) {}
  ReferenciasCliente(ReferenciasCliente&&) = default;
  ~ReferenciasCliente() {
    if (objeto_)
      for (; extra_ > 0; --extra_) objeto_->Release();
  }
  IUnknown* objeto() const { return objeto_.get(); }
  const std::string& cliente() const { return cliente_; }
  // One more reference; the object's count.
  ULONG anadir() {
    ULONG n = objeto_->AddRef();
    ++extra_;
    return n;
  }
  // True when the client holds more than one (the last one goes with the holder).
  bool quedan_mas() const { return extra_ > 0; }
  // Gives back one of the extra references; the object's count.
  ULONG quitar_extra() {
    --extra_;
    return objeto_->Release();
  }
  // The last reference, for whoever gives it back.
  Ptr<IUnknown> ultima() { return std::move(objeto_); }
  // Keeps the references for good: the server is ending with the objects
  // still held by their clients, and they are not released one by one.
  void abandonar() {
    static_cast<void>(objeto_.detach());
    extra_ = 0;
  }

 private:
  Ptr<IUnknown> objeto_;
  std::string cliente_;
  ULONG extra_ = 0;  // references beyond the one objeto_ holds
};

// The interface a class's objects serve on the bus by their virtual table.
struct InterfazPropia {
  Ptr<ITypeInfo> info;
  const DeclTipo* tipo = nullptr;
  std::string nombre;  // "<library>.<interface>"
  const DeclFuncion* metodo(std::string_view nombre_metodo) const {
    for (const auto& f : tipo->funciones)
      if (f.nombre == nombre_metodo) return &f;
    return nullptr;
  }
  // The bus signature of the method's input: "v" for a VARIANT, "s" for a BSTR.
  static std::string firma_entrada(const DeclFuncion& f) {
    std::string firma;
    for (const auto& p : f.parametros)
      if (!(p.flags & PARAMFLAG_FRETVAL)) firma += p.vt == VT_BSTR ? 's' : 'v';
    return firma;
  }
};

// One call received: its message, and the parts of it every step reads.
struct Llamada {
  DBusMessage* m;
  std::string_view interfaz;  // empty: any
  std::string_view metodo;
  std::string_view firma;
  std::string_view ruta;
  std::string_view cliente;
  explicit Llamada(DBusMessage* mensaje)
      : m(mensaje),
        interfaz(vista_de(dbus_message_get_interface(mensaje))),
        metodo(vista_de(dbus_message_get_member(mensaje))),
        firma(vista_de(dbus_message_get_signature(mensaje))),
        ruta(vista_de(dbus_message_get_path(mensaje))),
        cliente(vista_de(dbus_message_get_sender(mensaje))) {}
  bool es(const char* i, const char* nombre, const char* firma_esperada) const {
    return (interfaz.empty() || interfaz == i) && metodo == nombre && firma == firma_esperada;
  }
};

class PuenteClase {
 public:
  PuenteClase(ConexionBus& conexion, std::string nombre, Ptr<IClassFactory> fabrica, ITypeInfo* interfaz);
  ~PuenteClase();
  PuenteClase(const PuenteClase&) = delete;
  PuenteClase& operator=(const PuenteClase&) = delete;

  // Serves the objects' paths on the connection; false when another holder has them.
  bool registrar();
  void desregistrar();
  const std::string& ruta() const { return ruta_; }
  const std::string& nombre() const { return nombre_; }
  int objetos() const { return static_cast<int>(entradas_.size()); }

  // Gives up the bus name (suspender) or takes it back if it is free (reanudar).
  void suspender();
  void reanudar();
  // A client's bus name changed owner: if it left, what it held is given back.
  void senal(DBusMessage* m);

 private:
  static DBusHandlerResult recibir(DBusConnection*, DBusMessage* m, void* datos);
  void atender(const Llamada& l);
  void de_fabrica(const Llamada& l);
  void de_objeto(const Llamada& l, int numero);
  void get_ids_of_names(const Llamada& l, IUnknown* objeto);
  void invoke(const Llamada& l, IUnknown* objeto);
  // A method of the class's own interface, called on the object.
  void de_interfaz(const Llamada& l, IUnknown* objeto, const DeclFuncion& f);
  std::string introspeccion(std::string_view ruta) const;

  // The reply to the call: sent unless the caller asked for none.
  void responder(const Llamada& l, DBusMessage* respuesta) {
    if (respuesta && !dbus_message_get_no_reply(l.m)) conexion_.enviar(respuesta);
  }
  void responder(const Llamada& l, const Mensaje& respuesta) { responder(l, respuesta.get()); }
  void responder_vacio(const Llamada& l) { responder(l, Mensaje(dbus_message_new_method_return(l.m))); }
  // The reply of an invocation whose result is r: the failure's error reply,
  // or a return whose value `anadir` appends (E_OUTOFMEMORY when it cannot).
  template <class Anadir>
  void responder_invocacion(const Llamada& l, HRESULT r, Anadir&& anadir) {
    if (FAILED(r)) {
      fallar(l, r);
      return;
    }
    Mensaje respuesta(dbus_message_new_method_return(l.m));
    DBusMessageIter salida;
    if (respuesta) dbus_message_iter_init_append(respuesta.get(), &salida);
    if (!respuesta || !anadir(&salida)) {
      fallar(l, E_OUTOFMEMORY);
      return;
    }
    responder(l, respuesta);
  }
  void fallar(const Llamada& l, HRESULT r) { responder(l, respuesta_error(l.m, r)); }
  void fallar_bus(const Llamada& l, const char* nombre, const std::string& texto) {
    responder(l, Mensaje(dbus_message_new_error(l.m, nombre, texto.c_str())));
  }
  void sin_metodo(const Llamada& l, std::string_view en) {
    fallar_bus(l, kErrorMetodo,
               "No method " + std::string(l.metodo) + "(" + std::string(l.firma) + ") in " + std::string(en));
  }
  void sin_objeto(const Llamada& l) { fallar_bus(l, kErrorObjeto, "No such object: " + std::string(l.ruta)); }

  void vigilar(const std::string& cliente);
  void dejar_de_vigilar(const std::string& cliente);
  void cliente_perdido(const std::string& cliente);
  bool vigilado(const std::string& cliente) const;

  ConexionBus& conexion_;
  std::string nombre_;
  std::string ruta_;
  Ptr<IClassFactory> fabrica_;
  InterfazPropia interfaz_;
  std::map<int, ReferenciasCliente> entradas_;
  std::map<std::string, int> bloqueos_;  // LockServer locks held per client
  std::set<std::string> vigilados_;      // clients whose leaving the bus reports
  int siguiente_ = 1;
  bool registrado_ = false;
  bool suspendido_ = false;
};

std::map<DWORD, std::unique_ptr<PuenteClase>>& registrados() {
  static std::map<DWORD, std::unique_ptr<PuenteClase>> r;
  return r;
}

PuenteClase::PuenteClase(ConexionBus& conexion, std::string nombre, Ptr<IClassFactory> fabrica, ITypeInfo* interfaz)
    : conexion_(conexion), nombre_(std::move(nombre)), fabrica_(std::move(fabrica)) {
  ruta_ = "/" + nombre_;
  for (char& c : ruta_)
    if (c == '.') c = '/';
  Ptr<ITypeInfo> info(interfaz);
  Ptr<ITypeLib> lib;
  const DeclBiblioteca* bib = nullptr;
  if (info && SUCCEEDED(info->GetTypeAttr(&interfaz_.tipo)) &&
      SUCCEEDED(info->GetContainingTypeLib(lib.put(), nullptr)) && SUCCEEDED(lib->GetLibAttr(&bib))) {
    interfaz_.info = std::move(info);
    interfaz_.nombre = bib->nombre + "." + interfaz_.tipo->nombre;
  }
}

PuenteClase::~PuenteClase() {
  // The bridge goes when the server ends: the objects that clients still
  // hold are not released one by one.
  for (auto& [n, e] : entradas_) e.abandonar();
  desregistrar();
}

bool PuenteClase::registrar() {
  static const DBusObjectPathVTable tabla = {nullptr, &PuenteClase::recibir, nullptr, nullptr, nullptr, nullptr};
  registrado_ = dbus_connection_try_register_fallback(conexion_.c(), ruta_.c_str(), &tabla, this, nullptr);
  return registrado_;
}

void PuenteClase::desregistrar() {
  if (registrado_) dbus_connection_unregister_object_path(conexion_.c(), ruta_.c_str());
  registrado_ = false;
}

DBusHandlerResult PuenteClase::recibir(DBusConnection*, DBusMessage* m, void* datos) {
  if (dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  auto* self = static_cast<PuenteClase*>(datos);
  const Llamada l(m);
  try {
    self->atender(l);
  } catch (const std::exception& e) {
    // Nothing unwinds through libdbus: the client hears of the failure. The
    // text is made valid UTF-8 first (libdbus ends the program on any other).
    self->fallar_bus(l, DBUS_ERROR_FAILED, texto_bus(ansi_a_ancho(e.what())));
  } catch (...) {
    self->fallar_bus(l, DBUS_ERROR_FAILED, "unexpected failure");
  }
  return DBUS_HANDLER_RESULT_HANDLED;
}

std::string xml_objeto(const std::string& extra) {
  return "  <interface name=\"kalovet.IUnknown\">\n"
         "    <method name=\"AddRef\"><arg type=\"u\" direction=\"out\"/></method>\n"
         "    <method name=\"Release\"><arg type=\"u\" direction=\"out\"/></method>\n"
         "  </interface>\n"
         "  <interface name=\"kalovet.IDispatch\">\n"
         "    <method name=\"GetIDsOfNames\"><arg name=\"names\" type=\"as\" direction=\"in\"/>"
         "<arg type=\"ai\" direction=\"out\"/></method>\n"
         "    <method name=\"Invoke\"><arg name=\"dispid\" type=\"i\" direction=\"in\"/>"
         "<arg name=\"args\" type=\"av\" direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>\n"
         "  </interface>\n" +
         extra;
}

// The object number of a path below the class object's, or 0.
int numero_objeto(std::string_view ruta, std::string_view base) {
  if (ruta.size() <= base.size() + 1 || ruta.substr(0, base.size()) != base || ruta[base.size()] != '/') return 0;
  int n = 0;
  for (char c : ruta.substr(base.size() + 1)) {
    if (c < '0' || c > '9' || n > 100000000) return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string PuenteClase::introspeccion(std::string_view ruta) const {
  if (ruta == ruta_) {
    std::string xml =
        "  <interface name=\"kalovet.IClassFactory\">\n"
        "    <method name=\"CreateInstance\"><arg name=\"iid\" type=\"s\" direction=\"in\"/>"
        "<arg type=\"o\" direction=\"out\"/></method>\n"
        "    <method name=\"LockServer\"><arg name=\"lock\" type=\"b\" direction=\"in\"/></method>\n"
        "  </interface>\n";
    for (const auto& [n, e] : entradas_) xml += "  <node name=\"" + std::to_string(n) + "\"/>\n";
    return xml;
  }
  auto it = entradas_.find(numero_objeto(ruta, ruta_));
  if (it == entradas_.end()) return {};
  // The class's own interface, where the object has it.
  std::string extra;
  Ptr<IUnknown> itf;
  if (interfaz_.info && SUCCEEDED(Ptr<IUnknown>(it->second.objeto()).consultar(itf, interfaz_.tipo->guid))) {
    extra = "  <interface name=\"" + interfaz_.nombre + "\">\n";
    for (const auto& f : interfaz_.tipo->funciones) {
      extra += "    <method name=\"" + f.nombre + "\">";
      for (const auto& p : f.parametros) {
        const bool salida = p.flags & PARAMFLAG_FRETVAL;
        extra += "<arg name=\"" + p.nombre + "\" type=\"" + (p.vt == VT_BSTR ? "s" : "v") + "\" direction=\"" +
                 (salida ? "out" : "in") + "\"/>";
      }
      extra += "</method>\n";
    }
    extra += "  </interface>\n";
  }
  return xml_objeto(extra);
}

void PuenteClase::atender(const Llamada& l) {
  if (l.interfaz == DBUS_INTERFACE_INTROSPECTABLE && l.metodo == "Introspect") {
    const std::string xml = introspeccion(l.ruta);
    if (xml.empty()) {
      sin_objeto(l);
      return;
    }
    const std::string texto =
        "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
        "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n"
        "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
        "    <method name=\"Introspect\"><arg type=\"s\" direction=\"out\"/></method>\n"
        "  </interface>\n" +
        xml + "</node>\n";
    Mensaje r(dbus_message_new_method_return(l.m));
    const char* p = texto.c_str();
    if (r && dbus_message_append_args(r.get(), DBUS_TYPE_STRING, &p, DBUS_TYPE_INVALID)) responder(l, r);
    return;
  }
  if (l.ruta == ruta_) {
    de_fabrica(l);
    return;
  }
  const int n = numero_objeto(l.ruta, ruta_);
  if (!entradas_.count(n)) {
    sin_objeto(l);
    return;
  }
  de_objeto(l, n);
}

void PuenteClase::de_fabrica(const Llamada& l) {
  if (!l.interfaz.empty() && l.interfaz != kFabrica) {
    fallar_bus(l, kErrorInterfaz, "No such interface: " + std::string(l.interfaz));
    return;
  }
  if (l.es(kFabrica, "CreateInstance", "s")) {
    const char* texto = nullptr;
    dbus_message_get_args(l.m, nullptr, DBUS_TYPE_STRING, &texto, DBUS_TYPE_INVALID);
    auto iid = leer_guid(vista_de(texto));
    if (!iid) {
      fallar(l, E_INVALIDARG);
      return;
    }
    Ptr<IUnknown> objeto;
    HRESULT r = fabrica_->CreateInstance(nullptr, *iid, objeto.put_void());
    if (FAILED(r)) {
      fallar(l, r);
      return;
    }
    const std::string cliente(l.cliente);
    const int n = siguiente_++;
    entradas_.emplace(n, ReferenciasCliente(std::move(objeto), cliente));
    const std::string ruta = ruta_ + "/" + std::to_string(n);
    Mensaje respuesta(dbus_message_new_method_return(l.m));
    const char* p = ruta.c_str();
    if (respuesta) dbus_message_append_args(respuesta.get(), DBUS_TYPE_OBJECT_PATH, &p, DBUS_TYPE_INVALID);
    responder(l, respuesta);
    vigilar(cliente);
    return;
  }
  if (l.es(kFabrica, "LockServer", "b")) {
    dbus_bool_t bloquear = FALSE;
    dbus_message_get_args(l.m, nullptr, DBUS_TYPE_BOOLEAN, &bloquear, DBUS_TYPE_INVALID);
    const std::string cliente(l.cliente);
    int& mios = bloqueos_[cliente];
    // An unlock by a client that holds no lock is ignored: it would take a
    // lock that another client holds.
    if (bloquear || mios > 0) {
      mios += bloquear ? 1 : -1;
      fabrica_->LockServer(bloquear ? 1 : 0);
    }
    if (mios == 0)
      bloqueos_.erase(cliente);
    else
      vigilar(cliente);
    responder_vacio(l);
    return;
  }
  sin_metodo(l, kFabrica);
}

void PuenteClase::de_objeto(const Llamada& l, int numero) {
  ReferenciasCliente& e = entradas_.at(numero);
  if (l.es(kUnknown, "AddRef", "")) {
    const dbus_uint32_t cuenta = e.anadir();
    Mensaje r(dbus_message_new_method_return(l.m));
    if (r) dbus_message_append_args(r.get(), DBUS_TYPE_UINT32, &cuenta, DBUS_TYPE_INVALID);
    responder(l, r);
    return;
  }
  if (l.es(kUnknown, "Release", "")) {
    // The release runs before the reply goes out. When it ends a server
    // started for automation, the server gives up its bus name within it, so
    // the client's next call to the name starts a new server instead of
    // reaching this ending one.
    dbus_uint32_t cuenta;
    if (e.quedan_mas()) {
      cuenta = e.quitar_extra();
    } else {
      Ptr<IUnknown> ultima = e.ultima();
      entradas_.erase(numero);
      cuenta = ultima.liberar();
    }
    Mensaje r(dbus_message_new_method_return(l.m));
    if (r) dbus_message_append_args(r.get(), DBUS_TYPE_UINT32, &cuenta, DBUS_TYPE_INVALID);
    responder(l, r);
    return;
  }
  if (l.es(kDispatch, "GetIDsOfNames", "as")) {
    get_ids_of_names(l, e.objeto());
    return;
  }
  if (l.es(kDispatch, "Invoke", "iav")) {
    invoke(l, e.objeto());
    return;
  }
  if (l.interfaz == kDispatch) {
    sin_metodo(l, kDispatch);
    return;
  }
  // The class's own interface.
  if (!interfaz_.info || (!l.interfaz.empty() && l.interfaz != interfaz_.nombre)) {
    fallar_bus(l, kErrorInterfaz, "No such interface: " + std::string(l.interfaz));
    return;
  }
  const DeclFuncion* f = interfaz_.metodo(l.metodo);
  if (!f || l.firma != InterfazPropia::firma_entrada(*f)) {
    sin_metodo(l, interfaz_.nombre);
    return;
  }
  de_interfaz(l, e.objeto(), *f);
}

void PuenteClase::get_ids_of_names(const Llamada& l, IUnknown* objeto) {
  Ptr<IDispatch> d;
  HRESULT r = Ptr<IUnknown>(objeto).consultar(d);
  if (FAILED(r)) {
    fallar(l, r);
    return;
  }
  std::vector<std::u16string> nombres;
  DBusMessageIter it, lista;
  dbus_message_iter_init(l.m, &it);
  for (dbus_message_iter_recurse(&it, &lista); dbus_message_iter_get_arg_type(&lista) == DBUS_TYPE_STRING;
       dbus_message_iter_next(&lista)) {
    const char* s = nullptr;
    dbus_message_iter_get_basic(&lista, &s);
    nombres.push_back(ansi_a_ancho(vista_de(s)));
  }
  std::vector<OLECHAR*> punteros;
  for (auto& n : nombres) punteros.push_back(n.data());
  std::vector<DISPID> ids(nombres.size(), DISPID_UNKNOWN);
  r = d->GetIDsOfNames(IID_NULL, punteros.data(), static_cast<UINT>(punteros.size()), 0, ids.data());
  if (FAILED(r)) {
    fallar(l, r);
    return;
  }
  Mensaje respuesta(dbus_message_new_method_return(l.m));
  const dbus_int32_t* datos = ids.data();
  if (respuesta) {
    dbus_message_append_args(respuesta.get(), DBUS_TYPE_ARRAY, DBUS_TYPE_INT32, &datos, static_cast<int>(ids.size()),
                             DBUS_TYPE_INVALID);
  }
  responder(l, respuesta);
}

// One invocation of a member with the bus call's arguments: the arguments as
// VARIANTs, the call, and what a failure reports, for IDispatch.Invoke and
// for the class's own interface alike. `llamar` makes the call.
template <class Llamar>
HRESULT invocar(DBusMessageIter* argumentos, Variante& resultado, Llamar&& llamar) {
  Argumentos a(argumentos);
  InfoExcepcion ex;
  return resultado_invocacion(llamar(a.params(), &resultado, &ex.ex), ex.ex);
}

void PuenteClase::invoke(const Llamada& l, IUnknown* objeto) {
  Ptr<IDispatch> d;
  HRESULT r = Ptr<IUnknown>(objeto).consultar(d);
  if (FAILED(r)) {
    fallar(l, r);
    return;
  }
  DBusMessageIter it, lista;
  dbus_message_iter_init(l.m, &it);
  const DISPID id = [&] {
    dbus_int32_t v = 0;
    dbus_message_iter_get_basic(&it, &v);
    return v;
  }();
  dbus_message_iter_next(&it);
  dbus_message_iter_recurse(&it, &lista);
  Variante res;
  r = invocar(&lista, res, [&](DISPPARAMS* p, VARIANT* v, EXCEPINFO* ex) {
    return d->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, p, v, ex, nullptr);
  });
  responder_invocacion(l, r, [&](DBusMessageIter* salida) { return anadir_variante(salida, *res); });
}

void PuenteClase::de_interfaz(const Llamada& l, IUnknown* objeto, const DeclFuncion& f) {
  Ptr<IUnknown> itf;
  HRESULT r = Ptr<IUnknown>(objeto).consultar(itf, interfaz_.tipo->guid);
  if (FAILED(r)) {
    fallar(l, r);
    return;
  }
  DBusMessageIter it;
  const bool hay_argumentos = dbus_message_iter_init(l.m, &it);
  Variante res;
  // Through the object's virtual table at the method's slot: no registered
  // type library is needed.
  r = invocar(hay_argumentos ? &it : nullptr, res, [&](DISPPARAMS* p, VARIANT* v, EXCEPINFO* ex) {
    return interfaz_.info->Invoke(itf.get(), f.memid, f.invkind, p, v, ex, nullptr);
  });
  // A method of the interface returns its text, or nothing.
  responder_invocacion(
      l, r, [&](DBusMessageIter* salida) { return res->vt != VT_BSTR || anadir_texto(salida, vista(res->bstrVal)); });
}

std::string regla_cliente(const std::string& cliente) {
  return "type='signal',sender='" DBUS_SERVICE_DBUS "',path='" DBUS_PATH_DBUS "',interface='" DBUS_INTERFACE_DBUS
         "',member='NameOwnerChanged',arg0='" +
         cliente + "'";
}

bool PuenteClase::vigilado(const std::string& cliente) const { return vigilados_.count(cliente) != 0; }

void PuenteClase::vigilar(const std::string& cliente) {
  if (cliente.empty() || vigilado(cliente)) return;
  vigilados_.insert(cliente);
  // Sent without waiting: the bus daemon takes it before the question below.
  dbus_bus_add_match(conexion_.c(), regla_cliente(cliente).c_str(), nullptr);
  // A client that left before the watch began would never be reported.
  if (!tiene_dueno(conexion_, cliente)) cliente_perdido(cliente);
}

void PuenteClase::dejar_de_vigilar(const std::string& cliente) {
  if (vigilados_.erase(cliente)) dbus_bus_remove_match(conexion_.c(), regla_cliente(cliente).c_str(), nullptr);
}

void PuenteClase::senal(DBusMessage* m) {
  if (!dbus_message_is_signal(m, DBUS_INTERFACE_DBUS, "NameOwnerChanged") ||
      vista_de(dbus_message_get_sender(m)) != DBUS_SERVICE_DBUS)
    return;
  const char *nombre = nullptr, *antes = nullptr, *ahora = nullptr;
  if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &nombre, DBUS_TYPE_STRING, &antes, DBUS_TYPE_STRING, &ahora,
                             DBUS_TYPE_INVALID))
    return;
  if (vista_de(ahora).empty() && vigilado(nombre)) cliente_perdido(nombre);
}

void PuenteClase::cliente_perdido(const std::string& cliente) {
  dejar_de_vigilar(cliente);
  // Its objects leave the table first: releasing them may end the server.
  std::vector<ReferenciasCliente> suyas;
  for (auto it = entradas_.begin(); it != entradas_.end();) {
    if (it->second.cliente() != cliente) {
      ++it;
      continue;
    }
    suyas.push_back(std::move(it->second));
    it = entradas_.erase(it);
  }
  suyas.clear();
  auto b = bloqueos_.find(cliente);
  if (b != bloqueos_.end()) {
    const int n = b->second;
    bloqueos_.erase(b);
    for (int i = 0; i < n; ++i) fabrica_->LockServer(0);
  }
}

void PuenteClase::suspender() {
  if (suspendido_) return;
  suspendido_ = true;
  std::string motivo;
  if (!dejar_nombre(conexion_, nombre_, motivo))
    std::fprintf(stderr, "kalovet: cannot give up the bus name %s (%s)\n", nombre_.c_str(), motivo.c_str());
}

void PuenteClase::reanudar() {
  if (!suspendido_) return;
  suspendido_ = false;
  std::string motivo;
  if (!tomar_nombre(conexion_, nombre_, motivo))
    std::fprintf(stderr, "kalovet: the bus name %s has a new server; this one serves only the objects it already has\n",
                 nombre_.c_str());
}

}  // namespace

// The bus is connected when a class object is first registered: registering
// or unregistering a server needs no bus and no application object.
HRESULT CoInitialize() { return S_OK; }

void CoUninitialize() {
  registrados().clear();
  conexion().reset();
}

HRESULT CoRegisterClassObject(const CLSID&, const std::string& nombre_bus, IUnknown* fabrica, ITypeInfo* interfaz,
                              DWORD contexto, DWORD, DWORD* cookie) {
  if (!fabrica || !cookie) return E_INVALIDARG;
  *cookie = 0;
  if (!(contexto & 4)) return E_INVALIDARG;  // only local servers live on the bus
  if (!conexion()) {
    std::string error;
    conexion() = ConexionBus::abrir(error);
    if (!conexion()) {
      std::fprintf(stderr, "kalovet: no session bus (%s); automation clients cannot reach %s\n", error.c_str(),
                   nombre_bus.c_str());
      return E_FAIL;
    }
    conexion()->al_recibir_senal([](DBusMessage* m) {
      for (auto& [c, p] : registrados()) p->senal(m);
    });
  }
  Ptr<IClassFactory> f;
  HRESULT r = Ptr<IUnknown>(fabrica).consultar(f);
  if (FAILED(r)) return r;
  auto puente = std::make_unique<PuenteClase>(*conexion(), nombre_bus, std::move(f), interfaz);
  if (!puente->registrar()) {
    std::fprintf(stderr, "kalovet: cannot register %s on the session bus\n", puente->ruta().c_str());
    return E_FAIL;
  }
  std::string motivo;
  if (!tomar_nombre(*conexion(), nombre_bus, motivo)) {
    std::fprintf(stderr, "kalovet: the bus name %s is taken; this server takes no automation clients\n",
                 nombre_bus.c_str());
    return CO_E_NOT_SUPPORTED;
  }
  static DWORD siguiente = 0;
  *cookie = ++siguiente;
  registrados()[*cookie] = std::move(puente);
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  auto it = registrados().find(cookie);
  if (it == registrados().end()) return E_INVALIDARG;
  // Giving up the name waits for the bus, so every reply queued before it has
  // been written when it returns (also when the name was given up already:
  // the bus then answers that it is not the owner).
  std::string motivo;
  dejar_nombre(*conexion(), it->second->nombre(), motivo);
  registrados().erase(it);
  return S_OK;
}

void suspender_objetos_clase() {
  for (auto& [c, p] : registrados()) p->suspender();
}

void reanudar_objetos_clase() {
  for (auto& [c, p] : registrados()) p->reanudar();
}

int objetos_en_bus() {
  int n = 0;
  for (const auto& [c, p] : registrados()) n += p->objetos();
  return n;
}

}  // namespace com::bus
