// The tank's control cycle: the output word, and whole ticks through the
// access layer in simulator mode (against the recording client library) and
// in card mode (virtual card).
#include "acceso/acceso.h"
#include "deposito/ciclo.h"
#include "soporte/falso_kalovet.h"
#include "soporte/respuesta_estado.h"
#include "acceso/plataforma_acceso.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(Reglas, OutputWordKeepsOnlyItsThreeBits) {
  reiniciar_planta_para_pruebas();
  palabra_DO = 0x70F0;  // other bits are never touched
  set_valvula(1);
  set_bomba(0);
  set_calentador(5);
  acceso::reiniciar_para_pruebas();  // card mode, card not opened: the call fails, harmlessly
  escribir_actuadores();
  EXPECT_EQ(palabra_DO, 0x70F5);
  set_valvula(0);
  set_bomba(1);
  set_calentador(0);
  escribir_actuadores();
  EXPECT_EQ(palabra_DO, 0x70F2);
}

// --- whole ticks -------------------------------------------------------

struct Fin {
  int estado;
};
acceso::Respuesta responder_si(const char*, const char*) { return acceso::Respuesta::Si; }
void terminar(int e) { throw Fin{e}; }

std::string respuesta(const char* entradas, double ad0, double ad1) {
  return soporte::respuesta_estado(entradas, {ad0, ad1});
}

int refrescos = 0;
void contar_refresco() { ++refrescos; }

class Ciclo : public testing::Test {
 protected:
  void SetUp() override {
    falso_reiniciar();
    acceso::reiniciar_para_pruebas();
    acceso::fijar_plataforma({responder_si, nullptr, terminar});
    reiniciar_planta_para_pruebas();
    refrescos = 0;
    fijar_refresco(contar_refresco);
  }
  void TearDown() override { fijar_refresco(nullptr); }
  FalsoKalovet& lib = falso_kalovet();
};

TEST_F(Ciclo, StartTickAndStopInSimulatorMode) {
  iniciar_planta();
  EXPECT_EQ(modo_simulador, 1);
  ASSERT_EQ(lib.enviados.size(), 1u);
  EXPECT_EQ(lib.enviados[0], "0000000000000000,0.000000,0.000000");

  // −2.0 V on the temperature input: code 1228, 29.98046875 °C, heater on.
  // 1.0 V on the level input: code 2457, level 4798.828125, valve and pump on.
  lib.respuestas = {respuesta("0000000000000000", -2.0, 1.0)};
  ciclo_control();
  EXPECT_EQ(get_temperatura(), 29.98046875);
  EXPECT_EQ(get_nivel(), 4798.828125);
  EXPECT_EQ(lib.rebre, 4);  // two digital and two analog inputs
  ASSERT_EQ(lib.enviados.size(), 2u);
  EXPECT_EQ(lib.enviados[1], "0000000000000111,0.000000,0.000000");
  EXPECT_EQ(refrescos, 1);

  // Overflow switch (DI 1) on: everything off in the same tick.
  lib.respuestas = {respuesta("0100000000000000", -2.0, 1.0)};
  ciclo_control();
  EXPECT_EQ(get_rebose(), 1);
  EXPECT_EQ(get_sobrecal(), 0);
  EXPECT_EQ(lib.rebre, 8);
  EXPECT_EQ(lib.enviados.back(), "0000000000000000,0.000000,0.000000");

  // Overheat switch (DI 0) on; a "2" in the overflow position is no alarm.
  lib.respuestas = {respuesta("1200000000000000", 0.0, 0.0)};
  ciclo_control();
  EXPECT_EQ(get_sobrecal(), 1);
  EXPECT_EQ(get_rebose(), 0);
  EXPECT_EQ(lib.enviados.back(), "0000000000000000,0.000000,0.000000");

  // Full scale: 100 °C and level 8000 (the simulator's code 4096).
  lib.respuestas = {respuesta("0000000000000000", 5.0, 5.0)};
  ciclo_control();
  EXPECT_EQ(get_temperatura(), 100.0);
  EXPECT_EQ(get_nivel(), 8000.0);
  EXPECT_EQ(lib.enviados.back(), "0000000000000000,0.000000,0.000000");
  EXPECT_EQ(lib.enviados.size(), 5u);  // one write per tick
  EXPECT_EQ(refrescos, 4);

  palabra_DO = 6;
  parar_planta();
  EXPECT_EQ(lib.enviados.back(), "0000000000000000,0.000000,0.000000");
  EXPECT_EQ(lib.desconectar, 1);
  EXPECT_EQ(palabra_DO, 6);  // not changed by stopping
}

TEST_F(Ciclo, FailedCardCallsReadAsZero) {
  // Card mode with the card never opened: every read fails and leaves its
  // out-value as the cycle set it, 0.
  set_temperatura(50);
  set_nivel(50);
  set_rebose(1);
  ciclo_control();
  EXPECT_EQ(get_rebose(), 0);
  EXPECT_EQ(get_sobrecal(), 0);
  EXPECT_EQ(get_temperatura(), 0.0);  // word 0: code 0
  EXPECT_EQ(get_nivel(), 0.0);
  EXPECT_EQ(palabra_DO, 6);  // pump and heater; the valve needs a level above 0
  EXPECT_EQ(lib.rebre, 0);
  EXPECT_TRUE(lib.enviados.empty());
  // Stopping in card mode does not disconnect the simulator.
  parar_planta();
  EXPECT_EQ(lib.desconectar, 0);
}

}  // namespace
