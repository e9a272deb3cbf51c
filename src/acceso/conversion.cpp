/*
 * Converts between card codes and volts, and builds and parses the simulator's text messages. A
 * range code picks its limits, codigo_AD turns volts into a code for that range, and palabra_AD
 * packs the code with the channel into the card's data word.
 */
#include "acceso/conversion.h"

#include "comun/locale_c.h"

#include <cmath>
#include <limits>

namespace acceso {

namespace {

constexpr Rango kRangos[9] = {
    {-5.0, 5.0}, {-2.5, 2.5}, {-1.25, 1.25}, {-0.625, 0.625}, {0.0, 10.0},
    {0.0, 5.0},  {0.0, 2.5},  {0.0, 1.25},   {-10.0, 10.0},
};

}  // namespace

// A code outside 0..8 returns false and leaves rango untouched.
bool rango_AD(int32_t codigo, Rango& rango) {
  if (codigo < 0 || codigo > 8) return false;
  rango = kRangos[codigo];
  return true;
}

double voltios_de_codigo_DA(uint32_t codigo) {
  // −(reference) × code / 4096 with the fixed reference of −5.0 V.
  const double referencia = -5.0;
  // Example: code 2048 gives 5.0 × 2048 / 4096 = 2.5 V.
  return -referencia * static_cast<double>(codigo) / 4096;
}

int32_t codigo_AD(double voltios, const Rango& rango) {
  const double cociente = 4096 / (rango.maximo - rango.minimo);
  // Example: range 0 (−5..5) gives a quotient of 409.6, so 1.0 V becomes trunc(409.6 × 6) = 2457.
  const double codigo = std::trunc(cociente * (voltios - rango.minimo));
  if (std::isnan(codigo)) return 0;
  // NaN gives 0, and values beyond int32 saturate at its limits.
  if (codigo >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (codigo <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(codigo);
}

int32_t palabra_AD(int32_t codigo, int32_t canal) {
  // Two's-complement shift: a negative code gives a negative word.
  const uint32_t palabra = (static_cast<uint32_t>(codigo) << 4) | (static_cast<uint32_t>(canal) & 0xFu);
  return static_cast<int32_t>(palabra);
}

std::string componer_escritura(const std::array<int, 16>& imagen_DO, double da0, double da1) {
  std::string texto;
  texto.reserve(64);
  // Output 15 is written first, and only a value of exactly 1 writes '1'.
  for (int i = 0; i < 16; ++i) texto += imagen_DO[15 - i] == 1 ? '1' : '0';
  texto += formato_c(",%lf,%lf", da0, da1);
  return texto;
}

void leer_estado(const char* respuesta, std::array<int, 16>& imagen_DI, std::array<double, 16>& valores_AD) {
  if (respuesta == nullptr) respuesta = "";
  bool fin = false;
  for (int k = 0; k < 16; ++k) {
    // Once the reply ends, the remaining inputs are 0 and no byte past the terminator is read.
    if (!fin && respuesta[k] == '\0') fin = true;
    imagen_DI[k] = !fin && respuesta[k] == '1' ? 1 : 0;
  }
  auto& v = valores_AD;
  // %*16s skips the digital field, then the 16 analog values are read after the commas.
  escanear_c(respuesta, "%*16s,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2],
             &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15]);
}

}  // namespace acceso
