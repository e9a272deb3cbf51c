/*
 * Keeps the tank's state in file-local variables behind accessors and converts AD data words to
 * volts, degrees and level. The cycle's setters fill the sensor values, and aplicar_control reads
 * them to set the valve, pump and heater.
 */
#include "deposito/planta.h"

namespace {

int rebose = 0;
int sobrecal = 0;
int bomba = 0;
int calentador = 0;
int valvula = 0;
double nivel = 0.0;
double temperatura = 0.0;

}  // namespace

int palabra_DO = 0;

int get_rebose() { return rebose; }
void set_rebose(int v) { rebose = v; }
int get_sobrecal() { return sobrecal; }
void set_sobrecal(int v) { sobrecal = v; }
int get_bomba() { return bomba; }
void set_bomba(int v) { bomba = v; }
int get_calentador() { return calentador; }
void set_calentador(int v) { calentador = v; }
int get_valvula() { return valvula; }
void set_valvula(int v) { valvula = v; }
double get_nivel() { return nivel; }
void set_nivel(double v) { nivel = v; }
double get_temperatura() { return temperatura; }
void set_temperatura(double v) { temperatura = v; }

double voltios_de_palabra(int32_t palabra) {
  // Word 0 gives code 0, −5 V, 0 degrees and level 0. Word 32768 gives code 2048, 0 V, 50 degrees
  // and level 4000.
  const int32_t codigo = palabra >> 4;  // arithmetic: the sign is kept
  return (codigo - 2048) * (1.0 / 4096) * 10;
}

double temperatura_de_palabra(int32_t palabra) { return (voltios_de_palabra(palabra) + 5) * 10; }

double nivel_de_palabra(int32_t palabra) { return (voltios_de_palabra(palabra) + 5) * 800; }

void aplicar_control() {
  // Either alarm switch turns all three actuators off, whatever the readings.
  if (get_rebose() == 1 || get_sobrecal() == 1) {
    set_calentador(0);
    set_valvula(0);
    set_bomba(0);
    return;
  }
  const double t = get_temperatura();
  const double l = get_nivel();
  // At 28 degrees and level 5000, the valve, pump and heater are all on.
  set_valvula(t >= 25 && t <= 35 && l > 0 ? 1 : 0);
  set_bomba(l < 7000 ? 1 : 0);
  set_calentador(t < 30 ? 1 : 0);
}

void reiniciar_planta_para_pruebas() {
  rebose = sobrecal = bomba = calentador = valvula = 0;
  nivel = temperatura = 0.0;
  palabra_DO = 0;
}
