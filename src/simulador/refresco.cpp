/*
 * Keeps one process-wide table of panel refresh routines, built on first use, with every empty
 * member turned into a routine that does nothing, both at the start and on each replacement.
 */
#include "simulador/refresco.h"

#include <utility>

namespace {

RefrescoPanel completo(RefrescoPanel r) {
  for (auto* f : {&r.mostrar_DI, &r.mostrar_DO, &r.mostrar_AD, &r.mostrar_DA})
    if (!*f) *f = [] {};
  return r;
}

RefrescoPanel& rutinas() {
  static RefrescoPanel r = completo({});
  return r;
}

}  // namespace

void fijar_refresco_panel(RefrescoPanel r) { rutinas() = completo(std::move(r)); }

const RefrescoPanel& refresco_panel() { return rutinas(); }
