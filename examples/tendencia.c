/*
 * tendencia.c - the tank's level and temperature, acquired continuously
 * through lib7240.so from the simulator's tank plant.
 *
 * Card 0 bound to the simulator (TARJETA7240=kalovet) takes its inputs from a
 * running kalovet; with the tank plant on, analog input 0 is the temperature
 * sensor (0..100 degrees C as -5..+5 V) and analog input 1 the level sensor
 * (0..8000 level units as -5..+5 V). A continuous double-buffered acquisition
 * scans both channels at 1,000 conversions a second; every half holds one
 * second, and each prints one line: the mean level and temperature of that
 * second and the two switches (digital inputs 0 and 1).
 *
 *     kalovet /Planta:deposito &
 *     TARJETA7240=kalovet ./tendencia [seconds [bomba]]
 *
 * seconds: how long to run (default 20); "bomba" switches the pump on
 * (digital output 1) for the run and off at the end, so that the level rises
 * by itself. Exit status 0 when every second arrived and nothing was lost;
 * 1 when the simulator stopped answering (no half within 3 s) or an overrun
 * was reported.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "7240.h"

#define CARD 0
#define LAST_CHANNEL 1 /* autoscan: channels 0 (temperature) and 1 (level) */
#define RANGE 0        /* -5 V to +5 V */
#define HALF 1000      /* conversions in each half: one second */
#define DIVIDER1 100   /* 10 MHz / (100 x 100) = 1,000 conversions a second */
#define DIVIDER2 100
#define PUMP 0x0002 /* digital output 1 */

static void sleep_ms(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

static double now_s(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Volts of a 12-bit code at range 0. */
static double volts(double code) { return code * 10.0 / 4096.0 - 5.0; }

int main(int argc, char **argv) {
  const int seconds = argc > 1 ? atoi(argv[1]) : 20;
  const int pump = argc > 2 && strcmp(argv[2], "bomba") == 0;
  if (seconds <= 0 || (argc > 2 && !pump)) {
    fprintf(stderr, "usage: %s [seconds > 0 [bomba]]\n", argv[0]);
    return 2;
  }

  int32_t io_base = 0, irq = 0;
  int32_t r = W_7240_Initial(CARD, &io_base, &irq);
  if (r != ERR_None) {
    fprintf(stderr, "W_7240_Initial: error %d\n", (int)r);
    return 1;
  }
  if (pump) W_7240_DO(CARD, PUMP);

  /* Both halves, one after the other. */
  static uint16_t buffer[2 * HALF], half[HALF];
  r = W_7240_ContDmaStart(CARD, 1, LAST_CHANNEL, RANGE, HALF * sizeof(uint16_t), buffer, DIVIDER1, DIVIDER2);
  if (r != ERR_None) {
    fprintf(stderr, "W_7240_ContDmaStart: error %d\n", (int)r);
    if (pump) W_7240_DO(CARD, 0);
    return 1;
  }

  printf("  time    level  temperature  switches (overheat, overflow)\n");
  const double start = now_s();
  double last_half = start;
  int copied = 0, stalled = 0;
  while (copied < seconds) {
    int32_t ready = 0;
    W_7240_CheckHalfReady(CARD, &ready);
    if (!ready) {
      if (now_s() - last_half > 3.0) {
        stalled = 1; /* the simulator does not answer: no more halves come */
        break;
      }
      sleep_ms(10);
      continue;
    }
    W_7240_DblBufferTransfer(CARD, half);
    last_half = now_s();
    double sum[2] = {0, 0};
    int count[2] = {0, 0};
    for (int i = 0; i < HALF; ++i) {
      uint16_t word = 0;
      W_7240_Get_Sample(half, i, &word);
      const unsigned channel = word & 0x0F; /* bits 0-3: channel; bits 4-15: code */
      if (channel <= LAST_CHANNEL) {
        sum[channel] += word >> 4;
        ++count[channel];
      }
    }
    int32_t switches = 0;
    W_7240_DI(CARD, &switches);
    const double temperature = count[0] ? (volts(sum[0] / count[0]) + 5.0) * 10.0 : 0.0;
    const double level = count[1] ? (volts(sum[1] / count[1]) + 5.0) * 800.0 : 0.0;
    printf("%5.1f s  %7.1f  %8.2f C    %d %d\n", last_half - start, level, temperature, (int)(switches & 1),
           (int)((switches >> 1) & 1));
    fflush(stdout);
    ++copied;
  }

  int32_t overrun = 0;
  W_7240_GetOverrunStatus(CARD, &overrun);
  W_7240_ContDmaStop(CARD);
  if (pump) W_7240_DO(CARD, 0);
  if (stalled) fprintf(stderr, "no samples for 3 s: the simulator does not answer\n");
  if (overrun) fprintf(stderr, "overrun: conversions were lost\n");
  return copied == seconds && !overrun ? 0 : 1;
}
