#include "deposito/ciclo.h"

#include "acceso/acceso.h"

#include <utility>

namespace {

std::function<void()> refresco_instalado = [] {};

constexpr int32_t kTarjeta = 0;

// One conversion of an AD channel, range code 0, software trigger. The word
// starts at 0 so that a failed call leaves a defined reading.
int32_t convertir(int32_t canal) {
  IO_7240_AD_Set_Range(kTarjeta, 0);
  IO_7240_AD_Set_Channel(kTarjeta, canal);
  IO_7240_AD_Soft_Trig(kTarjeta);
  int32_t palabra = 0;
  IO_7240_AD_Aquire(kTarjeta, &palabra);
  return palabra;
}

// One digital input; 0 when the call fails.
int32_t entrada(int32_t canal) {
  int32_t bit = 0;
  IO_7240_DI_Channel(kTarjeta, canal, &bit);
  return bit;
}

}  // namespace

void iniciar_planta() {
  int32_t base = 0, irq = 0;  // not used afterwards
  IO_7240_Initial(kTarjeta, &base, &irq);
  IO_7240_AD_Set_Mode(kTarjeta, 0);
  IO_7240_DO(kTarjeta, 0);
}

void parar_planta() {
  IO_7240_DO(kTarjeta, 0);
  if (modo_simulador == 1) desconectar_simulador();
}

void leer_sensores() {
  set_rebose(entrada(1) == 1 ? 1 : 0);
  set_sobrecal(entrada(0) == 1 ? 1 : 0);
  set_temperatura(temperatura_de_palabra(convertir(0)));
  set_nivel(nivel_de_palabra(convertir(1)));
}

void escribir_actuadores() {
  auto poner = [](int bit, int valor) {
    if (valor != 0)
      palabra_DO |= 1 << bit;
    else
      palabra_DO &= ~(1 << bit);
  };
  poner(0, get_valvula());
  poner(1, get_bomba());
  poner(2, get_calentador());
  IO_7240_DO(kTarjeta, palabra_DO);
}

void ciclo_control() {
  leer_sensores();
  aplicar_control();
  escribir_actuadores();
  refresco_instalado();
}

void fijar_refresco(std::function<void()> refresco) {
  refresco_instalado = refresco ? std::move(refresco) : [] {};
}
