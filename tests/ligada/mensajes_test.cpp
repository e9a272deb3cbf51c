// The bound card's messages: the write message built from the output latch
// and the DA registers, and the state reply read into inputs. Pure functions,
// compiled in from the platform.
#include <clocale>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "plataforma/enlace_kalovet.h"

namespace {

using namespace plataforma::kalovet;

struct Escritura {
  const char *nombre;
  uint16_t salidas, da0, da1;
  const char *mensaje;
};

class Escrituras : public ::testing::TestWithParam<Escritura> {};

TEST_P(Escrituras, MessageOfTheLatchAndDARegisters) {
  const Escritura &e = GetParam();
  EXPECT_EQ(componer_escritura(e.salidas, voltios_DA(e.da0), voltios_DA(e.da1)), e.mensaje);
}

INSTANTIATE_TEST_SUITE_P(
    Ligada, Escrituras,
    ::testing::Values(Escritura{"all_off", 0, 0, 0, "0000000000000000,0.000000,0.000000"},
                      Escritura{"output_15_first", 0x8001, 0, 0, "1000000000000001,0.000000,0.000000"},
                      Escritura{"pump", 0x0002, 0, 0, "0000000000000010,0.000000,0.000000"},
                      Escritura{"half_scale", 0x0005, 0, 2048, "0000000000000101,0.000000,2.500000"},
                      Escritura{"top_code", 0, 4095, 3210, "0000000000000000,4.998779,3.918457"},
                      // The converter takes the register's low 12 bits.
                      Escritura{"bits_above_12_ignored", 0xFFFF, 0x1000, 0x2345, "1111111111111111,0.000000,1.021729"}),
    [](const auto &i) { return std::string(i.param.nombre); });

// Numbers keep their point whatever the process locale says.
TEST(Ligada, WriteMessageInADecimalCommaLocale) {
  ASSERT_NE(std::setlocale(LC_ALL, "es_ES.UTF-8"), nullptr);
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  EXPECT_EQ(componer_escritura(1, voltios_DA(2048), voltios_DA(1)), "0000000000000001,2.500000,0.001221");
  std::setlocale(LC_ALL, "C");
}

constexpr const char *kCeros =
    ",0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000"
    ",0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000";

TEST(Ligada, StateReplyReadIntoInputs) {
  Entradas e;
  const std::string respuesta =
      std::string("1000000000000001,-5.000000,4.250000,0.001000") + ",1,2,3,4,5,6,7,8,9,10,11,12,-0.5";
  ASSERT_TRUE(leer_estado(respuesta, e));
  EXPECT_EQ(e.di, 0x8001);
  EXPECT_EQ(e.voltios[0], -5.0);
  EXPECT_EQ(e.voltios[1], 4.25);
  EXPECT_EQ(e.voltios[2], 0.001);
  EXPECT_EQ(e.voltios[3], 1.0);
  EXPECT_EQ(e.voltios[15], -0.5);

  // Only "1" is on, as the access layer reads it.
  ASSERT_TRUE(leer_estado(std::string("12x0000000000001") + kCeros, e));
  EXPECT_EQ(e.di, 0x8001);
}

TEST(Ligada, NoPartOfABadReplyIsTaken) {
  const std::string bien = std::string("0000000000000000") + kCeros;
  const std::string malas[] = {
      "",  // what the client library returns on failure
      "OK",
      bien.substr(0, bien.size() - 9),          // fifteen numbers
      bien + ",1.000000",                       // seventeen
      bien + " ",                               // trailing text
      "000000000000000" + std::string(kCeros),  // fifteen digital inputs
      "0000000000000000;" + bien.substr(17),
      "0000000000000000,x" + bien.substr(17),
      "0000000000000000,," + bien.substr(17),  // an empty number
  };
  for (const std::string &m : malas) {
    Entradas e;
    e.di = 0x1234;
    e.voltios[0] = 7.0;
    EXPECT_FALSE(leer_estado(m, e)) << '"' << m << '"';
    EXPECT_EQ(e.di, 0x1234) << m;
    EXPECT_EQ(e.voltios[0], 7.0) << m;
  }
}

}  // namespace
