// One exchange of a client with the simulator, whichever way it came in: the
// TCP server of the communications window, or the automation object's
// EnviaStr and ConsultaStr. Both ways in carry the texts of mensajes.h and show
// them in the same two places of the communications window, "Rebut" (the last
// text received) and "Trasmes" (the last state reply sent); this module says,
// once for both, what an exchange does and what it shows.
//
//   way in        what arrives          reads?                  answer to a write
//   TCP           the received chunk    only exactly "lectura"  "OK"
//   EnviaStr      the argument's text   never                   nothing
//   ConsultaStr   no text               always                  (no writes)
//
// Pure code: no Qt. The signal operations come in as a table, so the automation
// object's tests can give it a stand-in of the simulator.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The two operations of an exchange on the signals: the program gives it
// componer_estado and aplicar_escritura (mensajes.h). An empty member stands
// for a state reply of no characters, or a write that changes nothing.
struct SenalesIntercambio {
  std::function<std::string()> componer_estado;
  std::function<void(const std::string&)> aplicar_escritura;
};

// What a way in hands over.
struct Peticion {
  // The text received, shown in "Rebut"; none when the way in carries no text.
  std::optional<std::string> texto;
  // A read: a state reply is built, shown in "Trasmes" and sent. Otherwise
  // the text is applied as a write message.
  bool lectura = false;
  // The answer to a write: "OK" over TCP; nothing through the automation
  // object. A text that lives as long as the program (the exchange keeps it).
  std::string_view acuse;
};

// A received TCP chunk: a read when it is exactly "lectura", any other text a
// write answered "OK".
Peticion peticion_tcp(std::string texto);
// EnviaStr's text: always a write, never answered.
Peticion peticion_envia_str(std::string texto);
// ConsultaStr: a read with no text received.
Peticion peticion_consulta_str();

// What an exchange did, for its way in to show and send.
struct Intercambio {
  // The text received, for "Rebut"; none when no text was received.
  std::optional<std::string> rebut;
  // The state reply built, for "Trasmes"; none for a write.
  std::optional<std::string> estado;
  // The answer to a write; empty when it gets none.
  std::string_view acuse;

  // The bytes answered to the client: the state reply of a read, the answer
  // of a write. Empty: nothing is sent.
  std::string_view respuesta() const { return estado ? std::string_view(*estado) : acuse; }
};

// Carries out one exchange: builds the state reply of a read, or applies the
// text of a write (an absent text as the empty one), and reports what to show
// and what to answer.
Intercambio atender(Peticion p, const SenalesIntercambio& senales);
