// A continuous double-buffered acquisition timed for the card benchmarks: the
// pacer's rate, a run of it for a given time with the caller copying every
// half, and what the run gave. The card library is already open and the DMA
// memory allocated by the caller.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <thread>
#include <vector>

#include "tarjeta/7240.h"

namespace continua {

using reloj = std::chrono::steady_clock;

// Processor time of the whole process (every thread).
inline double cpu_segundos() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The pacer's two dividers of its 10 MHz clock.
struct Ritmo {
  int32_t d1, d2;
  double muestras_segundo() const { return 10e6 / (double(d1) * d2); }
};

struct Resultado {
  bool valido = false;  // no overrun, every half copied and whole
  double segundos = 0;
  double cpu = 0;                    // processor seconds of the process
  unsigned long long muestras = 0;   // samples copied
  unsigned long long esperadas = 0;  // samples the pacer gave in the time
  int32_t overrun = 0;
  unsigned long long perdidas = 0;  // samples the card says it lost, where it tells
};

// A continuous acquisition of `canal` at r for the time given, halves of 50 ms
// of samples, the caller polling every 2 ms. Passed: no overrun, every half
// whole (of the channel asked), and all but the last half or two copied.
inline Resultado correr(const Ritmo &r, double segundos, uint16_t *dma, int32_t canal) {
  Resultado res;
  const size_t mitad = size_t(r.muestras_segundo() * 0.05);
  std::vector<uint16_t> destino(mitad);
  const double cpu0 = cpu_segundos();
  const auto t0 = reloj::now();
  if (W_7240_ContDmaStart(0, 0, canal, 0, int32_t(mitad * 2), dma, r.d1, r.d2) != ERR_None) return res;
  const auto fin = t0 + std::chrono::duration<double>(segundos);
  bool entero = true;
  while (reloj::now() < fin) {
    int32_t lista = 0;
    W_7240_CheckHalfReady(0, &lista);
    if (!lista) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    W_7240_DblBufferTransfer(0, destino.data());
    if ((destino.front() & 0x0F) != canal || (destino.back() & 0x0F) != canal) entero = false;
    res.muestras += mitad;
  }
  W_7240_GetOverrunStatus(0, &res.overrun);
  W_7240_ContDmaStop(0);
  res.segundos = std::chrono::duration<double>(reloj::now() - t0).count();
  res.cpu = cpu_segundos() - cpu0;
  res.esperadas = static_cast<unsigned long long>(res.segundos * r.muestras_segundo());
  res.valido = res.overrun == 0 && entero && res.muestras + 3 * mitad >= res.esperadas;
  return res;
}

}  // namespace continua
