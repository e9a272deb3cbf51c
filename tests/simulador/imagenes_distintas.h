// How many pixels two pictures of a window differ in, for the panel's tests.
#pragma once

#include <QImage>

// Pictures of another size differ everywhere.
inline long distintos(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return static_cast<long>(a.width()) * a.height() + 1;
  long n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}
