// Type libraries: the binary form, loading from a library file and from a
// program file, registration, and name lookup and calls through type information.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "simulador/Kalovet_tlb.h"
#include "com/biblioteca_tipos.h"
#include "com/bstr.h"
#include "com/registro.h"
#include "com/registro_tipos.h"
#include "com/variante.h"
#include "soporte/carpeta_temporal.h"

using namespace com;

namespace {

// A bare IAutoKalovet that records the calls that reach its ranuras.
struct Grabadora : Kalovet_tlb::IAutoKalovet {
  // Only the two interface methods do anything: AddRef and Release always return 1, so the stack
  // object is never freed through its count, and the IDispatch entry points return E_NOTIMPL, so a
  // successful Invoke can only come from the type information calling the method's slot directly.
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT EnviaStr(VARIANT Dato) override {
    // A BSTR argument is kept as ANSI text and any other type as "vt" plus its number, so a test
    // sees a wrong-typed argument instead of a crash; a VT_I4 argument would record "vt3".
    recibido = Dato.vt == VT_BSTR ? ansi_de_bstr(Dato.bstrVal) : "vt" + std::to_string(Dato.vt);
    // Both methods return this field, which lets a test make the method fail without changing the
    // call path.
    return resultado;
  }
  HRESULT ConsultaStr(BSTR* Dato) override {
    *Dato = bstr_de("estado");
    return resultado;
  }
  // The last argument EnviaStr received, as text.
  std::string recibido;
  // S_OK unless a test sets a failure to see how Invoke reports it.
  HRESULT resultado = S_OK;
};

// The interface's type information, with a reference the caller must Release. EXPECT is used
// rather than ASSERT because gtest's ASSERT only works in void functions; on failure the result
// may be null.
ITypeInfo* info_de_interfaz(ITypeLib* lib) {
  ITypeInfo* info = nullptr;
  EXPECT_EQ(lib->GetTypeInfoOfGuid(Kalovet_tlb::IID_IAutoKalovet, &info), S_OK);
  return info;
}

}  // namespace

