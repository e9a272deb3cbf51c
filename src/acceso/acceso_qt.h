// The access layer's question and messages as the windows layer's boxes,
// shared by the programs' in-process setup (acceso_ventanas.h) and the Qt
// helper library libkalovet_acceso_qt.so that the layer loads by itself.
#pragma once

#include "acceso/plataforma_acceso.h"

namespace acceso::qt {

// The mode question: a modal box with Yes, No and Cancel and the question icon.
Respuesta preguntar(const char* titulo, const char* texto);

// The simple message dialog: the program's name as caption, the text, OK.
void avisar(const char* texto);

// The card library's messages (plataforma7240.h's hook): a modal box with the
// library's caption and text and an OK button where a box can be shown (the
// application object exists and this is its thread); otherwise standard
// error, as the library's own default does.
void mensaje_tarjeta(const char* texto, const char* titulo);

}  // namespace acceso::qt
