#include "acceso_ventanas.h"

#include "cajas.h"
#include "plataforma7240.h"
#include "plataforma_acceso.h"

#include <QApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace acceso {
namespace {

Respuesta preguntar(const char* titulo, const char* texto) {
  ventanas::Caja caja;
  caja.titulo = titulo;
  caja.texto = texto;
  caja.botones = ventanas::Botones::SiNoCancelar;
  caja.icono = ventanas::Icono::Pregunta;
  switch (ventanas::caja_mensaje(caja)) {
    case ventanas::Respuesta::Si: return Respuesta::Si;
    case ventanas::Respuesta::No: return Respuesta::No;
    default: return Respuesta::Cancelar;
  }
}

void avisar(const char* texto) { ventanas::mostrar_mensaje(texto); }

// The card library's messages ("I need pcibios.vxd.", ...): a modal box with
// the library's caption and text and an OK button, answered and logged as
// every box of the program is. A box needs the application object and its
// thread; called without them (before the application exists, after it is
// gone, or from another thread) the message goes to standard error as the
// library's own default does.
void mensaje_tarjeta(const char* texto, const char* titulo) {
  const QCoreApplication* app = QCoreApplication::instance();
  if (qobject_cast<const QApplication*>(app) == nullptr || QThread::currentThread() != app->thread()) {
    plataforma7240_mensaje_por_defecto(texto, titulo);
    return;
  }
  ventanas::Caja caja;
  caja.titulo = titulo ? titulo : "";
  caja.texto = texto ? texto : "";
  caja.botones = ventanas::Botones::OK;
  ventanas::caja_mensaje(caja);
}

// The C runtime's normal exit, without closing the windows first.
void terminar(int estado) {
  std::fflush(nullptr);
  std::exit(estado);
}

}  // namespace

void usar_ventanas() {
  fijar_plataforma(Plataforma{preguntar, avisar, terminar});
  plataforma7240_fijar_mensaje(mensaje_tarjeta);
}

}  // namespace acceso
