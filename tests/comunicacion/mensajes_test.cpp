// The state reply and the write message, against the signal store and a
// recording stand-in of the panel's refresh routines.
#include "simulador/estado.h"
#include "comun/locale_c.h"
#include "simulador/mensajes.h"
#include "simulador/refresco.h"
#include "comunicacion/refresco_grabador.h"
#include "soporte/tabla.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace {

std::string reply_after_start() {
  std::string s(16, '0');
  for (int i = 0; i < 16; ++i) s += ",0.000000";
  return s;
}

// The digital outputs as the write message orders them: output 15 first.
std::string salidas_DO() {
  std::string s;
  for (int n = 15; n >= 0; --n) s += leer_DO(n) ? '1' : '0';
  return s;
}

// "%f" through printf itself in the C locale, the reference for the reply.
std::string printf_f(double v) { return formato_c("%f", v); }

class Mensajes : public ::testing::Test {
 protected:
  void SetUp() override {
    iniciar_estado();
    grabar_refrescos();
  }
};

TEST_F(Mensajes, ReadRequestIsExactlyLectura) {
  EXPECT_TRUE(es_peticion_lectura("lectura"));
  for (const char* t : {"lectura\r\n", "lectura\n", "LECTURA", " lectura", "lectur", "", "lecturaa"})
    EXPECT_FALSE(es_peticion_lectura(t)) << t;
  EXPECT_FALSE(es_peticion_lectura(std::string("lectura\0", 8)));
}

TEST_F(Mensajes, ReplyAfterStartIs160Characters) {
  const std::string r = componer_estado();
  EXPECT_EQ(r, reply_after_start());
  EXPECT_EQ(r.size(), 160u);
  EXPECT_TRUE(refrescos_llamados().empty()) << "building a reply refreshes nothing";
}

TEST_F(Mensajes, ReplyListsInputsFromZeroAndChangesNothing) {
  conmutar_DI(0);
  conmutar_DI(15);
  fijar_AD(0, 0);
  fijar_AD(1, 9999);
  fijar_AD(2, 4999);
  fijar_AD(3, 5000);
  const std::string r = componer_estado();
  EXPECT_EQ(r.substr(0, 17), "1000000000000001,");
  EXPECT_EQ(r.substr(16, 47), ",-5.000000,5.000000,-0.000500,0.000500,0.000000");
  EXPECT_EQ(componer_estado(), r);
  EXPECT_EQ(leer_DI(0), 1);
  EXPECT_EQ(leer_DI(1), 0);
  for (int n = 0; n < 16; ++n) EXPECT_EQ(leer_DO(n), 0);
}

// Character p of the reply is input p, for each input on its own: a reply
// written from input 15 down would read the same for a symmetric pattern.
TEST_F(Mensajes, ReplyCharacterPIsInputP) {
  for (int p = 0; p < 16; ++p) {
    iniciar_estado();
    conmutar_DI(p);
    std::string esperado(16, '0');
    esperado[static_cast<size_t>(p)] = '1';
    EXPECT_EQ(componer_estado().substr(0, 17), esperado + ",") << "input " << p;
  }
}

TEST_F(Mensajes, ReplyIs176CharactersWithEveryInputAtItsMinimum) {
  for (int n = 0; n < 16; ++n) fijar_AD(n, 0);
  const std::string r = componer_estado();
  EXPECT_EQ(r.size(), 176u);
  EXPECT_EQ(r.substr(r.size() - 10), ",-5.000000");
}

// The reply writes numbers with std::to_chars; every value the store can hold
// (one per scroll-bar position) must come out exactly as "%f" writes it.
TEST_F(Mensajes, NumbersAreWrittenExactlyAsPercentF) {
  for (int pos = 0; pos <= 9999; ++pos) {
    fijar_AD(7, pos);
    const std::string r = componer_estado();
    const std::string esperado = printf_f(leer_AD(7));
    ASSERT_NE(r.find("," + esperado + ","), std::string::npos) << pos;
  }
}

struct Escritura {
  const char* nombre;
  std::string texto;
  const char* DO;  // outputs 15..0
  double DA0;
  double DA1;
};

