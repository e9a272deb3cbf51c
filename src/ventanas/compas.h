// Paces a window's painting to the display: at most one painting pass per
// frame (kFotogramaMs).
//
// Changing a control (a label's text, a lamp's colour, a line on the canvas)
// changes its state at once and only marks its area for painting; Qt then
// asks the window to paint the marked areas on the next turn of the event
// loop. A window that answers a message every few microseconds would paint
// after each one. With a pace, the first request after a quiet frame paints at
// once, as before; a request that comes sooner after the last painting is held
// and the window paints once when the frame is over, whatever was marked in
// between. So the screen shows the last state at most one frame after the
// change, and a flood of changes costs one painting pass per frame.
//
// The pace holds every painting of the window's own areas, repaint() included
// (it paints at the frame's end instead of at once); exposing the window
// (mapping it, uncovering it) paints at once as always, and pictures taken with
// grab() or render() are drawn from the controls' state and never wait.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

namespace ventanas {

class Compas : public QObject {
 public:
  // One frame of a 60 Hz display, in milliseconds.
  static constexpr int kFotogramaMs = 16;

  // Paces ventana, a top-level window; the pace is a child of it.
  explicit Compas(QWidget* ventana);

  // Whether a painting is held for the end of the frame.
  bool retenido() const { return fin_fotograma_.isActive(); }
  // Milliseconds until the held painting runs (0 when none is held).
  int restante_ms() const { return retenido() ? fin_fotograma_.remainingTime() : 0; }
  // Paints what is marked now, out of pace (measurements, tests).
  void pintar_ahora();
  // Painting passes the window has made since it was paced.
  long pasadas() const { return pasadas_; }

 protected:
  bool eventFilter(QObject* objeto, QEvent* e) override;

 private:
  QWidget* ventana_;
  QElapsedTimer ultima_;  // start of the last painting pass
  QTimer fin_fotograma_;
  bool soltando_ = false;
  long pasadas_ = 0;
};

}  // namespace ventanas
