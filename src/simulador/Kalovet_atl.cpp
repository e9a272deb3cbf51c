/*
 * Server module of kalovet. Switch helpers read the command line, and arrancar uses them to
 * register, unregister or run. The lock count drives the quit rule: Unlock at zero under
 * "AUTOMATION" suspends the class object and posts a quit that tomar_salida checks when it is
 * taken, and a later Lock resumes the class object. Registration loads the type library from the
 * program file, writes the class and ProgID keys, the bus service and the library. Every platform
 * hook is reached through plataforma_.
 */
#include "simulador/Kalovet_atl.h"

#include <cstdio>

#include "simulador/AutoKalovetImpl.h"
#include "simulador/Kalovet_tlb.h"
#include "com/activacion.h"
#include "com/archivos.h"
#include "com/biblioteca_tipos.h"
#include "com/ptr.h"
#include "com/registro.h"
#include "com/registro_tipos.h"

using namespace com;

namespace Kalovet_atl {

// Constructed before main, so fijar_modulo has run before any object is made.
TATLModule _Module;

namespace {

// Uppercases ASCII letters only, so 'a' (97) becomes 'A' (65) and other bytes are unchanged.
char mayuscula(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

const std::string& clave_clase() {
  static const std::string c = std::string(HKCR) + "\\CLSID\\" + texto_guid(Kalovet_tlb::CLSID_AutoKalovet);
  return c;
}

// Loads the type library from the program file and checks that it holds the class.
HRESULT cargar_con_clase(const std::string& archivo, Ptr<ITypeLib>& lib) {
  HRESULT r = LoadTypeLib(archivo, lib.put());
  if (FAILED(r)) return r;
  Ptr<ITypeInfo> clase;
  r = lib->GetTypeInfoOfGuid(Kalovet_tlb::CLSID_AutoKalovet, clase.put());
  // A library that lacks the class is dropped, so the caller gets an empty Ptr with the failure
  // code.
  if (FAILED(r)) lib.reset();
  return r;
}

// IAutoKalovet as the program was built with it: the class object serves it by
// the objects' virtual table, which needs no registered type library.
Ptr<ITypeInfo> info_IAutoKalovet() {
  Ptr<ITypeLib> lib;
  Ptr<ITypeInfo> info;
  if (SUCCEEDED(crear_biblioteca(Kalovet_tlb::declaraciones(), lib.put())))
    lib->GetTypeInfoOfGuid(Kalovet_tlb::IID_IAutoKalovet, info.put());
  return info;
}

}  // namespace

bool es_interruptor(std::string_view p, std::string_view nombre) {
  // Takes only a one-character prefix, then matches the exact length ignoring case: "-regserver"
  // matches "REGSERVER", while "regserver" and "/REGSERVERX" do not.
  if (p.empty() || (p[0] != '/' && p[0] != '-')) return false;
  p.remove_prefix(1);
  if (p.size() != nombre.size()) return false;
  for (size_t i = 0; i < p.size(); ++i)
    if (mayuscula(p[i]) != mayuscula(nombre[i])) return false;
  return true;
}

bool hay_interruptor(const std::vector<std::string>& parametros, std::string_view nombre) {
  for (const auto& p : parametros)
    if (es_interruptor(p, nombre)) return true;
  return false;
}

bool solo_registro(const std::vector<std::string>& parametros) {
  return hay_interruptor(parametros, "REGSERVER") || hay_interruptor(parametros, "UNREGSERVER");
}

TATLModule::TATLModule() { fijar_modulo(this); }

int32_t TATLModule::Lock() {
  int32_t n = ++lock_count_;
  // After a quit has been taken, a new lock no longer resumes the class object.
  if (suspendido_ && !salida_tomada_) {
    suspendido_ = false;
    if (plataforma_.reanudar_objetos_clase) plataforma_.reanudar_objetos_clase();
  }
  return n;
}

int32_t TATLModule::Unlock() {
  int32_t n = --lock_count_;
  // Each drop to zero posts a quit, even when the class object is already suspended. Example:
  // unlock to 0 posts a quit, then a Lock makes 1 before it is delivered; tomar_salida then sees
  // 1, and the quit is ignored.
  if (n == 0 && hay_interruptor(parametros_, "AUTOMATION")) {
    if (!suspendido_) {
      suspendido_ = true;
      if (plataforma_.suspender_objetos_clase) plataforma_.suspender_objetos_clase();
    }
    if (plataforma_.publicar_salida) plataforma_.publicar_salida([this] { return tomar_salida(); });
  }
  return n;
}

bool TATLModule::tomar_salida() {
  if (lock_count_.load() != 0) return false;  // withdrawn by a later lock
  salida_tomada_ = true;
  return true;
}

bool TATLModule::comprobacion_cierre() {
  // With no lock, or with no box to ask through, closing is allowed without a question.
  if (lock_count_.load() <= 0) return true;
  if (!plataforma_.preguntar_aviso) return true;
  return plataforma_.preguntar_aviso(TITULO_AVISO, TEXTO_AVISO);
}

std::string TATLModule::orden_servidor() const {
  std::string archivo = plataforma_.archivo_programa ? plataforma_.archivo_programa() : std::string();
  return palabra_orden(archivo) + " /Automation";
}

HRESULT TATLModule::registrar_clase() {
  std::string archivo = plataforma_.archivo_programa();
  Ptr<ITypeLib> lib;
  HRESULT r = cargar_con_clase(archivo, lib);
  if (FAILED(r)) return r;
  const DeclBiblioteca* attr = nullptr;
  lib->GetLibAttr(&attr);
  char version[32];
  // The version key comes from the library's attributes, so major 1 and minor 0 give "1.0".
  std::snprintf(version, sizeof version, "%d.%d", attr->mayor, attr->menor);
  const std::string libid = texto_guid(attr->libid);
  const std::string clsid = clave_clase();
  const std::string progid = std::string(HKCR) + "\\" + Kalovet_tlb::PROGID_AutoKalovet;
  const std::string orden = orden_servidor();
  // All eight values are written in one modificar_registro call. Only if it succeeds are the bus
  // service and the type library registered.
  r = modificar_registro([&](Registro& reg) {
    reg.fijar(clsid, "", Kalovet_tlb::DESCRIPCION_AutoKalovet);
    reg.fijar(clsid + "\\LocalServer32", "", orden);
    reg.fijar(clsid + "\\LocalServer32", "ThreadingModel", "Single");
    reg.fijar(progid, "", Kalovet_tlb::DESCRIPCION_AutoKalovet);
    reg.fijar(progid + "\\CLSID", "", texto_guid(Kalovet_tlb::CLSID_AutoKalovet));
    reg.fijar(clsid + "\\ProgID", "", Kalovet_tlb::PROGID_AutoKalovet);
    reg.fijar(clsid + "\\Version", "", version);
    reg.fijar(clsid + "\\Typelib", "", libid);
    return S_OK;
  });
  if (SUCCEEDED(r)) {
    // The bus starts the server for a client with the same command.
    escribir_servicio_dbus(Kalovet_tlb::PROGID_AutoKalovet, orden);
    r = RegisterTypeLib(lib.get(), archivo, "");
  }
  return r;
}

HRESULT TATLModule::registrar_biblioteca() {
  std::string archivo = plataforma_.archivo_programa();
  Ptr<ITypeLib> lib;
  HRESULT r = LoadTypeLib(archivo, lib.put());
  if (FAILED(r)) {
    // The fallback replaces an extension only when its dot follows the last slash: "/a/k.exe"
    // gives "/a/k.tlb", and "/a.d/k" gives "/a.d/k.tlb".
    size_t punto = archivo.rfind('.');
    size_t barra = archivo.rfind('/');
    if (punto != std::string::npos && (barra == std::string::npos || punto > barra))
      archivo = archivo.substr(0, punto) + ".tlb";
    else
      archivo += ".tlb";
    r = LoadTypeLib(archivo, lib.put());
    if (FAILED(r)) return r;
  }
  return RegisterTypeLib(lib.get(), archivo, carpeta_de(plataforma_.archivo_programa()));
}

HRESULT TATLModule::registrar_servidor() {
  HRESULT r = registrar_clase();
  if (FAILED(r)) return r;
  return registrar_biblioteca();
}

HRESULT TATLModule::desregistrar_servidor() {
  Ptr<ITypeLib> lib;
  HRESULT r = cargar_con_clase(plataforma_.archivo_programa(), lib);
  if (FAILED(r)) return r;
  r = modificar_registro([&](Registro& reg) {
    reg.borrar_arbol(clave_clase());
    reg.borrar_arbol(std::string(HKCR) + "\\" + Kalovet_tlb::PROGID_AutoKalovet);
    return S_OK;
  });
  // The bus service is removed whatever the registry result was, and that result is what is
  // returned.
  borrar_servicio_dbus(Kalovet_tlb::PROGID_AutoKalovet);
  return r;
}

bool TATLModule::arrancar(const std::vector<std::string>& parametros) {
  // 1. COM on this thread before anything else.
  if (plataforma_.iniciar_com) plataforma_.iniciar_com();
  // 2. The module with its class table.
  parametros_ = parametros;
  // 3. The main thread.
  main_thread_id_ = plataforma_.hilo_actual ? plataforma_.hilo_actual() : 0;
  // 4. The command line; results of registration are not examined.
  if (hay_interruptor(parametros_, "REGSERVER")) {
    // REGSERVER is tested first, so a command line with both switches registers.
    registrar_servidor();
    run_flag_ = false;
  } else if (hay_interruptor(parametros_, "UNREGSERVER")) {
    desregistrar_servidor();
    run_flag_ = false;
  } else if (!hay_interruptor(parametros_, "AUTOMATION") && !hay_interruptor(parametros_, "EMBEDDING")) {
    // A plain start, without either server switch, registers the server every time and then runs.
    registrar_servidor();
  }
  if (!run_flag_) return false;
  if (plataforma_.registrar_objeto_clase) {
    // The class object keeps its own reference to the interface it serves.
    plataforma_.registrar_objeto_clase(Kalovet_tlb::CLSID_AutoKalovet, Kalovet_tlb::PROGID_AutoKalovet,
                                       fabrica_AutoKalovet(), info_IAutoKalovet().get(), CLSCTX_LOCAL_SERVER,
                                       REGCLS_MULTIPLEUSE, &cookie_);
    registrado_ = true;
  }
  // 5. The shutdown check.
  if (plataforma_.agregar_comprobacion_cierre)
    plataforma_.agregar_comprobacion_cierre([this] { return comprobacion_cierre(); });
  return true;
}

void TATLModule::terminar() {
  // The class object is revoked only if the run went ahead and the hook registered it. COM is
  // uninitialised last in every case.
  if (run_flag_ && registrado_ && plataforma_.revocar_objeto_clase) {
    plataforma_.revocar_objeto_clase(cookie_);
    registrado_ = false;
  }
  if (plataforma_.uninicializar_com) plataforma_.uninicializar_com();
}

}  // namespace Kalovet_atl
