// The tank plant: its state, read and written only through its accessors,
// the sensor conversions and the fixed control rules. Pure: no card, no Qt.
// The control cycle that reads and writes the plant through the card access
// layer is ciclo.h.
//
// Card 0. Temperature: AD channel 0; level: AD channel 1 (range code 0, −5 V to
// +5 V). Overheat switch: DI 0; overflow switch: DI 1. Valve: DO bit 0; pump:
// DO bit 1; heater: DO bit 2.
#pragma once

#include <cstdint>

// Plant state, all 0 at start.
int get_rebose();
void set_rebose(int v);
int get_sobrecal();
void set_sobrecal(int v);
int get_bomba();
void set_bomba(int v);
int get_calentador();
void set_calentador(int v);
int get_valvula();
void set_valvula(int v);
double get_nivel();
void set_nivel(double v);
double get_temperatura();
void set_temperatura(double v);

// The digital output word, kept between ticks: bit 0 valve, bit 1 pump,
// bit 2 heater.
extern int palabra_DO;

// The control rules: pump, heater and valve from level, temperature and the
// two alarm switches of the plant state.
void aplicar_control();

// Sensor conversions of an AD data word (code in bits 4 and up): volts
// (code − 2048) / 4096 × 10, then degrees (V + 5) × 10 and level (V + 5) × 800.
double voltios_de_palabra(int32_t palabra);
double temperatura_de_palabra(int32_t palabra);
double nivel_de_palabra(int32_t palabra);

// Puts the plant state and palabra_DO back to 0 (tests).
void reiniciar_planta_para_pruebas();
