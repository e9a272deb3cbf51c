// kalovet, the signal simulator: start-up in the system's order.
#include <exception>

#include <string>
#include <vector>

#include "simulador/Kalovet_atl.h"
#include "ventanas/aplicacion.h"
#include "simulador/estado.h"
#include "simulador/fp.h"
#include "simulador/opciones_proceso.h"
#include "simulador/proceso.h"
#include "simulador/modbus_control.h"
#include "simulador/propa.h"
#include "simulador/tcpip.h"

int main(int argc, char* argv[]) {
  // 1. The signal store, before anything else.
  iniciar_estado();

  // 2. The application's initialisation step: COM, the server module, the
  //    command line and the shutdown check. REGSERVER and UNREGSERVER end
  //    here, before any window exists; they run before the application
  //    object too, so that they work without a display.
  const std::vector<std::string> parametros(argv + 1, argv + argc);
  Kalovet_atl::usar_plataforma_qt();
  if (Kalovet_atl::solo_registro(parametros)) {
    Kalovet_atl::_Module.arrancar(parametros);
    return 0;
  }

  ventanas::Aplicacion app(argc, argv);
  try {
    if (!Kalovet_atl::_Module.arrancar(parametros)) return 0;

    // 3. The forms, in this order; the first is the main window.
    fprin = new Tfprin;
    ChatForm = new TChatForm;  // starts listening on port 1024
    Kalovet_atl::ventana_comunicaciones_creada();
    Propaganda = new TPropaganda;
    // The live sources and sinks (plant, recording, replay, trends): nothing
    // runs until a switch or a menu item asks for it.
    proceso = new TProceso(fprin);
    // The Modbus server, off unless the command line asks for it.
    arrancar_modbus(parametros);

    // 4. The message loop; the panel's first showing shows the splash. A box
    //    shown while the forms were made, or the splash's first showing, runs
    //    events too: a quit message taken there ends the run here. The
    //    switches of the live sources take effect once the panel shows, so
    //    that a recording starts from the signals the panel shows and the
    //    plant's time from the end of the splash's second.
    auto sigue = [] { return !Kalovet_atl::_Module.salida_tomada(); };
    if (sigue()) fprin->show();
    if (sigue()) proceso->aplicar(leer_opciones_proceso(parametros));
    if (sigue()) app.exec();
  } catch (const std::exception& e) {
    ventanas::mostrar_excepcion(e.what());
  }
  // 5. Exit: the class object is revoked (while the application and its bus
  //    connection still exist), then COM goes.
  Kalovet_atl::_Module.terminar();
  return 0;
}