TEST(BibliotecaTipos, FormaBinariaIdaYVuelta) {
  // The reader must accept exactly what the writer produces from the compiled-in declarations.
  auto bytes = escribir_biblioteca(Kalovet_tlb::declaraciones());
  DeclBiblioteca b;
  ASSERT_EQ(leer_biblioteca(bytes.data(), bytes.size(), b), S_OK);
  EXPECT_EQ(b.nombre, "kalovet");
  EXPECT_EQ(b.lcid, 0x0409u);
  EXPECT_EQ(b.ayuda, "kalovet Library");
  ASSERT_EQ(b.importa.size(), 1u);
  EXPECT_EQ(b.importa[0].archivo, "STDOLE2.TLB");
  // The interface comes first and the creatable class second; the containing-library test depends
  // on this order (index 1).
  ASSERT_EQ(b.tipos.size(), 2u);
  const DeclTipo& i = b.tipos[0];
  EXPECT_EQ(i.flags, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
  // The three IUnknown and four IDispatch methods take slots 0 to 6, so the interface's two
  // methods end at slot 8 and the slot count is 9.
  EXPECT_EQ(i.ranuras, 9);
  EXPECT_EQ(i.funciones[1].nombre, "ConsultaStr");
  EXPECT_EQ(i.funciones[1].slot, 8);
  // ConsultaStr takes a BSTR* out parameter, so its only parameter is marked as a pointer.
  EXPECT_TRUE(i.funciones[1].parametros[0].puntero);
  EXPECT_EQ(b.tipos[1].flags, TYPEFLAG_FCANCREATE);
  // Writing what was read must give back the same bytes, so reading drops nothing the writer
  // encodes.
  EXPECT_EQ(escribir_biblioteca(b), bytes);
}

TEST(BibliotecaTipos, CualquierRecorteOAnadidoSeRechaza) {
  auto bytes = escribir_biblioteca(Kalovet_tlb::declaraciones());
  DeclBiblioteca b;
  // Every strict prefix, from 0 bytes to one short of the whole, is refused as a bad format rather
  // than read in part; streaming n names the length that slipped through.
  for (size_t n = 0; n < bytes.size(); ++n) ASSERT_EQ(leer_biblioteca(bytes.data(), n, b), TYPE_E_UNSUPFORMAT) << n;
  // One trailing byte is refused too, so the reader requires the exact length, not just a
  // long-enough buffer.
  bytes.push_back(0);
  EXPECT_EQ(leer_biblioteca(bytes.data(), bytes.size(), b), TYPE_E_UNSUPFORMAT);
}

TEST(BibliotecaTipos, SeCargaDelArchivoDeLaBibliotecaYDelPrograma) {
  // This test program carries the library in its own file, as kalovet does.
  for (const std::string& archivo : {std::string(KALOVET_TLB_ARCHIVO), std::string("/proc/self/exe")}) {
    ITypeLib* lib = nullptr;
    ASSERT_EQ(LoadTypeLib(archivo, &lib), S_OK) << archivo;
    const DeclBiblioteca* attr = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
    EXPECT_EQ(attr->libid, Kalovet_tlb::LIBID_kalovet);
    EXPECT_EQ(lib->GetTypeInfoCount(), 2u);
    ITypeInfo* clase = nullptr;
    EXPECT_EQ(lib->GetTypeInfoOfGuid(Kalovet_tlb::CLSID_AutoKalovet, &clase), S_OK);
    // Drops the reference that GetTypeInfoOfGuid added.
    clase->Release();
    // A non-null junk value proves that a failed lookup writes nullptr rather than leaving the
    // pointer untouched.
    ITypeInfo* nada = reinterpret_cast<ITypeInfo*>(1);
    // IDispatch is not declared in this library (it comes from the imported one), so it is not
    // found here.
    EXPECT_EQ(lib->GetTypeInfoOfGuid(IID_IDispatch, &nada), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(nada, nullptr);
    lib->Release();
  }
}

TEST(BibliotecaTipos, ArchivosSinBiblioteca) {
  const soporte::CarpetaTemporal c("kalovet_tlb");
  std::ofstream(c.ruta() + "/basura") << "no soy nada";
  auto bytes = escribir_biblioteca(Kalovet_tlb::declaraciones());
  // The first 40 bytes of a real library: it is recognised as a library but cut short, which must
  // give TYPE_E_UNSUPFORMAT rather than the "cannot load" result of files that are not libraries
  // at all.
  std::ofstream(c.ruta() + "/rota.tlb", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 40);
  struct Caso {
    std::string archivo;
    HRESULT esperado;
  } casos[] = {
      {c.ruta() + "/no_existe", TYPE_E_CANTLOADLIBRARY},
      {c.ruta(), TYPE_E_CANTLOADLIBRARY},
      {c.ruta() + "/basura", TYPE_E_CANTLOADLIBRARY},
      {c.ruta() + "/rota.tlb", TYPE_E_UNSUPFORMAT},
      {"/bin/sh", TYPE_E_CANTLOADLIBRARY},  // a program file without the section
  };
  for (const auto& caso : casos) {
    // Starts non-null so each failure is seen to clear the out pointer.
    ITypeLib* lib = reinterpret_cast<ITypeLib*>(1);
    EXPECT_EQ(LoadTypeLib(caso.archivo, &lib), caso.esperado) << caso.archivo;
    EXPECT_EQ(lib, nullptr);
  }
}

TEST(BibliotecaTipos, RegistroYCargaPorIdentificador) {
  const soporte::CarpetaTemporal c("kalovet_tlb");
  // RegisterTypeLib writes to the file named here, which is read back below with cargar_registro.
  setenv("KALOVET_REGISTRO", (c.ruta() + "/registro.reg").c_str(), 1);
  ITypeLib* lib = nullptr;
  // Nothing is registered yet, so lookup by identifier fails before registration.
  EXPECT_EQ(LoadRegTypeLib(Kalovet_tlb::LIBID_kalovet, 1, 0, 0, &lib), TYPE_E_LIBNOTREGISTERED);
  ASSERT_EQ(LoadTypeLib(KALOVET_TLB_ARCHIVO, &lib), S_OK);
  ASSERT_EQ(RegisterTypeLib(lib, KALOVET_TLB_ARCHIVO, "/ayuda"), S_OK);
  lib->Release();
  Registro reg;
  ASSERT_EQ(cargar_registro(c.ruta() + "/registro.reg", reg), S_OK);
  // Keys hang under the library identifier and version "major.minor", here 1.0.
  const std::string base = "HKEY_CLASSES_ROOT\\TypeLib\\{EB615240-29DE-11D5-BB98-000001182375}\\1.0";
  EXPECT_EQ(*reg.leer(base, ""), "kalovet Library");
  // 409 is the library's lcid 0x0409 in hex; the win32 value is the path passed to
  // RegisterTypeLib.
  EXPECT_EQ(*reg.leer(base + "\\409\\win32", ""), KALOVET_TLB_ARCHIVO);
  EXPECT_EQ(*reg.leer(base + "\\FLAGS", ""), "0");
  EXPECT_EQ(*reg.leer(base + "\\HELPDIR", ""), "/ayuda");
  const std::string itf = "HKEY_CLASSES_ROOT\\Interface\\{EB615241-29DE-11D5-BB98-000001182375}";
  EXPECT_EQ(*reg.leer(itf, ""), "IAutoKalovet");
  // Each interface gets a proxy/stub entry and a link back to its library's identifier and
  // version.
  EXPECT_EQ(*reg.leer(itf + "\\ProxyStubClsid32", ""), "{00020424-0000-0000-C000-000000000046}");
  EXPECT_EQ(*reg.leer(itf + "\\TypeLib", ""), "{EB615240-29DE-11D5-BB98-000001182375}");
  EXPECT_EQ(*reg.leer(itf + "\\TypeLib", "Version"), "1.0");
  // Found for any locale, and for a lower minor version; not for another major one.
  EXPECT_EQ(LoadRegTypeLib(Kalovet_tlb::LIBID_kalovet, 1, 0, 0x0C0A, &lib), S_OK);
  // Drops the reference from the successful lookup with the other locale.
  lib->Release();
  EXPECT_EQ(LoadRegTypeLib(Kalovet_tlb::LIBID_kalovet, 2, 0, 0, &lib), TYPE_E_LIBNOTREGISTERED);
  // Asking for minor 1 when 1.0 is registered fails: a registered minor version may be above the
  // requested one, but not below it.
  EXPECT_EQ(LoadRegTypeLib(Kalovet_tlb::LIBID_kalovet, 1, 1, 0, &lib), TYPE_E_LIBNOTREGISTERED);
  // Keeps later tests in this process from using a registry file inside this test's folder.
  unsetenv("KALOVET_REGISTRO");
}

TEST(InfoTipo, LaBibliotecaQueLaContieneLlevaSuPropiaReferencia) {
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(KALOVET_TLB_ARCHIVO, &lib), S_OK);  // 1: ours
  ITypeInfo* clase = nullptr;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(Kalovet_tlb::CLSID_AutoKalovet, &clase), S_OK);  // 2: the type information's
  ITypeLib* contenedora = nullptr;
  UINT indice = 99;
  ASSERT_EQ(clase->GetContainingTypeLib(&contenedora, &indice), S_OK);  // 3: the caller's
  EXPECT_EQ(contenedora, lib);
  EXPECT_EQ(indice, 1u);  // the class follows the interface
  // The three references above plus this AddRef make 4.
  EXPECT_EQ(lib->AddRef(), 4u);
  EXPECT_EQ(lib->Release(), 3u);
  EXPECT_EQ(contenedora->Release(), 2u);
  // Without the index too; and a null result pointer is refused.
  ASSERT_EQ(clase->GetContainingTypeLib(&contenedora, nullptr), S_OK);
  // The second call without an index added one reference again, so the count returns from 3 to 2.
  EXPECT_EQ(contenedora->Release(), 2u);
  EXPECT_EQ(clase->GetContainingTypeLib(nullptr, &indice), E_POINTER);
  // After our own references are gone, the library stays usable because the class's type
  // information holds it.
  EXPECT_EQ(lib->Release(), 1u);  // the type information still holds it
  const DeclBiblioteca* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->nombre, "kalovet");
  // The type information's count reaches zero here.
  EXPECT_EQ(clase->Release(), 0u);
}

