/*
 * Records each panel refresh by name in one shared list, so that tests can check which refreshes
 * ran and in what order.
 */
#include "comunicacion/refresco_grabador.h"

#include "simulador/refresco.h"

std::vector<std::string>& refrescos_llamados() {
  // A function-local static is built on first use and kept for the rest of the test run.
  static std::vector<std::string> v;
  return v;
}

void grabar_refrescos() {
  fijar_refresco_panel({
      [] { refrescos_llamados().push_back("DI"); },
      [] { refrescos_llamados().push_back("DO"); },
      [] { refrescos_llamados().push_back("AD"); },
      [] { refrescos_llamados().push_back("DA"); },
  });
  // Emptying the list last drops any names left by earlier tests.
  refrescos_llamados().clear();
}
