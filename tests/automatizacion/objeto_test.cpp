// The automation object in process: interface map, creation through the class
// factory (plain and aggregated), lock count, late binding and the two
// methods' texts; and the server module's switches, registration, quit rule
// and shutdown check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "simulador/AutoKalovetImpl.h"
#include "simulador/Kalovet_atl.h"
#include "simulador/Kalovet_tlb.h"
#include "com/biblioteca_tipos.h"
#include "com/bstr.h"
#include "com/registro.h"
#include "com/registro_tipos.h"
#include "com/variante.h"
#include "soporte/carpeta_temporal.h"
#include "soporte/tabla.h"

using namespace com;
using Kalovet_atl::_Module;
using Kalovet_tlb::IAutoKalovet;
using Kalovet_tlb::IID_IAutoKalovet;

namespace {

// Reads the whole file into a string. A file that cannot be opened gives an empty string, and the
// registry tests hand that straight to Registro::leer_texto.
std::string leer_archivo(const std::string& ruta) {
  std::ifstream f(ruta);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The simulator around the object: a state reply, the applied texts, the memos.
struct Simulador {
  // The reply the state link returns. Tests compare ConsultaStr's string and memo1 against it, and
  // change it between calls because the link reads it on each call.
  std::string estado = "0000000000000000,0.000000";
  // Every text the apply link received, in order. One EnviaStr call is expected to add exactly one
  // entry.
  std::vector<std::string> aplicados;
  // Start values that no call produces, so a memo still holding its start value shows that nothing
  // was written to it.
  std::string memo1 = "<<<<", memo2 = ">>>";
  // Counts each write made through the memo1 link.
  int memo1_cambios = 0;
};

// Per-test fixture. It routes the object's state, apply and memo links into Simulador, records the
// module's platform calls in lambdas, and keeps the registry and D-Bus service files in a fresh
// temporary folder.
class Automatizacion : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both variables are set before the type library is registered below, so its registration also
    // lands in this file; removing the file later takes that registration away.
    registro = carpeta + "/registro.reg";
    setenv("KALOVET_REGISTRO", registro.c_str(), 1);
    setenv("KALOVET_SERVICIOS_DBUS", (carpeta + "/servicios").c_str(), 1);
    // Three links: the first pair answers the state and takes the applied texts, then one for
    // memo1 and one for memo2.
    fijar_enlaces_automatizacion({
        {[this] { return sim.estado; }, [this](const std::string& t) { sim.aplicados.push_back(t); }},
        [this](const std::string& t) {
          sim.memo1 = t;
          ++sim.memo1_cambios;
        },
        [this](const std::string& t) { sim.memo2 = t; },
    });
    // These lambdas capture this and read fields such as programa and respuesta_si when they are
    // called. A test that changes those fields mid-test changes what the module sees next.
    plataforma.archivo_programa = [this] { return programa; };
    // Each posted quit is recorded as "salida" and its predicate is kept, so a test can call it
    // later to see whether that quit still stands.
    plataforma.publicar_salida = [this](std::function<bool()> vigente) {
      sucesos.push_back("salida");
      salidas_pendientes.push_back(std::move(vigente));
    };
    plataforma.suspender_objetos_clase = [this] { sucesos.push_back("suspender"); };
    plataforma.reanudar_objetos_clase = [this] { sucesos.push_back("reanudar"); };
    // Records the title and text joined by "|" and answers with respuesta_si.
    plataforma.preguntar_aviso = [this](const std::string& t, const std::string& x) {
      avisos.push_back(t + "|" + x);
      return respuesta_si;
    };
    _Module.fijar_plataforma(plataforma);
    // Each test must start, and TearDown checks that it ends, with no object or lock held.
    ASSERT_EQ(_Module.cuenta_bloqueos(), 0);
    // The type information comes from the registered library.
    ITypeLib* lib = nullptr;
    // The library is read from the running test program, which carries it. It is registered so
    // that name lookup and Invoke can find it through the registry file set above.
    ASSERT_EQ(LoadTypeLib("/proc/self/exe", &lib), S_OK);
    ASSERT_EQ(RegisterTypeLib(lib, "/proc/self/exe", ""), S_OK);
    lib->Release();
    // Calls liberar on TAutoKalovetImpl::tenedor() here and again in TearDown, so each test starts
    // and ends from that state.
    TAutoKalovetImpl::tenedor().liberar();
  }
  void TearDown() override {
    // A reference that was never released keeps its object's lock, so this check catches a test
    // that misses a Release.
    EXPECT_EQ(_Module.cuenta_bloqueos(), 0) << "an object or lock was left behind";
    TAutoKalovetImpl::tenedor().liberar();
    // The links and platform lambdas captured this, so they are emptied before the fixture goes
    // away.
    fijar_enlaces_automatizacion({});
    _Module.fijar_plataforma({});
    unsetenv("KALOVET_REGISTRO");
    unsetenv("KALOVET_SERVICIOS_DBUS");
  }
  // Makes a new object with no outer object. Each call adds one module lock, and the object's
  // final Release takes it off.
  IAutoKalovet* crear() {
    void* p = nullptr;
    EXPECT_EQ(fabrica_AutoKalovet()->CreateInstance(nullptr, IID_IAutoKalovet, &p), S_OK);
    return static_cast<IAutoKalovet*>(p);
  }

