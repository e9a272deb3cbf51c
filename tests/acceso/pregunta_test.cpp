// The mode question answered ahead by KALOVET_MODO, and the terminal's
// question read from standard input (here a pipe in place of file
// descriptor 0): which answer each input gives, and what the layer leaves
// unread for the program.
#include "acceso.h"
#include "soporte/falso_kalovet.h"
#include "plataforma_acceso.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using acceso::Respuesta;

namespace {

struct Fin {
  int estado;
};

std::vector<std::string> preguntas;
std::vector<std::string> avisos;
Respuesta preguntar(const char*, const char* texto) {
  preguntas.emplace_back(texto);
  return Respuesta::Cancelar;
}
void avisar(const char* texto) { avisos.emplace_back(texto); }
void terminar(int estado) { throw Fin{estado}; }

class Modo : public testing::Test {
 protected:
  void SetUp() override {
    falso_reiniciar();
    acceso::reiniciar_para_pruebas();
    acceso::fijar_rutas_libreria(acceso::kNombreLibreria, acceso::kRutaFijaLibreria);
    acceso::fijar_plataforma({preguntar, avisar, terminar});
    preguntas.clear();
    avisos.clear();
  }
  void TearDown() override { unsetenv("KALOVET_MODO"); }
};

TEST_F(Modo, KalovetModoAnswersAheadOrEndsTheProgram) {
  const struct {
    const char* valor;  // nullptr: unset
    int estado;         // -1: IO_7240_Initial returns
    int modo;
    bool pregunta;
    const char* aviso;
  } tabla[] = {
      {"simulador", -1, 1, false, nullptr},
      {"SIMULADOR", -1, 1, false, nullptr},
      {"tarjeta", -1, 0, false, nullptr},
      {"Tarjeta", -1, 0, false, nullptr},
      {nullptr, 0, 0, true, nullptr},  // the question, answered Cancel here
      {"", 0, 0, true, nullptr},       // empty counts as unset
      {"sim", 1, 0, false,
       "Kalovet: KALOVET_MODO=\"sim\" no vale; usa KALOVET_MODO=simulador o KALOVET_MODO=tarjeta"},
      {"simulador ", 1, 0, false,
       "Kalovet: KALOVET_MODO=\"simulador \" no vale; usa KALOVET_MODO=simulador o KALOVET_MODO=tarjeta"},
  };
  for (const auto& f : tabla) {
    SCOPED_TRACE(f.valor ? f.valor : "(unset)");
    acceso::reiniciar_para_pruebas();
    falso_reiniciar();
    preguntas.clear();
    avisos.clear();
    if (f.valor) setenv("KALOVET_MODO", f.valor, 1);
    else unsetenv("KALOVET_MODO");
    int estado = -1;
    try {
      int32_t base = 0, irq = 0;
      IO_7240_Initial(0, &base, &irq);
    } catch (const Fin& fin) {
      estado = fin.estado;
    }
    EXPECT_EQ(estado, f.estado);
    EXPECT_EQ(modo_simulador, f.modo);
    EXPECT_EQ(falso_kalovet().usar, f.modo);  // the simulator is reached only in simulator mode
    EXPECT_EQ(preguntas.size(), f.pregunta ? 1u : 0u);
    if (f.aviso) EXPECT_EQ(avisos, std::vector<std::string>{f.aviso});
    else EXPECT_TRUE(avisos.empty());
  }
}

// Standard input replaced by a pipe holding a text, for one call.
class EntradaDePrueba {
 public:
  explicit EntradaDePrueba(const std::string& texto) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    EXPECT_EQ(write(p[1], texto.data(), texto.size()), static_cast<ssize_t>(texto.size()));
    close(p[1]);  // the end of the text is the end of the input
    guardada_ = dup(STDIN_FILENO);
    dup2(p[0], STDIN_FILENO);
    close(p[0]);
  }
  ~EntradaDePrueba() {
    dup2(guardada_, STDIN_FILENO);
    close(guardada_);
  }
  // What is left unread on standard input.
  static std::string resto() {
    std::string r;
    char b[64];
    ssize_t n;
    while ((n = read(STDIN_FILENO, b, sizeof b)) > 0) r.append(b, static_cast<size_t>(n));
    return r;
  }

 private:
  int guardada_ = -1;
};

TEST_F(Modo, TerminalAnswers) {
  const struct {
    const char* caso;
    std::string entrada;
    int respuesta;  // Respuesta, or -1: the program ends with status 1
    int preguntas;  // prompts written
    const char* resto;
  } tabla[] = {
      {"S", "S\n", int(Respuesta::Si), 1, ""},
      {"s", "s\n", int(Respuesta::Si), 1, ""},
      {"N", "N\n", int(Respuesta::No), 1, ""},
      {"n with blanks", "  n \r\n", int(Respuesta::No), 1, ""},
      {"C", "C\n", int(Respuesta::Cancelar), 1, ""},
      {"c", "c\n", int(Respuesta::Cancelar), 1, ""},
      {"end of input", "", int(Respuesta::Cancelar), 1, ""},
      {"S at the end of input", "S", int(Respuesta::Si), 1, ""},
      {"asked again", "x\nsi\n\nS\n", int(Respuesta::Si), 4, ""},
      {"the rest is the program's", "N\n1 2 3\n", int(Respuesta::No), 1, "1 2 3\n"},
      {"bad then end", "x\n", int(Respuesta::Cancelar), 2, ""},
      {"five bad answers", "a\nb\nc c\nd\ne\nS\n", -1, 5, "S\n"},
  };
  for (const auto& f : tabla) {
    SCOPED_TRACE(f.caso);
    avisos.clear();
    EntradaDePrueba entrada(f.entrada);
    testing::internal::CaptureStdout();
    int r = -2;
    try {
      r = int(acceso::preguntar_en_terminal());
    } catch (const Fin& fin) {
      r = fin.estado == 1 ? -1 : -3;
    }
    const std::string salida = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, f.respuesta);
    size_t n = 0;
    for (size_t p = salida.find(acceso::kTextoConsola); p != std::string::npos;
         p = salida.find(acceso::kTextoConsola, p + 1))
      ++n;
    EXPECT_EQ(n, static_cast<size_t>(f.preguntas)) << salida;
    if (f.respuesta == -1) EXPECT_EQ(avisos, std::vector<std::string>{acceso::kSinRespuestaConsola});
    EXPECT_EQ(EntradaDePrueba::resto(), f.resto);
  }
}

}  // namespace
