// The mode question answered ahead by KALOVET_MODO, and the terminal's
// question read from standard input (here a pipe in place of file
// descriptor 0): which answer each input gives, and what the layer leaves
// unread for the program.
#include "acceso/acceso.h"
#include "soporte/falso_kalovet.h"
#include "soporte/tabla.h"
#include "acceso/plataforma_acceso.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using acceso::Respuesta;

namespace {

// Thrown by terminar so that the status the layer would end the program with reaches the test
// instead.
struct Fin {
  int estado;
};

std::vector<std::string> preguntas;
std::vector<std::string> avisos;
// Records each question's text and answers Cancel, which the table expects to end the program with
// status 0.
Respuesta preguntar(const char*, const char* texto) {
  preguntas.emplace_back(texto);
  return Respuesta::Cancelar;
}
void avisar(const char* texto) { avisos.emplace_back(texto); }
void terminar(int estado) { throw Fin{estado}; }

class Modo : public testing::Test {
 protected:
  // Resets the fake client library and the layer, fixes the library name and path, and installs
  // the recording hooks, so each test starts with no questions or notices.
  void SetUp() override {
    falso_reiniciar();
    acceso::reiniciar_para_pruebas();
    acceso::fijar_rutas_libreria(acceso::kNombreLibreria, acceso::kRutaFijaLibreria);
    acceso::fijar_plataforma({preguntar, avisar, terminar});
    preguntas.clear();
    avisos.clear();
  }
  // KALOVET_MODO belongs to the whole process, so it is removed after every test.
  void TearDown() override { unsetenv("KALOVET_MODO"); }
};

struct FilaModo {
  const char* nombre;
  const char* valor;  // nullptr: unset
  int estado;         // -1: IO_7240_Initial returns
  int modo;
  bool pregunta;
  const char* aviso;
};

// Unset and empty ask the question, answered Cancel here.
const FilaModo filas_modo[] = {
    {.nombre = "simulador", .valor = "simulador", .estado = -1, .modo = 1, .pregunta = false, .aviso = nullptr},
    {.nombre = "SIMULADOR", .valor = "SIMULADOR", .estado = -1, .modo = 1, .pregunta = false, .aviso = nullptr},
    {.nombre = "tarjeta", .valor = "tarjeta", .estado = -1, .modo = 0, .pregunta = false, .aviso = nullptr},
    {.nombre = "Tarjeta", .valor = "Tarjeta", .estado = -1, .modo = 0, .pregunta = false, .aviso = nullptr},
    {.nombre = "unset", .valor = nullptr, .estado = 0, .modo = 0, .pregunta = true, .aviso = nullptr},
    {.nombre = "empty", .valor = "", .estado = 0, .modo = 0, .pregunta = true, .aviso = nullptr},
    {.nombre = "sim",
     .valor = "sim",
     .estado = 1,
     .modo = 0,
     .pregunta = false,
     .aviso = "Kalovet: KALOVET_MODO=\"sim\" no vale; usa KALOVET_MODO=simulador o KALOVET_MODO=tarjeta"},
    {.nombre = "simulador with a trailing blank",
     .valor = "simulador ",
     .estado = 1,
     .modo = 0,
     .pregunta = false,
     .aviso = "Kalovet: KALOVET_MODO=\"simulador \" no vale; usa KALOVET_MODO=simulador o KALOVET_MODO=tarjeta"},
};

class ModoAdelantado : public Modo, public testing::WithParamInterface<FilaModo> {};

TEST_P(ModoAdelantado, KalovetModoAnswersAheadOrEndsTheProgram) {
  const FilaModo& f = GetParam();
  acceso::reiniciar_para_pruebas();
  falso_reiniciar();
  preguntas.clear();
  avisos.clear();
  if (f.valor)
    setenv("KALOVET_MODO", f.valor, 1);
  else
    unsetenv("KALOVET_MODO");
  // Remains -1 only when IO_7240_Initial returns without calling terminar.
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
  if (f.aviso)
    EXPECT_EQ(avisos, std::vector<std::string>{f.aviso});
  else
    EXPECT_TRUE(avisos.empty());
}

INSTANTIATE_TEST_SUITE_P(Tabla, ModoAdelantado, testing::ValuesIn(filas_modo), soporte::nombre_fila<FilaModo>);

// Standard input replaced by a pipe holding a text, for one call.
class EntradaDePrueba {
 public:
  // The whole text is written before fd 0 is switched, so it must fit in the pipe's buffer.
  // Closing the write end makes reads past the text see end of input.
  explicit EntradaDePrueba(const std::string& texto) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    EXPECT_EQ(write(p[1], texto.data(), texto.size()), static_cast<ssize_t>(texto.size()));
    close(p[1]);  // the end of the text is the end of the input
    // A duplicate of the real standard input, which the destructor puts back.
    guardada_ = dup(STDIN_FILENO);
    // Once fd 0 refers to the pipe, p[0] is closed; fd 0 is then the pipe's only read end.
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

struct FilaTerminal {
  const char* nombre;
  std::string entrada;
  int respuesta;  // Respuesta, or -1: the program ends with status 1
  int preguntas;  // prompts written
  const char* resto;
};

// Only a single S, N or C line, ignoring case and surrounding blanks or CR, counts as an answer.
// "x", "si" and an empty line are each asked again, giving four prompts before "S". Five rejected
// lines end with status 1 and leave "S\n" unread. End of input answers Cancel.
const FilaTerminal filas_terminal[] = {
    {.nombre = "S", .entrada = "S\n", .respuesta = int(Respuesta::Si), .preguntas = 1, .resto = ""},
    {.nombre = "s", .entrada = "s\n", .respuesta = int(Respuesta::Si), .preguntas = 1, .resto = ""},
    {.nombre = "N", .entrada = "N\n", .respuesta = int(Respuesta::No), .preguntas = 1, .resto = ""},
    {.nombre = "n with blanks", .entrada = "  n \r\n", .respuesta = int(Respuesta::No), .preguntas = 1, .resto = ""},
    {.nombre = "C", .entrada = "C\n", .respuesta = int(Respuesta::Cancelar), .preguntas = 1, .resto = ""},
    {.nombre = "c", .entrada = "c\n", .respuesta = int(Respuesta::Cancelar), .preguntas = 1, .resto = ""},
    {.nombre = "end of input", .entrada = "", .respuesta = int(Respuesta::Cancelar), .preguntas = 1, .resto = ""},
    {.nombre = "S at the end of input", .entrada = "S", .respuesta = int(Respuesta::Si), .preguntas = 1, .resto = ""},
    {.nombre = "asked again", .entrada = "x\nsi\n\nS\n", .respuesta = int(Respuesta::Si), .preguntas = 4, .resto = ""},
    {.nombre = "the rest is the program's",
     .entrada = "N\n1 2 3\n",
     .respuesta = int(Respuesta::No),
     .preguntas = 1,
     .resto = "1 2 3\n"},
    {.nombre = "bad then end", .entrada = "x\n", .respuesta = int(Respuesta::Cancelar), .preguntas = 2, .resto = ""},
    {.nombre = "five bad answers", .entrada = "a\nb\nc c\nd\ne\nS\n", .respuesta = -1, .preguntas = 5, .resto = "S\n"},
};

class Terminal : public Modo, public testing::WithParamInterface<FilaTerminal> {};

TEST_P(Terminal, Answers) {
  const FilaTerminal& f = GetParam();
  avisos.clear();
  EntradaDePrueba entrada(f.entrada);
  // Prompts go to standard output; they are captured here so they can be counted.
  testing::internal::CaptureStdout();
  int r = -2;
  try {
    r = int(acceso::preguntar_en_terminal());
  } catch (const Fin& fin) {
    // Any status other than 1 becomes -3, which no row expects.
    r = fin.estado == 1 ? -1 : -3;
  }
  const std::string salida = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, f.respuesta);
  size_t n = 0;
  // Counts each position where kTextoConsola starts in the output, one per prompt written.
  for (size_t p = salida.find(acceso::kTextoConsola); p != std::string::npos;
       p = salida.find(acceso::kTextoConsola, p + 1))
    ++n;
  EXPECT_EQ(n, static_cast<size_t>(f.preguntas)) << salida;
  if (f.respuesta == -1) {
    EXPECT_EQ(avisos, std::vector<std::string>{acceso::kSinRespuestaConsola});
  }
  // Read while entrada still holds the pipe, so it returns exactly what preguntar_en_terminal left
  // unread.
  EXPECT_EQ(EntradaDePrueba::resto(), f.resto);
}

INSTANTIATE_TEST_SUITE_P(Tabla, Terminal, testing::ValuesIn(filas_terminal), soporte::nombre_fila<FilaTerminal>);

}  // namespace