  // Must stay declared before carpeta: members are initialised in declaration order, and carpeta
  // is built from temporal.ruta().
  soporte::CarpetaTemporal temporal{"kalovet_auto"};
  std::string carpeta = temporal.ruta(), registro;
  // The test program itself, which carries the type library. Tests that need a program file
  // without one set this to another path.
  std::string programa = "/proc/self/exe";
  Simulador sim;
  Kalovet_atl::PlataformaServidor plataforma;
  // What the module asked of the platform, in order, and the quit messages
  // posted and not yet taken.
  std::vector<std::string> sucesos;
  // One predicate per posted quit, in posting order. A test calls one the way the loop would when
  // it takes that quit message.
  std::vector<std::function<bool()>> salidas_pendientes;
  // The answer preguntar_aviso gives: true stands for Yes.
  bool respuesta_si = false;
  std::vector<std::string> avisos;
};

// An outer object that counts the calls its inner part forwards.
struct Exterior : IUnknown {
  // Answers every interface with itself and counts the queries without adding a reference, so it
  // shows which queries the inner object forwards.
  HRESULT QueryInterface(REFIID, void** r) override {
    ++consultas;
    *r = this;
    return S_OK;
  }
  // Only counts; nothing is freed, since the object lives on the test's stack.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  int consultas = 0;
  // Starts at 1 for the test's own reference.
  ULONG refs = 1;
};

}  // namespace