class AplicarEscritura : public ::testing::TestWithParam<Escritura> {
 protected:
  void SetUp() override {
    iniciar_estado();
    // Every output starts on and both analog outputs at 7.0, so each row shows
    // that a write message sets all 18 outputs whatever it carries.
    for (int n = 0; n < 16; ++n) fijar_DO(n, 1);
    fijar_DA(0, 7.0);
    fijar_DA(1, 7.0);
    grabar_refrescos();
  }
};

TEST_P(AplicarEscritura, SetsEveryOutputThenRefreshesOutputs) {
  const Escritura& e = GetParam();
  aplicar_escritura(e.texto);
  EXPECT_EQ(salidas_DO(), e.DO);
  EXPECT_EQ(leer_DA(0), e.DA0);
  EXPECT_EQ(leer_DA(1), e.DA1);
  EXPECT_EQ(refrescos_llamados(), (std::vector<std::string>{"DO", "DA"}));
  for (int n = 0; n < 16; ++n) EXPECT_TRUE(leer_DO(n) == 0 || leer_DO(n) == 1);
}

const Escritura escrituras[] = {
    {.nombre = "client_message",
     .texto = "0000000000000001,2.500000,-1.000000",
     .DO = "0000000000000001",
     .DA0 = 2.5,
     .DA1 = -1.0},
    {.nombre = "output15_first", .texto = "1000000000000000,0,0", .DO = "1000000000000000", .DA0 = 0.0, .DA1 = 0.0},
    {.nombre = "second_voltage_missing",
     .texto = "0000000000000000,1.5",
     .DO = "0000000000000000",
     .DA0 = 1.5,
     .DA1 = 0.0},
    {.nombre = "blank_before_comma",
     .texto = "0000000000000000 ,1,2",
     .DO = "0000000000000000",
     .DA0 = 0.0,
     .DA1 = 0.0},
    // letters 15..9 on, the terminating zero puts 8 on, 7..0 are past it: off
    {.nombre = "lectura_with_line_end", .texto = "lectura\r\n", .DO = "1111111100000000", .DA0 = 0.0, .DA1 = 0.0},
    {.nombre = "upper_case_lectura", .texto = "LECTURA", .DO = "1111111100000000", .DA0 = 0.0, .DA1 = 0.0},
    {.nombre = "exponents", .texto = "0000000000000000,1e1,-2.5E0", .DO = "0000000000000000", .DA0 = 10.0, .DA1 = -2.5},
    {.nombre = "empty", .texto = "", .DO = "0000000000000000", .DA0 = 0.0, .DA1 = 0.0},
    {.nombre = "white_space_only", .texto = " \t\r\n ", .DO = "0000000000000000", .DA0 = 0.0, .DA1 = 0.0},
    {.nombre = "leading_blanks_skipped",
     .texto = " \t 0000000000000011,1,2",
     .DO = "0000000000000011",
     .DA0 = 1.0,
     .DA1 = 2.0},
    {.nombre = "blanks_before_voltages",
     .texto = "0000000000000000, +2.5,\n-1",
     .DO = "0000000000000000",
     .DA0 = 2.5,
     .DA1 = -1.0},
    {.nombre = "field_of_17", .texto = "00000000000000001,3,4", .DO = "0000000000000000", .DA0 = 0.0, .DA1 = 0.0},
    // the field runs on through the commas: "0101,1,2" then its zero
    {.nombre = "short_field", .texto = "0101,1,2", .DO = "0101111110000000", .DA0 = 0.0, .DA1 = 0.0},
    {.nombre = "short_field_then_comma", .texto = "01 ,1,2", .DO = "0110000000000000", .DA0 = 0.0, .DA1 = 0.0},
    {.nombre = "any_character_but_0_is_on", .texto = "a0-0 ", .DO = "1010100000000000", .DA0 = 0.0, .DA1 = 0.0},
    {.nombre = "high_bytes_are_on",
     .texto = "\xff\x80"
              "00000000000000,1,1",
     .DO = "1100000000000000",
     .DA0 = 1.0,
     .DA1 = 1.0},
    {.nombre = "first_voltage_not_a_number",
     .texto = "0000000000000000,abc,2",
     .DO = "0000000000000000",
     .DA0 = 0.0,
     .DA1 = 0.0},
    {.nombre = "second_voltage_not_a_number",
     .texto = "0000000000000000,1.5,xyz",
     .DO = "0000000000000000",
     .DA0 = 1.5,
     .DA1 = 0.0},
    {.nombre = "number_then_letters",
     .texto = "0000000000000000,100ergs,2",
     .DO = "0000000000000000",
     .DA0 = 100.0,
     .DA1 = 0.0},
    // only finite decimal numbers are voltages: any other form that "%lf"
    // takes ends the scan there, like text that is not a number
    {.nombre = "inf_and_nan", .texto = "0000000000000000,inf,nan", .DO = "0000000000000000", .DA0 = 0.0, .DA1 = 0.0},
    {.nombre = "nan_second", .texto = "0000000000000000,1.5,nan", .DO = "0000000000000000", .DA0 = 1.5, .DA1 = 0.0},
    {.nombre = "signed_spellings",
     .texto = "0000000000000000,-Infinity,2",
     .DO = "0000000000000000",
     .DA0 = 0.0,
     .DA1 = 0.0},
    {.nombre = "nan_with_payload",
     .texto = "0000000000000000,1, +NaN(7)",
     .DO = "0000000000000000",
     .DA0 = 1.0,
     .DA1 = 0.0},
    {.nombre = "overflow", .texto = "0000000000000000,1e400,-1e400", .DO = "0000000000000000", .DA0 = 0.0, .DA1 = 0.0},
    {.nombre = "overflow_second",
     .texto = "0000000000000000,3,-1e400",
     .DO = "0000000000000000",
     .DA0 = 3.0,
     .DA1 = 0.0},
    {.nombre = "hexadecimal", .texto = "0000000000000000,0x1p3,2", .DO = "0000000000000000", .DA0 = 0.0, .DA1 = 0.0},
    {.nombre = "hexadecimal_second",
     .texto = "0000000000000000,2, -0X10",
     .DO = "0000000000000000",
     .DA0 = 2.0,
     .DA1 = 0.0},
    {.nombre = "underflow_reads_as_zero",
     .texto = "0000000000000000,1e-400,2",
     .DO = "0000000000000000",
     .DA0 = 0.0,
     .DA1 = 2.0},
    {.nombre = "huge_but_finite_is_kept",
     .texto = "0000000000000000,1e300,-1.5e308",
     .DO = "0000000000000000",
     .DA0 = 1e300,
     .DA1 = -1.5e308},
    {.nombre = "not_limited",
     .texto = "0000000000000000,100,-1e30",
     .DO = "0000000000000000",
     .DA0 = 100.0,
     .DA1 = -1e30},
    {.nombre = "comma_decimal_is_not_read",
     .texto = "0000000000000000,2,5,1",
     .DO = "0000000000000000",
     .DA0 = 2.0,
     .DA1 = 5.0},
    // the text is read as a C string: it ends at its first NUL byte
    {.nombre = "nul_ends_the_text",
     .texto = std::string("0000000000000001\0,1,2", 21),
     .DO = "0000000000000001",
     .DA0 = 0.0,
     .DA1 = 0.0},
    {.nombre = "nul_first",
     .texto = std::string("\0"
                          "1111111111111111,1,2",
                          21),
     .DO = "0000000000000000",
     .DA0 = 0.0,
     .DA1 = 0.0},
    // two messages in one chunk are one badly formed message
    {.nombre = "two_messages_in_one",
     .texto = "0000000000000001,1,2"
              "0000000000000010,3,4",
     .DO = "0000000000000001",
     .DA0 = 1.0,
     .DA1 = 20000000000000010.0},
};

