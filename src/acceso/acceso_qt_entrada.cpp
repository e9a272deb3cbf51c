// libkalovet_acceso_qt.so: the Qt side of libkalovet_acceso.so. The layer
// loads it only in a process that already has Qt Widgets loaded, and asks it
// before every question or message whether a box can be shown; the layer
// itself links no Qt, so console programs never load Qt.
#include "acceso/acceso_qt.h"
#include "plataforma/plataforma7240.h"

#include <QApplication>
#include <QThread>

#include <cstdlib>

#define ENTRADA extern "C" __attribute__((visibility("default")))

// 1 when a box can be shown now: a QApplication exists, this is its thread,
// and its screen is one a person sees (not Qt's offscreen or minimal
// platform) or the boxes are answered by KALOVET_RESPUESTAS. Then the card
// library's messages become boxes too (installed once).
ENTRADA int kalovet_acceso_qt_preparar() {
  const auto* app = qobject_cast<const QApplication*>(QCoreApplication::instance());
  if (app == nullptr || QThread::currentThread() != app->thread()) return 0;
  const QString plataforma = QGuiApplication::platformName();
  const bool invisible = plataforma == "offscreen" || plataforma == "minimal";
  if (invisible && std::getenv("KALOVET_RESPUESTAS") == nullptr) return 0;
  static const bool mensajes = [] {
    plataforma7240_fijar_mensaje(acceso::qt::mensaje_tarjeta);
    return true;
  }();
  (void)mensajes;
  return 1;
}

// The mode question's box: 6 Yes, 7 No, 2 Cancel or closed.
ENTRADA int kalovet_acceso_qt_preguntar(const char* titulo, const char* texto) {
  switch (acceso::qt::preguntar(titulo ? titulo : "", texto ? texto : "")) {
    case acceso::Respuesta::Si:
      return 6;
    case acceso::Respuesta::No:
      return 7;
    case acceso::Respuesta::Cancelar:
      return 2;
  }
  return 2;
}

ENTRADA void kalovet_acceso_qt_avisar(const char* texto) { acceso::qt::avisar(texto ? texto : ""); }
