#include "ventanas/superficie.h"

#include <QPaintEvent>
#include <QPainter>

namespace ventanas {

Superficie::Superficie(QWidget* padre) : QWidget(padre) {
  lienzo_.redimensionar(width(), height(), color_);
  lienzo_.llenar(color_);
  // Marking an area with Qt costs more than drawing a gauge's needle: the
  // widget marks the box round everything drawn since its last painting, and
  // asks Qt again only when a drawing reaches out of that box.
  lienzo_.al_cambiar([this](const QRect& r) {
    if (pintando_ || marcado_.contains(r)) return;
    marcado_ |= r;
    update(marcado_);
  });
}

void Superficie::poner_color(TColor c) {
  color_ = c;
  invalidar();
}

void Superficie::ajustar_lienzo() { lienzo_.redimensionar(width(), height(), color_); }

void Superficie::invalidar() {
  repintar_todo_ = true;
  update();
}

void Superficie::pintar_pendiente() {
  if (!repintar_todo_) return;
  repintar_todo_ = false;
  pintando_ = true;
  lienzo_.llenar(color_);
  if (al_pintar_) al_pintar_();
  pintando_ = false;
  update();
}

void Superficie::paintEvent(QPaintEvent* e) {
  // Whatever was marked is painted now; what is drawn from here on is marked
  // anew.
  marcado_ = QRect();
  pintar_pendiente();
  QPainter p(this);
  // Rectangle by rectangle: a straight copy of each, where drawing the
  // bounding box through the region's clip goes span by span.
  for (const QRect& r : e->region()) p.drawImage(r, lienzo_.imagen(), r);
}

void Superficie::resizeEvent(QResizeEvent* e) {
  ajustar_lienzo();
  repintar_todo_ = true;
  QWidget::resizeEvent(e);
}

void Superficie::showEvent(QShowEvent* e) {
  repintar_todo_ = true;
  QWidget::showEvent(e);
}

}  // namespace ventanas
