// Installs the windows layer's message boxes as the access layer's question
// and messages, and as the card library's message hook. Both programs call it
// at start-up, after creating the application object.
//
// The card library's message at load ("Unable to open VxD, ...") is shown
// before main runs and before the hook can be installed: it stays on
// standard error.
#pragma once

namespace acceso {
void usar_ventanas();
}