INSTANTIATE_TEST_SUITE_P(Filas, AplicarEscritura, ::testing::ValuesIn(escrituras), soporte::nombre_fila<Escritura>);

// A store with no panel behind it: a refresh table never filled, or filled in
// part, makes the missing refreshes do nothing, and the write still applies.
TEST_F(Mensajes, RefreshTableLeftEmptyRefreshesNothing) {
  fijar_refresco_panel({});
  aplicar_escritura("0000000000000001,2.5,-1");
  EXPECT_EQ(leer_DO(0), 1);
  EXPECT_EQ(leer_DA(1), -1.0);
  fijar_refresco_panel({nullptr, nullptr, nullptr, [] { refrescos_llamados().push_back("DA"); }});
  aplicar_escritura("0000000000000010,1,2");
  EXPECT_EQ(leer_DO(1), 1);
  EXPECT_EQ(refrescos_llamados(), (std::vector<std::string>{"DA"}));
}

// The scan's targets start as all outputs off and 0.0 V whatever they held
// before: each target the scan does not reach keeps that start value. The
// targets are filled with other values first, so a lost start value shows.
struct Barrido {
  const char* nombre;
  std::string texto;
  std::string campo;  // all 17 characters, the terminating zero included
  double v0, v1;
};

const Barrido barridos[] = {
    {.nombre = "vacio", .texto = "", .campo = std::string(16, '0') + '\0', .v0 = 0.0, .v1 = 0.0},
    {.nombre = "solo cuatro bits",
     .texto = "0101",
     .campo = std::string("0101\0", 5) + std::string(11, '0') + '\0',
     .v0 = 0.0,
     .v1 = 0.0},
    {.nombre = "primer voltaje no numerico",
     .texto = "0000000000000001,abc,2",
     .campo = "0000000000000001" + std::string(1, '\0'),
     .v0 = 0.0,
     .v1 = 0.0},
    {.nombre = "segundo voltaje no numerico",
     .texto = "0000000000000001,1.5,x",
     .campo = "0000000000000001" + std::string(1, '\0'),
     .v0 = 1.5,
     .v1 = 0.0},
    {.nombre = "mensaje completo",
     .texto = "0000000000000001,2.5,-1",
     .campo = "0000000000000001" + std::string(1, '\0'),
     .v0 = 2.5,
     .v1 = -1.0},
};

