// A model of the heated tank that the tank controller drives: level and
// temperature of a tank with a pump filling it, an outlet valve draining it and
// a heater under it, stepped on simulated time. Pure code: no Qt, no clock, no
// state of its own; the caller keeps the plant's state and its time.
//
// Signals, the same channels as the tank controller's:
//
//   AD0  temperature sensor   V = T / 10 - 5      (0..100 °C -> -5..+5 V)
//   AD1  level sensor         V = L / 800 - 5     (0..8000   -> -5..+5 V)
//   DI0  overheat switch      on while T > 80 °C
//   DI1  overflow switch      on while L > 7500
//   DO0  outlet valve (1 = open), DO1 pump, DO2 heater
//
// Units. Level L runs from 0 (the sensor's zero) to 8000 (full scale), in
// level units; water is measured in the same units, so a mass of 1 is the
// water of one level unit. Heat is measured in °C x level units: it warms one
// level unit of water by one degree.
//
// Constants, and what each was chosen for:
//
//   kNivelMaximo          8000   level units    full scale; the level never
//                                               goes past it (the tank spills)
//   kTemperaturaAmbiente    20   °C             surroundings and inflow water
//   kCaudalBomba           200   level units/s  the pump alone fills the empty
//                                               tank to 7000 in 35 s (a class
//                                               watches it); one 500 ms tick of
//                                               the controller adds 100
//   kCaudalValvula         120   level units/s  outflow with the valve open at
//                                               full scale; at level L it is
//                                               kCaudalValvula * sqrt(L / 8000)
//                                               (Torricelli). Below the pump's
//                                               inflow, so the pump still fills
//                                               with the valve open; about 112
//                                               at 7000, so the level falls
//                                               about 56 in one tick
//   kMasaFondo             400   level units    water below the outlet that the
//                                               valve never drains (the level
//                                               sensor reads it as 0). The
//                                               heater always heats some water;
//                                               left on over an "empty" tank it
//                                               heats by 7.5 °C/s and trips the
//                                               overheat switch within seconds
//   kPotencia             3000   °C·units/s     heater alone at level 7000
//                                               (mass 7400): 0.4 °C/s, 10 °C in
//                                               about 25 s. That is what "the
//                                               heater alone heats by 10 °C" means
//                                               here: at the working level, pump
//                                               and valve off. Also strong enough
//                                               to keep the tank at 30 °C while
//                                               the pump replaces the valve's
//                                               outflow with water at 20 °C
//   kPerdidas               10   °C·units/s/°C  heat lost to the surroundings:
//                                               kPerdidas * (T - 20). A tank at
//                                               7000 cools with a time constant
//                                               of about 12 minutes; a heater
//                                               left on still passes 80 °C
//   kNivelRebose          7500   level units    overflow switch point (strictly
//                                               above): 500 over the controller's
//                                               7000, five ticks of the pump
//   kTemperaturaSobrecalentamiento  80  °C      overheat switch point (strictly
//                                               above), far over the
//                                               controller's 30 °C
//   kTemperaturaMaxima     100   °C             boiling: more heat boils water
//                                               off instead (not modelled)
//   kTemperaturaMinima       0   °C             the sensor's zero
//   kSubpaso              0.05   s              longest integration step; a
//                                               longer step is cut into these
//   kPasoMaximo           3600   s              longest step taken; more is
//                                               taken as this, so one call does
//                                               at most 72,000 sub-steps (a few
//                                               milliseconds)
//
// Physics, per integration step h (mass m = kMasaFondo + L, inflow q_in = 200
// while the pump runs, outflow q_out while the valve is open):
//
//   dL/dt = q_in - q_out(L), L kept within 0..kNivelMaximo
//   m dT/dt = q_in (20 - T) + kPotencia [heater] - kPerdidas (T - 20)
//
// Inflow at ambient temperature mixes with the tank's water; outflow leaves at
// the tank's temperature, so it changes the mass but not the temperature.
// The temperature equation is solved exactly over each step, with the mass
// of the step's start (an exponential approach to its equilibrium), so it
// never overshoots whatever the step length.
#pragma once

#include <cstdint>

namespace planta {

inline constexpr double kNivelMaximo = 8000;
inline constexpr double kTemperaturaAmbiente = 20;
inline constexpr double kCaudalBomba = 200;
inline constexpr double kCaudalValvula = 120;
inline constexpr double kMasaFondo = 400;
inline constexpr double kPotencia = 3000;
inline constexpr double kPerdidas = 10;
inline constexpr double kNivelRebose = 7500;
inline constexpr double kTemperaturaSobrecalentamiento = 80;
inline constexpr double kTemperaturaMaxima = 100;
inline constexpr double kTemperaturaMinima = 0;
inline constexpr double kSubpaso = 0.05;
inline constexpr double kPasoMaximo = 3600;

// The plant's state: level in level units (0..8000), temperature in °C
// (0..100).
struct estado {
  double nivel = 0;
  double temperatura = kTemperaturaAmbiente;
};

// The three actuators, from digital outputs 0, 1 and 2.
struct actuadores {
  bool valvula = false;
  bool bomba = false;
  bool calentador = false;
};

// What the plant puts on the card's inputs.
struct sensores {
  double voltios_AD0 = 0;  // temperature, -5..+5 V
  double voltios_AD1 = 0;  // level, -5..+5 V
  bool sobrecalentamiento_DI0 = false;
  bool rebose_DI1 = false;
};

// The actuators from the digital outputs: bit n of palabra is output n (a
// write message's last character is output 0). Other bits are ignored.
actuadores actuadores_de_DO(uint16_t palabra);
// The same from the signal store's 16 output values (non-zero is on).
actuadores actuadores_de_DO(const int32_t (&salidas)[16]);

// The state dt seconds of simulated time later, with the actuators held as
// given. A dt that is zero, negative or not a number leaves the state as it
// is; a dt over kPasoMaximo (infinity too) is taken as kPasoMaximo. A state
// outside its ranges (from a caller) is first brought within them; a
// coordinate that is not a number becomes its start value (level 0, 20 °C).
estado paso(const estado& e, const actuadores& a, double dt);

// The sensor signals of a state. Voltages are held within -5..+5 V.
sensores leer_sensores(const estado& e);

// The state that sensor voltages stand for: T = (V0 + 5) x 10,
// L = (V1 + 5) x 800, held within their ranges. A voltage that is not a number
// gives that coordinate's start value.
estado estado_de_voltios(double voltios_AD0, double voltios_AD1);

// Voltages of analog inputs 0 and 1.
struct voltios_AD {
  double ad0 = 0;
  double ad1 = 0;
};

// The state the plant continues from after its inputs may have been moved by
// hand. `propio` is the plant's own state; `tras_escribir` what the store held
// on AD0 and AD1 right after the plant's last write (read back, so that any
// rounding the store does is included); `ahora` what it holds now. A channel
// that still holds what the plant wrote keeps the plant's own value: the store
// may hold a coarser value than the model, and the model must not lose its
// small steps to it. A channel that holds anything else was moved by a
// person: its value is a disturbance, and the plant continues from it.
estado continuar_desde(const estado& propio, voltios_AD tras_escribir, voltios_AD ahora);

}  // namespace planta
