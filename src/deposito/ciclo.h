// The tank's control cycle: every tick it reads the four sensors through the
// card access layer, decides pump, heater and valve by the plant's rules
// (planta.h) and writes them as digital outputs. No Qt: the picture is
// refreshed through a hook.
#pragma once

#include "deposito/planta.h"

#include <functional>

// IO_7240_Initial (the card-or-simulator question), AD mode 0, all outputs off.
void iniciar_planta();
// All outputs off; in simulator mode, desconectar_simulador.
void parar_planta();
// One tick: leer_sensores, aplicar_control, escribir_actuadores, then the
// picture's refresh.
void ciclo_control();
void leer_sensores();
void escribir_actuadores();

// The refresh that ciclo_control calls last (the window's refrescar_visual); an
// empty one refreshes nothing.
void fijar_refresco(std::function<void()> refresco);