TEST(InfoTipo, NombresSinDistinguirMayusculas) {
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(KALOVET_TLB_ARCHIVO, &lib), S_OK);
  // Needs a matching Release for the type information as well as for the library.
  ITypeInfo* info = info_de_interfaz(lib);
  struct Caso {
    std::vector<std::u16string> nombres;
    HRESULT esperado;
    std::vector<DISPID> ids;
  } casos[] = {
      {{u"EnviaStr"}, S_OK, {1}},
      {{u"enviastr"}, S_OK, {1}},
      {{u"ENVIASTR"}, S_OK, {1}},
      {{u"ConsultaStr"}, S_OK, {2}},
      {{u"cONSULTAsTR"}, S_OK, {2}},
      {{u"EnviaStr", u"dato"}, S_OK, {1, 0}},
      {{u"EnviaStr", u"Otro"}, DISP_E_UNKNOWNNAME, {1, DISPID_UNKNOWN}},
      {{u"Envia"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
      {{u"QueryInterface"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
  };
  // Lookup ignores case; the first name is a member and any further names are its parameters,
  // numbered by position ("dato" is 0). An unknown name gets DISPID_UNKNOWN while the known ones
  // are still filled in. Inherited IUnknown members are not found by name.
  for (const auto& c : casos) {
    std::vector<const OLECHAR*> punteros;
    for (const auto& n : c.nombres) punteros.push_back(n.c_str());
    // Pre-filled with 99 so each slot, including failed ones, is seen to be written.
    std::vector<DISPID> ids(c.nombres.size(), 99);
    EXPECT_EQ(info->GetIDsOfNames(punteros.data(), static_cast<UINT>(punteros.size()), ids.data()), c.esperado);
    EXPECT_EQ(ids, c.ids);
  }
  info->Release();
  lib->Release();
}

TEST(InfoTipo, InvokeLlamaPorLaRanuraYConvierteResultados) {
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(KALOVET_TLB_ARCHIVO, &lib), S_OK);
  ITypeInfo* info = info_de_interfaz(lib);
  lib->Release();  // the type information keeps its library alive
  Grabadora g;
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_BSTR;
  arg.bstrVal = bstr_de("0000000000000001,2.5,-1");
  // Fields in order: arguments, named-argument ids, argument count, named count.
  DISPPARAMS uno{&arg, nullptr, 1, 0};
  DISPPARAMS ninguno{nullptr, nullptr, 0, 0};
  VARIANT r;
  VariantInit(&r);
  // Invoke calls the method through this object's slot, not through the object's own Invoke.
  EXPECT_EQ(info->Invoke(static_cast<Kalovet_tlb::IAutoKalovet*>(&g), 1, DISPATCH_METHOD, &uno, &r, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(g.recibido, "0000000000000001,2.5,-1");
  // EnviaStr returns nothing, so the result stays empty.
  EXPECT_EQ(r.vt, VT_EMPTY);
  // By reference, a variant reaches the method as the variant it points to.
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = &arg;
  DISPPARAMS por_ref{&ref, nullptr, 1, 0};
  g.recibido.clear();
  // A null result pointer is accepted.
  EXPECT_EQ(info->Invoke(&g, 1, DISPATCH_METHOD, &por_ref, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(g.recibido, "0000000000000001,2.5,-1");

  // ConsultaStr's out parameter is not passed as an argument; its value comes back as the result.
  ASSERT_EQ(info->Invoke(&g, 2, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &ninguno, &r, nullptr, nullptr), S_OK);
  ASSERT_EQ(r.vt, VT_BSTR);
  EXPECT_EQ(ansi_de_bstr(r.bstrVal), "estado");
  VariantClear(&r);

  struct Caso {
    const char* nombre;
    DISPID id;
    WORD flags;
    DISPPARAMS* p;
    HRESULT esperado;
  } casos[] = {
      {"miembro inexistente", 3, DISPATCH_METHOD, &ninguno, DISP_E_MEMBERNOTFOUND},
      {"propiedad en vez de metodo", 1, DISPATCH_PROPERTYPUT, &uno, DISP_E_MEMBERNOTFOUND},
      {"falta el argumento", 1, DISPATCH_METHOD, &ninguno, DISP_E_BADPARAMCOUNT},
      {"argumento de mas", 2, DISPATCH_METHOD, &uno, DISP_E_BADPARAMCOUNT},
      {"sin parametros", 2, DISPATCH_METHOD, nullptr, E_INVALIDARG},
  };
  // The cases cover an unknown DISPID (3), the wrong kind of call, one argument too few, and one
  // too many (ConsultaStr's out parameter does not count), plus null DISPPARAMS refused as an
  // invalid argument.
  for (const auto& c : casos)
    EXPECT_EQ(info->Invoke(&g, c.id, c.flags, c.p, &r, nullptr, nullptr), c.esperado) << c.nombre;
  DISPID nombrado = 0;
  // One named argument for parameter 0 is refused, since named arguments are not accepted.
  DISPPARAMS con_nombre{&arg, &nombrado, 1, 1};
  EXPECT_EQ(info->Invoke(&g, 1, DISPATCH_METHOD, &con_nombre, nullptr, nullptr, nullptr), DISP_E_NONAMEDARGS);
  // A failing method comes back as an exception carrying its result.
  g.resultado = E_FAIL;
  EXCEPINFO ex;
  EXPECT_EQ(info->Invoke(&g, 2, DISPATCH_METHOD, &ninguno, &r, &ex, nullptr), DISP_E_EXCEPTION);
  EXPECT_EQ(ex.scode, E_FAIL);
  // The failed call leaves no result behind.
  EXPECT_EQ(r.vt, VT_EMPTY);
  // Frees the argument's BSTR, which Invoke and the recorder only read.
  VariantClear(&arg);
  info->Release();
}
