#include "acceso/acceso_ventanas.h"

#include "acceso/acceso_qt.h"
#include "plataforma/plataforma7240.h"
#include "acceso/plataforma_acceso.h"

#include <cstdio>
#include <cstdlib>

namespace acceso {
namespace {

// The C runtime's normal exit, without closing the windows first.
void terminar(int estado) {
  std::fflush(nullptr);
  std::exit(estado);
}

}  // namespace

void usar_ventanas() {
  fijar_plataforma(Plataforma{qt::preguntar, qt::avisar, terminar});
  plataforma7240_fijar_mensaje(qt::mensaje_tarjeta);
}

}  // namespace acceso
