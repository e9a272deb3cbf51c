// The link of the bound virtual card (TARJETA7240=kalovet) to the signal
// simulator kalovet: the simulator's text messages carried by its client
// library libkalovet.so, which is loaded at run time only when the bound card
// is chosen (the platform does not depend on it otherwise).
//
// What travels:
//   read request  "lectura", answered by the state reply: 16 digital inputs,
//                 input 0 first ("1" on, any other character off), then the
//                 16 analog inputs in volts, comma separated;
//   write message "DDDDDDDDDDDDDDDD,v0,v1": the 16 digital outputs, output 15
//                 first, then the two analog outputs in volts, each with six
//                 decimals and a decimal point whatever the process locale.
//
// The library's calls are bounded (KALOVET_ESPERA_MS each, one reconnection
// included) and so is every exchange here. Exchanges are serialised: at most
// one is in flight at any moment, from whichever thread. A caller that finds
// one in flight waits for its end; if that exchange failed, the caller fails
// at once with it instead of starting a second wait on a simulator that has
// just not answered.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plataforma::kalovet {

// The inputs one state reply carries.
struct Entradas {
  uint16_t di = 0;          // bit k: digital input k
  double voltios[16] = {};  // analog inputs 0..15
};

// Reads a state reply. False, with e unchanged, unless the text is exactly
// 16 characters, ",", then 16 numbers separated by ",".
bool leer_estado(std::string_view texto, Entradas &e);

// Volts of the card's analog output for the value in its DA register: the
// converter takes the register's low 12 bits against its -5 V reference,
// 5.0 x code / 4096 (0 V to 4.998779 V).
double voltios_DA(uint16_t registro);

// The write message for the digital output latch and two DA voltages.
std::string componer_escritura(uint16_t salidas, double da0, double da1);

// Loads libkalovet.so (by the usual search, which includes this library's
// folder when installed, then /opt/kalovet/libkalovet.so) and binds its entry
// points; once per process. False, with the reason on standard error, when
// it cannot be loaded or lacks an entry point.
bool cargar();

// One read exchange; aplicar takes the inputs it brought before the next
// exchange can begin, so that whatever it keeps is always the latest. False
// (aplicar not called) when the simulator did not answer with a whole state
// reply within the client library's bound.
bool leer(const std::function<void(const Entradas &)> &aplicar);

// One write message (the outputs as they are now). False when the simulator
// did not take it; the message is then sent again after the next exchange
// that succeeds, so that a simulator that comes back shows the card's
// outputs.
bool escribir(const std::string &mensaje);

}  // namespace plataforma::kalovet
