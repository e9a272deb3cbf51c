// The command-line switches of the simulator's live sources and sinks: a
// simulated plant on the card's signals, the trend window, and the recording
// and replay of a run.
//
//   /Planta:deposito     the tank plant steps on the store from the start
//                        (/Planta:ninguna: no plant, the default)
//   /Tendencias          the window "Tendencias" opens at the start
//   /Grabar:FILE.csv     every change of the store is written to FILE
//   /Reproducir:FILE.csv the inputs follow FILE at its own pace
//
// A parameter is one of these when its first character is "/" or "-" and the
// switch's name follows, compared without regard to case; the name of a
// switch with a value is followed by ":" and the value, taken as it is (a
// file name keeps its case). A switch given twice takes its last value.
// Parameters that are none of these are left to the server module (REGSERVER,
// UNREGSERVER, AUTOMATION, EMBEDDING) or ignored as before; "/Tendencias:x" is
// no switch, as "/regserver:x" is none.
//
// Pure code: no Qt.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class tipo_planta { ninguna, deposito };

// "deposito" (also "depósito") and "ninguna", without regard to the case of
// their ASCII letters; nothing for any other name.
std::optional<tipo_planta> planta_de_nombre(std::string_view nombre);

struct opciones_proceso {
  std::optional<tipo_planta> planta;  // none: the switch was not given
  bool tendencias = false;
  std::string grabar;      // empty: no recording
  std::string reproducir;  // empty: no replay
  // One clear message per faulty switch (an unknown plant, a missing file
  // name); such a switch is left out of the fields above.
  std::vector<std::string> errores;
};

opciones_proceso leer_opciones_proceso(const std::vector<std::string>& parametros);
