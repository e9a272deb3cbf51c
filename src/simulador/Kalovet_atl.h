// The server module of kalovet: kalovet is at once a windowed program and a
// local automation server for the class AutoKalovet. The module handles the
// command-line switches, registers and unregisters the class, registers the
// class object, keeps the lock count with its quit rule and supplies the
// shutdown check. What it needs of the platform (the program file's name, the
// bus, the message loop, message boxes) comes through `PlataformaServidor`, so
// the module itself is plain code.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "com/interfaces.h"
#include "com/objeto.h"

namespace Kalovet_atl {

// A parameter is the switch `nombre` when its first character is "/" or "-"
// and the rest equals the name without regard to case.
bool es_interruptor(std::string_view parametro, std::string_view nombre);
bool hay_interruptor(const std::vector<std::string>& parametros, std::string_view nombre);
// The command line registers or unregisters and ends ("REGSERVER", "UNREGSERVER").
bool solo_registro(const std::vector<std::string>& parametros);

inline constexpr com::DWORD CLSCTX_LOCAL_SERVER = 4;
inline constexpr com::DWORD REGCLS_MULTIPLEUSE = 1;

// The shutdown warning (string resources 65408, 65409 + 65410).
inline constexpr const char* TITULO_AVISO = "COM Server Warning";
inline constexpr const char* TEXTO_AVISO =
    "There are still active COM objects in this application.  One or more clients may have references to these "
    "objects, so manually closing "
    "this application may cause those client application(s) to fail.\r\n\r\n"
    "Are you sure you want to close this application?";

struct PlataformaServidor {
  // The program file's full name.
  std::function<std::string()> archivo_programa;
  // COM initialisation of the main thread (before the module's own steps).
  std::function<void()> iniciar_com;
  std::function<uint32_t()> hilo_actual;
  // Registers the class object; `interfaz` is the type information of the
  // interface its objects serve by their virtual table.
  std::function<com::HRESULT(const com::CLSID&, const std::string& nombre, com::IUnknown* fabrica,
                             com::ITypeInfo* interfaz, com::DWORD contexto, com::DWORD flags, com::DWORD* cookie)>
      registrar_objeto_clase;
  std::function<com::HRESULT(com::DWORD cookie)> revocar_objeto_clase;
  // The class object stops taking new clients, and returns once new clients
  // can no longer reach it (their next creation starts a new server); or it
  // takes them again.
  std::function<void()> suspender_objetos_clase;
  std::function<void()> reanudar_objetos_clase;
  std::function<void()> uninicializar_com;
  // The quit message to the main thread. The loop that takes it, nested or
  // not, asks `vigente` and, while it holds, ends every running loop without
  // the shutdown checks.
  std::function<void(std::function<bool()> vigente)> publicar_salida;
  // Adds a check to the application's shutdown checks.
  std::function<void(std::function<bool()>)> agregar_comprobacion_cierre;
  // The warning box (Yes/No, warning icon, No the default); true for Yes.
  std::function<bool(const std::string& titulo, const std::string& texto)> preguntar_aviso;
};

class TATLModule : public com::Modulo {
 public:
  TATLModule();

  void fijar_plataforma(PlataformaServidor p) { plataforma_ = std::move(p); }

  // The start-up hook: COM, the module, the command line, the shutdown check.
  // False when the process must end at once (REGSERVER, UNREGSERVER).
  bool arrancar(const std::vector<std::string>& parametros);
  // Exit: revokes the class object if the run flag is set, then COM goes.
  void terminar();

  // Adds 1. A lock taken while the quit message waits withdraws the quit (the
  // new object's client must not lose its server) and the class object takes
  // new clients again.
  int32_t Lock() override;
  // Subtracts 1, then the quit rule: at 0, with "AUTOMATION" on the command
  // line, the class object stops taking new clients and the quit message goes
  // to the main thread. Both happen before Unlock returns, so before the
  // client whose release this is hears back.
  int32_t Unlock() override;
  int32_t cuenta_bloqueos() const { return lock_count_.load(); }

  // The quit message has been taken: the run ends. A quit taken before the
  // main loop runs (by a box shown while the forms are made) ends the run as
  // well, so the program asks this before it runs its loop.
  bool salida_tomada() const { return salida_tomada_; }

  // The shutdown check: allows the end at once when nothing is locked;
  // otherwise asks, and Yes allows it.
  bool comprobacion_cierre();

  // Registration of the class (eight values, the activation file, the type
  // library) and the module's second registration of the type library.
  com::HRESULT registrar_servidor();
  com::HRESULT desregistrar_servidor();
  // The module's second registration of the type library, from the program
  // file, or else from the file of the same name ending in ".tlb".
  com::HRESULT registrar_biblioteca();
  // The LocalServer32 command: the program file as one command word (see
  // com::palabra_orden) followed by " /Automation".
  std::string orden_servidor() const;

  bool bandera_ejecucion() const { return run_flag_; }
  uint32_t hilo_principal() const { return main_thread_id_; }
  com::DWORD cookie() const { return cookie_; }
  const std::vector<std::string>& parametros() const { return parametros_; }

 private:
  com::HRESULT registrar_clase();
  // Asked by the loop that takes the quit message: it holds while nothing is
  // locked.
  bool tomar_salida();

  uint32_t main_thread_id_ = 0;
  bool run_flag_ = true;
  std::atomic<int32_t> lock_count_{0};
  com::DWORD cookie_ = 0;
  bool registrado_ = false;
  bool suspendido_ = false;  // the class object takes no new clients
  bool salida_tomada_ = false;
  std::vector<std::string> parametros_;
  PlataformaServidor plataforma_;
};

// The module, with static lifetime.
extern TATLModule _Module;

// The program's platform for the module (Qt, the session bus, the windows
// layer) and the automation object's links to the message functions and the
// communications window. Defined by the program's glue (Kalovet_atl_qt.cpp).
void usar_plataforma_qt();
// The communications window exists: it shows the texts of the calls served
// before it did (a box shown while the forms are made serves calls).
void ventana_comunicaciones_creada();

}  // namespace Kalovet_atl
