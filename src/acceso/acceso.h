/*
 * acceso.h - the card access layer, library libkalovet_acceso.so.
 *
 * A control program written against this header runs unchanged against the
 * 7240 card or against the signal simulator kalovet. It offers the card's ten
 * single-shot operations under the names IO_7240_<suffix>, with the arguments
 * and results of the card library's W_7240_<suffix> (7240.h): every function
 * takes the card number first and returns 0 for success or one of the card
 * library's result codes (ERR_DI_Channel = 12, ...).
 *
 * Each IO_7240_Initial asks whether to use the simulator or the card:
 *   1. the environment variable KALOVET_MODO answers it ahead: "simulador" or
 *      "tarjeta" (any other value ends the program with a message and exit
 *      status 1; an empty value counts as unset);
 *   2. otherwise, in a Qt program whose QApplication is up on a screen, the
 *      message box "Pulsa "SI" para usar el SIMULADOR / y "NO" para usar la
 *      TARJETA de adquisición" (Yes, No, Cancel);
 *   3. otherwise, when standard input and output are a terminal, the same
 *      question on the terminal, answered "S", "N" or "C";
 *   4. otherwise the program ends with a message and exit status 1.
 * Simulator: loads the simulator's client library libkalovet.so and connects
 * (KALOVET_HOST points it at another host and port). Card: the card library
 * lib7240.so. Cancel (or the end of the terminal's input) ends the program
 * with exit status 0; a client library that cannot be found or a simulator
 * that cannot be reached ends it with a message and exit status 1.
 *
 * In card mode every operation is the card library's. In simulator mode the
 * layer carries it out itself: each output call sends all 16 digital outputs
 * and both analog outputs to the simulator, each input call reads the
 * simulator's inputs afresh; the card number is ignored. Analog outputs are
 * 5.0 V x code / 4096; analog inputs come back as the card's data word (the
 * 12-bit code in bits 4 to 15, the channel in bits 0 to 3).
 *
 * Out-arguments: a null one is never written through, and the call otherwise
 * behaves as with a valid one.
 *
 * The program's process links lib7240.so, which opens the card driver when it
 * is loaded: on a machine without the card set TARJETA7240=virtual (the
 * virtual card) even to use the simulator.
 *
 * One set of state per process; call the layer from one thread.
 */
#ifndef KALOVET_ACCESO_H
#define KALOVET_ACCESO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(KALOVET_ACCESO_BUILD)
#define KALOVET_ACCESO_API __attribute__((visibility("default")))
#else
#define KALOVET_ACCESO_API
#endif

/* 0 = card mode, 1 = simulator mode. */
KALOVET_ACCESO_API extern int modo_simulador;

KALOVET_ACCESO_API int32_t IO_7240_Initial(int32_t card, int32_t *io_base, int32_t *irq);
KALOVET_ACCESO_API int32_t IO_7240_DI(int32_t card, int32_t *value);
KALOVET_ACCESO_API int32_t IO_7240_DI_Channel(int32_t card, int32_t channel, int32_t *bit);
KALOVET_ACCESO_API int32_t IO_7240_DO(int32_t card, int32_t value);
KALOVET_ACCESO_API int32_t IO_7240_DA(int32_t card, int32_t channel, int32_t value);
KALOVET_ACCESO_API int32_t IO_7240_AD_Set_Channel(int32_t card, int32_t channel);
KALOVET_ACCESO_API int32_t IO_7240_AD_Set_Range(int32_t card, int32_t range);
KALOVET_ACCESO_API int32_t IO_7240_AD_Set_Mode(int32_t card, int32_t mode);
KALOVET_ACCESO_API int32_t IO_7240_AD_Soft_Trig(int32_t card);
KALOVET_ACCESO_API int32_t IO_7240_AD_Aquire(int32_t card, int32_t *value);

/* Loads the client library, enters simulator mode and connects to the
 * simulator with kalovet_conectar(a, b) (see kalovet.h); a negative result
 * ends the program with "No puedo conectar" and exit status 1, otherwise it
 * is returned. No question is asked. */
KALOVET_ACCESO_API int32_t conectar_simulador(int32_t a, int32_t b);

/* Ends the use of the simulator (kalovet_desconectar); its result. Call it
 * only in simulator mode (modo_simulador == 1), when the program ends. */
KALOVET_ACCESO_API int32_t desconectar_simulador(void);

#ifdef __cplusplus
}
#endif

#endif /* KALOVET_ACCESO_H */
