/*
 * Keeps a process-wide list of close checks, which puede_cerrar asks in order. It also provides an
 * application object whose event delivery catches any exception that escapes a handler, shows it
 * in an error box through caja_mensaje, and keeps the event loop running.
 */
#include "ventanas/aplicacion.h"

#include <exception>
#include <string>
#include <vector>

#include "ventanas/cajas.h"

namespace ventanas {
namespace {

std::vector<Comprobacion>& comprobaciones() {
  static std::vector<Comprobacion> lista;
  return lista;
}

}  // namespace

void agregar_comprobacion_cierre(Comprobacion c) {
  // Empty callables are dropped, so puede_cerrar can call every entry without testing it first.
  if (c) comprobaciones().push_back(std::move(c));
}

void borrar_comprobaciones_cierre() { comprobaciones().clear(); }

bool puede_cerrar() {
  // A copy, so that a check that adds or removes checks does not upset the walk.
  const std::vector<Comprobacion> lista = comprobaciones();
  for (const Comprobacion& c : lista)
    if (!c()) return false;
  return true;
}

void mostrar_excepcion(const char* mensaje) {
  Caja caja;
  caja.titulo = QApplication::applicationName().toStdString();
  caja.texto = mensaje ? mensaje : "";
  // A full stop is added only to non-empty text that lacks one: "Fallo" becomes "Fallo.".
  if (!caja.texto.empty() && caja.texto.back() != '.') caja.texto += '.';
  caja.botones = Botones::OK;
  caja.icono = Icono::Error;
  caja_mensaje(caja);
}

Aplicacion::Aplicacion(int& argc, char** argv) : QApplication(argc, argv) {}

bool Aplicacion::notify(QObject* receptor, QEvent* evento) {
  try {
    return QApplication::notify(receptor, evento);
  } catch (const std::exception& e) {
    mostrar_excepcion(e.what());
  } catch (...) {
    mostrar_excepcion("Excepción desconocida");
  }
  // This is reached only after an exception, so the event counts as not handled.
  return false;
}

}  // namespace ventanas
