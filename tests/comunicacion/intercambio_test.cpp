// One exchange, whichever way it came in: what is read or applied, what the
// two memos show and what is answered. The signal operations are a stand-in
// that records the writes; the last test runs the real message functions.
#include "estado.h"
#include "intercambio.h"
#include "mensajes.h"
#include "refresco_grabador.h"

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
  std::optional<std::string> rebut;   // what "Rebut" shows, if anything
  std::optional<std::string> estado;  // what "Trasmes" shows, if anything
  std::string respuesta;              // the bytes answered; empty: nothing
  std::vector<std::string> aplicados; // the texts applied as write messages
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

INSTANTIATE_TEST_SUITE_P(
    Filas, Atender,
    ::testing::Values(
        // TCP: exactly "lectura" reads; any other text is a write answered "OK"
        Fila{"tcp_read", peticion_tcp("lectura"), "lectura", ESTADO, ESTADO, {}},
        Fila{"tcp_write", peticion_tcp(ESCRITURA), ESCRITURA, nullopt, "OK", {ESCRITURA}},
        Fila{"tcp_read_with_line_end", peticion_tcp("lectura\r\n"), "lectura\r\n", nullopt, "OK", {"lectura\r\n"}},
        Fila{"tcp_upper_case", peticion_tcp("LECTURA"), "LECTURA", nullopt, "OK", {"LECTURA"}},
        Fila{"tcp_read_with_nul", peticion_tcp(std::string("lectura\0", 8)), std::string("lectura\0", 8), nullopt,
             "OK", {std::string("lectura\0", 8)}},
        Fila{"tcp_empty", peticion_tcp(""), "", nullopt, "OK", {""}},
        // EnviaStr: every text is a write, "lectura" too, and nothing is answered
        Fila{"envia_str_write", peticion_envia_str(ESCRITURA), ESCRITURA, nullopt, "", {ESCRITURA}},
        Fila{"envia_str_lectura_is_a_write", peticion_envia_str("lectura"), "lectura", nullopt, "", {"lectura"}},
        Fila{"envia_str_empty", peticion_envia_str(""), "", nullopt, "", {""}},
        // ConsultaStr: a read with no text received, so "Rebut" keeps its text
        Fila{"consulta_str", peticion_consulta_str(), nullopt, ESTADO, ESTADO, {}}),
    [](const ::testing::TestParamInfo<Fila>& i) { return std::string(i.param.nombre); });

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
