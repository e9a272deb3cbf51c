/*
 * Passes messages through a replaceable hook that by default prints to stderr, reads a monotonic
 * nanosecond counter, and picks the card backend. The backend choice rests on the TARJETA7240
 * environment variable: "virtual" or "kalovet" select those backends, and any other value, or
 * none, selects the hardware.
 */
#include "plataforma/comun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "plataforma/plataforma7240.h"

namespace plataforma {

uint32_t ultimo_error_valor = 0;

namespace {
mensaje7240 gancho = plataforma7240_mensaje_por_defecto;
}

// Null text or title reaches the hook as an empty string, so hooks never see null.
void mensaje(const char *texto, const char *titulo) { gancho(texto ? texto : "", titulo ? titulo : ""); }

int64_t contador() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t frecuencia() { return 1000000000; }

}  // namespace plataforma

extern "C" {

void plataforma7240_mensaje_por_defecto(const char *texto, const char *titulo) {
  if (titulo && *titulo)
    std::fprintf(stderr, "%s: %s\n", titulo, texto ? texto : "");
  else
    std::fprintf(stderr, "%s\n", texto ? texto : "");
  std::fflush(stderr);
}

// Passing null restores the default stderr hook.
void plataforma7240_fijar_mensaje(mensaje7240 g) { plataforma::gancho = g ? g : plataforma7240_mensaje_por_defecto; }

const struct plataforma7240 *plataforma7240_elegida(void) {
  // A function-local static is initialised once, on the first call, so changing TARJETA7240 later
  // has no effect.
  static const plataforma7240 *elegida = [] {
    const char *v = std::getenv("TARJETA7240");
    if (v && std::strcmp(v, "virtual") == 0) return plataforma7240_virtual();
    if (v && std::strcmp(v, "kalovet") == 0) return plataforma7240_kalovet();
    return plataforma7240_hardware();
  }();
  return elegida;
}

}  // extern "C"
