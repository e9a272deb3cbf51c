// The switches of the live sources: how a parameter is matched, the values
// taken, the messages for faulty ones, and that the server module's switches
// are not taken for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulador/Kalovet_atl.h"
#include "simulador/opciones_proceso.h"
#include "soporte/tabla.h"

namespace {

// Table test of leer_opciones_proceso. Each Fila holds a command line and the planta, tendencias,
// grabar, reproducir and error count expected from it, and the Tabla test parses it once and
// compares every field. The rows cover the "/" and "-" prefixes, letter case, accented plant
// names, repeated switches, missing values, and near-miss names that are ignored without an error.
// Two further tests check the text of the unknown-plant message and that Kalovet_atl's switch
// checks ignore the new switches.
struct Fila {
  const char* nombre;
  std::vector<std::string> parametros;
  // std::nullopt means no /Planta value was taken, while kNinguna is the "ninguna" plant chosen
  // explicitly; the rows keep the two apart.
  std::optional<tipo_planta> planta;
  bool tendencias;
  std::string grabar;
  std::string reproducir;
  // Only the number of messages is compared here; their wording is checked by a separate test.
  size_t errores;
};

// Gives gtest the row's name to print in failure messages.
void PrintTo(const Fila& f, std::ostream* os) { *os << f.nombre; }

class Opciones : public ::testing::TestWithParam<Fila> {};

TEST_P(Opciones, Tabla) {
  const Fila& f = GetParam();
  const opciones_proceso o = leer_opciones_proceso(f.parametros);
  EXPECT_EQ(o.planta, f.planta);
  EXPECT_EQ(o.tendencias, f.tendencias);
  EXPECT_EQ(o.grabar, f.grabar);
  EXPECT_EQ(o.reproducir, f.reproducir);
  EXPECT_EQ(o.errores.size(), f.errores);
  // A message may not be empty, so a bad switch cannot go unexplained.
  for (const std::string& e : o.errores) EXPECT_FALSE(e.empty());
}

const auto kDeposito = tipo_planta::deposito;
const auto kNinguna = tipo_planta::ninguna;

// A bad switch adds one message and leaves the earlier good value in place. In "sin valor" each of
// the five switches lacks a value and adds one message, so five in all. Entries without a prefix,
// with a longer name, or with a value on /Tendencias are not switches, so they change nothing and
// add no message.
const Fila filas[] = {
    {.nombre = "nada",
     .parametros = {},
     .planta = std::nullopt,
     .tendencias = false,
     .grabar = "",
     .reproducir = "",
     .errores = 0},
    {.nombre = "todos",
     .parametros = {"/Planta:deposito", "/Tendencias", "/Grabar:a.csv", "/Reproducir:b.csv"},
     .planta = kDeposito,
     .tendencias = true,
     .grabar = "a.csv",
     .reproducir = "b.csv",
     .errores = 0},
    {.nombre = "guion y mayusculas",
     .parametros = {"-PLANTA:Deposito", "-tendencias"},
     .planta = kDeposito,
     .tendencias = true,
     .grabar = "",
     .reproducir = "",
     .errores = 0},
    {.nombre = "con tilde",
     .parametros = {"/planta:Depósito"},
     .planta = kDeposito,
     .tendencias = false,
     .grabar = "",
     .reproducir = "",
     .errores = 0},
    {.nombre = "con tilde mayuscula",
     .parametros = {"/planta:DEPÓSITO"},
     .planta = kDeposito,
     .tendencias = false,
     .grabar = "",
     .reproducir = "",
     .errores = 0},
    {.nombre = "ninguna",
     .parametros = {"/Planta:ninguna"},
     .planta = kNinguna,
     .tendencias = false,
     .grabar = "",
     .reproducir = "",
     .errores = 0},
    {.nombre = "el archivo conserva sus mayusculas y sus dos puntos",
     .parametros = {"/grabar:/tmp/Run:1.CSV"},
     .planta = std::nullopt,
     .tendencias = false,
     .grabar = "/tmp/Run:1.CSV",
     .reproducir = "",
     .errores = 0},
    {.nombre = "el ultimo vale",
     .parametros = {"/Grabar:a.csv", "/Grabar:b.csv", "/Planta:deposito", "/Planta:ninguna"},
     .planta = kNinguna,
     .tendencias = false,
     .grabar = "b.csv",
     .reproducir = "",
     .errores = 0},
    {.nombre = "planta desconocida",
     .parametros = {"/Planta:caldera"},
     .planta = std::nullopt,
     .tendencias = false,
     .grabar = "",
     .reproducir = "",
     .errores = 1},
    {.nombre = "planta desconocida tras una buena",
     .parametros = {"/Planta:deposito", "/Planta:x"},
     .planta = kDeposito,
     .tendencias = false,
     .grabar = "",
     .reproducir = "",
     .errores = 1},
    {.nombre = "sin valor",
     .parametros = {"/Planta", "/Planta:", "/Grabar", "-grabar:", "/Reproducir"},
     .planta = std::nullopt,
     .tendencias = false,
     .grabar = "",
     .reproducir = "",
     .errores = 5},
    {.nombre = "sin prefijo no es interruptor",
     .parametros = {"Planta:deposito", "Tendencias", "Grabar:a.csv"},
     .planta = std::nullopt,
     .tendencias = false,
     .grabar = "",
     .reproducir = "",
     .errores = 0},
    {.nombre = "nombre mas largo no es interruptor",
     .parametros = {"/Plantas:deposito", "/Tendencias2", "/GrabarX:a"},
     .planta = std::nullopt,
     .tendencias = false,
     .grabar = "",
     .reproducir = "",
     .errores = 0},
    {.nombre = "tendencias con valor no es interruptor",
     .parametros = {"/Tendencias:si"},
     .planta = std::nullopt,
     .tendencias = false,
     .grabar = "",
     .reproducir = "",
     .errores = 0},
    {.nombre = "los del modulo se dejan",
     .parametros = {"/regserver", "-Automation", "/EMBEDDING"},
     .planta = std::nullopt,
     .tendencias = false,
     .grabar = "",
     .reproducir = "",
     .errores = 0},
};

// The fourth argument is gtest's name generator, so each case gets its name from its row.
INSTANTIATE_TEST_SUITE_P(Interruptores, Opciones, ::testing::ValuesIn(filas), soporte::nombre_fila<Fila>);

TEST(Opciones, ElMensajeDeUnaPlantaDesconocidaNombraLaPlantaYLasQueHay) {
  // The message must name both the rejected value and a plant that does exist.
  const opciones_proceso o = leer_opciones_proceso({"/Planta:caldera"});
  ASSERT_EQ(o.errores.size(), 1u);
  EXPECT_NE(o.errores[0].find("caldera"), std::string::npos) << o.errores[0];
  EXPECT_NE(o.errores[0].find("deposito"), std::string::npos) << o.errores[0];
}

// The server module sees the same command line: the new switches neither
// register, nor unregister, nor count as AUTOMATION or EMBEDDING.
TEST(Opciones, LosNuevosNoSonInterruptoresDelModulo) {
  // The module switch names appear only as values after a colon. A check that searched anywhere in
  // the argument would count them as switches.
  const std::vector<std::string> p{"/Planta:deposito", "/Tendencias", "/Grabar:REGSERVER", "/Reproducir:automation"};
  EXPECT_FALSE(Kalovet_atl::solo_registro(p));
  for (const char* s : {"REGSERVER", "UNREGSERVER", "AUTOMATION", "EMBEDDING"})
    EXPECT_FALSE(Kalovet_atl::hay_interruptor(p, s)) << s;
  // Adding a real registration switch, with a dash and mixed case, must make solo_registro true.
  // This shows that the false result above comes from the arguments, not from a check that always
  // fails.
  std::vector<std::string> con_registro = p;
  con_registro.push_back("-RegServer");
  EXPECT_TRUE(Kalovet_atl::solo_registro(con_registro));
}

}  // namespace
