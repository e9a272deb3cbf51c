/*
 * Keeps up to four recently shown texts per label, each keyed by everything its drawing depends
 * on. paintEvent records a text the first time it appears. When that text is painted again with no
 * picture yet, paintEvent schedules retratar once through a zero-delay timer. retratar renders the
 * label into a transparent image with retratando_ set, so the nested paint goes straight to
 * QLabel, and keeps the image only if sin_medias_tintas accepts it. Later paints with an equal key
 * copy that image.
 */
#include "ventanas/rotulo.h"

#include <algorithm>

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

namespace ventanas {

namespace {

// Whether every pixel is either transparent or opaque.
bool sin_medias_tintas(const QImage& im) {
  for (int y = 0; y < im.height(); ++y) {
    const auto* f = reinterpret_cast<const QRgb*>(im.constScanLine(y));
    for (int x = 0; x < im.width(); ++x) {
      const int a = qAlpha(f[x]);
      // Stops at the first alpha strictly between 0 and 255; an empty image passes.
      if (a != 0 && a != 255) return false;
    }
  }
  return true;
}

}  // namespace

bool Rotulo::sencillo() const {
  return textFormat() == Qt::PlainText && frameShape() == QFrame::NoFrame && margin() == 0 && indent() <= 0 &&
         !wordWrap() && !autoFillBackground() && pixmap().isNull() && devicePixelRatioF() == 1.0;
}

Rotulo::Clave Rotulo::clave() const {
  Clave c;
  c.texto = text();
  c.tamano = size();
  c.fuente = font();
  c.paleta = palette().cacheKey();
  c.activa = isActiveWindow();
  c.habilitada = isEnabled();
  c.alineacion = static_cast<int>(alignment());
  c.papel = foregroundRole();
  c.estilo = style();
  return c;
}

const Rotulo::Retrato* Rotulo::buscar(const Clave& c) const {
  for (int i = 0; i < usados_; ++i)
    if (retratos_[i].clave == c) return &retratos_[i];
  return nullptr;
}

bool Rotulo::desde_retrato() const {
  if (!sencillo()) return false;
  const Retrato* r = buscar(clave());
  return r && !r->imagen.isNull();
}

void Rotulo::retratar() {
  retrato_pedido_ = false;
  if (!sencillo()) return;
  const Clave c = clave();
  auto* r = const_cast<Retrato*>(buscar(c));
  // Skips if the entry left the cache before the timer fired, already has a picture, or was tried
  // once: intentado prevents a second render of the same key.
  if (!r || !r->imagen.isNull() || r->intentado) return;
  QImage imagen(size(), QImage::Format_ARGB32_Premultiplied);
  imagen.fill(Qt::transparent);
  // The label's own painting, as on the screen, onto the transparent picture.
  retratando_ = true;
  render(&imagen, QPoint(), QRegion(), QWidget::RenderFlags());
  retratando_ = false;
  r->intentado = true;
  if (sin_medias_tintas(imagen)) r->imagen = std::move(imagen);
}

void Rotulo::paintEvent(QPaintEvent* e) {
  if (retratando_ || !sencillo()) {
    QLabel::paintEvent(e);
    return;
  }
  const Clave c = clave();
  const Retrato* r = buscar(c);
  if (r && !r->imagen.isNull()) {
    QPainter p(this);
    // Copies each exposed rectangle, clipped to the widget, from the same coordinates of the kept
    // image.
    for (const QRect& q : e->region() & rect()) p.drawImage(q, r->imagen, q);
    return;
  }
  QLabel::paintEvent(e);
  if (r) {
    // Shown before: worth a picture.
    if (!r->intentado && !retrato_pedido_) {
      retrato_pedido_ = true;
      QTimer::singleShot(0, this, [this] { retratar(); });
    }
    return;
  }
  // First time: remember the text, dropping the oldest.
  usados_ = std::min(usados_ + 1, kRetratos);
  // Shifts entries one slot down, overwriting the last when all four are in use: with usados_ at
  // 4, old slot 3 is lost and slot 0 is freed for the new key.
  std::move_backward(retratos_, retratos_ + usados_ - 1, retratos_ + usados_);
  retratos_[0] = Retrato{c, QImage()};
}

}  // namespace ventanas
