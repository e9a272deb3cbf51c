// Installs the windows layer's message boxes as the access layer's question
// and messages, and as the card library's message hook, in a program or test
// that carries the layer itself (the static kalovet_acceso). Programs linked
// against libkalovet_acceso.so need not call anything: the library reaches
// the same boxes through its Qt helper.
//
// The card library's message at load ("Unable to open VxD, ...") is shown
// before main runs and before the hook can be installed: it stays on
// standard error.
#pragma once

namespace acceso {
void usar_ventanas();
}
