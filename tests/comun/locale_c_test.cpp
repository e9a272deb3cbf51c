// Numbers printed and read with a point in every locale, and the calling
// thread's locale given back afterwards, also when an exception passes.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <limits>
#include <locale.h>
#include <stdexcept>
#include <string>
#include <thread>

#include "comun/locale_c.h"

namespace {

// "%.1f" of 1.5 as the calling thread prints it now: "1,5" in the test locale.
std::string como_imprime() {
  char t[16];
  std::snprintf(t, sizeof t, "%.1f", 1.5);
  return t;
}

// Each test runs with the process in the Spanish locale (decimal comma); the
// locale is built into LOCPATH by the test fixture, and without it these
// tests would prove nothing, so they fail.
class LocaleC : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::setlocale(LC_ALL, "es_ES.UTF-8"), nullptr) << "es_ES.UTF-8 locale not available";
    ASSERT_EQ(como_imprime(), "1,5") << "the locale does not use a decimal comma";
  }
  void TearDown() override {
    uselocale(LC_GLOBAL_LOCALE);
    std::setlocale(LC_ALL, "C");
  }
};

TEST_F(LocaleC, FormatoConPuntoDecimal) {
  EXPECT_EQ(formato_c("%6.3f", 0.0), " 0.000");
  EXPECT_EQ(formato_c("%6.3f", -5.0), "-5.000");
  EXPECT_EQ(formato_c("%6.3f", 4.998999899989999), " 4.999");
  EXPECT_EQ(formato_c("%6.3f", 0.0005000500050004997), " 0.001");
  EXPECT_EQ(formato_c("DA1 = %6.3fv", 2.5), "DA1 =  2.500v");
  EXPECT_EQ(formato_c("DA2 = %6.3fv", -12.25), "DA2 = -12.250v");
  EXPECT_EQ(formato_c(",%lf,%lf", 2.5, -1.0), ",2.500000,-1.000000");
  // Long results are not cut: "%f" of the largest double is 316 characters.
  EXPECT_EQ(formato_c("%6.3f", 1e30).size(), 35u);
  EXPECT_EQ(formato_c("%f", std::numeric_limits<double>::max()).size(), 316u);
  EXPECT_EQ(formato_c("%6.3f", std::numeric_limits<double>::infinity()), "   inf");
  EXPECT_EQ(formato_c("%s", ""), "");
  // The process locale is left as it was.
  EXPECT_EQ(como_imprime(), "1,5");
}

TEST_F(LocaleC, EscaneoConPuntoDecimal) {
  double a = 0, b = 0;
  EXPECT_EQ(escanear_c("2.5,-1.25", "%lf,%lf", &a, &b), 2);
  EXPECT_EQ(a, 2.5);
  EXPECT_EQ(b, -1.25);
  // A comma is not a decimal separator: "2,5" is two numbers.
  EXPECT_EQ(escanear_c("2,5", "%lf,%lf", &a, &b), 2);
  EXPECT_EQ(a, 2.0);
  EXPECT_EQ(b, 5.0);
  EXPECT_EQ(escanear_c("", "%lf", &a), EOF);
  EXPECT_EQ(como_imprime(), "1,5");
}

// The guard gives back whatever the thread had: the process locale, or a
// locale of the thread's own; nested guards unwind in order.
TEST_F(LocaleC, GuardaDevuelveElLocaleDelHilo) {
  {
    en_locale_c c;
    EXPECT_EQ(como_imprime(), "1.5");
  }
  EXPECT_EQ(uselocale(static_cast<locale_t>(nullptr)), LC_GLOBAL_LOCALE);
  EXPECT_EQ(como_imprime(), "1,5");

  // A copy of the Spanish process locale for the thread alone (newlocale of a
  // named locale under LOCPATH would leak inside the C library).
  const locale_t propio = duplocale(LC_GLOBAL_LOCALE);
  ASSERT_NE(propio, static_cast<locale_t>(nullptr));
  std::setlocale(LC_ALL, "C");  // the process prints a point, the thread a comma
  uselocale(propio);
  {
    en_locale_c exterior;
    {
      en_locale_c interior;
      EXPECT_EQ(como_imprime(), "1.5");
    }
    EXPECT_EQ(como_imprime(), "1.5");
  }
  EXPECT_EQ(uselocale(static_cast<locale_t>(nullptr)), propio);
  EXPECT_EQ(como_imprime(), "1,5");
  uselocale(LC_GLOBAL_LOCALE);
  freelocale(propio);
}

TEST_F(LocaleC, GuardaDevuelveElLocaleAunqueSalgaUnaExcepcion) {
  std::string dentro;
  try {
    en_locale_c c;
    dentro = como_imprime();
    throw std::runtime_error("sale");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(dentro, "1.5");
  EXPECT_EQ(uselocale(static_cast<locale_t>(nullptr)), LC_GLOBAL_LOCALE);
  EXPECT_EQ(como_imprime(), "1,5");
}

// Only the calling thread switches: another thread prints with a comma while
// the guard is alive.
TEST_F(LocaleC, OtrosHilosNoCambian) {
  en_locale_c c;
  std::string en_otro_hilo;
  std::thread([&] { en_otro_hilo = como_imprime(); }).join();
  EXPECT_EQ(en_otro_hilo, "1,5");
  EXPECT_EQ(como_imprime(), "1.5");
}

}  // namespace