class BarridoInicial : public Mensajes, public ::testing::WithParamInterface<Barrido> {};

TEST_P(BarridoInicial, ScanTargetsStartOffAndAtZeroVolts) {
  const Barrido& c = GetParam();
  escritura_leida e;
  std::memset(e.campo, '1', sizeof e.campo);
  e.voltios[0] = e.voltios[1] = 7.0;
  leer_escritura(c.texto, e);
  EXPECT_EQ(std::string(e.campo, sizeof e.campo), c.campo);
  EXPECT_EQ(e.voltios[0], c.v0);
  EXPECT_EQ(e.voltios[1], c.v1);
}

INSTANTIATE_TEST_SUITE_P(Filas, BarridoInicial, ::testing::ValuesIn(barridos), soporte::nombre_fila<Barrido>);

// The scan reads what the C library's sscanf(texto, "%16s,%lf,%lf") reads, in
// the C locale, for every text whose voltages are finite decimal numbers: the
// clients' own form, read without scanf, and every other form. Rows, then
// generated texts: the clients' messages with random values, and digit runs
// long and short enough to need exact rounding.
bool lee_como_sscanf(const std::string& texto, std::string* diferencia) {
  escritura_leida e;
  leer_escritura(texto, e);
  char campo[17];
  std::memset(campo, '0', 16);
  campo[16] = '\0';
  double v[2] = {0.0, 0.0};
  escanear_c(texto.c_str(), "%16s,%lf,%lf", campo, &v[0], &v[1]);
  const bool igual = std::memcmp(e.campo, campo, sizeof campo) == 0 &&
                     std::memcmp(e.voltios, v, sizeof v) == 0;  // bit for bit: -0.0 is not 0.0
  if (!igual)
    *diferencia = "\"" + texto + "\": field \"" + std::string(e.campo, 16) + "\" " +
                  formato_c("%.17g %.17g", e.voltios[0], e.voltios[1]) + ", sscanf \"" + std::string(campo, 16) +
                  "\" " + formato_c("%.17g %.17g", v[0], v[1]);
  return igual;
}

