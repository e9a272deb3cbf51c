/* A console program over libkalovet_acceso.so, as a student's would be: asks
 * the mode question once, then prints the mode, the initialisation's result
 * and whether Qt was loaded into the process ("qt=0" expected), and the rest
 * of its standard input's next line, to show that the question took only its
 * own line. */
#define _POSIX_C_SOURCE 200809L
#include "acceso.h"

#include <stdio.h>
#include <string.h>

static int qt_cargado(void) {
  FILE *f = fopen("/proc/self/maps", "r");
  if (!f) return -1;
  char linea[4096];
  int hay = 0;
  while (fgets(linea, sizeof linea, f)) hay |= strstr(linea, "libQt6") != NULL;
  fclose(f);
  return hay;
}

int main(void) {
  int32_t base = -1, irq = -1;
  const int32_t r = IO_7240_Initial(0, &base, &irq);
  printf("\nmodo=%d inicial=%d qt=%d\n", modo_simulador, (int)r, qt_cargado());
  fflush(stdout);
  char resto[256] = "";
  if (fgets(resto, sizeof resto, stdin)) printf("resto=%s", resto);
  if (modo_simulador == 1) desconectar_simulador();
  return 0;
}
