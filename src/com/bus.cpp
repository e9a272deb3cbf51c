#include "bus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>

#include <cstdio>
#include <map>
#include <memory>

#include "biblioteca_tipos.h"
#include "bstr.h"
#include "variante.h"

namespace com::bus {

namespace {

const QString kFabrica = QStringLiteral("kalovet.IClassFactory");
const QString kUnknown = QStringLiteral("kalovet.IUnknown");
const QString kDispatch = QStringLiteral("kalovet.IDispatch");

QString error_de(HRESULT r) { return QStringLiteral("kalovet.Error.") + QString::fromStdString(nombre_hresult(r)); }

// A D-Bus value as a VARIANT. A value with no VARIANT form (an array, a
// structure, a dictionary) becomes an error value, which has no text either:
// no argument keeps a call from reaching the object.
void a_variante(const QVariant& q, VARIANT& v) {
  VariantInit(&v);
  QVariant valor = q;
  while (valor.metaType() == QMetaType::fromType<QDBusVariant>()) valor = valor.value<QDBusVariant>().variant();
  switch (valor.metaType().id()) {
    case QMetaType::QString: {
      std::u16string w = valor.toString().toStdU16String();
      v.vt = VT_BSTR;
      v.bstrVal = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
      return;
    }
    case QMetaType::Int: v.vt = VT_I4; v.lVal = valor.toInt(); return;
    case QMetaType::UInt: v.vt = VT_UI4; v.ulVal = valor.toUInt(); return;
    case QMetaType::LongLong: v.vt = VT_I8; v.llVal = valor.toLongLong(); return;
    case QMetaType::ULongLong: v.vt = VT_UI8; v.ullVal = valor.toULongLong(); return;
    case QMetaType::Double: v.vt = VT_R8; v.dblVal = valor.toDouble(); return;
    case QMetaType::Bool: v.vt = VT_BOOL; v.boolVal = valor.toBool() ? VARIANT_TRUE : VARIANT_FALSE; return;
    case QMetaType::UChar: v.vt = VT_UI1; v.bVal = static_cast<uint8_t>(valor.value<uchar>()); return;
    case QMetaType::Short: v.vt = VT_I2; v.iVal = valor.value<short>(); return;
    case QMetaType::UShort: v.vt = VT_UI2; v.uiVal = valor.value<ushort>(); return;
    default: break;
  }
  if (valor.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
    v.vt = VT_BSTR;
    v.bstrVal = bstr_de(valor.value<QDBusObjectPath>().path().toStdString());
    return;
  }
  if (valor.metaType() == QMetaType::fromType<QDBusSignature>()) {
    v.vt = VT_BSTR;
    v.bstrVal = bstr_de(valor.value<QDBusSignature>().signature().toStdString());
    return;
  }
  v.vt = VT_ERROR;
  v.scode = DISP_E_TYPEMISMATCH;
}

// The arguments of one call as DISPPARAMS holds them (last first), cleared
// when the call is done.
class Argumentos {
 public:
  explicit Argumentos(const QVariantList& lista) : valores_(static_cast<size_t>(lista.size())) {
    for (size_t k = 0; k < valores_.size(); ++k)
      a_variante(lista[static_cast<qsizetype>(k)], valores_[valores_.size() - 1 - k]);
    params_ = DISPPARAMS{valores_.empty() ? nullptr : valores_.data(), nullptr, static_cast<UINT>(valores_.size()), 0};
  }
  ~Argumentos() {
    for (auto& a : valores_) VariantClear(&a);
  }
  Argumentos(const Argumentos&) = delete;
  Argumentos& operator=(const Argumentos&) = delete;
  DISPPARAMS* params() { return &params_; }

