/*
 * Maps the access layer's question and messages onto the windows layer's boxes. preguntar shows a
 * Yes/No/Cancel box and folds every other outcome into Cancelar. mensaje_tarjeta shows a box only
 * when the application can show one, and otherwise falls back to the card library's default
 * output.
 */
#include "acceso/acceso_qt.h"

#include "ventanas/cajas.h"
#include "plataforma/plataforma7240.h"

#include <QApplication>
#include <QThread>

namespace acceso::qt {

Respuesta preguntar(const char* titulo, const char* texto) {
  ventanas::Caja caja;
  caja.titulo = titulo;
  caja.texto = texto;
  caja.botones = ventanas::Botones::SiNoCancelar;
  caja.icono = ventanas::Icono::Pregunta;
  switch (ventanas::caja_mensaje(caja)) {
    case ventanas::Respuesta::Si:
      return Respuesta::Si;
    case ventanas::Respuesta::No:
      return Respuesta::No;
    // Any answer other than Yes or No, such as a closed box, counts as Cancelar.
    default:
      return Respuesta::Cancelar;
  }
}

void avisar(const char* texto) { ventanas::mostrar_mensaje(texto); }

void mensaje_tarjeta(const char* texto, const char* titulo) {
  const QCoreApplication* app = QCoreApplication::instance();
  // The cast gives null when there is no application object or only a non-widget one, and boxes
  // may only be shown from the application's own thread.
  if (qobject_cast<const QApplication*>(app) == nullptr || QThread::currentThread() != app->thread()) {
    plataforma7240_mensaje_por_defecto(texto, titulo);
    return;
  }
  ventanas::Caja caja;
  // Null texts from the card library become empty strings.
  caja.titulo = titulo ? titulo : "";
  caja.texto = texto ? texto : "";
  caja.botones = ventanas::Botones::OK;
  ventanas::caja_mensaje(caja);
}

}  // namespace acceso::qt
