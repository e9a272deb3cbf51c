// The bus bridge in process, on the private session bus of the test: a
// client on a thread of its own calls the automation object through the bus
// while the main thread runs the event loop. Every call must run on the main
// thread, and the answers must be those of the object.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "simulador/AutoKalovetImpl.h"
#include "simulador/Kalovet_tlb.h"
#include "com/biblioteca_tipos.h"
#include "com/bus.h"
#include "com/ptr.h"
#include "com/registro_tipos.h"
#include "soporte/aplicacion_prueba.h"
#include "soporte/carpeta_temporal.h"
#include "com/valores_bus.h"

using namespace com;

namespace {

constexpr const char* NOMBRE = "kalovet.PruebaPuente";
constexpr const char* RUTA = "/kalovet/PruebaPuente";

// A client: a bus connection of its own and blocking calls with a bound.
class Cliente {
 public:
  Cliente() {
    bus::ErrorBus e;
    c_ = dbus_bus_get_private(DBUS_BUS_SESSION, &e);
  }
  ~Cliente() {
    if (c_) {
      dbus_connection_close(c_);
      dbus_connection_unref(c_);
    }
  }
  bool conectado() const { return c_ != nullptr; }
  // The reply, or the error's name in `error`.
  bus::Mensaje llamar(const char* destino, const std::string& ruta, const char* interfaz, const char* metodo,
                      void (*argumentos)(DBusMessageIter*), std::string& error) {
    if (!dbus_validate_path(ruta.c_str(), nullptr)) {  // no object to call (its creation failed)
      error = "<no object path>";
      return nullptr;
    }
    bus::Mensaje m(dbus_message_new_method_call(destino, ruta.c_str(), interfaz, metodo));
    DBusMessageIter it;
    dbus_message_iter_init_append(m.get(), &it);
    if (argumentos) argumentos(&it);
    bus::ErrorBus e;
    bus::Mensaje r(dbus_connection_send_with_reply_and_block(c_, m.get(), 5000, &e));
    error = e.hay() ? e.nombre() : "";
    return r;
  }

 private:
  DBusConnection* c_ = nullptr;
};

std::string texto_de(DBusMessage* r) {
  const char* s = nullptr;
  if (!r || !dbus_message_get_args(r, nullptr, DBUS_TYPE_STRING, &s, DBUS_TYPE_INVALID)) return "<none>";
  return s;
}

class PuenteBus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    soporte::aplicacion<QCoreApplication>("puente_test");
    carpeta() = std::make_unique<soporte::CarpetaTemporal>("kalovet_puente");
    setenv("KALOVET_REGISTRO", (*carpeta() / "registro.reg").c_str(), 1);
    // Late binding needs the registered type library.
    Ptr<ITypeLib> lib;
    ASSERT_EQ(LoadTypeLib(KALOVET_TLB_ARCHIVO, lib.put()), S_OK);
    ASSERT_EQ(RegisterTypeLib(lib.get(), KALOVET_TLB_ARCHIVO, ""), S_OK);
    Ptr<ITypeLib> propia;
    Ptr<ITypeInfo> interfaz;
    ASSERT_EQ(crear_biblioteca(Kalovet_tlb::declaraciones(), propia.put()), S_OK);
    ASSERT_EQ(propia->GetTypeInfoOfGuid(Kalovet_tlb::IID_IAutoKalovet, interfaz.put()), S_OK);
    ASSERT_EQ(bus::CoInitialize(), S_OK);
    ASSERT_EQ(bus::CoRegisterClassObject(Kalovet_tlb::CLSID_AutoKalovet, NOMBRE, fabrica_AutoKalovet(), interfaz.get(),
                                         4, 1, &cookie()),
              S_OK);
  }
  static void TearDownTestSuite() {
    EXPECT_EQ(bus::CoRevokeClassObject(cookie()), S_OK);
    bus::CoUninitialize();
    fijar_enlaces_automatizacion({});
    unsetenv("KALOVET_REGISTRO");
    carpeta().reset();
  }
  static std::unique_ptr<soporte::CarpetaTemporal>& carpeta() {
    static std::unique_ptr<soporte::CarpetaTemporal> c;
    return c;
  }
  static DWORD& cookie() {
    static DWORD c = 0;
    return c;
  }
  // Runs the clients, each on a thread of its own, while the main thread
  // runs the event loop; returns when all are done (or after a bound).
  static void con_clientes(const std::vector<std::function<void()>>& clientes) {
    std::atomic<int> quedan{static_cast<int>(clientes.size())};
    std::vector<std::thread> hilos;
    for (const auto& c : clientes)
      hilos.emplace_back([&, c] {
        c();
        if (--quedan == 0)
          QMetaObject::invokeMethod(
              qApp, [] { qApp->quit(); }, Qt::QueuedConnection);
      });
    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, qApp, [] { qApp->quit(); });
    limite.start(30000);  // the clients' calls wait at most 5 s each
    // A main thread stuck inside a call never reaches that timer: a watchdog
    // ends the test then, with the reason.
    std::mutex m;
    std::condition_variable hecho;
    bool terminado = false;
    std::thread vigia([&] {
      std::unique_lock<std::mutex> l(m);
      if (!hecho.wait_for(l, std::chrono::seconds(40), [&] { return terminado; })) {
        std::fprintf(stderr, "the main thread is stuck in a call\n");
        std::_Exit(2);
      }
    });
    qApp->exec();
    {
      std::lock_guard<std::mutex> l(m);
      terminado = true;
    }
    hecho.notify_one();
    vigia.join();
    for (auto& h : hilos) h.join();
  }
};

