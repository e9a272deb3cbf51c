// The one application object of a Qt test program, created at the first call
// and kept until the process ends (never destroyed, so that no widget or
// timer outlives it at exit). A is the class the test needs:
// QCoreApplication for tests that only run programs, QApplication for widgets,
// ventanas::Aplicacion for the programs' own. The caller includes A's header.
// The name is the program's argv[0] and the application's name.
#pragma once

#include <string>

namespace soporte {

template <class A>
A* aplicacion(const char* nombre = "kalovet") {
  static std::string argv0 = nombre;
  static int argc = 1;
  static char* argv[] = {argv0.data(), nullptr};
  static A* app = new A(argc, argv);
  return app;
}

}  // namespace soporte
