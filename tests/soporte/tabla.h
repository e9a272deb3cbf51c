// Tables of cases: a row is a struct with named fields, one of them `nombre`,
// and a table of independent rows runs as a parameterised suite whose cases
// are named after their rows:
//
//   struct Fila { const char* nombre; std::string texto; long esperado; };
//   const Fila filas[] = {{.nombre = "vacío", .texto = "", .esperado = 0}, …};
//   class Respuesta : public ::testing::TestWithParam<Fila> {};
//   TEST_P(Respuesta, Comprueba) { … GetParam().texto … }
//   INSTANTIATE_TEST_SUITE_P(Filas, Respuesta, ::testing::ValuesIn(filas), soporte::nombre_fila<Fila>);
//
// so a failure shows as Filas/Respuesta.Comprueba/vac_o.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace soporte {

// A test name from a row's text: every run of bytes other than ASCII letters,
// digits and '_' becomes one '_' (accented letters too), so "0 V → 2048"
// becomes "0_V_2048". An empty text gives "sin_nombre".
inline std::string nombre_limpio(std::string_view texto) {
  std::string s;
  bool hueco = false;
  for (const char c : texto) {
    const bool valido = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (valido) {
      s += c;
      hueco = false;
    } else if (!hueco) {
      s += '_';
      hueco = true;
    }
  }
  return s.empty() ? std::string("sin_nombre") : s;
}

// The name generator for INSTANTIATE_TEST_SUITE_P: each case is named after
// its row's `nombre`. Two rows that clean up to the same name make the suite
// fail at start-up, which is what a table with a repeated case should do.
template <class Fila>
std::string nombre_fila(const ::testing::TestParamInfo<Fila>& info) {
  return nombre_limpio(info.param.nombre);
}

}  // namespace soporte
