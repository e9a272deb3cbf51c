/* A C program built against the installed kalovet.h and libkalovet.so through
 * pkg-config: it connects to the simulator, sends one write message and takes
 * one state reply, which it prints. Ends with 0, or names the call that
 * failed and ends with 1. */
#include <stdio.h>

#include <kalovet.h>

int main(void) {
  int32_t r = kalovet_usar();
  if (r != 0) {
    fprintf(stderr, "kalovet_usar: %d\n", (int)r);
    return 1;
  }
  r = kalovet_enviar("0000000000000101,2.500000,-1.000000");
  if (r != 0) {
    fprintf(stderr, "kalovet_enviar: %d\n", (int)r);
    return 1;
  }
  const char *estado = kalovet_rebre();
  if (estado[0] == '\0') {
    fprintf(stderr, "kalovet_rebre: no reply\n");
    return 1;
  }
  puts(estado);
  kalovet_desconectar();
  return 0;
}
