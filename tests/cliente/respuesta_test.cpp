// The client library knows a state reply is complete from its structure alone.
#include "cliente/respuesta.h"

#include "soporte/tabla.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a reply from a bit field and sixteen copies of one number, each preceded by a comma. With
// 16 bits and "0.000000" the text is 16 + 16 × 9 = 160 bytes; with "-5.000000" it is 16 + 16 × 10
// = 176. These are the lengths the rows below expect.
std::string reply(const std::string& bits, const std::string& numero) {
  std::string s = bits;
  for (int i = 0; i < 16; ++i) s += "," + numero;
  return s;
}

long check(const std::string& s) { return kalovet_respuesta_completa(s.data(), s.size()); }

TEST(RespuestaCompleta, EveryProperPrefixOfAReplyIsIncomplete) {
  for (const std::string& r : {reply("0000000000000000", "0.000000"), reply("1010101010101011", "-5.000000"),
                               reply("1111111111111111", "12345.678901")}) {
    // A result of 0 for every shorter length means no prefix is taken for a whole reply. That
    // includes a prefix ending right after a digit, where a number could still grow. ASSERT stops
    // at the first prefix that breaks this and prints it.
    for (size_t n = 0; n < r.size(); ++n) ASSERT_EQ(kalovet_respuesta_completa(r.data(), n), 0) << r.substr(0, n);
    // The whole text is complete, and the value returned is the number of bytes it spans.
    EXPECT_EQ(check(r), static_cast<long>(r.size()));
  }
}

struct Fila {
  const char* nombre;
  std::string texto;
  long esperado;
};

class Respuesta : public ::testing::TestWithParam<Fila> {};

// Each row's text goes through check and must give exactly its expected value.
TEST_P(Respuesta, Checks) { EXPECT_EQ(check(GetParam().texto), GetParam().esperado); }

const std::string inicio = reply("0000000000000000", "0.000000");
const std::string min = reply("1000000000000001", "-5.000000");

// In these rows a positive result is the reply's length, 0 asks for more bytes, and -1 means the
// bytes can never become a reply. Bytes after the reply are not counted. A prefix of 151 bytes (16
// + 15 × 9) ends after the fifteenth number, so it gives 0. Exactly six decimals are required:
// "0.00000," fails at the comma, and a seventh digit fails at the end. With 309 integer digits
// each number takes 317 bytes, so the reply spans 16 + 16 × 317 = 5088 bytes. With 310 digits the
// text fails before any point is seen.
const Fila filas[] = {
    {.nombre = "after_start_160", .texto = inicio, .esperado = 160},
    {.nombre = "all_at_minimum_176", .texto = min, .esperado = 176},
    {.nombre = "bytes_after_it_are_not_part_of_it", .texto = inicio + "OK", .esperado = 160},
    {.nombre = "empty", .texto = "", .esperado = 0},
    {.nombre = "acknowledgement", .texto = "OK", .esperado = -1},
    {.nombre = "bit_other_than_0_or_1", .texto = "0000000200000000,", .esperado = -1},
    {.nombre = "fifteen_bits_then_comma", .texto = "000000000000000,0.000000", .esperado = -1},
    {.nombre = "no_comma_after_bits", .texto = "0000000000000000;0.000000", .esperado = -1},
    {.nombre = "five_decimals", .texto = "0000000000000000,0.00000,", .esperado = -1},
    {.nombre = "seven_decimals_at_the_end", .texto = inicio + "0", .esperado = -1},
    {.nombre = "no_integer_digit", .texto = "0000000000000000,.500000", .esperado = -1},
    {.nombre = "two_signs", .texto = "0000000000000000,--1.000000", .esperado = -1},
    {.nombre = "nan", .texto = "0000000000000000,nan", .esperado = -1},
    {.nombre = "decimal_comma", .texto = "0000000000000000,0,500000", .esperado = -1},
    {.nombre = "fifteen_numbers_so_far", .texto = inicio.substr(0, 151), .esperado = 0},
    {.nombre = "widest_double",
     .texto = reply("0000000000000000", std::string(309, '9') + ".000000"),
     .esperado = static_cast<long>(17 + 16 * 317 - 1)},
    {.nombre = "wider_than_any_double", .texto = "0000000000000000," + std::string(310, '9'), .esperado = -1},
};

INSTANTIATE_TEST_SUITE_P(Filas, Respuesta, ::testing::ValuesIn(filas), soporte::nombre_fila<Fila>);

}  // namespace