// Creates an object through the factory; its path, or empty.
std::string crear(Cliente& c) {
  std::string error;
  bus::Mensaje r = c.llamar(
      NOMBRE, RUTA, "kalovet.IClassFactory", "CreateInstance",
      [](DBusMessageIter* it) {
        const char* iid = "{EB615241-29DE-11D5-BB98-000001182375}";
        dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &iid);
      },
      error);
  const char* ruta = nullptr;
  if (r && dbus_message_get_args(r.get(), nullptr, DBUS_TYPE_OBJECT_PATH, &ruta, DBUS_TYPE_INVALID)) return ruta;
  return {};
}

void argumento_texto(DBusMessageIter* it) {
  DBusMessageIter v;
  dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "s", &v);
  const char* t = "0000000000000001,2.5,-1";
  dbus_message_iter_append_basic(&v, DBUS_TYPE_STRING, &t);
  dbus_message_iter_close_container(it, &v);
}

}  // namespace

TEST_F(PuenteBus, CadaLlamadaCorreEnElHiloPrincipalYContestaLoDelObjeto) {
  const std::thread::id principal = std::this_thread::get_id();
  std::atomic<int> fuera_del_principal{0};
  std::vector<std::string> aplicados, rebut;
  auto en_principal = [&] {
    if (std::this_thread::get_id() != principal) ++fuera_del_principal;
  };
  fijar_enlaces_automatizacion({
      [&] {
        en_principal();
        return std::string("0000000000000000,0.000000");
      },
      [&](const std::string& t) {
        en_principal();
        aplicados.push_back(t);
      },
      [&](const std::string&) { en_principal(); },
      [&](const std::string& t) {
        en_principal();
        rebut.push_back(t);
      },
  });

  // What the client saw, checked on the main thread once it is done.
  struct Visto {
    std::string ruta, consulta, invoke, invoke_sin_miembro, envia_error, ping_error, release, sin_interfaz, sin_objeto;
  } visto;
  con_clientes({[&] {
    Cliente c;
    std::string error;
    if (!c.conectado()) return;
    visto.ruta = crear(c);
    visto.consulta =
        texto_de(c.llamar(NOMBRE, visto.ruta, "kalovet.IAutoKalovet", "ConsultaStr", nullptr, error).get());
    bus::Mensaje r = c.llamar(
        NOMBRE, visto.ruta, "kalovet.IDispatch", "Invoke",
        [](DBusMessageIter* it) {
          dbus_int32_t id = 2;
          dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &id);
          DBusMessageIter lista;
          dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "v", &lista);
          dbus_message_iter_close_container(it, &lista);
        },
        error);
    DBusMessageIter it, dentro;
    if (r && dbus_message_iter_init(r.get(), &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
      dbus_message_iter_recurse(&it, &dentro);
      const char* s = "<not a string>";
      if (dbus_message_iter_get_arg_type(&dentro) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&dentro, &s);
      visto.invoke = s;
    }
    // A member the object does not have: the invocation's failure comes back
    // as the bus error of its HRESULT, with no return value.
    r = c.llamar(
        NOMBRE, visto.ruta, "kalovet.IDispatch", "Invoke",
        [](DBusMessageIter* it) {
          dbus_int32_t id = 99;
          dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &id);
          DBusMessageIter lista;
          dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "v", &lista);
          dbus_message_iter_close_container(it, &lista);
        },
        visto.invoke_sin_miembro);
    if (r) visto.invoke_sin_miembro += " with a reply";
    c.llamar(NOMBRE, visto.ruta, "kalovet.IAutoKalovet", "EnviaStr", argumento_texto, visto.envia_error);
    c.llamar(NOMBRE, visto.ruta, "org.freedesktop.DBus.Peer", "Ping", nullptr, visto.ping_error);
    c.llamar(NOMBRE, visto.ruta, "kalovet.IUnknown", "Nada", nullptr, visto.sin_interfaz);
    c.llamar(NOMBRE, RUTA + std::string("/99"), "kalovet.IUnknown", "Release", nullptr, visto.sin_objeto);
    r = c.llamar(NOMBRE, visto.ruta, "kalovet.IUnknown", "Release", nullptr, error);
    dbus_uint32_t cuenta = 99;
    if (r && dbus_message_get_args(r.get(), nullptr, DBUS_TYPE_UINT32, &cuenta, DBUS_TYPE_INVALID))
      visto.release = std::to_string(cuenta);
  }});

  EXPECT_EQ(fuera_del_principal.load(), 0) << "calls ran off the main thread";
  EXPECT_EQ(visto.ruta.rfind(std::string(RUTA) + "/", 0), 0u) << visto.ruta;
  EXPECT_EQ(visto.consulta, "0000000000000000,0.000000");
  EXPECT_EQ(visto.invoke, "0000000000000000,0.000000");
  EXPECT_EQ(visto.invoke_sin_miembro, "kalovet.Error.DISP_E_MEMBERNOTFOUND");
  EXPECT_EQ(visto.envia_error, "");
  EXPECT_EQ(aplicados, std::vector<std::string>{"0000000000000001,2.5,-1"});
  EXPECT_EQ(rebut, std::vector<std::string>{"0000000000000001,2.5,-1"});
  EXPECT_EQ(visto.ping_error, "");
  EXPECT_EQ(visto.sin_interfaz, "org.freedesktop.DBus.Error.UnknownInterface");
  EXPECT_EQ(visto.sin_objeto, "org.freedesktop.DBus.Error.UnknownObject");
  EXPECT_EQ(visto.release, "0");
  EXPECT_EQ(bus::objetos_en_bus(), 0);
}