 private:
  std::vector<VARIANT> valores_;
  DISPPARAMS params_;
};

// What a failed invocation reports: the method's own result when the method
// failed, the invocation's otherwise.
HRESULT fallo_invocacion(HRESULT r, const EXCEPINFO& ex) {
  return r == DISP_E_EXCEPTION && FAILED(ex.scode) ? ex.scode : r;
}

// A VARIANT result as a D-Bus value. An empty result is an empty "av".
QVariant de_variante(const VARIANT& v) {
  switch (v.vt) {
    case VT_BSTR: return QString::fromStdU16String(std::u16string(vista(v.bstrVal)));
    case VT_I1: return static_cast<short>(v.cVal);
    case VT_I2: return QVariant::fromValue<short>(v.iVal);
    case VT_I4:
    case VT_INT: return static_cast<int>(v.lVal);
    case VT_I8: return static_cast<qlonglong>(v.llVal);
    case VT_UI1: return QVariant::fromValue<uchar>(v.bVal);
    case VT_UI2: return QVariant::fromValue<ushort>(v.uiVal);
    case VT_UI4:
    case VT_UINT: return static_cast<uint>(v.ulVal);
    case VT_UI8: return static_cast<qulonglong>(v.ullVal);
    case VT_R4: return static_cast<double>(v.fltVal);
    case VT_R8: return v.dblVal;
    case VT_BOOL: return v.boolVal != VARIANT_FALSE;
    default: break;
  }
  // Anything else travels as its text where it has one.
  VARIANT texto;
  VariantInit(&texto);
  if (SUCCEEDED(VariantChangeType(&texto, &v, 0, VT_BSTR)) && v.vt != VT_EMPTY) {
    QVariant r = QString::fromStdU16String(std::u16string(vista(texto.bstrVal)));
    VariantClear(&texto);
    return r;
  }
  VariantClear(&texto);
  return QVariant::fromValue(QVariantList());
}

QVariantList lista_variantes(const QVariant& q) {
  if (q.metaType() == QMetaType::fromType<QDBusArgument>()) return qdbus_cast<QVariantList>(q.value<QDBusArgument>());
  return q.toList();
}

struct Entrada {
  IUnknown* objeto = nullptr;  // the interface the client asked for
  QString cliente;
  ULONG referencias = 0;  // references the client holds through the bus
};

// The interface a class's objects serve on the bus by their virtual table.
struct InterfazPropia {
  ITypeInfo* info = nullptr;  // one reference, held by the bridge
  const DeclTipo* tipo = nullptr;
  QString nombre;  // "<library>.<interface>"
  const DeclFuncion* metodo(const QString& nombre_metodo) const {
    for (const auto& f : tipo->funciones)
      if (QString::fromStdString(f.nombre) == nombre_metodo) return &f;
    return nullptr;
  }
};

class PuenteClase final : public QDBusVirtualObject {
 public:
  PuenteClase(QDBusConnection conexion, QString nombre, IClassFactory* fabrica, ITypeInfo* interfaz)
      : conexion_(conexion), nombre_(std::move(nombre)), fabrica_(fabrica),
        vigilante_(QString(), conexion, QDBusServiceWatcher::WatchForUnregistration) {
    ruta_ = "/" + QString(nombre_).replace('.', '/');
    QObject::connect(&vigilante_, &QDBusServiceWatcher::serviceUnregistered, this,
                     [this](const QString& cliente) { cliente_perdido(cliente); });
    ITypeLib* lib = nullptr;
    const DeclBiblioteca* bib = nullptr;
    if (interfaz && SUCCEEDED(interfaz->GetTypeAttr(&interfaz_.tipo)) &&
        SUCCEEDED(interfaz->GetContainingTypeLib(&lib, nullptr)) && SUCCEEDED(lib->GetLibAttr(&bib))) {
      interfaz->AddRef();
      interfaz_.info = interfaz;
      interfaz_.nombre = QString::fromStdString(bib->nombre + "." + interfaz_.tipo->nombre);
    }
    if (lib) lib->Release();
  }
  ~PuenteClase() override {
    if (interfaz_.info) interfaz_.info->Release();
    fabrica_->Release();
  }

  const QString& ruta() const { return ruta_; }
  const QString& nombre() const { return nombre_; }
  int objetos() const { return static_cast<int>(entradas_.size()); }

  // Gives up the bus name (suspender) or takes it back if it is free (reanudar).
  void suspender();
  void reanudar();

  QString introspect(const QString& ruta) const override;
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override;

