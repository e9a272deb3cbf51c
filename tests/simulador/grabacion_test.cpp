// Recordings of the signal store: the line format, the reader's handling of
// malformed lines, the writer's whole lines under a kill and a short write,
// and the replay's schedule.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "simulador/estado.h"
#include "simulador/grabacion.h"
#include "soporte/carpeta_temporal.h"
#include "soporte/tabla.h"

namespace {

namespace fs = std::filesystem;

// A snapshot whose every group has an asymmetric pattern, so that a reversed
// bit order or a shifted voltage shows.
instantanea_tarjeta muestra() {
  // AD2 to AD14 follow p*0.25 - 2 (AD2 = -1.5, AD14 = 1.5). AD15 rounds to 0.000500 at six
  // decimals, and DA[1] = -1e-7 prints as -0.000000, keeping its sign.
  instantanea_tarjeta s;
  s.DI[0] = 1;
  s.DI[2] = 1;
  s.DO[1] = 1;  // pump
  s.DO[2] = 1;  // heater
  for (int p = 0; p < 16; ++p) s.AD[p] = p * 0.25 - 2;
  s.AD[0] = -3;
  s.AD[1] = 3.75;
  s.AD[15] = 0.0005000500050004997;
  s.DA[0] = 12.5;
  s.DA[1] = -1e-7;
  return s;
}

// The 21 fields are t_ms, DI, DO, 16 AD and 2 DA. DI is written channel 0 first, so DI0 and DI2
// give 1010…, while DO is written channel 15 first, so DO1 and DO2 give …0110. Voltages use %f's
// six decimals.
const char* const kLineaMuestra =
    "1234,1010000000000000,0000000000000110,-3.000000,3.750000,-1.500000,-1.250000,-1.000000,-0.750000,"
    "-0.500000,-0.250000,0.000000,0.250000,0.500000,0.750000,1.000000,1.250000,1.500000,0.000500,"
    "12.500000,-0.000000\n";

// Strips one trailing newline, because the line reader is given a line without its terminator.
std::string sin_fin(std::string s) {
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

TEST(Grabacion, LineaConLosBitsComoLosMensajesYPuntoDecimalEnCualquierLocale) {
  // The test locale is built into LOCPATH by the fixture; without it this
  // test would prove nothing, so it fails.
  ASSERT_NE(std::setlocale(LC_ALL, "es_ES.UTF-8"), nullptr) << "es_ES.UTF-8 locale not available";
  // In this locale a locale-dependent writer would print 3,750000 and split the field in two;
  // checking snprintf first proves the comma locale really is in effect.
  char coma[16];
  std::snprintf(coma, sizeof coma, "%.1f", 0.5);
  ASSERT_STREQ(coma, "0,5") << "the locale does not use a decimal comma";

  EXPECT_EQ(linea_grabacion(1234, muestra()), kLineaMuestra);
  std::string error;
  const auto r = leer_linea_grabacion(sin_fin(kLineaMuestra), error);
  ASSERT_TRUE(r) << error;
  EXPECT_DOUBLE_EQ(r->valores.AD[1], 3.75);
  EXPECT_DOUBLE_EQ(r->valores.DA[0], 12.5);
  // Back to the C locale, so later tests that compare against snprintf output see a decimal point.
  std::setlocale(LC_ALL, "C");

  // The first 14 characters are exactly "t_ms,DI,DO,AD0". The outputs are named DA1 and DA2 in the
  // header and in the error messages, though they are stored at DA[0] and DA[1].
  EXPECT_EQ(kCabeceraGrabacion.substr(0, 14), "t_ms,DI,DO,AD0");
  EXPECT_TRUE(kCabeceraGrabacion.ends_with(",AD14,AD15,DA1,DA2"));
}

TEST(Grabacion, CadaVoltioSaleComoLoEscribePrintf) {
  // The line's voltages against snprintf's "%f" in the C locale: values that
  // round at the sixth decimal, huge and tiny ones, signed zeros, non-finite
  // ones, and a run of random doubles of every magnitude.
  std::vector<double> valores = {0.0,
                                 -0.0,
                                 5e-7,
                                 -5e-7,
                                 4.9999995,
                                 2.5e-7,
                                 1.0000005,
                                 0.1,
                                 -4.999999949999,
                                 1e30,
                                 -1e300,
                                 1.7976931348623157e308,
                                 4.9e-324,
                                 123456.7890125,
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN()};
  // The fixed seed keeps the 20000 random values the same from run to run. Mantissas in [-10, 10)
  // times 10 to a power in [-12, 12) give values that print from all zeros up to many integer
  // digits.
  std::mt19937_64 azar(7);
  std::uniform_real_distribution<double> exponente(-12, 12);
  std::uniform_real_distribution<double> mantisa(-10, 10);
  for (int k = 0; k < 20000; ++k) valores.push_back(mantisa(azar) * std::pow(10.0, exponente(azar)));
  for (double v : valores) {
    instantanea_tarjeta s;
    s.DA[1] = v;
    const std::string l = linea_grabacion(0, s);
    // 400 characters hold the longest %f result: the largest double prints 309 integer digits,
    // then a point, six decimals, a sign, the comma and the newline.
    char esperado[400];
    std::snprintf(esperado, sizeof esperado, ",%f\n", v);
    // Only the end of the line is compared, so the value must be the last field, DA[1]. On failure
    // the message shows the line from just before its last comma.
    ASSERT_TRUE(l.ends_with(esperado)) << v << ": " << l.substr(l.rfind(',') - 1);
  }
}

TEST(Grabacion, LeerUnaLineaDevuelveLoQueSeEscribio) {
  instantanea_tarjeta grande;
  grande.DA[0] = 1e30;
  grande.DA[1] = -123456.5;
  for (int p = 0; p < 16; ++p) grande.DI[p] = grande.DO[p] = 7;  // any non-zero is "1"
  grande.AD[7] = 5;
  for (const instantanea_tarjeta& s : {instantanea_tarjeta{}, muestra(), grande}) {
    std::string error;
    // 987654321012 needs more than 32 bits, so t_ms must come back as a 64-bit value.
    const auto r = leer_linea_grabacion(sin_fin(linea_grabacion(987654321012, s)), error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->t_ms, 987654321012);
    for (int p = 0; p < 16; ++p) {
      EXPECT_EQ(r->valores.DI[p], s.DI[p] != 0) << "DI" << p;
      EXPECT_EQ(r->valores.DO[p], s.DO[p] != 0) << "DO" << p;
      // 5e-7 is half a unit of the sixth decimal, the most that %f rounding can move a value.
      EXPECT_NEAR(r->valores.AD[p], s.AD[p], 5e-7) << "AD" << p;
    }
    // The bound grows with the value, so a large output such as 1e30 is not held to an absolute
    // six-decimal tolerance.
    EXPECT_NEAR(r->valores.DA[0], s.DA[0], 5e-7 * std::max(1.0, std::abs(s.DA[0])));
    EXPECT_NEAR(r->valores.DA[1], s.DA[1], 5e-7);
  }
}

// A line from kLineaMuestra with field k (0 = t_ms) replaced.
std::string con_campo(int k, const std::string& valor) {
  std::vector<std::string> campos;
  std::stringstream ss(sin_fin(kLineaMuestra));
  // Splitting on commas gives the 21 fields of kLineaMuestra, indices 0 to 20; at() throws for a k
  // outside them instead of writing past the end.
  for (std::string c; std::getline(ss, c, ',');) campos.push_back(c);
  campos.at(static_cast<size_t>(k)) = valor;
  std::string r;
  for (size_t i = 0; i < campos.size(); ++i) r += (i ? "," : "") + campos[i];
  return r;
}

const std::string kBuena = sin_fin(kLineaMuestra);

// A line the reader turns down, and part of the error it gives.
struct FilaMalFormada {
  const char* nombre;
  std::string linea;
  std::string mensaje;  // part of the error
};

// A decimal comma is never read as part of a number: it adds a field, so the reader reports 22
// fields. An empty line still splits into 1 field. The last row shows that a long field is quoted
// only by its first 40 characters followed by "...".
const FilaMalFormada filas_mal_formadas[] = {
    {.nombre = "vacia", .linea = "", .mensaje = "se esperaban 21 campos separados por comas y hay 1"},
    {.nombre = "20 campos", .linea = kBuena.substr(0, kBuena.rfind(',')), .mensaje = "hay 20"},
    {.nombre = "22 campos", .linea = kBuena + ",0.0", .mensaje = "hay 22"},
    {.nombre = "AD0 con coma decimal", .linea = con_campo(3, "1,5"), .mensaje = "hay 22"},
    {.nombre = "t_ms negativo", .linea = con_campo(0, "-1"), .mensaje = "t_ms \"-1\" no es un número entero"},
    {.nombre = "t_ms con decimales", .linea = con_campo(0, "1.5"), .mensaje = "t_ms \"1.5\""},
    {.nombre = "t_ms vacio", .linea = con_campo(0, ""), .mensaje = "t_ms \"\""},
    {.nombre = "t_ms enorme", .linea = con_campo(0, "1234567890123456789"), .mensaje = "t_ms \"1234567890123456789\""},
    {.nombre = "DI de 15",
     .linea = con_campo(1, "101000000000000"),
     .mensaje = "DI \"101000000000000\" no son 16 caracteres 0 o 1"},
    {.nombre = "DI con un 2", .linea = con_campo(1, "1010000000000002"), .mensaje = "DI \"1010000000000002\""},
    {.nombre = "DO con una x", .linea = con_campo(2, "000000000000011x"), .mensaje = "DO \"000000000000011x\""},
    {.nombre = "DO de 17", .linea = con_campo(2, "00000000000001100"), .mensaje = "DO \"00000000000001100\""},
    {.nombre = "AD0 nan", .linea = con_campo(3, "nan"), .mensaje = "AD0 \"nan\" no es un número decimal finito"},
    {.nombre = "AD1 inf", .linea = con_campo(4, "inf"), .mensaje = "AD1 \"inf\""},
    {.nombre = "AD2 menos inf", .linea = con_campo(5, "-inf"), .mensaje = "AD2 \"-inf\""},
    {.nombre = "AD3 hexadecimal", .linea = con_campo(6, "0x1p3"), .mensaje = "AD3 \"0x1p3\""},
    {.nombre = "AD4 desborda", .linea = con_campo(7, "1e400"), .mensaje = "AD4 \"1e400\""},
    {.nombre = "AD5 desborda en negativo", .linea = con_campo(8, "-1e400"), .mensaje = "AD5 \"-1e400\""},
    {.nombre = "AD6 dos puntos", .linea = con_campo(9, "1.5.2"), .mensaje = "AD6 \"1.5.2\""},
    {.nombre = "AD7 vacio", .linea = con_campo(10, ""), .mensaje = "AD7 \"\""},
    {.nombre = "AD8 blanco delante", .linea = con_campo(11, " 1.0"), .mensaje = "AD8 \" 1.0\""},
    {.nombre = "AD9 blanco detras", .linea = con_campo(12, "1.0 "), .mensaje = "AD9 \"1.0 \""},
    {.nombre = "AD10 solo el punto", .linea = con_campo(13, "."), .mensaje = "AD10 \".\""},
    {.nombre = "AD11 sin mantisa", .linea = con_campo(14, "e5"), .mensaje = "AD11 \"e5\""},
    {.nombre = "AD12 exponente sin cifras", .linea = con_campo(15, "1e"), .mensaje = "AD12 \"1e\""},
    {.nombre = "AD13 dos signos", .linea = con_campo(16, "+-1"), .mensaje = "AD13 \"+-1\""},
    {.nombre = "AD14 con coma decimal", .linea = con_campo(17, "1,0"), .mensaje = "hay 22"},
    {.nombre = "AD15 con coma decimal", .linea = con_campo(18, "0,5"), .mensaje = "hay 22"},
    {.nombre = "DA1 NAN", .linea = con_campo(19, "NAN"), .mensaje = "DA1 \"NAN\""},
    {.nombre = "DA2 exponente con signo sin cifras", .linea = con_campo(20, "1e+"), .mensaje = "DA2 \"1e+\""},
    {.nombre = "DA2 largo recortado en el mensaje",
     .linea = con_campo(20, std::string(60, '9') + "x"),
     .mensaje = "DA2 \"" + std::string(40, '9') + "...\""},
};

class LineaMalFormada : public ::testing::TestWithParam<FilaMalFormada> {};

TEST_P(LineaMalFormada, DiceQueFalla) {
  const FilaMalFormada& f = GetParam();
  SCOPED_TRACE(f.linea);
  std::string error;
  EXPECT_FALSE(leer_linea_grabacion(f.linea, error));
  EXPECT_NE(error.find(f.mensaje), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Grabacion, LineaMalFormada, ::testing::ValuesIn(filas_mal_formadas),
                         soporte::nombre_fila<FilaMalFormada>);

// A decimal number the reader takes, as the last field, and its value.
struct FilaDecimal {
  const char* nombre;
  const char* texto;
  double valor;
};

// These are forms that %f never writes but the reader still takes. 1e-400 underflows to 0 and is
// accepted, while 1e400 overflows and is refused in the table above.
const FilaDecimal filas_decimales[] = {
    {.nombre = "signo mas", .texto = "+1.5", .valor = 1.5},
    {.nombre = "sin cero delante", .texto = ".5", .valor = 0.5},
    {.nombre = "sin cifras tras el punto", .texto = "5.", .valor = 5},
    {.nombre = "cero negativo", .texto = "-0.000000", .valor = 0},
    {.nombre = "E mayuscula", .texto = "1E3", .valor = 1000},
    {.nombre = "exponente negativo", .texto = "1e-3", .valor = 1e-3},
    {.nombre = "exponente con signo mas", .texto = "2.5e+1", .valor = 25},
    {.nombre = "tan pequeno que es cero", .texto = "1e-400", .valor = 0},
    {.nombre = "ceros delante", .texto = "000012", .valor = 12},
    {.nombre = "negativo con seis decimales", .texto = "-4.999999", .valor = -4.999999},
};

class NumeroDecimal : public ::testing::TestWithParam<FilaDecimal> {};

TEST_P(NumeroDecimal, SeAcepta) {
  const FilaDecimal& f = GetParam();
  std::string error;
  // Field 20 is DA2, stored at DA[1].
  const auto r = leer_linea_grabacion(con_campo(20, f.texto), error);
  ASSERT_TRUE(r) << error;
  EXPECT_DOUBLE_EQ(r->valores.DA[1], f.valor);
}

INSTANTIATE_TEST_SUITE_P(Grabacion, NumeroDecimal, ::testing::ValuesIn(filas_decimales),
                         soporte::nombre_fila<FilaDecimal>);

TEST(Grabacion, UnaLineaConRetornoDeCarroSeAcepta) {
  // A line from a file written on another system keeps its "\r".
  std::string error;
  EXPECT_TRUE(leer_linea_grabacion(sin_fin(kLineaMuestra) + "\r", error)) << error;
}

// A whole line, newline included, with only AD0 set, used to build files line by line.
std::string linea(int64_t t, double ad0) {
  instantanea_tarjeta s;
  s.AD[0] = ad0;
  return linea_grabacion(t, s);
}

std::string cabecera() { return std::string(kCabeceraGrabacion) + "\n"; }

TEST(Grabacion, UnArchivoConLineasMalasDaSusRegistrosYDondeFalla) {
  const std::string archivo = cabecera() +                      // 1
                              linea(0, 1) +                     // 2
                              "basura\n" +                      // 3
                              sin_fin(linea(10, 2)) + "\r\n" +  // 4, CRLF
                              "\n" +                            // 5
                              linea(5, 3) +                     // 6: goes back in time
                              cabecera() +                      // 7
                              std::string(5000, '1') + "\n" +   // 8: too long
                              linea(10, 4) +                    // 9: same time is fine
                              con_campo(3, "nan") + "\n" +      // 10
                              linea(20, 5) +                    // 11
                              sin_fin(linea(30, 6));            // 12: cut short
  std::istringstream entrada(archivo);
  const grabacion_leida g = leer_grabacion(entrada);
  ASSERT_EQ(g.registros.size(), 4u);
  const int64_t tiempos[] = {0, 10, 10, 20};
  const double ad0[] = {1, 2, 4, 5};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(g.registros[k].t_ms, tiempos[k]);
    EXPECT_DOUBLE_EQ(g.registros[k].valores.AD[0], ad0[k]);
  }
  std::vector<std::string> errores;
  for (const error_grabacion& e : g.errores) errores.push_back(texto_error(e));
  const std::vector<std::string> esperados = {
      "línea 3: se esperaban 21 campos separados por comas y hay 1",
      "línea 5: línea vacía",
      "línea 6: t_ms 5 es menor que el de la línea anterior (10)",
      "línea 7: cabecera repetida",
      "línea 8: línea de más de 4096 caracteres",
      "línea 10: AD0 \"nan\" no es un número decimal finito",
      "línea 12: línea sin fin de línea (cortada al escribirla)",
  };
  EXPECT_EQ(errores, esperados);
  // Seven faults are under the cap, so none is only counted.
  EXPECT_EQ(g.errores_omitidos, 0u);
}

// A whole file: how many records the reader takes from it and the faults it
// reports.
struct FilaArchivo {
  const char* nombre;
  std::string archivo;
  size_t registros;
  std::vector<std::string> errores;
};

// A byte order mark is skipped before the header. With no header, the first line is still read as
// data, but a line that is neither header nor data is not. A line of exactly 4096 characters is
// read and then fails on its fields; at 4097 it is too long. A long line with no newline is
// reported once, as too long, and not also as cut. A NUL byte does not end the line: "0,\0,"
// splits into 3 fields.
const FilaArchivo filas_archivos[] = {
    {.nombre = "vacio", .archivo = "", .registros = 0, .errores = {"archivo: archivo vacío: falta la cabecera"}},
    {.nombre = "solo la cabecera", .archivo = cabecera(), .registros = 0, .errores = {}},
    {.nombre = "marca de orden de bytes",
     .archivo = "\xEF\xBB\xBF" + cabecera() + linea(0, 1),
     .registros = 1,
     .errores = {}},
    {.nombre = "sin cabecera",
     .archivo = linea(0, 1) + linea(3, 2),
     .registros = 2,
     .errores = {"línea 1: falta la cabecera; la línea se toma como datos"}},
    {.nombre = "otra cabecera",
     .archivo = "a,b,c\n" + linea(0, 1),
     .registros = 1,
     .errores = {"línea 1: falta la cabecera"}},
    {.nombre = "cabecera sin fin de linea",
     .archivo = sin_fin(cabecera()),
     .registros = 0,
     .errores = {"línea 1: línea sin fin de línea (cortada al escribirla)"}},
    {.nombre = "linea de 4096 caracteres",
     .archivo = cabecera() + std::string(4096, 'x') + "\n" + linea(1, 1),
     .registros = 1,
     .errores = {"línea 2: se esperaban 21 campos separados por comas y hay 1"}},
    {.nombre = "linea de 4097 caracteres",
     .archivo = cabecera() + std::string(4097, 'x') + "\n" + linea(1, 1),
     .registros = 1,
     .errores = {"línea 2: línea de más de 4096 caracteres"}},
    {.nombre = "linea larga sin fin",
     .archivo = cabecera() + std::string(10000, 'x'),
     .registros = 0,
     .errores = {"línea 2: línea de más de 4096 caracteres"}},
    {.nombre = "un nulo en la linea",
     .archivo = cabecera() + std::string("0,\0,", 4) + "\n",
     .registros = 0,
     .errores = {"línea 2: se esperaban 21 campos separados por comas y hay 3"}},
};

class ArchivoRaro : public ::testing::TestWithParam<FilaArchivo> {};

TEST_P(ArchivoRaro, CabeceraYArchivosRaros) {
  const FilaArchivo& f = GetParam();
  // Only the start of the file goes into the trace, because some rows hold thousands of
  // characters.
  SCOPED_TRACE(f.archivo.substr(0, 60));
  std::istringstream entrada(f.archivo);
  const grabacion_leida g = leer_grabacion(entrada);
  EXPECT_EQ(g.registros.size(), f.registros);
  std::vector<std::string> errores;
  for (const error_grabacion& e : g.errores) errores.push_back(texto_error(e));
  EXPECT_EQ(errores, f.errores);
}

INSTANTIATE_TEST_SUITE_P(Grabacion, ArchivoRaro, ::testing::ValuesIn(filas_archivos),
                         soporte::nombre_fila<FilaArchivo>);

TEST(Grabacion, PasadasLasCienPrimerasFaltasSeCuentan) {
  // Past the first hundred faults, the rest are counted.
  std::string malo = cabecera();
  for (int k = 0; k < 150; ++k) malo += "x\n";
  std::istringstream entrada(malo + linea(7, 1));
  const grabacion_leida g = leer_grabacion(entrada);
  // kMaxErrores faults are kept in full; the other 50 of the 150 only add to errores_omitidos, and
  // the good line after them is still read.
  EXPECT_EQ(g.errores.size(), grabacion_leida::kMaxErrores);
  EXPECT_EQ(g.errores_omitidos, 50u);
  ASSERT_EQ(g.registros.size(), 1u);
  EXPECT_EQ(g.registros[0].t_ms, 7);
}

// Each test gets its own temporary folder. dir_ is declared after temporal_, and members are
// initialised in declaration order, so dir_ is taken from a folder that already exists.
class Archivo : public ::testing::Test {
 protected:
  std::string ruta(const char* nombre) const { return (dir_ / nombre).string(); }
  // Read in binary so that "\r" and partial lines come back byte for byte.
  static std::string contenido(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  soporte::CarpetaTemporal temporal_{"grabacion"};
  fs::path dir_ = temporal_.ruta();
};

TEST_F(Archivo, ElEscritorAnotaSoloLosCambiosConTiemposQueNoBajan) {
  const std::string r = ruta("g.csv");
  { std::ofstream(r) << "lo que hubiera antes\n"; }
  std::string error;
  // A file already at the path is replaced: the check at the end finds the header at the very
  // start.
  auto e = escritor_grabacion::abrir(r, error);
  ASSERT_TRUE(e) << error;
  instantanea_tarjeta s;
  // The first call writes a line even though every value is still at its start.
  EXPECT_TRUE(e->anotar(0, s, error));
  EXPECT_TRUE(e->anotar(5, s, error));  // no change: no line
  s.DO[1] = 1;
  EXPECT_TRUE(e->anotar(40, s, error));
  s.AD[0] = 1e-7;  // invisible at six decimals: no change
  EXPECT_TRUE(e->anotar(45, s, error));
  s.AD[0] = -2.5;
  // The time is raised to the last written time, 40, not to the 45 of the call that wrote nothing.
  EXPECT_TRUE(e->anotar(30, s, error));  // earlier than the last: written as 40
  s.DI[3] = 1;
  EXPECT_TRUE(e->anotar(-8, s, error));  // likewise
  // lineas_escritas counts data lines, not the header: four of the six calls wrote.
  EXPECT_EQ(e->lineas_escritas(), 4u);

  const grabacion_leida g = leer_grabacion(r);
  EXPECT_TRUE(g.errores.empty()) << texto_error(g.errores.front());
  ASSERT_EQ(g.registros.size(), 4u);
  EXPECT_EQ(g.registros[0].t_ms, 0);
  EXPECT_EQ(g.registros[1].t_ms, 40);
  EXPECT_EQ(g.registros[1].valores.DO[1], 1);
  EXPECT_EQ(g.registros[2].t_ms, 40);
  EXPECT_DOUBLE_EQ(g.registros[2].valores.AD[0], -2.5);
  EXPECT_EQ(g.registros[3].t_ms, 40);
  EXPECT_EQ(g.registros[3].valores.DI[3], 1);
  EXPECT_TRUE(contenido(r).starts_with(cabecera()));
}

TEST_F(Archivo, ErroresAlAbrir) {
  std::string error;
  const std::string dentro = ruta("no-existe/g.csv");
  EXPECT_FALSE(escritor_grabacion::abrir(dentro, error));
  // The error text ends with the system's message for the failed create.
  EXPECT_EQ(error, "no se puede crear " + dentro + ": No such file or directory");
  const grabacion_leida g = leer_grabacion(dentro);
  ASSERT_EQ(g.errores.size(), 1u);
  EXPECT_EQ(texto_error(g.errores[0]), "archivo: no se puede abrir " + dentro + ": No such file or directory");
}

TEST_F(Archivo, UnaEscrituraCortaNoEstropeaLaLineaSiguiente) {
  // A file size limit cuts the second line short (as a full disk would); the
  // third line, written once the limit is lifted, still starts on a line of
  // its own. In a child process: the limit and its signal are process-wide.
  const std::string r = ruta("g.csv");
  // Lines with AD0 at 0.000000 and at 1.000000 have the same length, so largo measures both the
  // first and the second line.
  const size_t largo = linea(0, 1).size();
  const pid_t hijo = fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    // Left at its default, SIGXFSZ would kill the child at the limit; ignored, it lets the write
    // fail with "File too large", which anotar must report.
    signal(SIGXFSZ, SIG_IGN);
    std::string error;
    auto e = escritor_grabacion::abrir(r, error);
    // Each step exits with its own code from 10 to 16, so the status the parent sees names the
    // step that failed.
    if (!e) _exit(10);
    if (!e->anotar(0, {}, error)) _exit(11);
    rlimit l{};
    getrlimit(RLIMIT_FSIZE, &l);
    const rlim_t antes = l.rlim_cur;
    // Room for the header, the first line and half of the second, so the second write is cut in
    // the middle.
    l.rlim_cur = cabecera().size() + largo + largo / 2;
    if (setrlimit(RLIMIT_FSIZE, &l) != 0) _exit(12);
    instantanea_tarjeta s;
    s.AD[0] = 1;
    if (e->anotar(10, s, error)) _exit(13);  // must fail, half written
    if (error != "File too large") _exit(14);
    // The old limit is restored before the third line, which must then succeed.
    l.rlim_cur = antes;
    if (setrlimit(RLIMIT_FSIZE, &l) != 0) _exit(15);
    s.AD[0] = 2;
    if (!e->anotar(20, s, error)) _exit(16);
    _exit(0);
  }
  int estado = 0;
  ASSERT_EQ(waitpid(hijo, &estado, 0), hijo);
  ASSERT_TRUE(WIFEXITED(estado));
  ASSERT_EQ(WEXITSTATUS(estado), 0) << "the child's step that failed";

  const grabacion_leida g = leer_grabacion(r);
  ASSERT_EQ(g.registros.size(), 2u);
  EXPECT_EQ(g.registros[0].t_ms, 0);
  EXPECT_EQ(g.registros[1].t_ms, 20);
  EXPECT_DOUBLE_EQ(g.registros[1].valores.AD[0], 2);
  ASSERT_EQ(g.errores.size(), 1u);
  EXPECT_EQ(g.errores[0].linea, 3u) << texto_error(g.errores[0]);
}

// What the child of the kill test records: line k at k ms, each line
// different from the one before.
instantanea_tarjeta paso_hijo(int k, instantanea_tarjeta s) {
  // Every call must write a line, so that the parent can rebuild the file from k alone, with line
  // k at time k.
  s.AD[k % 16] = (k % 10000) * 0.001 - 5;
  s.DI[k % 16] = k & 1;
  return s;
}

TEST_F(Archivo, UnProcesoMatadoDejaEnteraCadaLineaEscrita) {
  // A child records as fast as it can and is killed at a random moment. The
  // file must be exactly the header and the child's lines in order, none
  // broken, and every line whose call returned before the kill must be in it
  // whole (no line waits in a buffer). Only the line being written at the
  // kill may be cut short, at the very end: Linux ends a write at a page
  // boundary of the file when the writer is killed. The reader reports that
  // last line and skips it.
  const unsigned semilla = std::random_device{}();
  // The seed is printed and traced so that a failing round's kill times are known.
  std::printf("seed %u\n", semilla);
  std::mt19937 azar(semilla);
  std::uniform_int_distribution<int> espera_us(0, 20000);
  constexpr int kRondas = 25;
  constexpr int kLineas = 2'000'000;  // bounded, in case nobody kills the child

  // The count of lines the child has recorded, seen by the parent after the
  // kill: written after each call returns.
  void* compartido =
      mmap(nullptr, sizeof(std::atomic<int64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(compartido, MAP_FAILED);
  // fork copies ordinary memory, so the count lives in a shared anonymous mapping that parent and
  // child both see; placement new builds the atomic in it.
  auto* anotadas = new (compartido) std::atomic<int64_t>(0);

  int con_lineas = 0, cortadas = 0;
  size_t total = 0;
  for (int ronda = 0; ronda < kRondas; ++ronda) {
    SCOPED_TRACE(testing::Message() << "round " << ronda << ", seed " << semilla);
    const std::string r = ruta(("g" + std::to_string(ronda) + ".csv").c_str());
    // The count is reset before each fork, so the child starts from 0.
    anotadas->store(0);
    const pid_t hijo = fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      std::string error;
      auto e = escritor_grabacion::abrir(r, error);
      if (!e) _exit(1);
      instantanea_tarjeta s;
      for (int k = 0; k < kLineas; ++k) {
        s = paso_hijo(k, s);
        if (!e->anotar(k, s, error)) _exit(2);
        // The count is stored only after anotar returns, with release order, so the parent never
        // counts a line that is still being written.
        anotadas->store(k + 1, std::memory_order_release);
      }
      _exit(0);
    }
    // A random wait of 0 to 20 ms lands the kill at a different point of the writing in each
    // round.
    std::this_thread::sleep_for(std::chrono::microseconds(espera_us(azar)));
    kill(hijo, SIGKILL);
    int estado = 0;
    ASSERT_EQ(waitpid(hijo, &estado, 0), hijo);
    // If the child had finished all its lines, the kill would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(estado)) << "the child ended before the kill";

    const int64_t devueltas = anotadas->load(std::memory_order_acquire);
    const std::string texto = Archivo::contenido(r);
    if (texto.empty()) {  // killed before its first write
      ASSERT_EQ(devueltas, 0);
      continue;
    }
    // What the child had written, line by line, as far as the file goes.
    std::string esperado = cabecera();
    instantanea_tarjeta s;
    // Lines are generated until the expected text is at least as long as the file, so a file cut
    // inside a line is still compared against that line's start.
    for (int k = 0; esperado.size() < texto.size() && k < kLineas; ++k) {
      s = paso_hijo(k, s);
      esperado += linea_grabacion(k, s);
    }
    ASSERT_EQ(texto, esperado.substr(0, texto.size())) << "the file is not the child's lines in order";

    std::istringstream entrada(texto);
    const grabacion_leida g = leer_grabacion(entrada);
    // Newlines count the whole lines, header included, so there is one fewer whole data line.
    const size_t enteras = static_cast<size_t>(std::count(texto.begin(), texto.end(), '\n'));
    ASSERT_EQ(g.registros.size(), enteras - 1) << "every whole line but the header is a record";
    // The file may hold one line more than the count, written before the child could store it, but
    // never fewer.
    ASSERT_GE(static_cast<int64_t>(g.registros.size()), devueltas) << "lines recorded before the kill are missing";
    if (texto.back() != '\n') {
      ++cortadas;
      std::printf("round %d: last line cut short at byte %zu of the file (%zu into a 4096-byte page)\n", ronda,
                  texto.size(), texto.size() % 4096);
      // A cut last line is line enteras + 1, and it is the only fault reported.
      ASSERT_EQ(g.errores.size(), 1u);
      EXPECT_EQ(texto_error(g.errores[0]),
                "línea " + std::to_string(enteras + 1) + ": línea sin fin de línea (cortada al escribirla)");
    } else {
      EXPECT_TRUE(g.errores.empty()) << texto_error(g.errores.front());
    }
    con_lineas += !g.registros.empty();
    total += g.registros.size();
  }
  std::printf("%d of %d rounds killed while writing lines, %zu lines in all, %d with the last line cut short\n",
              con_lineas, kRondas, total, cortadas);
  // With waits of up to 20 ms, at least half the rounds must hit the child while it writes, or the
  // checks above tested too little.
  EXPECT_GE(con_lineas, kRondas / 2) << "too few kills landed while the child was writing";
  munmap(compartido, sizeof(std::atomic<int64_t>));
}

TEST(Grabacion, InstantaneaDelEstado) {
  // The store is shared, so it is reset here and again at the end: this test neither depends on
  // values left by others nor leaves any behind.
  iniciar_estado();
  conmutar_DI(3);
  fijar_DO(14, 1);
  // Position 9999 is 5.0 volts.
  fijar_AD(2, 9999);
  fijar_DA(1, 2.5);
  const instantanea_tarjeta s = instantanea_del_estado();
  EXPECT_EQ(s.DI[3], 1);
  EXPECT_EQ(s.DO[14], 1);
  EXPECT_EQ(s.AD[2], 5.0);
  EXPECT_EQ(s.DA[1], 2.5);
  const std::string l = linea_grabacion(0, s);
  // DI3 is the fourth character and DO14 the second, matching the bit orders shown in
  // kLineaMuestra.
  EXPECT_TRUE(l.starts_with("0,0001000000000000,0100000000000000,0.000000,0.000000,5.000000,")) << l;
  EXPECT_TRUE(l.ends_with(",0.000000,2.500000\n")) << l;
  iniciar_estado();
}

// A record with only its time and AD0 set; AD0 serves as a label showing which record came out.
registro_grabacion en(int64_t t, double ad0) {
  registro_grabacion r;
  r.t_ms = t;
  r.valores.AD[0] = ad0;
  return r;
}

// The AD0 labels of a batch, in the order they were delivered.
std::vector<double> ad0_de(std::span<const registro_grabacion> rs) {
  std::vector<double> v;
  for (const registro_grabacion& r : rs) v.push_back(r.valores.AD[0]);
  return v;
}

TEST(Grabacion, LaReproduccionEntregaCadaRegistroASuTiempo) {
  // vencidos(ms) hands out each record due by ms exactly once, in time order; a call with an
  // earlier ms than before delivers nothing.
  reproduccion rep({en(0, 1), en(0, 2), en(100, 3), en(250, 4), en(250, 5), en(1000, 6)});
  EXPECT_EQ(rep.total(), 6u);
  EXPECT_EQ(rep.proximo_ms(), 0);
  // Each step runs on from the one before: what is due at its time and not
  // delivered yet.
  struct Paso {
    const char* nombre;
    int64_t ms;
    std::vector<double> vencidos;
  } pasos[] = {
      {.nombre = "antes del primer registro", .ms = -5, .vencidos = {}},
      {.nombre = "los dos registros de 0", .ms = 0, .vencidos = {1, 2}},
      {.nombre = "entre 0 y 100", .ms = 50, .vencidos = {}},
      {.nombre = "justo antes de 100", .ms = 99, .vencidos = {}},
      {.nombre = "pasado 250: el de 100 y los dos de 250", .ms = 260, .vencidos = {3, 4, 5}},
      {.nombre = "el mismo tiempo otra vez", .ms = 260, .vencidos = {}},
      {.nombre = "un tiempo anterior", .ms = 200, .vencidos = {}},
      {.nombre = "justo antes de 1000", .ms = 999, .vencidos = {}},
      {.nombre = "el fin del tiempo: el ultimo registro", .ms = INT64_MAX, .vencidos = {6}},
      {.nombre = "el fin del tiempo otra vez", .ms = INT64_MAX, .vencidos = {}},
  };
  for (const Paso& p : pasos) {
    SCOPED_TRACE(p.nombre);
    EXPECT_EQ(ad0_de(rep.vencidos(p.ms)), p.vencidos);
  }
  EXPECT_TRUE(rep.terminada());
  EXPECT_EQ(rep.proximo_ms(), std::nullopt);
  // reiniciar starts again from the first record; after vencidos(100) the next due time is 250.
  rep.reiniciar();
  EXPECT_FALSE(rep.terminada());
  EXPECT_EQ(ad0_de(rep.vencidos(100)), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(rep.proximo_ms(), 250);

  // Records out of order are put in order of time, equal times as given.
  reproduccion desordenada({en(5, 1), en(1, 2), en(5, 3), en(0, 4)});
  EXPECT_EQ(ad0_de(desordenada.vencidos(10)), (std::vector<double>{4, 2, 1, 3}));
  // An empty replay is already finished.
  EXPECT_TRUE(reproduccion({}).terminada());
}

TEST_F(Archivo, UnaGrabacionReproducidaVuelveAPonerLasEntradasASuTiempo) {
  // Write a run, read it back, replay it in 10 ms ticks: every record arrives
  // once, in order, at its time or within one tick after it.
  const std::string r = ruta("g.csv");
  std::string error;
  {
    auto e = escritor_grabacion::abrir(r, error);
    ASSERT_TRUE(e) << error;
    instantanea_tarjeta s;
    for (int k = 0; k < 200; ++k) {
      s.AD[0] = k * 0.01 - 1;
      // Toggling one input each step makes every snapshot differ from the one before, so all 200
      // calls write a line.
      s.DI[k % 16] ^= 1;
      // k * 37 % 5 is 0 exactly when k is a multiple of 5, so those records land on k*7 and the
      // rest on k*7 + 3. Either way the times rise, up to 1396.
      ASSERT_TRUE(e->anotar(k * 37 % 5 == 0 ? k * 7 : k * 7 + 3, s, error)) << error;
    }
  }
  const grabacion_leida g = leer_grabacion(r);
  ASSERT_TRUE(g.errores.empty());
  ASSERT_EQ(g.registros.size(), 200u);
  reproduccion rep(g.registros);
  std::vector<registro_grabacion> entregados;
  // Ticks start at 0, the first record's time. Each record must come out at the first tick at or
  // after its time, so that time lies in (ms - 10, ms].
  for (int64_t ms = 0; !rep.terminada(); ms += 10) {
    // The records end at 1396 ms, so 10000 ms is far past the end and only guards against a replay
    // that never finishes.
    ASSERT_LT(ms, 10000) << "the replay never ends";
    for (const registro_grabacion& x : rep.vencidos(ms)) {
      EXPECT_LE(x.t_ms, ms);
      EXPECT_GT(x.t_ms, ms - 10);
      entregados.push_back(x);
    }
  }
  ASSERT_EQ(entregados.size(), g.registros.size());
  for (size_t k = 0; k < entregados.size(); ++k) {
    EXPECT_EQ(entregados[k].t_ms, g.registros[k].t_ms);
    // Six decimals hold a 0.01 step exactly, so the 1e-9 bound only allows for the last bits of
    // the computed value.
    EXPECT_NEAR(entregados[k].valores.AD[0], k * 0.01 - 1, 1e-9);
    for (int p = 0; p < 16; ++p) EXPECT_EQ(entregados[k].valores.DI[p], g.registros[k].valores.DI[p]);
  }
}

}  // namespace