TEST_F(Automatizacion, MapaDeInterfaces) {
  IAutoKalovet* a = crear();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(_Module.cuenta_bloqueos(), 1);
  void* disp = nullptr;
  void* auto_ = nullptr;
  void* unk = nullptr;
  // Each successful query adds a reference. Creation gives 1, these three queries make 4, so the
  // AddRef below returns 5.
  ASSERT_EQ(a->QueryInterface(IID_IDispatch, &disp), S_OK);
  ASSERT_EQ(a->QueryInterface(IID_IAutoKalovet, &auto_), S_OK);
  ASSERT_EQ(a->QueryInterface(IID_IUnknown, &unk), S_OK);
  // IDispatch and IAutoKalovet come out as one pointer, and IUnknown as the pointer crear
  // returned.
  EXPECT_EQ(disp, auto_);
  EXPECT_EQ(unk, static_cast<void*>(a));
  void* nada = reinterpret_cast<void*>(1);
  // A failed query clears the out pointer even when it held something else.
  EXPECT_EQ(a->QueryInterface(IID_IClassFactory, &nada), E_NOINTERFACE);
  EXPECT_EQ(nada, nullptr);
  EXPECT_EQ(a->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
  EXPECT_EQ(a->AddRef(), 5u);
  EXPECT_EQ(a->Release(), 4u);
  EXPECT_EQ(a->Release(), 3u);
  EXPECT_EQ(a->Release(), 2u);
  EXPECT_EQ(a->Release(), 1u);
  // The module lock stays while any reference is held and goes only when the count reaches 0.
  EXPECT_EQ(_Module.cuenta_bloqueos(), 1);
  EXPECT_EQ(a->Release(), 0u);
  EXPECT_EQ(_Module.cuenta_bloqueos(), 0);
}

TEST_F(Automatizacion, CreacionPorLaFabrica) {
  IClassFactory* f = fabrica_AutoKalovet();
  Exterior ext;
  void* p = reinterpret_cast<void*>(1);
  // A null out pointer is refused before anything is made.
  EXPECT_EQ(f->CreateInstance(nullptr, IID_IDispatch, nullptr), E_POINTER);
  // When an outer object is given, any interface but IUnknown is refused with
  // CLASS_E_NOAGGREGATION and the out pointer is cleared. Aggregation with IUnknown is tested
  // below.
  EXPECT_EQ(f->CreateInstance(&ext, IID_IDispatch, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(f->CreateInstance(&ext, IID_IAutoKalovet, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(_Module.cuenta_bloqueos(), 0);
  // An interface the object does not have: the object made for it goes again.
  p = reinterpret_cast<void*>(1);
  // The object is made, the query fails, and the object is released again, so no lock remains.
  EXPECT_EQ(f->CreateInstance(nullptr, IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(_Module.cuenta_bloqueos(), 0);
  // Each request makes a new object.
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(f->CreateInstance(nullptr, IID_IUnknown, &a), S_OK);
  ASSERT_EQ(f->CreateInstance(nullptr, IID_IDispatch, &b), S_OK);
  EXPECT_NE(a, b);
  // One lock per live object. Both objects are released just below so TearDown finds 0.
  EXPECT_EQ(_Module.cuenta_bloqueos(), 2);
  static_cast<IUnknown*>(a)->Release();
  static_cast<IUnknown*>(b)->Release();
}

TEST_F(Automatizacion, ObjetoAgregado) {
  Exterior ext;
  void* p = nullptr;
  // Aggregation: the outer object asks for the inner IUnknown, the only interface allowed when an
  // outer is given.
  ASSERT_EQ(fabrica_AutoKalovet()->CreateInstance(&ext, IID_IUnknown, &p), S_OK);
  auto* interior = static_cast<IUnknown*>(p);
  EXPECT_EQ(_Module.cuenta_bloqueos(), 1);
  EXPECT_EQ(ext.refs, 1u);  // the inner IUnknown is counted on its own
  void* disp = nullptr;
  ASSERT_EQ(interior->QueryInterface(IID_IDispatch, &disp), S_OK);
  EXPECT_NE(disp, p);
  // References taken on the inner object's other interfaces go to the outer object, so its count
  // goes from 1 to 2 here.
  EXPECT_EQ(ext.refs, 2u);  // the interface's reference went to the outer object
  auto* a = static_cast<IAutoKalovet*>(disp);
  void* otra = nullptr;
  a->QueryInterface(IID_IAutoKalovet, &otra);
  // The stub answers with itself and adds no reference, so refs stays at 2. AddRef then makes 3,
  // and the two Releases bring it back to 1.
  EXPECT_EQ(ext.consultas, 1);  // asked of the outer object
  EXPECT_EQ(a->AddRef(), 3u);
  a->Release();
  a->Release();
  EXPECT_EQ(ext.refs, 1u);
  // The object works in this form too.
  BSTR s = nullptr;
  // Calls on the interface still work, since the inner IUnknown alone keeps the inner object
  // alive.
  EXPECT_EQ(a->ConsultaStr(&s), S_OK);
  EXPECT_EQ(ansi_de_bstr(s), sim.estado);
  SysFreeString(s);
  void* interior2 = nullptr;
  ASSERT_EQ(interior->QueryInterface(IID_IUnknown, &interior2), S_OK);
  // Asking the inner IUnknown for IUnknown returns itself and adds a reference to the inner count.
  // The two Releases then take it from 2 to 0 and drop the lock.
  EXPECT_EQ(interior2, p);
  EXPECT_EQ(interior->Release(), 1u);
  EXPECT_EQ(interior->Release(), 0u);
  EXPECT_EQ(_Module.cuenta_bloqueos(), 0);
}

namespace {
// A class whose nothrow operator new always returns null, so creation through FabricaClase fails
// at allocation. Its delete does nothing because nothing was allocated, and buscar_interfaz
// answers any interface with this.
struct SinMemoria : RaizObjeto, CoClase<SinMemoria, &Kalovet_tlb::CLSID_AutoKalovet>, IUnknown {
  static void* operator new(size_t, const std::nothrow_t&) noexcept { return nullptr; }
  static void operator delete(void*) noexcept {}
  IUnknown* buscar_interfaz(REFIID) { return this; }
};
}  // namespace

TEST_F(Automatizacion, SinMemoria) {
  FabricaClase<SinMemoria> f;
  void* p = reinterpret_cast<void*>(1);
  // Allocation failure comes back as E_OUTOFMEMORY, with the out pointer cleared and no lock
  // taken.
  EXPECT_EQ(f.CreateInstance(nullptr, IID_IUnknown, &p), E_OUTOFMEMORY);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(_Module.cuenta_bloqueos(), 0);
}

TEST_F(Automatizacion, EnlaceTardio) {
  IAutoKalovet* a = crear();
  UINT cuenta = 0;
  // There is one type description: index 1 is out of range, and index 0 is served with locale
  // 0x0409.
  EXPECT_EQ(a->GetTypeInfoCount(&cuenta), S_OK);
  EXPECT_EQ(cuenta, 1u);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(a->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
  ASSERT_EQ(a->GetTypeInfo(0, 0x0409, &info), S_OK);
  const DeclTipo* attr = nullptr;
  info->GetTypeAttr(&attr);
  EXPECT_EQ(attr->guid, IID_IAutoKalovet);
  info->Release();
  // Names match in any case: EnviaStr is DISPID 1 and ConsultaStr is DISPID 2.
  for (const char16_t* n : {u"EnviaStr", u"enviastr", u"ENVIASTR", u"eNvIaStR"}) {
    OLECHAR* nombres[] = {const_cast<OLECHAR*>(n)};
    DISPID id = 0;
    EXPECT_EQ(a->GetIDsOfNames(IID_NULL, nombres, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 1);
  }
  for (const char16_t* n : {u"ConsultaStr", u"consultastr", u"CONSULTASTR"}) {
    OLECHAR* nombres[] = {const_cast<OLECHAR*>(n)};
    DISPID id = 0;
    EXPECT_EQ(a->GetIDsOfNames(IID_NULL, nombres, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 2);
  }
  DISPPARAMS ninguno{nullptr, nullptr, 0, 0};
  VARIANT r;
  VariantInit(&r);
  // Invoking DISPID 2 with no arguments puts ConsultaStr's reply in the result as a BSTR, which
  // VariantClear frees.
  ASSERT_EQ(a->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &ninguno, &r, nullptr, nullptr), S_OK);
  ASSERT_EQ(r.vt, VT_BSTR);
  EXPECT_EQ(ansi_de_bstr(r.bstrVal), sim.estado);
  VariantClear(&r);
  // The interface argument must be IID_NULL; any other value gives DISP_E_UNKNOWNINTERFACE.
  EXPECT_EQ(a->Invoke(2, IID_IDispatch, 0, DISPATCH_METHOD, &ninguno, &r, nullptr, nullptr), DISP_E_UNKNOWNINTERFACE);
  a->Release();
}

TEST_F(Automatizacion, SinBibliotecaRegistradaSoloFallaIDispatch) {
  // Deleting the registry file drops the library registration made in SetUp. Dispatch calls that
  // need the type description then fail, while a direct call through the interface does not need
  // it.
  std::remove(registro.c_str());
  IAutoKalovet* a = crear();
  OLECHAR nombre[] = u"EnviaStr";
  OLECHAR* nombres[] = {nombre};
  DISPID id;
  EXPECT_EQ(a->GetIDsOfNames(IID_NULL, nombres, 1, 0, &id), TYPE_E_LIBNOTREGISTERED);
  DISPPARAMS ninguno{nullptr, nullptr, 0, 0};
  EXPECT_EQ(a->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &ninguno, nullptr, nullptr, nullptr), TYPE_E_LIBNOTREGISTERED);
  BSTR s = nullptr;
  EXPECT_EQ(a->ConsultaStr(&s), S_OK);  // the virtual table still works
  SysFreeString(s);
  a->Release();
}

TEST_F(Automatizacion, ConsultaStrDevuelveElEstadoYLoMuestraEnMemo1) {
  IAutoKalovet* a = crear();
  BSTR s1 = nullptr, s2 = nullptr;
  ASSERT_EQ(a->ConsultaStr(&s1), S_OK);
  ASSERT_EQ(a->ConsultaStr(&s2), S_OK);
  EXPECT_EQ(ansi_de_bstr(s1), sim.estado);
  EXPECT_EQ(ansi_de_bstr(s2), sim.estado);
  // Two calls give two strings, and each is the caller's to free.
  EXPECT_NE(s1, s2);  // a new string each time, which the caller frees
  EXPECT_EQ(sim.memo1, sim.estado);
  EXPECT_TRUE(sim.aplicados.empty());
  SysFreeString(s1);
  SysFreeString(s2);
  // A null out pointer gives E_POINTER.
  EXPECT_EQ(a->ConsultaStr(nullptr), E_POINTER);
  // A reply that is not plain ASCII is shown as its wide form reads back: a
  // byte that is no character becomes U+FFFD there too.
  sim.estado = "\xC3\xA9 \xFF";
  ASSERT_EQ(a->ConsultaStr(&s1), S_OK);
  EXPECT_EQ(std::u16string(vista(s1)), u"\u00E9 \uFFFD");
  EXPECT_EQ(sim.memo1, "\xC3\xA9 \xEF\xBF\xBD");
  SysFreeString(s1);
  a->Release();
}

// A text for EnviaStr: the variant the client passes (filled in on an empty
// one) and the text the simulator shows and applies.
struct FilaEnvia {
  const char* nombre;
  // Fills a variant already set up by VariantInit. Any string it allocates is freed by the test's
  // VariantClear.
  void (*relleno)(VARIANT&);
  // The text that memo2 and the apply link must both get; it is empty for VT_NULL and VT_ERROR.
  const char* texto;
};

// "lectura" is shown and applied as given, not answered. Numbers become their decimal text:
// 1000000000 with no grouping or exponent, and 2.5 as "2.5".
const FilaEnvia filas_envia[] = {
    {.nombre = "cadena",
     .relleno =
         [](VARIANT& v) {
           v.vt = VT_BSTR;
           v.bstrVal = bstr_de("0000000000000001,2.5,-1");
         },
     .texto = "0000000000000001,2.5,-1"},
    {.nombre = "lectura no es una peticion",
     .relleno =
         [](VARIANT& v) {
           v.vt = VT_BSTR;
           v.bstrVal = bstr_de("lectura");
         },
     .texto = "lectura"},
    {.nombre = "entero",
     .relleno =
         [](VARIANT& v) {
           v.vt = VT_I4;
           v.lVal = 1000000000;
         },
     .texto = "1000000000"},
    {.nombre = "real",
     .relleno =
         [](VARIANT& v) {
           v.vt = VT_R8;
           v.dblVal = 2.5;
         },
     .texto = "2.5"},
    {.nombre = "nulo", .relleno = [](VARIANT& v) { v.vt = VT_NULL; }, .texto = ""},
    {.nombre = "valor de error",
     .relleno =
         [](VARIANT& v) {
           v.vt = VT_ERROR;
           v.scode = DISP_E_TYPEMISMATCH;
         },
     .texto = ""},
};

class EnviaStrVariante : public Automatizacion, public ::testing::WithParamInterface<FilaEnvia> {};

TEST_P(EnviaStrVariante, MuestraYAplicaElTexto) {
  const FilaEnvia& c = GetParam();
  IAutoKalovet* a = crear();
  VARIANT v;
  VariantInit(&v);
  c.relleno(v);
  EXPECT_EQ(a->EnviaStr(v), S_OK);
  EXPECT_EQ(sim.memo2, c.texto);
  EXPECT_EQ(sim.aplicados, std::vector<std::string>{c.texto});
  // If memo1 keeps its start value, EnviaStr produced no reply.
  EXPECT_EQ(sim.memo1, "<<<<") << "nothing is answered";
  VariantClear(&v);
  a->Release();
}

INSTANTIATE_TEST_SUITE_P(Variantes, EnviaStrVariante, ::testing::ValuesIn(filas_envia),
                         soporte::nombre_fila<FilaEnvia>);

// EnviaStr through late binding.
TEST_F(Automatizacion, EnviaStrPorEnlaceTardio) {
  IAutoKalovet* a = crear();
  VARIANT numero;
  VariantInit(&numero);
  numero.vt = VT_I2;
  numero.iVal = -7;
  DISPPARAMS uno{&numero, nullptr, 1, 0};
  sim.aplicados.clear();
  // A VT_I2 argument passed through Invoke with DISPID 1 reaches EnviaStr as the text "-7".
  EXPECT_EQ(a->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &uno, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(sim.memo2, "-7");
  EXPECT_EQ(sim.aplicados, std::vector<std::string>{"-7"});
  a->Release();
}

TEST_F(Automatizacion, DosObjetosTrabajanSobreElMismoAlmacen) {
  IAutoKalovet* a = crear();
  IAutoKalovet* b = crear();
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = bstr_de("1000000000000000,0,0");
  a->EnviaStr(v);
  // The state link reads sim.estado on each call, so b sees the change even though a made the
  // earlier call.
  sim.estado = "cambiado";
  BSTR s = nullptr;
  b->ConsultaStr(&s);
  EXPECT_EQ(ansi_de_bstr(s), "cambiado");
  SysFreeString(s);
  VariantClear(&v);
  a->Release();
  b->Release();
}

struct FilaInterruptor {
  const char* nombre;
  const char* parametro;
  bool es;
};

const FilaInterruptor filas_interruptor[] = {
    {.nombre = "barra", .parametro = "/regserver", .es = true},
    {.nombre = "guion", .parametro = "-RegServer", .es = true},
    {.nombre = "barra y mayusculas", .parametro = "/REGSERVER", .es = true},
    {.nombre = "guion y mezcla", .parametro = "-regSERVER", .es = true},
    {.nombre = "sin barra ni guion", .parametro = "REGSERVER", .es = false},
    {.nombre = "con valor", .parametro = "/regserver:x", .es = false},
    {.nombre = "barra doble", .parametro = "//regserver", .es = false},
    {.nombre = "blanco tras la barra", .parametro = "/ regserver", .es = false},
    {.nombre = "vacio", .parametro = "", .es = false},
    {.nombre = "solo la barra", .parametro = "/", .es = false},
    {.nombre = "nombre mas corto", .parametro = "/regserve", .es = false},
    {.nombre = "barra invertida", .parametro = "\\regserver", .es = false},
};

class Interruptor : public ::testing::TestWithParam<FilaInterruptor> {};

TEST_P(Interruptor, ConBarraOGuionSinDistinguirMayusculas) {
  // es_interruptor wants exactly one leading "/" or "-" followed by the whole name in any case.
  // That is why "/regserver:x", "//regserver", "/ regserver" and "/regserve" all fail.
  EXPECT_EQ(Kalovet_atl::es_interruptor(GetParam().parametro, "REGSERVER"), GetParam().es) << GetParam().parametro;
}

INSTANTIATE_TEST_SUITE_P(Regserver, Interruptor, ::testing::ValuesIn(filas_interruptor),
                         soporte::nombre_fila<FilaInterruptor>);

TEST(Interruptores, HayInterruptorEnLaLinea) {
  // Only entries written as switches count; "Automation" without a prefix does not.
  EXPECT_TRUE(Kalovet_atl::hay_interruptor({"x", "-Automation"}, "AUTOMATION"));
  EXPECT_FALSE(Kalovet_atl::hay_interruptor({"x", "Automation"}, "AUTOMATION"));
}

TEST_F(Automatizacion, RegistroDeLaClaseYSuBorrado) {
  std::remove(registro.c_str());
  // Writes into a fresh registry file, since the old one was just removed, and into the D-Bus
  // service folder.
  ASSERT_EQ(_Module.registrar_servidor(), S_OK);
  auto reg = Registro::leer_texto(leer_archivo(registro));
  ASSERT_TRUE(reg);
  // The class's values, in the order they were written.
  std::vector<std::string> valores;
  for (const auto& c : reg->claves()) {
    if (c.ruta.find("TypeLib") != std::string::npos || c.ruta.find("Interface") != std::string::npos) continue;
    for (const auto& v : c.valores)
      valores.push_back(c.ruta.substr(18) + "|" + (v.nombre.empty() ? "@" : v.nombre) + "=" + v.dato);
  }
  const std::string clsid = "CLSID\\{EB615243-29DE-11D5-BB98-000001182375}";
  EXPECT_EQ(valores, (std::vector<std::string>{
                         clsid + "|@=Automation per a Kalovet",
                         clsid + "\\LocalServer32|@=/proc/self/exe /Automation",
                         clsid + "\\LocalServer32|ThreadingModel=Single",
                         "kalovet.AutoKalovet|@=Automation per a Kalovet",
                         "kalovet.AutoKalovet\\CLSID|@={EB615243-29DE-11D5-BB98-000001182375}",
                         clsid + "\\ProgID|@=kalovet.AutoKalovet",
                         clsid + "\\Version|@=1.0",
                         clsid + "\\Typelib|@={EB615240-29DE-11D5-BB98-000001182375}",
                     }));
  // The module's own registration of the library stands last: the program's
  // folder as help folder.
  const std::string lib = "HKEY_CLASSES_ROOT\\TypeLib\\{EB615240-29DE-11D5-BB98-000001182375}\\1.0";
  // The library's win32 entry holds the library file, here the program itself, and HELPDIR holds
  // its folder.
  EXPECT_EQ(*reg->leer(lib + "\\409\\win32", ""), "/proc/self/exe");
  EXPECT_EQ(*reg->leer(lib + "\\HELPDIR", ""), "/proc/self");
  // The service file starts the same command line as LocalServer32.
  EXPECT_EQ(leer_archivo(carpeta + "/servicios/kalovet.AutoKalovet.service"),
            "[D-BUS Service]\nName=kalovet.AutoKalovet\nExec=/proc/self/exe /Automation\n");

  // Unregistering removes the class and ProgID keys and the service file, but leaves the type
  // library registered.
  ASSERT_EQ(_Module.desregistrar_servidor(), S_OK);
  reg = Registro::leer_texto(leer_archivo(registro));
  ASSERT_TRUE(reg);
  for (const auto& c : reg->claves()) {
    EXPECT_EQ(c.ruta.find("{EB615243"), std::string::npos) << c.ruta;
    EXPECT_EQ(c.ruta.find("kalovet.AutoKalovet"), std::string::npos) << c.ruta;
  }
  EXPECT_NE(reg->buscar(lib), nullptr) << "the type library stays registered";
  EXPECT_NE(access((carpeta + "/servicios/kalovet.AutoKalovet.service").c_str(), F_OK), 0);
}

TEST_F(Automatizacion, SinBibliotecaEnElProgramaNoSeEscribeNiBorraNada) {
  ASSERT_EQ(_Module.registrar_servidor(), S_OK);
  const std::string antes = leer_archivo(registro);
  programa = "/bin/sh";  // a program file that carries no library, and no /bin/sh.tlb
  // Both calls fail with TYPE_E_CANTLOADLIBRARY and leave the registry file byte for byte as the
  // first registration wrote it.
  EXPECT_EQ(_Module.registrar_servidor(), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(_Module.desregistrar_servidor(), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(leer_archivo(registro), antes);
}

TEST_F(Automatizacion, BibliotecaJuntoAlProgramaComoTlb) {
  // A program file without the library: the module's own registration of the
  // library takes the file of the same name ending in ".tlb".
  std::system(("mkdir -p '" + carpeta + "/v1.2' && cp /bin/true '" + carpeta + "/v1.2/kalovet.bin' && cp /bin/true '" +
               carpeta + "/v1.2/kalovet'")
                  .c_str());
  std::system(("cp '" KALOVET_TLB_ARCHIVO "' '" + carpeta + "/v1.2/kalovet.tlb'").c_str());
  const std::string lib = "HKEY_CLASSES_ROOT\\TypeLib\\{EB615240-29DE-11D5-BB98-000001182375}\\1.0";
  // The folder name contains a dot, yet the test expects v1.2/kalovet.tlb for both "kalovet.bin"
  // and "kalovet". So the ".tlb" name is derived from the file name alone.
  for (const char* nombre : {"/v1.2/kalovet.bin", "/v1.2/kalovet"}) {
    std::remove(registro.c_str());
    programa = carpeta + nombre;
    ASSERT_EQ(_Module.registrar_biblioteca(), S_OK) << nombre;
    auto reg = Registro::leer_texto(leer_archivo(registro));
    ASSERT_TRUE(reg);
    EXPECT_EQ(*reg->leer(lib + "\\409\\win32", ""), carpeta + "/v1.2/kalovet.tlb") << nombre;
    EXPECT_EQ(*reg->leer(lib + "\\HELPDIR", ""), carpeta + "/v1.2") << nombre;
  }
  std::remove((carpeta + "/v1.2/kalovet.tlb").c_str());
  // With the .tlb gone and the last program file still carrying no library, registration fails.
  EXPECT_EQ(_Module.registrar_biblioteca(), TYPE_E_CANTLOADLIBRARY);
}

TEST_F(Automatizacion, RutaConBlancoEntreComillas) {
  programa = "/opt/mis programas/kalovet";
  // A path with a blank goes in double quotes, and a `"` or `$` inside it is escaped with a
  // backslash. A path with none of these stays bare.
  EXPECT_EQ(_Module.orden_servidor(), "\"/opt/mis programas/kalovet\" /Automation");
  programa = "/opt/a\"b$/kalovet";
  EXPECT_EQ(_Module.orden_servidor(), "\"/opt/a\\\"b\\$/kalovet\" /Automation");
  programa = "/usr/bin/kalovet";
  EXPECT_EQ(_Module.orden_servidor(), "/usr/bin/kalovet /Automation");
}

// The command line a server starts with: whether it runs on, and what the
// module asks of the platform when its last lock goes.
struct FilaSalida {
  const char* nombre;
  std::vector<std::string> linea;
  bool sigue;
  // The platform calls recorded when the lock count goes from 1 to 0: suspending class objects,
  // then posting the quit.
  std::vector<std::string> al_llegar_a_0;
};

// Only a real Automation switch, alone or with Embedding, ends the run when the last lock goes.
// /embedding alone and "automation" without a prefix post nothing, and every row runs on.
const FilaSalida filas_salida[] = {
    {.nombre = "automation", .linea = {"/automation"}, .sigue = true, .al_llegar_a_0 = {"suspender", "salida"}},
    {.nombre = "embedding y automation",
     .linea = {"-Embedding", "-AUTOMATION"},
     .sigue = true,
     .al_llegar_a_0 = {"suspender", "salida"}},
    {.nombre = "embedding", .linea = {"/embedding"}, .sigue = true, .al_llegar_a_0 = {}},
    {.nombre = "automation sin barra",
     .linea = {"automation"},
     .sigue = true,
     .al_llegar_a_0 = {}},  // not a switch: an ordinary start
};

class ReglaDeSalida : public Automatizacion, public ::testing::WithParamInterface<FilaSalida> {};

TEST_P(ReglaDeSalida, AlSoltarElUltimoBloqueo) {
  const FilaSalida& c = GetParam();
  Kalovet_atl::TATLModule m;
  m.fijar_plataforma(plataforma);
  EXPECT_EQ(m.arrancar(c.linea), c.sigue);
  m.Lock();
  // Two locks and one unlock leave 1, and nothing is asked yet; the second unlock reaches 0.
  m.Lock();
  m.Unlock();
  EXPECT_TRUE(sucesos.empty());
  m.Unlock();
  EXPECT_EQ(sucesos, c.al_llegar_a_0);
  // Hands the shared _Module back to fijar_modulo before the local m is destroyed.
  fijar_modulo(&_Module);
}

INSTANTIATE_TEST_SUITE_P(Lineas, ReglaDeSalida, ::testing::ValuesIn(filas_salida), soporte::nombre_fila<FilaSalida>);

TEST_F(Automatizacion, ComprobacionDeCierre) {
  // The check asks only while something is locked; No is the answer kept.
  _Module.fijar_plataforma(plataforma);
  // With no lock held, the check passes without asking.
  EXPECT_TRUE(_Module.comprobacion_cierre());
  EXPECT_TRUE(avisos.empty());
  IAutoKalovet* a = crear();
  respuesta_si = false;
  EXPECT_FALSE(_Module.comprobacion_cierre());
  respuesta_si = true;
  EXPECT_TRUE(_Module.comprobacion_cierre());
  // Two questions were asked, one for each check made while the object lived.
  ASSERT_EQ(avisos.size(), 2u);
  EXPECT_EQ(avisos[0],
            "COM Server Warning|There are still active COM objects in this application.  One or more clients may "
            "have references to these objects, so manually closing this application may cause those client "
            "application(s) to fail.\r\n\r\nAre you sure you want to close this application?");
  a->Release();
  // A lock taken through the factory counts like an object.
  EXPECT_TRUE(_Module.comprobacion_cierre());
  // A factory lock counts like a live object: the check asks again, and a No keeps the program
  // open.
  fabrica_AutoKalovet()->LockServer(1);
  respuesta_si = false;
  EXPECT_FALSE(_Module.comprobacion_cierre());
  EXPECT_EQ(avisos.size(), 3u);
  // Gives the factory lock back so TearDown finds 0.
  fabrica_AutoKalovet()->LockServer(0);
}

TEST_F(Automatizacion, UnBloqueoAntesDeTomarLaSalidaLaRetira) {
  Kalovet_atl::TATLModule m;
  m.fijar_plataforma(plataforma);
  ASSERT_TRUE(m.arrancar({"/automation"}));
  m.Lock();
  m.Unlock();
  // New clients go elsewhere before the quit is posted (and before Unlock
  // returns, so before the releasing client hears back).
  ASSERT_EQ(sucesos, (std::vector<std::string>{"suspender", "salida"}));
  // A creation that was on its way is served before the loop takes the quit:
  // its lock withdraws the quit, and the class takes new clients again.
  m.Lock();
  EXPECT_EQ(sucesos.back(), "reanudar");
  // The first quit's predicate now gives false, which is how the loop finds that quit after the
  // lock withdrew it.
  EXPECT_FALSE(salidas_pendientes[0]());
  EXPECT_FALSE(m.salida_tomada());
  // Its release ends the run the same way.
  sucesos.clear();
  m.Unlock();
  EXPECT_EQ(sucesos, (std::vector<std::string>{"suspender", "salida"}));
  // The second quit still stands, and taking it marks the module's quit as taken.
  EXPECT_TRUE(salidas_pendientes[1]());
  EXPECT_TRUE(m.salida_tomada());
  // Once the quit is taken, a late lock does not take clients back.
  sucesos.clear();
  m.Lock();
  // Once the quit is taken, a Lock no longer resumes the class objects.
  EXPECT_TRUE(sucesos.empty());
  fijar_modulo(&_Module);
}

// A command line and whether the server runs on and is left registered.
struct FilaRegistro {
  const char* nombre;
  std::vector<std::string> linea;
  bool sigue;
  bool registrado;
};

// "/regserver" registers and ends the run, even with "/unregserver" after it; "-UnRegServer" alone
// ends it with nothing registered. /automation and /embedding run on without writing the
// registration. A line with no switch, including REGSERVER without a prefix, runs on and
// registers.
const FilaRegistro filas_registro[] = {
    {.nombre = "regserver", .linea = {"/regserver"}, .sigue = false, .registrado = true},
    {.nombre = "regserver y unregserver", .linea = {"/regserver", "/unregserver"}, .sigue = false, .registrado = true},
    {.nombre = "unregserver", .linea = {"-UnRegServer"}, .sigue = false, .registrado = false},
    {.nombre = "regserver sin barra", .linea = {"REGSERVER"}, .sigue = true, .registrado = true},
    {.nombre = "sin parametros", .linea = {}, .sigue = true, .registrado = true},
    {.nombre = "automation", .linea = {"/automation"}, .sigue = true, .registrado = false},
    {.nombre = "embedding", .linea = {"/embedding"}, .sigue = true, .registrado = false},
};

class InterruptoresDeRegistro : public Automatizacion, public ::testing::WithParamInterface<FilaRegistro> {};

TEST_P(InterruptoresDeRegistro, TerminanEnSeguida) {
  const FilaRegistro& c = GetParam();
  // The run starts with no registry file, so any registration found afterwards was written by
  // arrancar.
  std::remove(registro.c_str());
  Kalovet_atl::TATLModule m;
  int objetos_clase = 0;
  auto p = plataforma;
  // Stands in for the platform's class object registration: it checks what the module passes,
  // hands back cookie 77 and counts the calls.
  p.registrar_objeto_clase = [&](const CLSID& clsid, const std::string& nombre, IUnknown*, ITypeInfo* interfaz,
                                 DWORD ctx, DWORD flags, DWORD* cookie) {
    EXPECT_EQ(clsid, Kalovet_tlb::CLSID_AutoKalovet);
    EXPECT_EQ(nombre, "kalovet.AutoKalovet");
    // The interface the objects serve, from the program as built: with
    // /automation no type library is registered at all.
    const DeclTipo* tipo = nullptr;
    EXPECT_TRUE(interfaz && SUCCEEDED(interfaz->GetTypeAttr(&tipo)) && tipo->guid == IID_IAutoKalovet);
    EXPECT_EQ(ctx, 4u);
    EXPECT_EQ(flags, 1u);
    *cookie = 77;
    ++objetos_clase;
    return S_OK;
  };
  int revocados = 0;
  // Revocation must receive the cookie that registration handed out.
  p.revocar_objeto_clase = [&](DWORD cookie) {
    EXPECT_EQ(cookie, 77u);
    ++revocados;
    return S_OK;
  };
  m.fijar_plataforma(p);
  EXPECT_EQ(m.arrancar(c.linea), c.sigue);
  // A class object is registered once, and only when the server runs on; terminar revokes it the
  // same number of times.
  EXPECT_EQ(objetos_clase, c.sigue ? 1 : 0);
  auto reg = Registro::leer_texto(leer_archivo(registro));
  // When no registry file was written, reg holds nothing, which counts as not registered.
  bool hay = reg && reg->buscar("HKEY_CLASSES_ROOT\\kalovet.AutoKalovet\\CLSID");
  EXPECT_EQ(hay, c.registrado);
  m.terminar();
  EXPECT_EQ(revocados, c.sigue ? 1 : 0);
  fijar_modulo(&_Module);
}

INSTANTIATE_TEST_SUITE_P(Lineas, InterruptoresDeRegistro, ::testing::ValuesIn(filas_registro),
                         soporte::nombre_fila<FilaRegistro>);