 private:
  void responder(const QDBusMessage& m, const QVariantList& args) {
    conexion_.send(m.createReply(args));
  }
  void fallar(const QDBusMessage& m, HRESULT r) {
    conexion_.send(m.createErrorReply(error_de(r), QString::fromStdString(texto_hresult(r) + " " + nombre_hresult(r))));
  }
  void fallar_dbus(const QDBusMessage& m, const char* nombre, const QString& texto) {
    conexion_.send(m.createErrorReply(QString::fromLatin1(nombre), texto));
  }
  void atender(const QDBusMessage& m);
  void vigilar(const QString& cliente);
  void cliente_perdido(const QString& cliente);
  void de_fabrica(const QDBusMessage& m);
  void de_objeto(const QDBusMessage& m, int numero);
  // A method of the class's own interface, called on the object.
  void de_interfaz(const QDBusMessage& m, IUnknown* objeto, const DeclFuncion& f);

  QDBusConnection conexion_;
  QString nombre_;
  QString ruta_;
  IClassFactory* fabrica_;
  InterfazPropia interfaz_;
  QDBusServiceWatcher vigilante_;
  std::map<int, Entrada> entradas_;
  std::map<QString, int> bloqueos_;  // LockServer locks held per client
  int siguiente_ = 1;
  bool suspendido_ = false;
};

std::map<DWORD, std::unique_ptr<PuenteClase>>& registrados() {
  static std::map<DWORD, std::unique_ptr<PuenteClase>> r;
  return r;
}

QString xml_objeto(const QString& extra) {
  return QStringLiteral(
             "  <interface name=\"kalovet.IUnknown\">\n"
             "    <method name=\"AddRef\"><arg type=\"u\" direction=\"out\"/></method>\n"
             "    <method name=\"Release\"><arg type=\"u\" direction=\"out\"/></method>\n"
             "  </interface>\n"
             "  <interface name=\"kalovet.IDispatch\">\n"
             "    <method name=\"GetIDsOfNames\"><arg name=\"names\" type=\"as\" direction=\"in\"/>"
             "<arg type=\"ai\" direction=\"out\"/></method>\n"
             "    <method name=\"Invoke\"><arg name=\"dispid\" type=\"i\" direction=\"in\"/>"
             "<arg name=\"args\" type=\"av\" direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>\n"
             "  </interface>\n") +
         extra;
}

QString PuenteClase::introspect(const QString& ruta) const {
  if (ruta == ruta_) {
    QString xml = QStringLiteral(
        "  <interface name=\"kalovet.IClassFactory\">\n"
        "    <method name=\"CreateInstance\"><arg name=\"iid\" type=\"s\" direction=\"in\"/>"
        "<arg type=\"o\" direction=\"out\"/></method>\n"
        "    <method name=\"LockServer\"><arg name=\"lock\" type=\"b\" direction=\"in\"/></method>\n"
        "  </interface>\n");
    for (const auto& [n, e] : entradas_) xml += QStringLiteral("  <node name=\"%1\"/>\n").arg(n);
    return xml;
  }
  bool ok = false;
  int n = ruta.mid(ruta_.size() + 1).toInt(&ok);
  auto it = entradas_.find(n);
  if (!ok || it == entradas_.end()) return QString();
  // The class's own interface, where the object has it.
  QString extra;
  void* itf = nullptr;
  if (interfaz_.info && SUCCEEDED(it->second.objeto->QueryInterface(interfaz_.tipo->guid, &itf))) {
    static_cast<IUnknown*>(itf)->Release();
    extra = QStringLiteral("  <interface name=\"%1\">\n").arg(interfaz_.nombre);
    for (const auto& f : interfaz_.tipo->funciones) {
      extra += QStringLiteral("    <method name=\"%1\">").arg(QString::fromStdString(f.nombre));
      for (const auto& p : f.parametros) {
        bool salida = p.flags & PARAMFLAG_FRETVAL;
        const char* tipo_dbus = p.vt == VT_BSTR ? "s" : "v";
        extra += QStringLiteral("<arg name=\"%1\" type=\"%2\" direction=\"%3\"/>")
                     .arg(QString::fromStdString(p.nombre), QLatin1String(tipo_dbus),
                          salida ? QStringLiteral("out") : QStringLiteral("in"));
      }
      extra += QStringLiteral("</method>\n");
    }
    extra += QStringLiteral("  </interface>\n");
  }
  return xml_objeto(extra);
}

void PuenteClase::vigilar(const QString& cliente) {
  if (vigilante_.watchedServices().contains(cliente)) return;
  vigilante_.addWatchedService(cliente);
  // A client that left before the watch began would never be reported.
  if (!conexion_.interface()->isServiceRegistered(cliente).value()) cliente_perdido(cliente);
}

void PuenteClase::cliente_perdido(const QString& cliente) {
  vigilante_.removeWatchedService(cliente);
  for (auto it = entradas_.begin(); it != entradas_.end();) {
    if (it->second.cliente != cliente) {
      ++it;
      continue;
    }
    Entrada e = it->second;
    it = entradas_.erase(it);
    for (ULONG i = 0; i < e.referencias; ++i) e.objeto->Release();
  }
  auto b = bloqueos_.find(cliente);
  if (b != bloqueos_.end()) {
    int n = b->second;
    bloqueos_.erase(b);
    for (int i = 0; i < n; ++i) fabrica_->LockServer(0);
  }
}

bool PuenteClase::handleMessage(const QDBusMessage& m, const QDBusConnection&) {
  if (m.type() != QDBusMessage::MethodCallMessage) return false;
  if (QThread::currentThread() != thread()) {
    // Every call runs on the thread that registered the class object, through
    // its event loop, between its other events.
    QMetaObject::invokeMethod(this, [this, m] { atender(m); }, Qt::QueuedConnection);
    return true;
  }
  atender(m);
  return true;
}

void PuenteClase::atender(const QDBusMessage& m) {
  if (m.interface() == QLatin1String("org.freedesktop.DBus.Introspectable") &&
      m.member() == QLatin1String("Introspect")) {
    QString xml = introspect(m.path());
    if (xml.isNull() && m.path() != ruta_) {
      fallar_dbus(m, "org.freedesktop.DBus.Error.UnknownObject", QStringLiteral("No such object: ") + m.path());
      return;
    }
    responder(m, {QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                                 "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n"
                                 "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
                                 "    <method name=\"Introspect\"><arg type=\"s\" direction=\"out\"/></method>\n"
                                 "  </interface>\n") +
                  xml + QStringLiteral("</node>\n")});
    return;
  }
  if (m.path() == ruta_) {
    de_fabrica(m);
    return;
  }
  if (!m.path().startsWith(ruta_ + "/")) {
    fallar_dbus(m, "org.freedesktop.DBus.Error.UnknownObject", QStringLiteral("No such object: ") + m.path());
    return;
  }
  bool ok = false;
  int n = m.path().mid(ruta_.size() + 1).toInt(&ok);
  if (!ok || !entradas_.count(n)) {
    fallar_dbus(m, "org.freedesktop.DBus.Error.UnknownObject", QStringLiteral("No such object: ") + m.path());
    return;
  }
  de_objeto(m, n);
}

void PuenteClase::de_fabrica(const QDBusMessage& m) {
  if (m.interface() != kFabrica && !m.interface().isEmpty()) {
    fallar_dbus(m, "org.freedesktop.DBus.Error.UnknownInterface", QStringLiteral("No such interface: ") + m.interface());
    return;
  }
  if (m.member() == QLatin1String("CreateInstance") && m.signature() == QLatin1String("s")) {
    auto iid = leer_guid(m.arguments().at(0).toString().toStdString());
    if (!iid) {
      fallar(m, E_INVALIDARG);
      return;
    }
    void* p = nullptr;
    HRESULT r = fabrica_->CreateInstance(nullptr, *iid, &p);
    if (FAILED(r)) {
      fallar(m, r);
      return;
    }
    int n = siguiente_++;
    entradas_[n] = Entrada{static_cast<IUnknown*>(p), m.service(), 1};
    responder(m, {QVariant::fromValue(QDBusObjectPath(ruta_ + "/" + QString::number(n)))});
    vigilar(m.service());
    return;
  }
  if (m.member() == QLatin1String("LockServer") && m.signature() == QLatin1String("b")) {
    bool bloquear = m.arguments().at(0).toBool();
    int& mios = bloqueos_[m.service()];
    // An unlock by a client that holds no lock is ignored: it would take a
    // lock that another client holds.
    if (bloquear || mios > 0) {
      mios += bloquear ? 1 : -1;
      fabrica_->LockServer(bloquear ? 1 : 0);
    }
    if (mios == 0) bloqueos_.erase(m.service());
    else vigilar(m.service());
    responder(m, {});
    return;
  }
  fallar_dbus(m, "org.freedesktop.DBus.Error.UnknownMethod",
              QStringLiteral("No method %1(%2) in %3").arg(m.member(), m.signature(), kFabrica));
}

void PuenteClase::de_objeto(const QDBusMessage& m, int numero) {
  Entrada& e = entradas_.at(numero);
  const QString& i = m.interface();
  const QString& metodo = m.member();
  const QString firma = m.signature();
  if ((i == kUnknown || i.isEmpty()) && metodo == QLatin1String("AddRef") && firma.isEmpty()) {
    ++e.referencias;
    responder(m, {QVariant::fromValue(static_cast<uint>(e.objeto->AddRef()))});
    return;
  }
  if ((i == kUnknown || i.isEmpty()) && metodo == QLatin1String("Release") && firma.isEmpty()) {
    IUnknown* objeto = e.objeto;
    if (--e.referencias == 0) entradas_.erase(numero);
    // The release runs before the reply goes out. When it ends a server
    // started for automation, the server gives up its bus name within it, so
    // the client's next call to the name starts a new server instead of
    // reaching this ending one.
    const ULONG cuenta = objeto->Release();
    responder(m, {QVariant::fromValue(static_cast<uint>(cuenta))});
    return;
  }
  if (i == kDispatch || i.isEmpty()) {
    if (metodo == QLatin1String("GetIDsOfNames") && firma == QLatin1String("as")) {
      QStringList nombres = qdbus_cast<QStringList>(m.arguments().at(0));
      IDispatch* d = nullptr;
      HRESULT r = e.objeto->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d));
      if (FAILED(r)) {
        fallar(m, r);
        return;
      }
      std::vector<std::u16string> anchos;
      for (const auto& n : nombres) anchos.push_back(n.toStdU16String());
      std::vector<OLECHAR*> punteros;
      for (auto& a : anchos) punteros.push_back(a.data());
      std::vector<DISPID> ids(anchos.size(), DISPID_UNKNOWN);
      r = d->GetIDsOfNames(IID_NULL, punteros.data(), static_cast<UINT>(punteros.size()), 0, ids.data());
      d->Release();
      if (FAILED(r)) {
        fallar(m, r);
        return;
      }
      QList<int> lista(ids.begin(), ids.end());
      responder(m, {QVariant::fromValue(lista)});
      return;
    }
    if (metodo == QLatin1String("Invoke") && firma == QLatin1String("iav")) {
      DISPID id = m.arguments().at(0).toInt();
      Argumentos args(lista_variantes(m.arguments().at(1)));
      IDispatch* d = nullptr;
      HRESULT r = e.objeto->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d));
      if (FAILED(r)) {
        fallar(m, r);
        return;
      }
      Variante res;
      EXCEPINFO ex{};
      r = d->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, args.params(), &res, &ex, nullptr);
      d->Release();
      if (FAILED(r)) {
        fallar(m, fallo_invocacion(r, ex));
        return;
      }
      responder(m, {QVariant::fromValue(QDBusVariant(de_variante(*res)))});
      return;
    }
    if (i == kDispatch) {
      fallar_dbus(m, "org.freedesktop.DBus.Error.UnknownMethod",
                  QStringLiteral("No method %1(%2) in %3").arg(metodo, firma, kDispatch));
      return;
    }
  }
  // The class's own interface.
  if (!interfaz_.info || (i != interfaz_.nombre && !i.isEmpty())) {
    fallar_dbus(m, "org.freedesktop.DBus.Error.UnknownInterface", QStringLiteral("No such interface: ") + i);
    return;
  }
  const DeclFuncion* f = interfaz_.metodo(metodo);
  QString esperada;
  if (f)
    for (const auto& p : f->parametros)
      if (!(p.flags & PARAMFLAG_FRETVAL)) esperada += p.vt == VT_BSTR ? QStringLiteral("s") : QStringLiteral("v");
  if (!f || firma != esperada) {
    fallar_dbus(m, "org.freedesktop.DBus.Error.UnknownMethod",
                QStringLiteral("No method %1(%2) in %3").arg(metodo, firma, interfaz_.nombre));
    return;
  }
  de_interfaz(m, e.objeto, *f);
}

