// testkalovet: the card test panel. The card-or-simulator question comes up
// as the window is created, before it shows.
#include "prueba/f.h"

#include "ventanas/aplicacion.h"

int main(int argc, char** argv) {
  ventanas::Aplicacion app(argc, argv);  // an exception in a handler is shown and the program goes on
  QApplication::setApplicationName("testkalovet");
  TForm1 ventana;
  ventana.show();
  return app.exec();
}
