#include "planta/modelo_deposito.h"

#include <algorithm>
#include <cmath>

namespace planta {

namespace {

double limitar(double v, double minimo, double maximo, double si_no_numero) {
  if (std::isnan(v)) return si_no_numero;
  return std::clamp(v, minimo, maximo);
}

estado dentro_de_rangos(const estado& e) {
  return {limitar(e.nivel, 0, kNivelMaximo, 0),
          limitar(e.temperatura, kTemperaturaMinima, kTemperaturaMaxima, kTemperaturaAmbiente)};
}

// One integration step of h seconds, 0 < h <= kSubpaso.
void subpaso(estado& e, const actuadores& a, double h) {
  const double entrada = a.bomba ? kCaudalBomba : 0;
  const double salida = a.valvula ? kCaudalValvula * std::sqrt(e.nivel / kNivelMaximo) : 0;
  const double masa = kMasaFondo + e.nivel;

  // m dT/dt = entrada (Ta - T) + P - kPerdidas (T - Ta) is linear in T with a
  // constant coefficient over the step: T approaches its equilibrium
  // exponentially. Taken exactly, it never overshoots whatever the step.
  const double conductancia = entrada + kPerdidas;
  const double equilibrio = kTemperaturaAmbiente + (a.calentador ? kPotencia : 0) / conductancia;
  const double t = equilibrio + (e.temperatura - equilibrio) * std::exp(-conductancia * h / masa);
  e.temperatura = std::clamp(t, kTemperaturaMinima, kTemperaturaMaxima);

  // The valve's outflow vanishes at level 0, but a step can still carry the
  // level past it: the tank neither empties below its outlet nor holds more
  // than full scale (it spills).
  e.nivel = std::clamp(e.nivel + (entrada - salida) * h, 0.0, kNivelMaximo);
}

}  // namespace

actuadores actuadores_de_DO(uint16_t palabra) {
  return {(palabra & 1u) != 0, (palabra & 2u) != 0, (palabra & 4u) != 0};
}

actuadores actuadores_de_DO(const int32_t (&salidas)[16]) {
  return {salidas[0] != 0, salidas[1] != 0, salidas[2] != 0};
}

estado paso(const estado& inicial, const actuadores& a, double dt) {
  estado e = dentro_de_rangos(inicial);
  if (!(dt > 0)) return e;  // zero, negative or not a number
  dt = std::min(dt, kPasoMaximo);
  // Equal sub-steps no longer than kSubpaso: at most 72,000 of them.
  const double n = std::ceil(dt / kSubpaso);
  const double h = dt / n;
  for (double k = 0; k < n; ++k) subpaso(e, a, h);
  return e;
}

sensores leer_sensores(const estado& inicial) {
  const estado e = dentro_de_rangos(inicial);
  sensores s;
  s.voltios_AD0 = std::clamp(e.temperatura / 10 - 5, -5.0, 5.0);
  s.voltios_AD1 = std::clamp(e.nivel / 800 - 5, -5.0, 5.0);
  s.sobrecalentamiento_DI0 = e.temperatura > kTemperaturaSobrecalentamiento;
  s.rebose_DI1 = e.nivel > kNivelRebose;
  return s;
}

estado estado_de_voltios(double voltios_AD0, double voltios_AD1) {
  estado e;
  e.temperatura = std::isnan(voltios_AD0) ? kTemperaturaAmbiente : (voltios_AD0 + 5) * 10;
  e.nivel = std::isnan(voltios_AD1) ? 0 : (voltios_AD1 + 5) * 800;
  return dentro_de_rangos(e);
}

estado continuar_desde(const estado& propio, voltios_AD tras_escribir, voltios_AD ahora) {
  estado e = dentro_de_rangos(propio);
  const estado movido = estado_de_voltios(ahora.ad0, ahora.ad1);
  if (ahora.ad0 != tras_escribir.ad0) e.temperatura = movido.temperatura;
  if (ahora.ad1 != tras_escribir.ad1) e.nivel = movido.nivel;
  return e;
}

}  // namespace planta