void PuenteClase::de_interfaz(const QDBusMessage& m, IUnknown* objeto, const DeclFuncion& f) {
  void* itf = nullptr;
  HRESULT r = objeto->QueryInterface(interfaz_.tipo->guid, &itf);
  if (FAILED(r)) {
    fallar(m, r);
    return;
  }
  Argumentos args(m.arguments());
  Variante res;
  EXCEPINFO ex{};
  // Through the object's virtual table at the method's slot: no registered
  // type library is needed.
  r = interfaz_.info->Invoke(itf, f.memid, f.invkind, args.params(), &res, &ex, nullptr);
  static_cast<IUnknown*>(itf)->Release();
  if (FAILED(r)) {
    fallar(m, fallo_invocacion(r, ex));
    return;
  }
  QVariantList salida;
  if (res->vt == VT_BSTR) salida << QString::fromStdU16String(std::u16string(vista(res->bstrVal)));
  responder(m, salida);
}

void PuenteClase::suspender() {
  if (suspendido_) return;
  suspendido_ = true;
  // A call that waits for the bus: once it returns, the bus routes no more
  // calls to this server by its name, and every call it routed here before
  // has been queued ahead of whatever this server does next.
  auto r = conexion_.interface()->unregisterService(nombre_);
  if (!r.isValid())
    std::fprintf(stderr, "kalovet: cannot give up the bus name %s (%s)\n", nombre_.toLocal8Bit().constData(),
                 r.error().message().toLocal8Bit().constData());
}

