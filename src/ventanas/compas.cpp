#include "ventanas/compas.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace ventanas {

Compas::Compas(QWidget* ventana) : QObject(ventana), ventana_(ventana) {
  fin_fotograma_.setSingleShot(true);
  fin_fotograma_.setTimerType(Qt::PreciseTimer);
  connect(&fin_fotograma_, &QTimer::timeout, this, [this] { pintar_ahora(); });
  ventana_->installEventFilter(this);
}

void Compas::pintar_ahora() {
  fin_fotograma_.stop();
  // Qt's request to the window to paint its marked areas; sent (not posted),
  // it paints now.
  QEvent pedido(QEvent::UpdateRequest);
  soltando_ = true;
  QCoreApplication::sendEvent(ventana_, &pedido);
  soltando_ = false;
}

bool Compas::eventFilter(QObject* objeto, QEvent* e) {
  if (objeto != ventana_ || e->type() != QEvent::UpdateRequest) return false;
  if (!soltando_ && retenido()) return true;  // this frame's painting is already due
  constexpr qint64 kFotogramaNs = qint64{kFotogramaMs} * 1'000'000;
  const qint64 pasado = ultima_.isValid() ? ultima_.nsecsElapsed() : kFotogramaNs;
  if (!soltando_ && pasado < kFotogramaNs) {
    // Painted less than a frame ago: the areas stay marked (Qt asks no more
    // until the window has painted) and the window paints at the frame's end.
    fin_fotograma_.start(static_cast<int>((kFotogramaNs - pasado + 999'999) / 1'000'000));
    return true;
  }
  ultima_.start();
  ++pasadas_;
  return false;
}

}  // namespace ventanas
