// The switches of the live sources: how a parameter is matched, the values
// taken, the messages for faulty ones, and that the server module's switches
// are not taken for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kalovet_atl.h"
#include "opciones_proceso.h"

namespace {

struct Fila {
  const char* nombre;
  std::vector<std::string> parametros;
  std::optional<tipo_planta> planta;
  bool tendencias;
  std::string grabar;
  std::string reproducir;
  size_t errores;
};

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
  for (const std::string& e : o.errores) EXPECT_FALSE(e.empty());
}

const auto kDeposito = tipo_planta::deposito;
const auto kNinguna = tipo_planta::ninguna;

INSTANTIATE_TEST_SUITE_P(
    Interruptores, Opciones,
    ::testing::Values(
        Fila{"nada", {}, std::nullopt, false, "", "", 0},
        Fila{"todos", {"/Planta:deposito", "/Tendencias", "/Grabar:a.csv", "/Reproducir:b.csv"}, kDeposito, true,
             "a.csv", "b.csv", 0},
        Fila{"guion y mayusculas", {"-PLANTA:Deposito", "-tendencias"}, kDeposito, true, "", "", 0},
        Fila{"con tilde", {"/planta:Depósito"}, kDeposito, false, "", "", 0},
        Fila{"con tilde mayuscula", {"/planta:DEPÓSITO"}, kDeposito, false, "", "", 0},
        Fila{"ninguna", {"/Planta:ninguna"}, kNinguna, false, "", "", 0},
        Fila{"el archivo conserva sus mayusculas y sus dos puntos", {"/grabar:/tmp/Run:1.CSV"}, std::nullopt, false,
             "/tmp/Run:1.CSV", "", 0},
        Fila{"el ultimo vale", {"/Grabar:a.csv", "/Grabar:b.csv", "/Planta:deposito", "/Planta:ninguna"}, kNinguna,
             false, "b.csv", "", 0},
        Fila{"planta desconocida", {"/Planta:caldera"}, std::nullopt, false, "", "", 1},
        Fila{"planta desconocida tras una buena", {"/Planta:deposito", "/Planta:x"}, kDeposito, false, "", "", 1},
        Fila{"sin valor", {"/Planta", "/Planta:", "/Grabar", "-grabar:", "/Reproducir"}, std::nullopt, false, "", "",
             5},
        Fila{"sin prefijo no es interruptor", {"Planta:deposito", "Tendencias", "Grabar:a.csv"}, std::nullopt, false,
             "", "", 0},
        Fila{"nombre mas largo no es interruptor", {"/Plantas:deposito", "/Tendencias2", "/GrabarX:a"}, std::nullopt,
             false, "", "", 0},
        Fila{"tendencias con valor no es interruptor", {"/Tendencias:si"}, std::nullopt, false, "", "", 0},
        Fila{"los del modulo se dejan", {"/regserver", "-Automation", "/EMBEDDING"}, std::nullopt, false, "", "", 0}),
    [](const ::testing::TestParamInfo<Fila>& i) {
      std::string n;
      for (const char* c = i.param.nombre; *c; ++c) n += *c == ' ' ? '_' : *c;
      return n;
    });

TEST(Opciones, ElMensajeDeUnaPlantaDesconocidaNombraLaPlantaYLasQueHay) {
  const opciones_proceso o = leer_opciones_proceso({"/Planta:caldera"});
  ASSERT_EQ(o.errores.size(), 1u);
  EXPECT_NE(o.errores[0].find("caldera"), std::string::npos) << o.errores[0];
  EXPECT_NE(o.errores[0].find("deposito"), std::string::npos) << o.errores[0];
}

// The server module sees the same command line: the new switches neither
// register, nor unregister, nor count as AUTOMATION or EMBEDDING.
TEST(Opciones, LosNuevosNoSonInterruptoresDelModulo) {
  const std::vector<std::string> p{"/Planta:deposito", "/Tendencias", "/Grabar:REGSERVER", "/Reproducir:automation"};
  EXPECT_FALSE(Kalovet_atl::solo_registro(p));
  for (const char* s : {"REGSERVER", "UNREGSERVER", "AUTOMATION", "EMBEDDING"})
    EXPECT_FALSE(Kalovet_atl::hay_interruptor(p, s)) << s;
  std::vector<std::string> con_registro = p;
  con_registro.push_back("-RegServer");
  EXPECT_TRUE(Kalovet_atl::solo_registro(con_registro));
}

}  // namespace
