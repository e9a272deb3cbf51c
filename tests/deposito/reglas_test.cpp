// The tank plant's pure logic: sensor conversions and control rules.
#include "deposito/planta.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Conversiones, CodesToDegreesAndLevel) {
  const struct {
    int32_t codigo;
    double grados, nivel;
  } tabla[] = {
      {0, 0.0, 0.0},
      {1024, 25.0, 2000.0},
      {1228, 29.98046875, 2398.4375},
      {1229, 30.0048828125, 2400.390625},
      {1433, 34.9853515625, 2798.828125},
      {1434, 35.009765625, 2800.78125},
      {2048, 50.0, 4000.0},
      {3583, 87.4755859375, 6998.046875},
      {3584, 87.5, 7000.0},
      {4095, 99.9755859375, 7998.046875},
      {4096, 100.0, 8000.0},
      {-409, -9.98535156250, -798.828125},
  };
  for (const auto& f : tabla) {
    for (int32_t canal : {0, 1, 15}) {  // the channel bits do not count
      const int32_t palabra = static_cast<int32_t>(static_cast<uint32_t>(f.codigo) << 4) | canal;
      EXPECT_EQ(temperatura_de_palabra(palabra), f.grados) << f.codigo;
      EXPECT_EQ(nivel_de_palabra(palabra), f.nivel) << f.codigo;
    }
  }
}

TEST(Reglas, PumpHeaterAndValve) {
  const struct {
    const char* caso;
    double t, l;
    int rebose, sobrecal;
    int valvula, bomba, calentador;
  } tabla[] = {
      {"level 7000 (code 3584) stops the pump", 50, 7000.0, 0, 0, 0, 0, 0},
      {"level 6998.046875 (code 3583) pumps", 50, 6998.046875, 0, 0, 0, 1, 0},
      {"29.98046875 (code 1228) heats", 29.98046875, 100, 0, 0, 1, 1, 1},
      {"30.0048828125 (code 1229) does not", 30.0048828125, 100, 0, 0, 1, 1, 0},
      {"exactly 30 does not heat", 30.0, 100, 0, 0, 1, 1, 0},
      {"25.0 (code 1024) opens the valve", 25.0, 1, 0, 0, 1, 1, 1},
      {"34.9853515625 (code 1433) open", 34.9853515625, 100, 0, 0, 1, 1, 0},
      {"35.0 open", 35.0, 100, 0, 0, 1, 1, 0},
      {"35.009765625 (code 1434) closed", 35.009765625, 100, 0, 0, 0, 1, 0},
      {"24.9 closed", 24.9, 100, 0, 0, 0, 1, 1},
      {"level 0 keeps the valve closed", 30.0, 0.0, 0, 0, 0, 1, 0},
      {"overflow stops everything", 20, 100, 1, 0, 0, 0, 0},
      {"overheat stops everything", 30, 100, 0, 1, 0, 0, 0},
      {"both alarms", 30, 100, 1, 1, 0, 0, 0},
      {"an alarm value other than 1 is no alarm", 30, 100, 2, -1, 1, 1, 0},
  };
  for (const auto& f : tabla) {
    reiniciar_planta_para_pruebas();
    set_valvula(7);  // whatever the last tick decided
    set_bomba(7);
    set_calentador(7);
    set_temperatura(f.t);
    set_nivel(f.l);
    set_rebose(f.rebose);
    set_sobrecal(f.sobrecal);
    aplicar_control();
    EXPECT_EQ(get_valvula(), f.valvula) << f.caso;
    EXPECT_EQ(get_bomba(), f.bomba) << f.caso;
    EXPECT_EQ(get_calentador(), f.calentador) << f.caso;
  }
}

}  // namespace
