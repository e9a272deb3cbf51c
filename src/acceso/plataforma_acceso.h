// What the access layer needs from around it: the mode question, the simple
// message dialog and the end of the program. Until a program or a test
// installs its own (acceso_ventanas.h installs the windows layer's boxes),
// the layer asks wherever the program runs: a Qt box through the helper
// library libkalovet_acceso_qt.so when the process has a Qt application on a
// screen, else a question on the terminal, else it ends the program.
#pragma once

#include <functional>
#include <string>

namespace acceso {

enum class Respuesta { Si, No, Cancelar };

struct Plataforma {
  // A modal box with Yes, No and Cancel and the question icon.
  std::function<Respuesta(const char* titulo, const char* texto)> preguntar;
  // The simple message dialog: the text and an OK button.
  std::function<void(const char* texto)> avisar;
  // Ends the program with this exit status. Must not return (a test's
  // version may throw); if it does, the layer calls std::exit itself.
  std::function<void(int estado)> terminar;
  // Called at every IO_7240_Initial before anything else (may be null): the
  // default one attaches the Qt helper, which shows the card library's
  // messages as boxes from then on.
  std::function<void()> preparar = nullptr;
};

// The installed platform. Until one is installed: the question and messages
// as described above, the end is std::exit. Null members of an installed one
// take the default's, except preparar.
void fijar_plataforma(const Plataforma& plataforma);
const Plataforma& plataforma();

// The question on a terminal: writes kTextoConsola to standard output and
// reads lines from standard input (file descriptor 0, one byte at a time so
// that nothing after the answer's line is taken from the program). "S", "N"
// and "C" (either case, blanks around them ignored) answer Si, No and
// Cancelar; the end of the input answers Cancelar. Any other line asks again,
// at most kIntentosConsola times in all; then the program ends with
// kSinRespuestaConsola and exit status 1.
Respuesta preguntar_en_terminal();
inline constexpr int kIntentosConsola = 5;

// The mode question's answer given ahead, from KALOVET_MODO: "simulador" Si,
// "tarjeta" No (either case); unset or empty: no answer (false). Any other
// value ends the program with kModoNoValido and exit status 1.
bool modo_del_entorno(Respuesta& respuesta);

// Where the client library is looked for: first by the usual search for
// this file name, then at this fixed path. Tests point them elsewhere.
inline constexpr const char* kNombreLibreria = "libkalovet.so";
inline constexpr const char* kRutaFijaLibreria = "/opt/kalovet/libkalovet.so";
void fijar_rutas_libreria(std::string nombre, std::string ruta_fija);

// Texts the layer shows.
inline constexpr const char* kTituloPregunta = "Kalovet";
inline constexpr const char* kTextoPregunta =
    "Pulsa \"SI\" para usar el SIMULADOR\ny \"NO\" para usar la TARJETA de adquisición";
inline constexpr const char* kSinLibreria = "No encuentro la librería dinámica \"kalovet.dll\"";
inline constexpr const char* kNoConecta = "No puedo conectar";
inline constexpr const char* kTextoConsola =
    "Kalovet: pulsa \"S\" para usar el SIMULADOR, \"N\" para usar la TARJETA de adquisición "
    "o \"C\" para cancelar, y después Intro: ";
inline constexpr const char* kSinRespuestaConsola = "Kalovet: no entiendo la respuesta; el programa termina";
inline constexpr const char* kSinPregunta =
    "Kalovet: no hay pantalla ni terminal donde preguntar si usar el SIMULADOR o la TARJETA; "
    "indica KALOVET_MODO=simulador o KALOVET_MODO=tarjeta";
// Followed by the value and kModoNoValidoFin.
inline constexpr const char* kModoNoValido = "Kalovet: KALOVET_MODO=\"";
inline constexpr const char* kModoNoValidoFin = "\" no vale; usa KALOVET_MODO=simulador o KALOVET_MODO=tarjeta";

// The Qt helper library and its entry points (acceso_qt_entrada.cpp).
inline constexpr const char* kAyudanteQt = "libkalovet_acceso_qt.so";
inline constexpr const char* kBibliotecaQtWidgets = "libQt6Widgets.so.6";

// Puts the whole module state back to its start values (card mode, outputs
// and inputs 0, range −5..+5, channel 0), keeping the library loaded. Tests
// call it between cases.
void reiniciar_para_pruebas();

}  // namespace acceso

// The card-or-simulator question; called by IO_7240_Initial. The answer comes
// from KALOVET_MODO, else from the platform's question. Yes: loads the client
// library and calls kalovet_usar (simulator mode). No: card mode. Cancel ends
// the program with status 0. Returns 0.
int elegir_modo();
