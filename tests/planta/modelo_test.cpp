// The tank plant model on simulated time: its physics against closed forms,
// fill and heating times, switch points, ranges under any step, disturbances
// taken from the inputs, and the tank controller's rules run against it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "planta/modelo_deposito.h"
#include "soporte/tabla.h"

namespace {

using planta::actuadores;
using planta::estado;

constexpr double kDt = 0.05;  // the simulator's plant period
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

constexpr actuadores kNada{};
constexpr actuadores kValvula{true, false, false};
constexpr actuadores kBomba{false, true, false};
constexpr actuadores kCalentador{false, false, true};

// Seconds of simulated time, in kDt steps with the actuators held, until
// `hecho` holds; -1 if it does not within `limite` seconds.
double segundos_hasta(estado& e, actuadores a, const std::function<bool(const estado&)>& hecho, double limite) {
  for (int k = 0; k * kDt <= limite; ++k) {
    if (hecho(e)) return k * kDt;
    e = planta::paso(e, a, kDt);
  }
  return -1;
}

estado durante(estado e, actuadores a, double segundos) {
  const int n = static_cast<int>(std::lround(segundos / kDt));
  for (int k = 0; k < n; ++k) e = planta::paso(e, a, kDt);
  return e;
}

TEST(ModeloDeposito, LaBombaSolaLlenaElDepositoVacioHasta7000EnMenosDeUnMinuto) {
  estado e{0, 20};
  const double t = segundos_hasta(
      e, kBomba, [](const estado& s) { return s.nivel >= 7000; }, 120);
  std::printf("pump alone, empty to 7000: %.2f s\n", t);
  EXPECT_GE(t, 20);
  EXPECT_LE(t, 60);
  EXPECT_DOUBLE_EQ(e.temperatura, 20) << "water at 20 °C into water at 20 °C";
}

TEST(ModeloDeposito, ElCalentadorSoloSubeDiezGradosAlNivelDeTrabajo) {
  // "The heater alone" heats the tank at the controller's working level, pump
  // and valve off; see the header.
  estado e{7000, 20};
  const double t = segundos_hasta(
      e, kCalentador, [](const estado& s) { return s.temperatura >= 30; }, 120);
  std::printf("heater alone at level 7000, 20 to 30 °C: %.2f s\n", t);
  EXPECT_GE(t, 10);
  EXPECT_LE(t, 40);
  EXPECT_DOUBLE_EQ(e.nivel, 7000);
}

// Each row: a start state and actuators held for some seconds, against the
// closed-form solution of the model's equations.
struct FilaFisica {
  const char* nombre;
  estado inicio;
  actuadores a;
  double segundos;
  double nivel, temperatura;  // expected
  double tolerancia_nivel, tolerancia_temperatura;
};

// sqrt(L) falls at a constant rate under Torricelli's law.
double nivel_torricelli(double inicial, double t) {
  const double r = std::sqrt(inicial) - planta::kCaudalValvula / (2 * std::sqrt(planta::kNivelMaximo)) * t;
  return r > 0 ? r * r : 0;
}

const double kRaiz8000 = std::sqrt(8000.0);

const FilaFisica kFisica[] = {
    {.nombre = "nada encendido: reposo a temperatura ambiente",
     .inicio = {4321, 20},
     .a = kNada,
     .segundos = 600,
     .nivel = 4321,
     .temperatura = 20,
     .tolerancia_nivel = 0,
     .tolerancia_temperatura = 0},
    {.nombre = "bomba: caudal constante",
     .inicio = {0, 20},
     .a = kBomba,
     .segundos = 10,
     .nivel = 2000,
     .temperatura = 20,
     .tolerancia_nivel = 1e-6,
     .tolerancia_temperatura = 1e-9},
    {.nombre = "valvula: Torricelli",
     .inicio = {8000, 20},
     .a = kValvula,
     .segundos = 20,
     .nivel = nivel_torricelli(8000, 20),
     .temperatura = 20,
     .tolerancia_nivel = 5,
     .tolerancia_temperatura = 1e-9},
    {.nombre = "valvula: vacia en tiempo finito",
     .inicio = {8000, 20},
     .a = kValvula,
     .segundos = 2 * kRaiz8000 * kRaiz8000 / 120 + 5,
     .nivel = 0,
     .temperatura = 20,
     .tolerancia_nivel = 0,
     .tolerancia_temperatura = 1e-9},
    // m dT/dt = P - U (T - 20) at a fixed mass of 7400.
    {.nombre = "calentador a nivel 7000",
     .inicio = {7000, 20},
     .a = kCalentador,
     .segundos = 10,
     .nivel = 7000,
     .temperatura = 20 + 3000.0 / 10 * (1 - std::exp(-10 * 10 / 7400.0)),
     .tolerancia_nivel = 0,
     .tolerancia_temperatura = 1e-6},
    {.nombre = "perdidas a nivel 7000",
     .inicio = {7000, 50},
     .a = kNada,
     .segundos = 60,
     .nivel = 7000,
     .temperatura = 20 + 30 * std::exp(-10 * 60 / 7400.0),
     .tolerancia_nivel = 0,
     .tolerancia_temperatura = 1e-6},
    // m = 4400 + 200 t and m dT/dt = -(200 + 10)(T - 20): T - 20 falls as
    // m^(-210/200). Inflow water at 20 °C mixes with the tank's.
    {.nombre = "bomba enfria al mezclar",
     .inicio = {4000, 50},
     .a = kBomba,
     .segundos = 5,
     .nivel = 5000,
     .temperatura = 20 + 30 * std::pow(5400.0 / 4400.0, -210.0 / 200.0),
     .tolerancia_nivel = 1e-6,
     .tolerancia_temperatura = 0.02},
};

class Fisica : public ::testing::TestWithParam<FilaFisica> {};

TEST_P(Fisica, FrenteASolucionesExactas) {
  const FilaFisica& f = GetParam();
  const estado e = durante(f.inicio, f.a, f.segundos);
  EXPECT_NEAR(e.nivel, f.nivel, f.tolerancia_nivel);
  EXPECT_NEAR(e.temperatura, f.temperatura, f.tolerancia_temperatura);
}

INSTANTIATE_TEST_SUITE_P(ModeloDeposito, Fisica, ::testing::ValuesIn(kFisica), soporte::nombre_fila<FilaFisica>);

TEST(ModeloDeposito, LaEntradaDeAguaEnfriaMasQueLasPerdidasSolas) {
  const estado con_bomba = durante({4000, 50}, kBomba, 5);
  const estado sin_bomba = durante({4000, 50}, kNada, 5);
  EXPECT_LT(con_bomba.temperatura, sin_bomba.temperatura - 5);
  // With the heater on too, the inflow still holds the temperature below
  // what the heater alone reaches.
  EXPECT_LT(durante({4000, 30}, {false, true, true}, 10).temperatura,
            durante({4000, 30}, kCalentador, 10).temperatura - 1);
}

TEST(ModeloDeposito, ElAguaQueSaleNoCambiaLaTemperatura) {
  // Outflow leaves at the tank's temperature: only the losses act, on a mass
  // that falls from 8400 to about 6180. So the temperature lies between the
  // losses' cooling at the first mass and at the last.
  const estado e = durante({8000, 50}, kValvula, 20);
  const double masa_final = planta::kMasaFondo + e.nivel;
  ASSERT_LT(masa_final, 6300);
  EXPECT_LE(e.temperatura, 20 + 30 * std::exp(-10 * 20 / 8400.0));
  EXPECT_GE(e.temperatura, 20 + 30 * std::exp(-10 * 20 / masa_final));
}

TEST(ModeloDeposito, UnPasoLargoEsLoMismoQueSusSubpasos) {
  // The step is cut into sub-steps of at most kSubpaso: one call of 7 s and 140
  // calls of 50 ms agree.
  const actuadores todos{true, true, true};
  const estado largo = planta::paso({1000, 25}, todos, 7);
  const estado corto = durante({1000, 25}, todos, 7);
  EXPECT_NEAR(largo.nivel, corto.nivel, 1e-6);
  EXPECT_NEAR(largo.temperatura, corto.temperatura, 1e-6);
}

// Switch points are strict: the switch is on only above its point.
struct FilaInterruptores {
  const char* nombre;
  estado e;
  bool sobrecalentamiento, rebose;
};

const FilaInterruptores filas_interruptores[] = {
    {.nombre = "vacio y a temperatura ambiente", .e = {0, 20}, .sobrecalentamiento = false, .rebose = false},
    {.nombre = "peor caso del control",
     .e = {7100, 30},
     .sobrecalentamiento = false,
     .rebose = false},  // the controller's worst: 7000 plus one tick's inflow
    {.nombre = "justo en los dos puntos", .e = {7500, 80}, .sobrecalentamiento = false, .rebose = false},
    {.nombre = "nivel apenas sobre su punto",
     .e = {std::nextafter(7500.0, 8000.0), 80},
     .sobrecalentamiento = false,
     .rebose = true},
    {.nombre = "temperatura apenas sobre su punto",
     .e = {7500, std::nextafter(80.0, 100.0)},
     .sobrecalentamiento = true,
     .rebose = false},
    {.nombre = "lleno e hirviendo", .e = {8000, 100}, .sobrecalentamiento = true, .rebose = true},
};

class Interruptores : public ::testing::TestWithParam<FilaInterruptores> {};

TEST_P(Interruptores, PuntosDeLosInterruptores) {
  const FilaInterruptores& f = GetParam();
  const planta::sensores s = planta::leer_sensores(f.e);
  EXPECT_EQ(s.sobrecalentamiento_DI0, f.sobrecalentamiento);
  EXPECT_EQ(s.rebose_DI1, f.rebose);
}

INSTANTIATE_TEST_SUITE_P(ModeloDeposito, Interruptores, ::testing::ValuesIn(filas_interruptores),
                         soporte::nombre_fila<FilaInterruptores>);

struct FilaVoltios {
  const char* nombre;
  estado e;
  double v0, v1;
};

const FilaVoltios filas_voltios[] = {
    {.nombre = "vacio a 0 grados", .e = {0, 0}, .v0 = -5, .v1 = -5},
    {.nombre = "lleno a 100 grados", .e = {8000, 100}, .v0 = 5, .v1 = 5},
    {.nombre = "a media escala", .e = {4000, 50}, .v0 = 0, .v1 = 0},
    {.nombre = "nivel 7000 a 30 grados", .e = {7000, 30}, .v0 = -2, .v1 = 3.75},
    {.nombre = "bajo los rangos", .e = {-10, -40}, .v0 = -5, .v1 = -5},
    {.nombre = "sobre los rangos", .e = {9e9, 1e6}, .v0 = 5, .v1 = 5},
    {.nombre = "sin numero", .e = {kNaN, kNaN}, .v0 = -3, .v1 = -5},  // start values: 20 °C, level 0
};

class Voltios : public ::testing::TestWithParam<FilaVoltios> {};

TEST_P(Voltios, VoltiosDeLosSensores) {
  const FilaVoltios& f = GetParam();
  const planta::sensores s = planta::leer_sensores(f.e);
  EXPECT_DOUBLE_EQ(s.voltios_AD0, f.v0);
  EXPECT_DOUBLE_EQ(s.voltios_AD1, f.v1);
  // And back: the voltages stand for the state, within its ranges.
  const estado vuelta = planta::estado_de_voltios(s.voltios_AD0, s.voltios_AD1);
  EXPECT_DOUBLE_EQ(planta::leer_sensores(vuelta).voltios_AD0, f.v0);
  EXPECT_DOUBLE_EQ(planta::leer_sensores(vuelta).voltios_AD1, f.v1);
}

INSTANTIATE_TEST_SUITE_P(ModeloDeposito, Voltios, ::testing::ValuesIn(filas_voltios),
                         soporte::nombre_fila<FilaVoltios>);

TEST(ModeloDeposito, EstadoDeVoltiosDentroYFueraDeLosRangos) {
  const estado e = planta::estado_de_voltios(-2, 3.75);
  EXPECT_DOUBLE_EQ(e.temperatura, 30);
  EXPECT_DOUBLE_EQ(e.nivel, 7000);
  const estado fuera = planta::estado_de_voltios(kNaN, 1e300);
  EXPECT_DOUBLE_EQ(fuera.temperatura, 20);
  EXPECT_DOUBLE_EQ(fuera.nivel, 8000);
}

// Level within 0..8000, temperature within 0..100 and every voltage within
// -5..+5 V, for every combination of actuators, from every corner, at every
// step length, including lengths that are not steps at all.
TEST(ModeloDeposito, NivelYTemperaturaNuncaSalenDeSusRangos) {
  const estado inicios[] = {{0, 20}, {0.001, 99.9}, {1, 0}, {7999, 80}, {8000, 100}, {-5, 200}, {1e12, -50}};
  const double pasos[] = {1e-9, 0.001, 0.05, 0.5, 7, 100, 3600, 1e9, kInf};
  for (const estado& inicio : inicios) {
    for (int bits = 0; bits < 8; ++bits) {
      const actuadores a = planta::actuadores_de_DO(static_cast<uint16_t>(bits));
      for (double dt : pasos) {
        SCOPED_TRACE(testing::Message() << "desde " << inicio.nivel << ", " << inicio.temperatura << " °C; DO " << bits
                                        << "; dt " << dt);
        const estado e = planta::paso(inicio, a, dt);
        ASSERT_GE(e.nivel, 0);
        ASSERT_LE(e.nivel, 8000);
        ASSERT_GE(e.temperatura, 0);
        ASSERT_LE(e.temperatura, 100);
        const planta::sensores s = planta::leer_sensores(e);
        ASSERT_GE(s.voltios_AD0, -5);
        ASSERT_LE(s.voltios_AD0, 5);
        ASSERT_GE(s.voltios_AD1, -5);
        ASSERT_LE(s.voltios_AD1, 5);
      }
    }
  }
  // A long random run of actuators and step lengths stays in range too.
  std::mt19937 azar(12);
  std::uniform_int_distribution<int> bits(0, 7);
  std::uniform_real_distribution<double> dt(0, 3);
  estado e{0, 20};
  for (int k = 0; k < 20000; ++k) {
    e = planta::paso(e, planta::actuadores_de_DO(static_cast<uint16_t>(bits(azar))), dt(azar));
    ASSERT_TRUE(e.nivel >= 0 && e.nivel <= 8000) << "step " << k << ": " << e.nivel;
    ASSERT_TRUE(e.temperatura >= 0 && e.temperatura <= 100) << "step " << k << ": " << e.temperatura;
  }
}

TEST(ModeloDeposito, LaValvulaVaciaHastaCeroYNoMas) {
  // Small levels, where the outflow's slope is steepest and a step overshoots.
  for (double nivel : {1e-6, 0.001, 1.0, 50.0}) {
    SCOPED_TRACE(nivel);
    const estado e = durante({nivel, 20}, kValvula, 30);
    EXPECT_EQ(e.nivel, 0);
  }
  // The pump against an open valve still fills (its inflow is larger), up to
  // full scale and no further: the tank spills.
  const estado lleno = durante({0, 20}, {true, true, false}, 300);
  EXPECT_EQ(lleno.nivel, 8000);
  EXPECT_TRUE(planta::leer_sensores(lleno).rebose_DI1);
}

TEST(ModeloDeposito, PasosQueNoSonPasosDejanElEstadoComoEsta) {
  const estado inicio{3210, 45.5};
  for (double dt : {0.0, -0.05, -kInf, kNaN}) {
    SCOPED_TRACE(dt);
    const estado e = planta::paso(inicio, {true, true, true}, dt);
    EXPECT_EQ(e.nivel, inicio.nivel);
    EXPECT_EQ(e.temperatura, inicio.temperatura);
  }
  // Infinity is the longest step: the same as kPasoMaximo.
  const estado inf = planta::paso(inicio, kValvula, kInf);
  const estado maximo = planta::paso(inicio, kValvula, planta::kPasoMaximo);
  EXPECT_EQ(inf.nivel, maximo.nivel);
  EXPECT_EQ(inf.temperatura, maximo.temperatura);
}

TEST(ModeloDeposito, ElCalentadorSobreUnDepositoVacioDisparaElSobrecalentamiento) {
  // The water below the outlet heats fast: a controller that leaves the heater
  // on over an empty tank trips the switch within seconds, and the water boils
  // at 100 °C rather than passing it.
  estado e{0, 20};
  const double t = segundos_hasta(
      e, kCalentador, [](const estado& s) { return planta::leer_sensores(s).sobrecalentamiento_DI0; }, 60);
  std::printf("heater alone over an empty tank, to the overheat switch: %.2f s\n", t);
  EXPECT_GT(t, 0);
  EXPECT_LT(t, 15);
  EXPECT_EQ(durante(e, kCalentador, 600).temperatura, 100);
}

// A word of digital outputs and the actuators it drives.
struct FilaActuadores {
  const char* nombre;
  uint16_t palabra;
  actuadores a;
};

const FilaActuadores filas_actuadores[] = {
    {.nombre = "ninguno", .palabra = 0, .a = {false, false, false}},
    {.nombre = "valvula", .palabra = 1, .a = {true, false, false}},
    {.nombre = "bomba", .palabra = 2, .a = {false, true, false}},
    {.nombre = "calentador", .palabra = 4, .a = {false, false, true}},
    {.nombre = "los tres", .palabra = 7, .a = {true, true, true}},
    {.nombre = "solo las otras salidas", .palabra = 0xFFF8, .a = {false, false, false}},
    {.nombre = "valvula y calentador con la salida 15", .palabra = 0x8005, .a = {true, false, true}},
};

class Actuadores : public ::testing::TestWithParam<FilaActuadores> {};

TEST_P(Actuadores, ActuadoresDeLasSalidasDigitales) {
  const FilaActuadores& f = GetParam();
  const actuadores a = planta::actuadores_de_DO(f.palabra);
  EXPECT_EQ(a.valvula, f.a.valvula);
  EXPECT_EQ(a.bomba, f.a.bomba);
  EXPECT_EQ(a.calentador, f.a.calentador);
  int32_t salidas[16] = {};
  for (int n = 0; n < 16; ++n) salidas[n] = (f.palabra >> n & 1) ? (n % 2 ? 1 : -7) : 0;  // any non-zero is on
  const actuadores b = planta::actuadores_de_DO(salidas);
  EXPECT_EQ(b.valvula, f.a.valvula);
  EXPECT_EQ(b.bomba, f.a.bomba);
  EXPECT_EQ(b.calentador, f.a.calentador);
}

INSTANTIATE_TEST_SUITE_P(ModeloDeposito, Actuadores, ::testing::ValuesIn(filas_actuadores),
                         soporte::nombre_fila<FilaActuadores>);

TEST(ModeloDeposito, UnaEntradaMovidaAManoEsUnaPerturbacion) {
  const estado propio{6543.21, 28.765};
  const planta::sensores s = planta::leer_sensores(propio);
  // What the store held after the plant wrote: coarser than the model (a
  // scroll bar's step, say).
  const planta::voltios_AD escritos{std::round(s.voltios_AD0 * 1000) / 1000, std::round(s.voltios_AD1 * 1000) / 1000};

  // Untouched: the plant keeps its own, finer values.
  estado e = planta::continuar_desde(propio, escritos, escritos);
  EXPECT_EQ(e.nivel, propio.nivel);
  EXPECT_EQ(e.temperatura, propio.temperatura);

  // Temperature moved to -2 V (30 °C): taken; the level stays the plant's.
  e = planta::continuar_desde(propio, escritos, {-2, escritos.ad1});
  EXPECT_DOUBLE_EQ(e.temperatura, 30);
  EXPECT_EQ(e.nivel, propio.nivel);

  // Level moved to the bottom: taken, and the plant goes on from there.
  e = planta::continuar_desde(propio, escritos, {escritos.ad0, -5});
  EXPECT_EQ(e.nivel, 0);
  EXPECT_EQ(e.temperatura, propio.temperatura);
  EXPECT_NEAR(planta::paso(e, kBomba, 1).nivel, 200, 1e-9);
}

// The tank controller's rules, as it runs them every 500 ms: the readings go
// through the card's 12-bit conversion, as the access layer converts a
// simulator voltage (code truncated), and back to degrees and level units.
struct Controlador {
  bool valvula = false, bomba = false, calentador = false;

