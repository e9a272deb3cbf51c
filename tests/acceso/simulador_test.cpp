// The access layer in simulator mode against a recording client library
// (falso_kalovet): the question, the library binding, the failures that end
// the program, and the texts and values of every emulated operation.
#include "tarjeta/7240.h"
#include "acceso/acceso.h"
#include "soporte/falso_kalovet.h"
#include "soporte/respuesta_estado.h"
#include "soporte/tabla.h"
#include "acceso/plataforma_acceso.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using acceso::Respuesta;

namespace {

// The program's end, thrown by the test platform instead of exiting.
struct Fin {
  int estado;
};

struct Pantalla {
  std::deque<Respuesta> respuestas;    // answers to the next questions
  std::vector<std::string> preguntas;  // "caption|text" of each question
  std::vector<std::string> avisos;
} pantalla;

Respuesta preguntar(const char* titulo, const char* texto) {
  pantalla.preguntas.push_back(std::string(titulo) + "|" + texto);
  if (pantalla.respuestas.empty()) return Respuesta::Cancelar;
  const Respuesta r = pantalla.respuestas.front();
  pantalla.respuestas.pop_front();
  return r;
}
void avisar(const char* texto) { pantalla.avisos.emplace_back(texto); }
void terminar(int estado) { throw Fin{estado}; }

std::string respuesta(const char* entradas, double ad0 = 0, double ad1 = 0, double ad3 = 0) {
  return soporte::respuesta_estado(entradas, {ad0, ad1, 0, ad3});
}

class Simulador : public testing::Test {
 protected:
  void SetUp() override {
    falso_reiniciar();
    acceso::reiniciar_para_pruebas();
    acceso::fijar_rutas_libreria(acceso::kNombreLibreria, acceso::kRutaFijaLibreria);
    acceso::fijar_plataforma({preguntar, avisar, terminar});
    pantalla = {};
  }
  // IO_7240_Initial answered "Yes".
  void usar_simulador() {
    pantalla.respuestas.push_back(Respuesta::Si);
    int32_t base = 111, irq = 222;
    ASSERT_EQ(IO_7240_Initial(0, &base, &irq), ERR_None);
    EXPECT_EQ(base, 111);  // left as the caller passed them
    EXPECT_EQ(irq, 222);
    ASSERT_EQ(modo_simulador, 1);
  }
  // The program's end status when f ends it; -1 when it returns.
  template <typename F>
  int estado_al_terminar(F f) {
    try {
      f();
    } catch (const Fin& fin) {
      return fin.estado;
    }
    return -1;
  }
  FalsoKalovet& lib = falso_kalovet();
};

TEST_F(Simulador, QuestionIsAskedAtEveryInitial) {
  usar_simulador();
  EXPECT_EQ(pantalla.preguntas.at(0),
            "Kalovet|Pulsa \"SI\" para usar el SIMULADOR\ny \"NO\" para usar la TARJETA de adquisición");
  EXPECT_EQ(lib.usar, 1);
  usar_simulador();
  EXPECT_EQ(pantalla.preguntas.size(), 2u);
  EXPECT_EQ(lib.usar, 2);
  EXPECT_TRUE(lib.enviados.empty());
  EXPECT_EQ(lib.rebre, 0);
}

TEST_F(Simulador, EndsOfTheProgram) {
  // Cancel (or the box closed) ends with status 0 and touches nothing.
  EXPECT_EQ(estado_al_terminar([] {
              int32_t a, b;
              IO_7240_Initial(0, &a, &b);
            }),
            0);
  EXPECT_EQ(lib.usar, 0);
  EXPECT_TRUE(pantalla.avisos.empty());

  // kalovet_usar below 0: "No puedo conectar", status 1; 0 and above are fine.
  lib.resultado_usar = -1;
  pantalla.respuestas = {Respuesta::Si};
  EXPECT_EQ(estado_al_terminar([] {
              int32_t a, b;
              IO_7240_Initial(0, &a, &b);
            }),
            1);
  EXPECT_EQ(pantalla.avisos, std::vector<std::string>{"No puedo conectar"});
  lib.resultado_usar = 3;
  usar_simulador();

  // kalovet_conectar: arguments passed through, result handed back, below 0 ends.
  acceso::reiniciar_para_pruebas();
  lib.resultado_conectar = 42;
  EXPECT_EQ(conectar_simulador(-7, 0x12345678), 42);
  EXPECT_EQ(modo_simulador, 1);
  EXPECT_EQ(lib.conectar_a, -7);
  EXPECT_EQ(lib.conectar_b, 0x12345678);
  lib.resultado_conectar = -2;
  pantalla.avisos.clear();
  EXPECT_EQ(estado_al_terminar([] { conectar_simulador(0, 0); }), 1);
  EXPECT_EQ(pantalla.avisos, std::vector<std::string>{"No puedo conectar"});
}

TEST_F(Simulador, LibraryNotFoundByNameNorAtTheFixedPath) {
  acceso::fijar_rutas_libreria("libkalovet_no_existe.so", "/nonexistent/libkalovet.so");
  pantalla.respuestas = {Respuesta::Si};
  EXPECT_EQ(estado_al_terminar([] {
              int32_t a, b;
              IO_7240_Initial(0, &a, &b);
            }),
            1);
  EXPECT_EQ(pantalla.avisos, std::vector<std::string>{"No encuentro la librería dinámica \"kalovet.dll\""});
  EXPECT_EQ(lib.usar, 0);
}

TEST_F(Simulador, LibraryAtTheFixedPathThatLacksEntryPoints) {
  // Found only at the fixed path; it has no kalovet_rebre and no kalovet_conectar.
  acceso::fijar_rutas_libreria("libkalovet_no_existe.so", FALSO_INCOMPLETO_RUTA);
  usar_simulador();
  EXPECT_EQ(lib.usar, 0);  // the other library answered
  EXPECT_EQ(IO_7240_DO(0, 1), ERR_None);
  int32_t v = 0;
  EXPECT_EQ(estado_al_terminar([&] { IO_7240_DI(0, &v); }), 1);
  EXPECT_EQ(pantalla.avisos.back(), "La librería dinámica \"kalovet.dll\" no tiene la función kalovet_rebre");
  EXPECT_EQ(estado_al_terminar([] { conectar_simulador(0, 0); }), 1);
  EXPECT_EQ(pantalla.avisos.back(), "La librería dinámica \"kalovet.dll\" no tiene la función kalovet_conectar");
}

TEST_F(Simulador, EveryOutputCallSendsAllOutputs) {
  usar_simulador();
  // The rows run on from one to the next: each call sends the outputs the
  // earlier rows left.
  struct Fila {
    const char* nombre;
    int (*llamada)();
    int resultado;
    const char* mensaje;  // nullptr: nothing sent
  };
  const Fila tabla[] = {
      {.nombre = "DO bits 15 and 0",
       .llamada = [] { return IO_7240_DO(0, 0x8001); },
       .resultado = 0,
       .mensaje = "1000000000000001,0.000000,0.000000"},
      {.nombre = "DO bit 16 ignored",
       .llamada = [] { return IO_7240_DO(0, 0x10000); },
       .resultado = 0,
       .mensaje = "0000000000000000,0.000000,0.000000"},
      {.nombre = "DO 5",
       .llamada = [] { return IO_7240_DO(0, 5); },
       .resultado = 0,
       .mensaje = "0000000000000101,0.000000,0.000000"},
      {.nombre = "DA 1 keeps the outputs",
       .llamada = [] { return IO_7240_DA(0, 1, 2048); },
       .resultado = 0,
       .mensaje = "0000000000000101,0.000000,2.500000"},
      {.nombre = "DA 0 full scale",
       .llamada = [] { return IO_7240_DA(0, 0, 4096); },
       .resultado = 0,
       .mensaje = "0000000000000101,5.000000,2.500000"},
      {.nombre = "DA channel 2", .llamada = [] { return IO_7240_DA(0, 2, 1); }, .resultado = 11, .mensaje = nullptr},
      {.nombre = "DA channel -1", .llamada = [] { return IO_7240_DA(0, -1, 1); }, .resultado = 11, .mensaje = nullptr},
      {.nombre = "DO on any card number",
       .llamada = [] { return IO_7240_DO(3, -1); },
       .resultado = 0,
       .mensaje = "1111111111111111,5.000000,2.500000"},
      {.nombre = "DA 0 to zero",
       .llamada = [] { return IO_7240_DA(7, 0, 0); },
       .resultado = 0,
       .mensaje = "1111111111111111,0.000000,2.500000"},
  };
  for (const auto& f : tabla) {
    SCOPED_TRACE(f.nombre);
    const size_t antes = lib.enviados.size();
    EXPECT_EQ(f.llamada(), f.resultado);
    if (f.mensaje) {
      ASSERT_EQ(lib.enviados.size(), antes + 1);
      EXPECT_EQ(lib.enviados.back(), f.mensaje);
    } else {
      EXPECT_EQ(lib.enviados.size(), antes);
    }
  }
  EXPECT_EQ(lib.rebre, 0);
}

struct FilaEntradas {
  const char* nombre;
  const char* entradas;
  int32_t palabra;
  int32_t bit0, bit12, bit15;
};

const FilaEntradas filas_entradas[] = {
    {.nombre = "input 0 on", .entradas = "1000000000000000", .palabra = 1, .bit0 = 1, .bit12 = 0, .bit15 = 0},
    {.nombre = "inputs 0, 2, 5, 7",
     .entradas = "1010010100000000",
     .palabra = 0x00A5,
     .bit0 = 1,
     .bit12 = 0,
     .bit15 = 0},
    {.nombre = "all on", .entradas = "1111111111111111", .palabra = 0xFFFF, .bit0 = 1, .bit12 = 1, .bit15 = 1},
    {.nombre = "only \"1\" is on",
     .entradas = "2x00000000001000",
     .palabra = 0x1000,
     .bit0 = 0,
     .bit12 = 1,
     .bit15 = 0},
    {.nombre = "short reply", .entradas = "1", .palabra = 1, .bit0 = 1, .bit12 = 0, .bit15 = 0},
};

class EntradasDigitales : public Simulador, public testing::WithParamInterface<FilaEntradas> {};

TEST_P(EntradasDigitales, WordAndChannels) {
  usar_simulador();
  const FilaEntradas& f = GetParam();
  lib.respuestas = {std::string(f.entradas).size() == 16 ? respuesta(f.entradas) : f.entradas};
  int32_t v = -5;
  EXPECT_EQ(IO_7240_DI(0, &v), ERR_None);
  EXPECT_EQ(v, f.palabra);
  for (auto [canal, esperado] : {std::pair{0, f.bit0}, {12, f.bit12}, {15, f.bit15}}) {
    v = -5;
    EXPECT_EQ(IO_7240_DI_Channel(0, canal, &v), ERR_None);
    EXPECT_EQ(v, esperado) << "channel " << canal;
  }
}

INSTANTIATE_TEST_SUITE_P(Tabla, EntradasDigitales, testing::ValuesIn(filas_entradas),
                         soporte::nombre_fila<FilaEntradas>);

TEST_F(Simulador, DigitalInputChannelOutsideTheCardAndNullReply) {
  usar_simulador();
  // A channel outside 0..15: 12, no exchange, the bit as it was.
  const int lecturas = lib.rebre;
  for (int canal : {16, -1}) {
    int32_t v = -5;
    EXPECT_EQ(IO_7240_DI_Channel(0, canal, &v), ERR_DI_Channel);
    EXPECT_EQ(v, -5);
  }
  EXPECT_EQ(lib.rebre, lecturas);
  // A null reply reads as all inputs off.
  lib.respuesta_nula = true;
  int32_t v = -5;
  EXPECT_EQ(IO_7240_DI(0, &v), ERR_None);
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(lib.enviados.empty());
}

TEST_F(Simulador, AnalogInputs) {
  usar_simulador();
  auto adquirir = [] {
    int32_t w = -5;
    EXPECT_EQ(IO_7240_AD_Aquire(0, &w), ERR_None);
    return w;
  };
  lib.respuestas = {respuesta("0000000000000000", 0.0, 5.0, 1.25)};
  EXPECT_EQ(adquirir(), 32768);  // channel 0 at 0 V, range -5..+5
  EXPECT_EQ(IO_7240_AD_Set_Channel(0, 3), ERR_None);
  EXPECT_EQ(adquirir(), (2560 << 4) | 3);
  EXPECT_EQ(IO_7240_AD_Set_Channel(0, 16), ERR_AD_Channel);
  EXPECT_EQ(IO_7240_AD_Set_Channel(0, -1), ERR_AD_Channel);
  EXPECT_EQ(adquirir() & 0xF, 3);  // channel kept
  EXPECT_EQ(IO_7240_AD_Set_Channel(0, 1), ERR_None);
  EXPECT_EQ(adquirir(), (4096 << 4) | 1);           // the maximum gives 4096
  EXPECT_EQ(IO_7240_AD_Set_Range(0, 4), ERR_None);  // 0..10 V: 5 V is mid-scale
  EXPECT_EQ(adquirir() >> 4, 2048);
  EXPECT_EQ(IO_7240_AD_Set_Range(0, 9), ERR_None);  // kept
  EXPECT_EQ(IO_7240_AD_Set_Range(0, -3), ERR_None);
  EXPECT_EQ(adquirir() >> 4, 2048);
  EXPECT_EQ(IO_7240_AD_Set_Range(0, 5), ERR_None);  // 0..5 V: 0 V on channel 0 is the minimum
  EXPECT_EQ(IO_7240_AD_Set_Channel(0, 0), ERR_None);
  lib.respuestas = {respuesta("0000000000000000", -2.0)};
  EXPECT_LT(adquirir(), 0);  // below the minimum: negative code and word
  EXPECT_EQ(IO_7240_AD_Set_Range(0, 0), ERR_None);
  EXPECT_EQ(adquirir() >> 4, 1228);  // -2.0 V truncated from 1228.8
  // Every conversion reads a fresh reply; mode and trigger cost nothing.
  const int lecturas = lib.rebre;
  EXPECT_EQ(IO_7240_AD_Set_Mode(0, 99), ERR_None);
  EXPECT_EQ(IO_7240_AD_Soft_Trig(0), ERR_None);
  EXPECT_EQ(lib.rebre, lecturas);
  lib.respuestas = {respuesta("0000000000000000", 5.0)};
  EXPECT_EQ(adquirir(), 4096 << 4);
  EXPECT_EQ(lib.rebre, lecturas + 1);
  // A reply that does not parse keeps the old values.
  lib.respuestas = {"1111111111111111,nada"};
  EXPECT_EQ(adquirir(), 4096 << 4);
  EXPECT_TRUE(lib.enviados.empty());
}

TEST_F(Simulador, StateOutlivesModeChangesAndDisconnectIsTheCallers) {
  usar_simulador();
  EXPECT_EQ(IO_7240_DO(0, 5), ERR_None);
  EXPECT_EQ(IO_7240_AD_Set_Channel(0, 2), ERR_None);
  pantalla.respuestas = {Respuesta::No};
  int32_t a = 0, b = 0;
  IO_7240_Initial(0, &a, &b);  // card mode; what the card library answers does not matter here
  EXPECT_EQ(modo_simulador, 0);
  EXPECT_EQ(lib.desconectar, 0);
  usar_simulador();
  EXPECT_EQ(IO_7240_DA(0, 0, 2048), ERR_None);
  EXPECT_EQ(lib.enviados.back(), "0000000000000101,2.500000,0.000000");
  int32_t w = 0;
  IO_7240_AD_Aquire(0, &w);
  EXPECT_EQ(w & 0xF, 2);
  lib.resultado_desconectar = 7;
  EXPECT_EQ(desconectar_simulador(), 7);
  EXPECT_EQ(lib.desconectar, 1);
  EXPECT_EQ(modo_simulador, 1);
}

}  // namespace