TEST_F(Mensajes, ScanReadsAsTheCLibraryDoes) {
  const std::string filas[] = {
      "0000000000000101,1.250000,-2.000000",
      "1010000000000000,-3.500000,4.000000",
      "0000000000000001,-0.000000,0.000000",
      " \t\n\v\f\r0000000000000001,1.5,2.5",  // every white space the scan skips
      "\xa0\x85"
      "000000000000001,1,2",     // bytes that are not white space
      "000000000000000011,1,2",  // 17 characters and more
      "0101 ,1,2",
      "01\t01,1,2",
      "",
      " \t ",
      "0000000000000000,",
      "0000000000000000,,1",
      "0000000000000000, 1.5, -2.5",
      "0000000000000000,1.,.5",
      "0000000000000000,+1.5,-.5",
      "0000000000000000,1e1,-2.5E0",
      "0000000000000000,1.5e,2",
      "0000000000000000,1.5e+,2",
      "0000000000000000,1.5;2,3",
      "0000000000000000,1.5 ,2",
      "0000000000000000,-,2",
      "0000000000000000,-.,2",
      "0000000000000000,1.5,2.5,3.5",
      "0000000000000000,1.5,2.5x",
      "0000000000000000,0.1000000000000000055511151231257827,2",
      "0000000000000000,9007199254740993.0,0.30000000000000001665334536938",
      "0000000000000000,123456789012345678901234567890.5,1",
      "0000000000000000,1e-320,2e-400",
      "0000000000000000,2.2250738585072011e-308,1",
      std::string("0000000000000000,1.5\0,2", 24),
  };
  std::string diferencia;
  for (const std::string& t : filas) EXPECT_TRUE(lee_como_sscanf(t, &diferencia)) << diferencia;

  std::mt19937_64 azar(7240);
  auto cifras = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + azar() % 10);
    return s;
  };
  int fallos = 0;
  for (int i = 0; i < 20000 && fallos < 10; ++i) {
    std::string bits;
    for (int p = 0; p < 16; ++p) bits += azar() & 1 ? '1' : '0';
    std::string t;
    if (i % 2 == 0) {
      // As the clients write them: "%lf" of values of every size.
      const double escala = std::pow(10.0, static_cast<int>(azar() % 24) - 8);
      const double a = (static_cast<double>(azar() % 2000001) - 1e6) / 1e6 * escala;
      const double b = (static_cast<double>(azar() % 2000001) - 1e6) / 1e6 * escala;
      t = bits + formato_c(",%lf,%lf", a, b);
    } else {
      // Digit runs of 1 to 40 characters around the point.
      const auto numero = [&] {
        return std::string(azar() % 3 == 0 ? "-" : "") + cifras(1 + static_cast<int>(azar() % 20)) + "." +
               cifras(1 + static_cast<int>(azar() % 20));
      };
      t = bits + "," + numero() + "," + numero();
    }
    if (!lee_como_sscanf(t, &diferencia)) {
      ADD_FAILURE() << diferencia;
      ++fallos;
    }
  }
}

TEST_F(Mensajes, LongMessagesAreReadBoundedly) {
  std::string largo(1 << 20, '1');
  aplicar_escritura(largo);
  EXPECT_EQ(salidas_DO(), "1111111111111111");
  EXPECT_EQ(leer_DA(0), 0.0);
  std::string digitos = "0000000000000000,";
  digitos += std::string(1 << 20, '0') + "1.5,2";
  aplicar_escritura(digitos);
  EXPECT_EQ(leer_DA(0), 1.5);
  EXPECT_EQ(leer_DA(1), 2.0);
}

// Qt sets the process locale from LANG. A Spanish locale writes "2,500000" and
// reads "2.5" as 2; the messages must not follow it. The locale is built by the
// test fixture (localedef) into LOCPATH.
TEST_F(Mensajes, CLocaleWhateverTheProcessLocale) {
  ASSERT_NE(std::setlocale(LC_ALL, "es_ES.UTF-8"), nullptr) << "the Spanish locale should have been built into LOCPATH="
                                                            << (std::getenv("LOCPATH") ? std::getenv("LOCPATH") : "");
  char buf[32];
  std::snprintf(buf, sizeof buf, "%f", 2.5);
  ASSERT_STREQ(buf, "2,500000") << "the locale in force must really use a decimal comma";

  EXPECT_EQ(componer_estado(), reply_after_start());
  fijar_AD(0, 5000);
  EXPECT_EQ(componer_estado().substr(16, 10), ",0.000500,");
  aplicar_escritura("0000000000000001,2.5,-1.25");
  EXPECT_EQ(leer_DA(0), 2.5);
  EXPECT_EQ(leer_DA(1), -1.25);
  aplicar_escritura("0000000000000001,2,5,1");
  EXPECT_EQ(leer_DA(0), 2.0);
  EXPECT_EQ(leer_DA(1), 5.0);
  std::setlocale(LC_ALL, "C");
}

}  // namespace