  static double voltios_leidos(double v) {
    const double c = std::trunc(4096.0 / 10.0 * (v + 5));
    return (c - 2048) * (1.0 / 4096) * 10;
  }

  void ciclo(const planta::sensores& s) {
    const double t = (voltios_leidos(s.voltios_AD0) + 5) * 10;
    const double l = (voltios_leidos(s.voltios_AD1) + 5) * 800;
    if (s.rebose_DI1 || s.sobrecalentamiento_DI0) {
      valvula = bomba = calentador = false;
      return;
    }
    valvula = t >= 25 && t <= 35 && l > 0;
    bomba = l < 7000;
    calentador = t < 30;
  }
};

struct Lazo {
  double segundos_asentado = -1;  // from then on, level and temperature in band
  double nivel_min = 1e9, nivel_max = -1e9, temperatura_min = 1e9, temperatura_max = -1e9;  // after settling
  double nivel_max_total = -1e9;
  bool alarma = false;
};

// Runs the rules against the model for `segundos`, the plant stepping every
// 50 ms and the controller every 500 ms. Band: level within [nivel_bajo,
// nivel_alto), temperature within 25..35 °C.
Lazo lazo_cerrado(estado e, double segundos, double nivel_bajo, double nivel_alto,
                  const std::function<void(Controlador&)>& averia = nullptr) {
  Controlador c;
  Lazo r;
  const int pasos = static_cast<int>(std::lround(segundos / kDt));
  const int pasos_por_ciclo = 10;
  std::vector<estado> traza;
  for (int k = 0; k <= pasos; ++k) {
    const planta::sensores s = planta::leer_sensores(e);
    r.alarma = r.alarma || s.rebose_DI1 || s.sobrecalentamiento_DI0;
    r.nivel_max_total = std::max(r.nivel_max_total, e.nivel);
    traza.push_back(e);
    if (k % pasos_por_ciclo == 0) {
      c.ciclo(s);
      if (averia) averia(c);
    }
    e = planta::paso(e, {c.valvula, c.bomba, c.calentador}, kDt);
  }
  // The last moment at which level or temperature was out of band.
  int fuera = -1;
  for (int k = 0; k < static_cast<int>(traza.size()); ++k) {
    const estado& t = traza[k];
    if (t.nivel < nivel_bajo || t.nivel >= nivel_alto || t.temperatura < 25 || t.temperatura > 35) fuera = k;
  }
  if (fuera + 1 < static_cast<int>(traza.size())) {
    r.segundos_asentado = (fuera + 1) * kDt;
    for (size_t k = fuera + 1; k < traza.size(); ++k) {
      r.nivel_min = std::min(r.nivel_min, traza[k].nivel);
      r.nivel_max = std::max(r.nivel_max, traza[k].nivel);
      r.temperatura_min = std::min(r.temperatura_min, traza[k].temperatura);
      r.temperatura_max = std::max(r.temperatura_max, traza[k].temperatura);
    }
  }
  return r;
}

// Level under 7000 plus one tick's inflow.
constexpr double kNivelTope = 7000 + planta::kCaudalBomba * 0.5;
// Just under 7000: at most one tick's outflow below it (the valve's outflow at
// full scale, more than at 7000).
constexpr double kNivelSuelo = 7000 - planta::kCaudalValvula * 0.5;

TEST(ModeloDeposito, ElControlDelDepositoLoAsientaEnDosMinutosSinAlarma) {
  // Three minutes from an empty tank at 20 °C: settled within the first two,
  // and still in band for the last one.
  const Lazo r = lazo_cerrado({0, 20}, 180, kNivelSuelo, kNivelTope);
  std::printf(
      "closed loop from empty at 20 °C: settled after %.2f s; then level %.1f..%.1f, %.2f..%.2f °C; "
      "highest level %.1f\n",
      r.segundos_asentado, r.nivel_min, r.nivel_max, r.temperatura_min, r.temperatura_max, r.nivel_max_total);
  EXPECT_FALSE(r.alarma);
  EXPECT_LT(r.nivel_max_total, kNivelTope);
  ASSERT_GE(r.segundos_asentado, 0) << "never settled";
  EXPECT_LE(r.segundos_asentado, 120);
  // Just under 7000: the level crosses 7000 by less than one tick's inflow.
  EXPECT_LT(r.nivel_min, 7000);
}

TEST(ModeloDeposito, ElControlNuncaDisparaLosInterruptoresDesdeOtrosInicios) {
  for (const estado inicio : {estado{7000, 20}, estado{3000, 45}, estado{6999, 34.9}, estado{100, 60}}) {
    SCOPED_TRACE(testing::Message() << "desde " << inicio.nivel << ", " << inicio.temperatura << " °C");
    const Lazo r = lazo_cerrado(inicio, 600, kNivelSuelo, kNivelTope);
    EXPECT_FALSE(r.alarma);
    EXPECT_LT(r.nivel_max_total, kNivelTope);
  }
}

TEST(ModeloDeposito, UnControlQueDejaLaBombaOElCalentadorEncendidoDisparaSuInterruptor) {
  const Lazo bomba = lazo_cerrado({0, 20}, 600, kNivelSuelo, kNivelTope, [](Controlador& c) { c.bomba = true; });
  EXPECT_TRUE(bomba.alarma);
  EXPECT_GT(bomba.nivel_max_total, 7500);
  const Lazo calentador =
      lazo_cerrado({0, 20}, 600, kNivelSuelo, kNivelTope, [](Controlador& c) { c.calentador = true; });
  EXPECT_TRUE(calentador.alarma);
  EXPECT_LT(calentador.nivel_max_total, 7500) << "the overheat switch trips, not the overflow one";
}

}  // namespace
