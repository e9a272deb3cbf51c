/*
 * Plantilla de programa de control en consola para el kit Kalovet.
 *
 * Cada 100 ms lee las entradas de la tarjeta (o del simulador kalovet),
 * decide las salidas y las escribe, hasta que pulsas Ctrl-C; entonces apaga
 * todas las salidas y termina con estado 0.
 *
 * Al empezar, IO_7240_Initial pregunta si usar el SIMULADOR o la TARJETA
 * ("S", "N" o "C" en el terminal), salvo que KALOVET_MODO=simulador o
 * KALOVET_MODO=tarjeta lo diga de antemano.
 *
 * El control de ejemplo es el del depósito de la práctica: temperatura en la
 * entrada analógica 0, nivel en la 1, sobrecalentamiento en la entrada digital
 * 0, rebose en la 1; válvula, bomba y calentador en las salidas digitales 0, 1
 * y 2. Cambia la función controlar() por tus propias reglas.
 */
#define _POSIX_C_SOURCE 200809L

#include <acceso.h>

#include <signal.h>
#include <stdio.h>
#include <time.h>

#define TARJETA 0
#define PERIODO_MS 100

/* Salidas digitales del depósito. */
#define VALVULA (1 << 0)
#define BOMBA (1 << 1)
#define CALENTADOR (1 << 2)

static volatile sig_atomic_t seguir = 1;

static void parar(int senal) {
  (void)senal;
  seguir = 0;
}

/* Una conversión del canal analógico en el rango 0 (-5 V a +5 V): el código
 * de 12 bits (0 a 4095; el simulador da 4096 en el fondo de escala). */
static int32_t leer_ad(int32_t canal) {
  int32_t palabra = 0;
  IO_7240_AD_Set_Range(TARJETA, 0);
  IO_7240_AD_Set_Channel(TARJETA, canal);
  IO_7240_AD_Soft_Trig(TARJETA);
  IO_7240_AD_Aquire(TARJETA, &palabra);
  return palabra >> 4; /* el código va en los bits 4 a 15, el canal en 0 a 3 */
}

static int32_t leer_di(int32_t canal) {
  int32_t bit = 0;
  IO_7240_DI_Channel(TARJETA, canal, &bit);
  return bit;
}

/* Las reglas del depósito: devuelve la palabra de salidas digitales. */
static int32_t controlar(double temperatura, double nivel, int sobrecalentado, int rebosando) {
  int32_t salidas = 0;
  if (rebosando || sobrecalentado) return 0; /* alarma: todo parado */
  if (temperatura >= 25 && temperatura <= 35 && nivel > 0) salidas |= VALVULA;
  if (nivel < 7000) salidas |= BOMBA;
  if (temperatura < 30) salidas |= CALENTADOR;
  return salidas;
}

int main(void) {
  int32_t base = 0, irq = 0;
  const int32_t r = IO_7240_Initial(TARJETA, &base, &irq);
  if (r != 0) {
    fprintf(stderr, "No puedo iniciar la tarjeta: error %d\n", (int)r);
    return 1;
  }
  IO_7240_AD_Set_Mode(TARJETA, 0); /* disparo por programa */
  printf("Modo: %s. Ctrl-C para terminar.\n", modo_simulador == 1 ? "SIMULADOR" : "TARJETA");
  fflush(stdout);

  struct sigaction accion = {0};
  accion.sa_handler = parar;
  sigemptyset(&accion.sa_mask);
  sigaction(SIGINT, &accion, NULL);
  sigaction(SIGTERM, &accion, NULL);

  int32_t anteriores = -1;
  while (seguir) {
    /* 1. Entradas. */
    const double temperatura = leer_ad(0) * 100.0 / 4096; /* 0 a 100 ºC */
    const double nivel = leer_ad(1) * 8000.0 / 4096;      /* 0 a 8000 */
    const int sobrecalentado = leer_di(0) == 1;
    const int rebosando = leer_di(1) == 1;

    /* 2. Control. */
    const int32_t salidas = controlar(temperatura, nivel, sobrecalentado, rebosando);

    /* 3. Salidas. */
    IO_7240_DO(TARJETA, salidas);
    if (salidas != anteriores) {
      printf("T = %5.1f ºC  nivel = %6.0f  válvula %d  bomba %d  calentador %d\n", temperatura, nivel,
             (salidas & VALVULA) != 0, (salidas & BOMBA) != 0, (salidas & CALENTADOR) != 0);
      fflush(stdout);
      anteriores = salidas;
    }

    const struct timespec espera = {0, PERIODO_MS * 1000000L};
    nanosleep(&espera, NULL); /* Ctrl-C la interrumpe */
  }

  /* Todas las salidas apagadas antes de irse. */
  IO_7240_DO(TARJETA, 0);
  IO_7240_DA(TARJETA, 0, 0);
  IO_7240_DA(TARJETA, 1, 0);
  if (modo_simulador == 1) desconectar_simulador();
  printf("Salidas apagadas. Fin.\n");
  return 0;
}
