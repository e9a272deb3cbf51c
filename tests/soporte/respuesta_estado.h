// The simulator's state reply, as a test's stand-in server sends it: the 16
// digital inputs as '1'/'0' (input 0 first), then the 16 analog inputs in
// volts, each as ",%f" in the C locale, whatever the process locale is.
#pragma once

#include <array>
#include <charconv>
#include <string>
#include <string_view>

namespace soporte {

// Inputs not given are 0 V: respuesta_estado(bits, {ad0, ad1}).
inline std::string respuesta_estado(std::string_view entradas, const std::array<double, 16>& ad = {}) {
  std::string s(entradas);
  for (double v : ad) {
    char texto[400];  // the widest double in fixed notation with 6 decimals fits
    const auto r = std::to_chars(texto, texto + sizeof texto, v, std::chars_format::fixed, 6);
    s += ',';
    s.append(texto, r.ptr);
  }
  return s;
}

}  // namespace soporte
