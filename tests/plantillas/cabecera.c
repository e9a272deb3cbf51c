/* acceso.h from the installed kit, built as C (strict C99) and as C++ through
 * pkg-config kalovet-acceso: every declaration compiles in both, and the
 * C++ build links against the library's C names. Run with KALOVET_MODO set
 * on the virtual card, it prints the mode the question gave. */
#include <acceso.h>

#include <stdio.h>

int main(void) {
  int32_t base = 0, irq = 0, v = 0;
  int32_t r = IO_7240_Initial(0, &base, &irq);
  r |= IO_7240_AD_Set_Mode(0, 0);
  r |= IO_7240_AD_Set_Range(0, 0);
  r |= IO_7240_AD_Set_Channel(0, 1);
  r |= IO_7240_AD_Soft_Trig(0);
  r |= IO_7240_AD_Aquire(0, &v);
  r |= IO_7240_DO(0, 0);
  r |= IO_7240_DA(0, 0, 0);
  r |= IO_7240_DI(0, &v);
  r |= IO_7240_DI_Channel(0, 0, &v);
  printf("modo=%d resultado=%d canal=%d\n", modo_simulador, (int)r, (int)IO_7240_DI_Channel(0, 16, &v));
  if (modo_simulador == 1) {
    desconectar_simulador();
  } else if (0) {
    conectar_simulador(0, 0); /* declared, linked */
  }
  return 0;
}
