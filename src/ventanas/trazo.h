// Pixel rules of the Windows canvas, without Qt, so that they are tested on
// their own (also under the sanitizers).
//
// Lines (1-pixel pen): the pixels from the start point up to the end point,
// the end point itself excluded. Along the major axis (x when |dx| > |dy|,
// otherwise y) every coordinate from the start up to, not including, the end
// gets one pixel; its minor coordinate is the ideal line's value rounded to the
// nearest integer, a tie (exactly half-way) going to the smaller coordinate.
// This is the grid-intersection (diamond) convention of Windows cosmetic
// lines for integer end points: a tie between two pixels one above the other
// lights the upper one, between two side by side the left one. It does not
// depend on the direction in which the line is drawn, apart from which end is
// left out.
//
// Only pixels inside the surface (0 <= x < ancho, 0 <= y < alto) are visited,
// and the work is bounded by the surface size, not by the line's length: a
// line a billion pixels long costs as much as one across the surface.
#pragma once

#include <algorithm>
#include <cstdint>

namespace ventanas {

namespace detalle {

// floor(a / b) for b > 0.
inline __int128 dividir_abajo(__int128 a, __int128 b) {
  __int128 q = a / b;
  if ((a % b != 0) && (a < 0)) --q;
  return q;
}

}  // namespace detalle

// The steps of a line (x0, y0)-(x1, y1) that fall on the surface along its
// major axis, and what walking them needs. Step i (0 <= i < the line's length
// along its major axis) is at major coordinate m0 + paso*i; only the steps
// desde <= i < hasta lie inside the surface's span along that axis, so no
// more than the surface's width or height are ever walked. Empty (desde >=
// hasta) for a line that misses that span, whose ends coincide, or on an
// empty surface.
struct RecorridoLinea {
  bool x_mayor = true;
  int64_t m0 = 0, paso = 1;              // major axis: start, step
  int64_t n0 = 0, dn = 0, limite_n = 0;  // minor axis: start, signed difference, surface limit
  int64_t largo = 0;                     // length along the major axis
  int64_t desde = 0, hasta = 0;          // steps on the surface: inclusive, exclusive
  int64_t pasos() const { return hasta > desde ? hasta - desde : 0; }
};

inline RecorridoLinea recorrido_linea(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t ancho, int32_t alto) {
  RecorridoLinea r;
  if (ancho <= 0 || alto <= 0) return r;
  const int64_t dx = int64_t{x1} - x0;
  const int64_t dy = int64_t{y1} - y0;
  const int64_t adx = dx < 0 ? -dx : dx;
  const int64_t ady = dy < 0 ? -dy : dy;
  if (adx == 0 && ady == 0) return r;
  r.x_mayor = adx > ady;
  r.m0 = r.x_mayor ? x0 : y0;
  r.paso = (r.x_mayor ? dx : dy) < 0 ? -1 : 1;
  r.largo = r.x_mayor ? adx : ady;
  const int64_t limite_m = r.x_mayor ? ancho : alto;
  r.n0 = r.x_mayor ? y0 : x0;
  r.dn = r.x_mayor ? dy : dx;
  r.limite_n = r.x_mayor ? alto : ancho;
  // Steps i in [0, largo) whose major coordinate m0 + paso*i lies in [0, limite_m).
  if (r.paso > 0) {
    r.desde = std::max<int64_t>(0, -r.m0);
    r.hasta = std::min<int64_t>(r.largo, limite_m - r.m0);
  } else {
    r.desde = std::max<int64_t>(0, r.m0 - (limite_m - 1));
    r.hasta = std::min<int64_t>(r.largo, r.m0 + 1);
  }
  return r;
}

// Calls pixel(x, y) for every pixel of the line (x0, y0)-(x1, y1) that lies on
// the surface, in drawing order. A line whose two ends coincide draws nothing.
template <typename F>
void trazar_linea(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t ancho, int32_t alto, F&& pixel) {
  const RecorridoLinea r = recorrido_linea(x0, y0, x1, y1, ancho, alto);
  if (r.desde >= r.hasta) return;
  // minor offset of step i = ceil(i*dn/largo - 1/2) = floor(num(i) / den), with
  // num(i) = 2*i*dn + largo - 1 and den = 2*largo. The first step's quotient and
  // remainder are worked out in full; each further step adds 2*dn to the
  // numerator, at most den in size, so the quotient moves by at most one.
  const int64_t den = 2 * r.largo;
  const int64_t avance = 2 * r.dn;
  const __int128 num = __int128{avance} * r.desde + r.largo - 1;
  int64_t desv = static_cast<int64_t>(detalle::dividir_abajo(num, den));
  int64_t resto = static_cast<int64_t>(num - __int128{desv} * den);  // 0 <= resto < den
  for (int64_t i = r.desde; i < r.hasta; ++i) {
    const int64_t n = r.n0 + desv;
    if (n >= 0 && n < r.limite_n) {
      const int64_t m = r.m0 + r.paso * i;
      if (r.x_mayor)
        pixel(static_cast<int32_t>(m), static_cast<int32_t>(n));
      else
        pixel(static_cast<int32_t>(n), static_cast<int32_t>(m));
    }
    resto += avance;
    if (resto >= den) {
      resto -= den;
      ++desv;
    } else if (resto < 0) {
      resto += den;
      --desv;
    }
  }
}

// A rectangle in Windows terms: left and top included, right and bottom
// excluded; the corners may come in any order.
struct Rect {
  int32_t izquierda, arriba, derecha, abajo;
};

// The rectangle put in order and cut to the surface (may come out empty:
// derecha <= izquierda or abajo <= arriba).
inline Rect recortar(Rect r, int32_t ancho, int32_t alto) {
  if (r.derecha < r.izquierda) std::swap(r.derecha, r.izquierda);
  if (r.abajo < r.arriba) std::swap(r.abajo, r.arriba);
  r.izquierda = std::max<int32_t>(r.izquierda, 0);
  r.arriba = std::max<int32_t>(r.arriba, 0);
  r.derecha = std::min<int32_t>(r.derecha, ancho);
  r.abajo = std::min<int32_t>(r.abajo, alto);
  return r;
}

}  // namespace ventanas
