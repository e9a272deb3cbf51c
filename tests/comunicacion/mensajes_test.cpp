// The state reply and the write message, against the signal store and a
// recording stand-in of the panel's refresh routines.
#include "estado.h"
#include "locale_c.h"
#include "mensajes.h"
#include "refresco.h"
#include "refresco_grabador.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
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

INSTANTIATE_TEST_SUITE_P(
    Filas, AplicarEscritura,
    ::testing::Values(
        Escritura{"client_message", "0000000000000001,2.500000,-1.000000", "0000000000000001", 2.5, -1.0},
        Escritura{"output15_first", "1000000000000000,0,0", "1000000000000000", 0.0, 0.0},
        Escritura{"second_voltage_missing", "0000000000000000,1.5", "0000000000000000", 1.5, 0.0},
        Escritura{"blank_before_comma", "0000000000000000 ,1,2", "0000000000000000", 0.0, 0.0},
        // letters 15..9 on, the terminating zero puts 8 on, 7..0 are past it: off
        Escritura{"lectura_with_line_end", "lectura\r\n", "1111111100000000", 0.0, 0.0},
        Escritura{"upper_case_lectura", "LECTURA", "1111111100000000", 0.0, 0.0},
        Escritura{"exponents", "0000000000000000,1e1,-2.5E0", "0000000000000000", 10.0, -2.5},
        Escritura{"empty", "", "0000000000000000", 0.0, 0.0},
        Escritura{"white_space_only", " \t\r\n ", "0000000000000000", 0.0, 0.0},
        Escritura{"leading_blanks_skipped", " \t 0000000000000011,1,2", "0000000000000011", 1.0, 2.0},
        Escritura{"blanks_before_voltages", "0000000000000000, +2.5,\n-1", "0000000000000000", 2.5, -1.0},
        Escritura{"field_of_17", "00000000000000001,3,4", "0000000000000000", 0.0, 0.0},
        // the field runs on through the commas: "0101,1,2" then its zero
        Escritura{"short_field", "0101,1,2", "0101111110000000", 0.0, 0.0},
        Escritura{"short_field_then_comma", "01 ,1,2", "0110000000000000", 0.0, 0.0},
        Escritura{"any_character_but_0_is_on", "a0-0 ", "1010100000000000", 0.0, 0.0},
        Escritura{"high_bytes_are_on", "\xff\x80" "00000000000000,1,1", "1100000000000000", 1.0, 1.0},
        Escritura{"first_voltage_not_a_number", "0000000000000000,abc,2", "0000000000000000", 0.0, 0.0},
        Escritura{"second_voltage_not_a_number", "0000000000000000,1.5,xyz", "0000000000000000", 1.5, 0.0},
        Escritura{"number_then_letters", "0000000000000000,100ergs,2", "0000000000000000", 100.0, 0.0},
        // only finite decimal numbers are voltages: any other form that "%lf"
        // takes ends the scan there, like text that is not a number
        Escritura{"inf_and_nan", "0000000000000000,inf,nan", "0000000000000000", 0.0, 0.0},
        Escritura{"nan_second", "0000000000000000,1.5,nan", "0000000000000000", 1.5, 0.0},
        Escritura{"signed_spellings", "0000000000000000,-Infinity,2", "0000000000000000", 0.0, 0.0},
        Escritura{"nan_with_payload", "0000000000000000,1, +NaN(7)", "0000000000000000", 1.0, 0.0},
        Escritura{"overflow", "0000000000000000,1e400,-1e400", "0000000000000000", 0.0, 0.0},
        Escritura{"overflow_second", "0000000000000000,3,-1e400", "0000000000000000", 3.0, 0.0},
        Escritura{"hexadecimal", "0000000000000000,0x1p3,2", "0000000000000000", 0.0, 0.0},
        Escritura{"hexadecimal_second", "0000000000000000,2, -0X10", "0000000000000000", 2.0, 0.0},
        Escritura{"underflow_reads_as_zero", "0000000000000000,1e-400,2", "0000000000000000", 0.0, 2.0},
        Escritura{"huge_but_finite_is_kept", "0000000000000000,1e300,-1.5e308", "0000000000000000", 1e300, -1.5e308},
        Escritura{"not_limited", "0000000000000000,100,-1e30", "0000000000000000", 100.0, -1e30},
        Escritura{"comma_decimal_is_not_read", "0000000000000000,2,5,1", "0000000000000000", 2.0, 5.0},
        // the text is read as a C string: it ends at its first NUL byte
        Escritura{"nul_ends_the_text", std::string("0000000000000001\0,1,2", 21), "0000000000000001", 0.0, 0.0},
        Escritura{"nul_first", std::string("\0" "1111111111111111,1,2", 21), "0000000000000000", 0.0, 0.0},
        // two messages in one chunk are one badly formed message
        Escritura{"two_messages_in_one", "0000000000000001,1,2" "0000000000000010,3,4", "0000000000000001", 1.0, 20000000000000010.0}),
    [](const ::testing::TestParamInfo<Escritura>& i) { return std::string(i.param.nombre); });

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
TEST_F(Mensajes, ScanTargetsStartOffAndAtZeroVolts) {
  struct Caso {
    std::string texto;
    std::string campo;  // all 17 characters, the terminating zero included
    double v0, v1;
  };
  const Caso casos[] = {
      {"", std::string(16, '0') + '\0', 0.0, 0.0},
      {"0101", std::string("0101\0", 5) + std::string(11, '0') + '\0', 0.0, 0.0},
      {"0000000000000001,abc,2", "0000000000000001" + std::string(1, '\0'), 0.0, 0.0},
      {"0000000000000001,1.5,x", "0000000000000001" + std::string(1, '\0'), 1.5, 0.0},
      {"0000000000000001,2.5,-1", "0000000000000001" + std::string(1, '\0'), 2.5, -1.0},
  };
  for (const Caso& c : casos) {
    escritura_leida e;
    std::memset(e.campo, '1', sizeof e.campo);
    e.voltios[0] = e.voltios[1] = 7.0;
    leer_escritura(c.texto, e);
    EXPECT_EQ(std::string(e.campo, sizeof e.campo), c.campo) << c.texto;
    EXPECT_EQ(e.voltios[0], c.v0) << c.texto;
    EXPECT_EQ(e.voltios[1], c.v1) << c.texto;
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
  ASSERT_NE(std::setlocale(LC_ALL, "es_ES.UTF-8"), nullptr)
      << "the Spanish locale should have been built into LOCPATH=" << (std::getenv("LOCPATH") ? std::getenv("LOCPATH") : "");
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
