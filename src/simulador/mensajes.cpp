#include "simulador/mensajes.h"

#include "simulador/estado.h"
#include "comun/locale_c.h"
#include "simulador/refresco.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Appends v as "%f" does in the C locale. std::to_chars with fixed notation and
// six decimals gives the same characters for every finite double; infinities
// and NaN go through printf itself so that their spelling is exactly "%f"'s.
void anadir_f(std::string& s, double v) {
  if (std::isfinite(v)) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    s.append(buf, r.ptr);
    return;
  }
  s += formato_c("%f", v);
}

}  // namespace

bool es_peticion_lectura(std::string_view texto) { return texto == kPeticionLectura; }

std::string componer_estado() {
  std::string s;
  s.reserve(176);
  for (int p = 0; p < 16; ++p) s.push_back(leer_DI(p) != 0 ? '1' : '0');
  s.push_back(',');
  for (int p = 0; p < 16; ++p) {
    anadir_f(s, leer_AD(p));
    if (p < 15) s.push_back(',');
  }
  return s;
}

namespace {

// Reads one voltage at p as "%lf" does, white space before it skipped, and
// returns how many characters it took; 0 when the text there is not a finite
// decimal number (see leer_escritura), and then v is left as it was. Runs in
// the C locale.
int leer_voltio(const char* p, double& v) {
  double leido = 0.0;
  int tomado = 0;
  if (std::sscanf(p, "%lf%n", &leido, &tomado) != 1) return 0;
  // Of everything "%lf" takes, only a hexadecimal form holds an 'x'; infinities,
  // NaN and decimal numbers beyond the range of a double come out non-finite.
  const auto n = static_cast<size_t>(tomado);
  if (std::memchr(p, 'x', n) || std::memchr(p, 'X', n) || !std::isfinite(leido)) return 0;
  v = leido;
  return tomado;
}

// White space as scanf skips it in the C locale.
bool blanco(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The voltage at p in the form the clients write it ("%lf": an optional "-",
// digits, a point, digits), ended by "," or the end of the text, read without
// scanf: such a text holds a finite decimal number that std::from_chars and
// "%lf" both round to the nearest double, so the value is the same. Returns
// the characters taken, 0 when the text there has any other form (which
// leer_voltio then reads).
int leer_voltio_llano(const char* p, double& v) {
  constexpr int kMaxLlano = 32;  // longer texts go through scanf
  int n = p[0] == '-' ? 1 : 0;
  const int cifras0 = n;
  while (n < kMaxLlano && p[n] >= '0' && p[n] <= '9') ++n;
  if (n == cifras0 || p[n] != '.') return 0;
  const int decimales0 = ++n;
  while (n < kMaxLlano && p[n] >= '0' && p[n] <= '9') ++n;
  if (n == decimales0 || (p[n] != ',' && p[n] != '\0')) return 0;
  double leido = 0.0;
  const auto r = std::from_chars(p, p + n, leido);
  if (r.ec != std::errc() || r.ptr != p + n) return 0;
  v = leido;
  return n;
}

}  // namespace

void leer_escritura(const std::string& texto, escritura_leida& e) {
  std::memset(e.campo, '0', sizeof e.campo - 1);
  e.campo[16] = '\0';
  e.voltios[0] = 0.0;
  e.voltios[1] = 0.0;
  // "%16s": white space skipped, then up to 16 characters that are not white
  // space, and a terminating zero; nothing at all when the text ends first.
  const char* p = texto.c_str();
  while (blanco(*p)) ++p;
  if (*p == '\0') return;
  int k = 0;
  while (k < 16 && *p != '\0' && !blanco(*p)) e.campo[k++] = *p++;
  e.campo[k] = '\0';
  // For each voltage a "," that must follow at once and a number; scanf (in
  // the C locale) reads every form but the clients' own.
  std::optional<en_locale_c> c;
  for (double& v : e.voltios) {
    if (*p != ',') return;
    int tomado = leer_voltio_llano(p + 1, v);
    if (tomado == 0) {
      if (!c) c.emplace();
      tomado = leer_voltio(p + 1, v);
    }
    if (tomado == 0) return;
    p += 1 + tomado;
  }
}

escritura_leida leer_escritura(const std::string& texto) {
  escritura_leida e;
  leer_escritura(texto, e);
  return e;
}

void aplicar_escritura(const std::string& texto) {
  const escritura_leida e = leer_escritura(texto);
  for (int p = 0; p < 16; ++p) fijar_DO(15 - p, e.campo[p] != '0' ? 1 : 0);
  fijar_DA(0, e.voltios[0]);
  fijar_DA(1, e.voltios[1]);
  const RefrescoPanel& panel = refresco_panel();
  panel.mostrar_DO();
  panel.mostrar_DA();
}
