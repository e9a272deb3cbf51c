// One exchange, whichever way it came in: what is read or applied, what the
// two memos show and what is answered. The signal operations are a stand-in
// that records the writes; the last test runs the real message functions.
#include "simulador/estado.h"
#include "simulador/intercambio.h"
#include "simulador/mensajes.h"
#include "comunicacion/refresco_grabador.h"
#include "soporte/tabla.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using std::nullopt;

const std::string ESTADO = "1000000000000001,-5.000000,0.000000";

struct Fila {
  const char* nombre;
  Peticion peticion;
  std::optional<std::string> rebut;    // what "Rebut" shows, if anything
  std::optional<std::string> estado;   // what "Trasmes" shows, if anything
  std::string respuesta;               // the bytes answered; empty: nothing
  std::vector<std::string> aplicados;  // the texts applied as write messages
};

void PrintTo(const Fila& f, std::ostream* os) { *os << f.nombre; }

class Atender : public ::testing::TestWithParam<Fila> {};

TEST_P(Atender, ReadsOrAppliesAndSaysWhatToShowAndAnswer) {
  const Fila& f = GetParam();
  std::vector<std::string> aplicados;
  int lecturas = 0;
  const SenalesIntercambio senales{[&] {
                                     ++lecturas;
                                     return ESTADO;
                                   },
                                   [&](const std::string& t) { aplicados.push_back(t); }};
  const Intercambio i = atender(f.peticion, senales);
  EXPECT_EQ(i.rebut, f.rebut);
  EXPECT_EQ(i.estado, f.estado);
  EXPECT_EQ(i.respuesta(), f.respuesta);
  EXPECT_EQ(aplicados, f.aplicados);
  EXPECT_EQ(lecturas, f.estado ? 1 : 0) << "a state reply is built for a read only";
}

const std::string ESCRITURA = "0000000000000001,2.5,-1";

const Fila filas[] = {
    // TCP: exactly "lectura" reads; any other text is a write answered "OK"
    {.nombre = "tcp_read",
     .peticion = peticion_tcp("lectura"),
     .rebut = "lectura",
     .estado = ESTADO,
     .respuesta = ESTADO,
     .aplicados = {}},
    {.nombre = "tcp_write",
     .peticion = peticion_tcp(ESCRITURA),
     .rebut = ESCRITURA,
     .estado = nullopt,
     .respuesta = "OK",
     .aplicados = {ESCRITURA}},
    {.nombre = "tcp_read_with_line_end",
     .peticion = peticion_tcp("lectura\r\n"),
     .rebut = "lectura\r\n",
     .estado = nullopt,
     .respuesta = "OK",
     .aplicados = {"lectura\r\n"}},
    {.nombre = "tcp_upper_case",
     .peticion = peticion_tcp("LECTURA"),
     .rebut = "LECTURA",
     .estado = nullopt,
     .respuesta = "OK",
     .aplicados = {"LECTURA"}},
    {.nombre = "tcp_read_with_nul",
     .peticion = peticion_tcp(std::string("lectura\0", 8)),
     .rebut = std::string("lectura\0", 8),
     .estado = nullopt,
     .respuesta = "OK",
     .aplicados = {std::string("lectura\0", 8)}},
    {.nombre = "tcp_empty",
     .peticion = peticion_tcp(""),
     .rebut = "",
     .estado = nullopt,
     .respuesta = "OK",
     .aplicados = {""}},
    // EnviaStr: every text is a write, "lectura" too, and nothing is answered
    {.nombre = "envia_str_write",
     .peticion = peticion_envia_str(ESCRITURA),
     .rebut = ESCRITURA,
     .estado = nullopt,
     .respuesta = "",
     .aplicados = {ESCRITURA}},
    {.nombre = "envia_str_lectura_is_a_write",
     .peticion = peticion_envia_str("lectura"),
     .rebut = "lectura",
     .estado = nullopt,
     .respuesta = "",
     .aplicados = {"lectura"}},
    {.nombre = "envia_str_empty",
     .peticion = peticion_envia_str(""),
     .rebut = "",
     .estado = nullopt,
     .respuesta = "",
     .aplicados = {""}},
    // ConsultaStr: a read with no text received, so "Rebut" keeps its text
    {.nombre = "consulta_str",
     .peticion = peticion_consulta_str(),
     .rebut = nullopt,
     .estado = ESTADO,
     .respuesta = ESTADO,
     .aplicados = {}},
};

INSTANTIATE_TEST_SUITE_P(Filas, Atender, ::testing::ValuesIn(filas), soporte::nombre_fila<Fila>);

// With no operations given, a read builds a reply of no characters and a write
// changes nothing; neither fails.
TEST(Intercambio, WithoutOperations) {
  const Intercambio l = atender(peticion_consulta_str(), {});
  EXPECT_EQ(l.estado, std::string());
  EXPECT_EQ(l.respuesta(), "");
  const Intercambio e = atender(peticion_tcp(ESCRITURA), {});
  EXPECT_EQ(e.rebut, ESCRITURA);
  EXPECT_EQ(e.respuesta(), "OK");
}

// Over TCP the window gives the message functions themselves.
TEST(Intercambio, WithTheMessageFunctions) {
  iniciar_estado();
  grabar_refrescos();
  const SenalesIntercambio senales{componer_estado, aplicar_escritura};
  const Intercambio e = atender(peticion_tcp(ESCRITURA), senales);
  EXPECT_EQ(e.respuesta(), "OK");
  EXPECT_EQ(leer_DO(0), 1);
  EXPECT_EQ(leer_DA(0), 2.5);
  EXPECT_EQ(refrescos_llamados(), (std::vector<std::string>{"DO", "DA"}));
  const Intercambio l = atender(peticion_tcp("lectura"), senales);
  EXPECT_EQ(l.respuesta(), componer_estado());
  EXPECT_EQ(l.respuesta().size(), 160u);
}

}  // namespace
