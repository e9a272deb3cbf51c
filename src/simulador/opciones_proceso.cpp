/*
 * Turns the process's parameters into opciones_proceso. resto_interruptor checks each parameter
 * for a leading "/" or "-" and one of the four switch names, compared without regard to case. What
 * is left after the name decides whether the switch is taken. Value switches go through the valor
 * lambda, which adds a message to errores when nothing follows the colon. A switch given again
 * overwrites the field set by an earlier one.
 */
#include "simulador/opciones_proceso.h"

namespace {

char minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool iguales_sin_caso(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (minuscula(a[i]) != minuscula(b[i])) return false;
  return true;
}

// What follows the prefix when `p` is the switch `nombre`: nothing when it is
// not; "" for the bare switch; ":value" when a value follows.
std::optional<std::string_view> resto_interruptor(std::string_view p, std::string_view nombre) {
  // An empty parameter, or one without the leading sign, is no switch at all.
  if (p.empty() || (p[0] != '/' && p[0] != '-')) return std::nullopt;
  p.remove_prefix(1);
  // The name is matched as a prefix only, so "/PlantaX" passes here and is rejected by the colon
  // check below; "-planta:ninguna" leaves ":ninguna".
  if (p.size() < nombre.size() || !iguales_sin_caso(p.substr(0, nombre.size()), nombre)) return std::nullopt;
  p.remove_prefix(nombre.size());
  if (!p.empty() && p[0] != ':') return std::nullopt;
  return p;
}

}  // namespace

std::optional<tipo_planta> planta_de_nombre(std::string_view nombre) {
  // The accented letter in UTF-8, small or capital.
  if (iguales_sin_caso(nombre, "deposito") || iguales_sin_caso(nombre, "dep\xC3\xB3sito") ||
      iguales_sin_caso(nombre, "dep\xC3\x93sito"))
    return tipo_planta::deposito;
  if (iguales_sin_caso(nombre, "ninguna")) return tipo_planta::ninguna;
  return std::nullopt;
}

opciones_proceso leer_opciones_proceso(const std::vector<std::string>& parametros) {
  opciones_proceso o;
  // A value switch: the value after ":", or a message when there is none.
  auto valor = [&o](std::string_view resto, const std::string& parametro, const char* forma) {
    // Size 0 is the bare switch and size 1 is a lone ":"; neither has a value, so "/Grabar:" gives
    // the message with the form "/Grabar:ARCHIVO.csv".
    if (resto.size() <= 1) {
      o.errores.push_back("falta el valor en " + parametro + " (se escribe " + forma + ")");
      return std::optional<std::string>();
    }
    return std::optional<std::string>(resto.substr(1));
  };
  for (const std::string& p : parametros) {
    if (auto r = resto_interruptor(p, "Planta")) {
      if (auto nombre = valor(*r, p, "/Planta:deposito")) {
        if (auto t = planta_de_nombre(*nombre))
          o.planta = t;
        else
          o.errores.push_back("planta desconocida \"" + *nombre + "\" en " + p +
                              "; las plantas son deposito y ninguna: la planta queda apagada");
      }
    } else if (auto r = resto_interruptor(p, "Tendencias")) {
      // When a value follows /Tendencias, the parameter is matched but changes nothing and adds no
      // message.
      if (r->empty()) o.tendencias = true;
    } else if (auto r = resto_interruptor(p, "Grabar")) {
      if (auto archivo = valor(*r, p, "/Grabar:ARCHIVO.csv")) o.grabar = *archivo;
    } else if (auto r = resto_interruptor(p, "Reproducir")) {
      if (auto archivo = valor(*r, p, "/Reproducir:ARCHIVO.csv")) o.reproducir = *archivo;
    }
  }
  return o;
}
