// The server module's platform in the program kalovet: the program file's
// name, COM over the session bus, the quit message through Qt's event loop,
// the application's shutdown checks and message boxes; and the automation
// object's links to the message functions and to the communications window.
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <climits>
#include <optional>
#include <string>

#include "simulador/AutoKalovetImpl.h"
#include "simulador/Kalovet_atl.h"
#include "ventanas/aplicacion.h"
#include "com/bus.h"
#include "simulador/mensajes.h"
#include "simulador/tcpip.h"
#include "ventanas/cajas.h"  // the message boxes

namespace Kalovet_atl {

namespace {

std::string archivo_programa() {
  // No length limit of its own: the link is read until it fits.
  std::string ruta(PATH_MAX, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", ruta.data(), ruta.size());
    if (n < 0) return QCoreApplication::applicationFilePath().toStdString();
    if (static_cast<size_t>(n) < ruta.size()) {
      ruta.resize(static_cast<size_t>(n));
      return ruta;
    }
    ruta.resize(ruta.size() * 2);
  }
}

// The last texts of calls served before the communications window existed
// (a box shown while the forms are made runs a loop that serves calls).
std::optional<std::string> trasmes_pendiente;
std::optional<std::string> rebut_pendiente;

}  // namespace

void ventana_comunicaciones_creada() {
  if (!ChatForm) return;
  if (trasmes_pendiente) ChatForm->mostrar_trasmes(*trasmes_pendiente);
  if (rebut_pendiente) ChatForm->mostrar_rebut(*rebut_pendiente);
  trasmes_pendiente.reset();
  rebut_pendiente.reset();
}

void usar_plataforma_qt() {
  PlataformaServidor p;
  p.archivo_programa = archivo_programa;
  p.iniciar_com = [] { com::bus::CoInitialize(); };
  p.hilo_actual = [] { return static_cast<uint32_t>(::syscall(SYS_gettid)); };
  p.registrar_objeto_clase = com::bus::CoRegisterClassObject;
  p.revocar_objeto_clase = com::bus::CoRevokeClassObject;
  p.suspender_objetos_clase = com::bus::suspender_objetos_clase;
  p.reanudar_objetos_clase = com::bus::reanudar_objetos_clase;
  p.uninicializar_com = com::bus::CoUninitialize;
  p.publicar_salida = [](std::function<bool()> vigente) {
    // Like a quit message: taken at the next turn of whichever loop runs, it
    // ends that loop and every loop around it, without asking the shutdown
    // checks. Calls the bus delivered before it are served first.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [vigente = std::move(vigente)] {
          if (vigente()) QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
  };
  p.agregar_comprobacion_cierre = [](std::function<bool()> c) { ventanas::agregar_comprobacion_cierre(std::move(c)); };
  p.preguntar_aviso = [](const std::string& titulo, const std::string& texto) {
    ventanas::Caja caja;
    caja.titulo = titulo;
    caja.texto = texto;
    caja.botones = ventanas::Botones::SiNo;
    caja.icono = ventanas::Icono::Aviso;
    caja.no_por_defecto = true;
    return ventanas::caja_mensaje(caja) == ventanas::Respuesta::Si;
  };
  _Module.fijar_plataforma(std::move(p));

  fijar_enlaces_automatizacion({
      {componer_estado, aplicar_escritura},
      [](const std::string& t) {
        if (ChatForm)
          ChatForm->mostrar_trasmes(t);
        else
          trasmes_pendiente = t;
      },
      [](const std::string& t) {
        if (ChatForm)
          ChatForm->mostrar_rebut(t);
        else
          rebut_pendiente = t;
      },
  });
}

}  // namespace Kalovet_atl
