#include "comun/locale_c.h"

#include <clocale>
#include <cstdio>
#include <locale.h>
#include <vector>

namespace {

// The C locale object, made once and never freed. Should it ever fail to be
// made (out of memory), the guards below change nothing: uselocale with a null
// locale only asks for the current one.
locale_t locale_c() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

en_locale_c::en_locale_c() : anterior_(uselocale(locale_c())) {}

en_locale_c::~en_locale_c() { uselocale(anterior_); }

std::string vformato_c(const char* formato, va_list args) {
  en_locale_c c;
  va_list copia;
  va_copy(copia, args);
  char corto[64];
  const int n = std::vsnprintf(corto, sizeof corto, formato, args);
  std::string texto;
  if (n >= 0 && static_cast<size_t>(n) < sizeof corto) {
    texto.assign(corto, static_cast<size_t>(n));
  } else if (n >= 0) {
    std::vector<char> largo(static_cast<size_t>(n) + 1);
    std::vsnprintf(largo.data(), largo.size(), formato, copia);
    texto.assign(largo.data(), static_cast<size_t>(n));
  }
  va_end(copia);
  return texto;
}

std::string formato_c(const char* formato, ...) {
  va_list args;
  va_start(args, formato);
  std::string texto = vformato_c(formato, args);
  va_end(args);
  return texto;
}

int escanear_c(const char* texto, const char* formato, ...) {
  en_locale_c c;
  va_list args;
  va_start(args, formato);
  const int n = std::vsscanf(texto, formato, args);
  va_end(args);
  return n;
}
