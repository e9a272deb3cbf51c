// The data behind the trend window: the signals it can plot, the last minute
// of samples of the store, and each signal's envelope over the plot's pixel
// columns.
//
// A sample is a snapshot of the store (instantanea_tarjeta) with a time stamp
// in milliseconds, given by the caller. The history keeps the last minute of
// samples in a ring allocated once, so its memory is the same whatever the
// rate of the feed:
//   - at most one sample per 10 ms slot of time (t_ms / 10): a sample that
//     falls in the slot of the newest one replaces it, so the newest values
//     are always kept and a change undone within the same 10 ms is not seen;
//   - samples older than a minute before the newest are dropped, except the
//     last one before that edge, which gives each trace its value there.
// That bounds the ring to kCapacidad samples (about 1.7 MB).
//
// Pure code: no Qt, no clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "simulador/grabacion.h"

// The time the plot spans, and the slot that holds at most one sample.
inline constexpr int64_t kVentanaTendenciasMs = 60'000;
inline constexpr int64_t kRanuraTendenciasMs = 10;

// The signals, numbered in the order the window lists them:
//   0..15 AD0..AD15, 16..17 DA1 and DA2 (volts);
//   18..33 DI0..DI15, 34..49 DO0..DO15 (0 or 1).
inline constexpr int kPrimeraDA = 16;
inline constexpr int kPrimeraDI = 18;
inline constexpr int kPrimeraDO = 34;
inline constexpr int kSenalesTendencias = 50;

// "AD0".."AD15", "DA1", "DA2", "DI0".."DI15", "DO0".."DO15", as on the panel;
// "" outside 0..49.
std::string nombre_senal(int senal);
bool senal_digital(int senal);
// The signal's value in a snapshot: volts, or 1.0 for a digital line that is
// on (non-zero) and 0.0 when off. 0.0 outside 0..49.
double valor_senal(const instantanea_tarjeta& s, int senal);

struct muestra_tendencia {
  int64_t t_ms = 0;
  instantanea_tarjeta valores;
};

class historial_tendencias {
 public:
  // Slots in a minute, one for the slot of the minute's left edge, one for
  // the sample before it.
  static constexpr size_t kCapacidad = kVentanaTendenciasMs / kRanuraTendenciasMs + 2;

  historial_tendencias();

  // Adds a sample. A time stamp below the newest one's is taken as the
  // newest one's (the history's times never fall); a negative one as 0.
  void anotar(int64_t t_ms, const instantanea_tarjeta& s);

  size_t tamano() const { return tamano_; }
  bool vacio() const { return tamano_ == 0; }
  // Sample i, oldest first (0 <= i < tamano()).
  const muestra_tendencia& operator[](size_t i) const { return anillo_[(inicio_ + i) % kCapacidad]; }
  // The newest sample's time stamp; 0 when empty.
  int64_t ultimo_ms() const { return tamano_ ? (*this)[tamano_ - 1].t_ms : 0; }
  void vaciar() { inicio_ = tamano_ = 0; }

  // The samples as a recording file (grabacion.h): the header, then one line
  // per sample, oldest first, with t_ms counted from the oldest sample.
  std::string texto_csv() const;

 private:
  std::vector<muestra_tendencia> anillo_;
  size_t inicio_ = 0;
  size_t tamano_ = 0;
};

// One signal's range of values over one pixel column; lo > hi when the
// column has no value (before the first sample, or only NaN in it).
struct tramo_tendencia {
  float lo;
  float hi;
  bool vacio() const { return lo > hi; }
};

// The envelopes of `senales` over `columnas` pixel columns that split the
// minute up to t_fin evenly (column x covers [t_fin - 60 s + x·60 s/columnas,
// ...), the newest sample at t_fin falling in the last column). Each signal
// holds its value from one sample to the next, so a column's range is that
// of the value it starts with and of every sample inside it: traces drawn
// from it are step traces at pixel resolution, and a change of any length
// shows in the column where it happens. Values are clamped to ±1e30;
// NaN is left out. `salida` gets senales.size() × columnas tramos, signal k's
// column x at k·columnas + x.
void calcular_envolventes(const historial_tendencias& h, int64_t t_fin, int columnas, std::span<const int> senales,
                          std::vector<tramo_tendencia>& salida);

// The vertical scale of the analog band: from `minimo` to `maximo` widened to
// hold at least -5..+5 and rounded out to whole steps of 1, 2 or 5 times a
// power of ten, with no more than `max_divisiones` steps (at least 2, as a
// scale around 0 needs). Values beyond ±1e12 are taken as ±1e12; a range with
// NaN in it as -5..+5.
struct escala_tendencias {
  double lo;
  double hi;
  double paso;
};
escala_tendencias calcular_escala(double minimo, double maximo, int max_divisiones);