void PuenteClase::reanudar() {
  if (!suspendido_) return;
  suspendido_ = false;
  auto r = conexion_.interface()->registerService(nombre_, QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
  if (!r.isValid() || r.value() != QDBusConnectionInterface::ServiceRegistered)
    std::fprintf(stderr,
                 "kalovet: the bus name %s has a new server; this one serves only the objects it already has\n",
                 nombre_.toLocal8Bit().constData());
}

}  // namespace

// The bus is connected when a class object is first registered: registering
// or unregistering a server needs no bus and no application object.
HRESULT CoInitialize() { return S_OK; }

void CoUninitialize() {}

HRESULT CoRegisterClassObject(const CLSID&, const std::string& nombre_bus, IUnknown* fabrica, ITypeInfo* interfaz,
                              DWORD contexto, DWORD, DWORD* cookie) {
  if (!fabrica || !cookie) return E_INVALIDARG;
  *cookie = 0;
  if (!(contexto & 4)) return E_INVALIDARG;  // only local servers live on the bus
  QDBusConnection c = QDBusConnection::sessionBus();
  if (!c.isConnected()) {
    std::fprintf(stderr, "kalovet: no session bus (%s); automation clients cannot reach %s\n",
                 c.lastError().message().toLocal8Bit().constData(), nombre_bus.c_str());
    return E_FAIL;
  }
  IClassFactory* f = nullptr;
  HRESULT r = fabrica->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&f));
  if (FAILED(r)) return r;
  auto puente = std::make_unique<PuenteClase>(c, QString::fromStdString(nombre_bus), f, interfaz);
  if (!c.registerVirtualObject(puente->ruta(), puente.get(), QDBusConnection::SubPath)) {
    std::fprintf(stderr, "kalovet: cannot register %s on the session bus\n", puente->ruta().toLocal8Bit().constData());
    return E_FAIL;
  }
  auto respuesta = c.interface()->registerService(puente->nombre(), QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
  if (!respuesta.isValid() || respuesta.value() != QDBusConnectionInterface::ServiceRegistered) {
    std::fprintf(stderr, "kalovet: the bus name %s is taken; this server takes no automation clients\n",
                 nombre_bus.c_str());
    c.unregisterObject(puente->ruta(), QDBusConnection::UnregisterTree);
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
  QDBusConnection c = QDBusConnection::sessionBus();
  // Giving up the name is a call that waits for the bus, so every reply
  // queued before it has been written when it returns (also when the name
  // was given up already: the bus then answers that it is not the owner).
  c.interface()->unregisterService(it->second->nombre());
  c.unregisterObject(it->second->ruta(), QDBusConnection::UnregisterTree);
  // The objects clients still hold are not released one by one at exit.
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