TEST_F(PuenteBus, UnaLlamadaQueCorreUnBucleNoDejaEntrarOtraNiSeTraba) {
  // A call whose work runs a loop of its own (as a message box would): a
  // second client's call that arrives meanwhile waits until the first is
  // done, and then is served; nothing hangs.
  std::vector<std::string> orden;
  fijar_enlaces_automatizacion({
      [&] {
        orden.push_back("consulta");
        return std::string("0000000000000000,0.000000");
      },
      [&](const std::string&) {},
      [&](const std::string&) {},
      [&](const std::string&) {
        orden.push_back("rebut: loop starts");
        QEventLoop bucle;
        QTimer::singleShot(400, &bucle, &QEventLoop::quit);
        bucle.exec();
        orden.push_back("rebut: loop ends");
      },
  });
  std::string envia_error = "<no call>", consulta = "<no call>";
  std::atomic<bool> enviado{false};
  std::string ruta_a, ruta_b;
  con_clientes({
      [&] {
        Cliente c;
        ruta_a = crear(c);
        enviado = true;
        c.llamar(NOMBRE, ruta_a, "kalovet.IAutoKalovet", "EnviaStr", argumento_texto, envia_error);
        std::string e;
        c.llamar(NOMBRE, ruta_a, "kalovet.IUnknown", "Release", nullptr, e);
      },
      [&] {
        Cliente c;
        ruta_b = crear(c);
        while (!enviado) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));  // within the first call's loop
        std::string e;
        consulta = texto_de(c.llamar(NOMBRE, ruta_b, "kalovet.IAutoKalovet", "ConsultaStr", nullptr, e).get());
        c.llamar(NOMBRE, ruta_b, "kalovet.IUnknown", "Release", nullptr, e);
      },
  });
  EXPECT_EQ(envia_error, "");
  EXPECT_EQ(consulta, "0000000000000000,0.000000");
  EXPECT_EQ(orden, (std::vector<std::string>{"rebut: loop starts", "rebut: loop ends", "consulta"}));
  EXPECT_EQ(bus::objetos_en_bus(), 0);
}
