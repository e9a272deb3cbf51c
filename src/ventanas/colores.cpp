#include "ventanas/colores.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStringList>

namespace ventanas {

QColor a_qcolor(TColor c) {
  if ((c & 0xFF000000u) == 0xFF000000u) {
    // System colours: the button face comes from the palette; any other index
    // is shown as the window background.
    const QPalette p = QGuiApplication::palette();
    return (c == clBtnFace) ? p.color(QPalette::Button) : p.color(QPalette::Window);
  }
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

TColor de_qcolor(const QColor& c) {
  return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8) | (static_cast<TColor>(c.blue()) << 16);
}

QStringList familias_windows(const std::string& nombre, int pixeles) {
  const QString propio = QString::fromStdString(nombre);
  // The Windows font itself where a machine has it; else stand-ins whose
  // widths at the forms' pixel sizes fit the boxes the forms give their texts.
  // The test panel's longest description ends a few pixels before its result
  // label: with Arial's widths it would run into it, with FreeSans's it stays
  // clear. Below 10 pixels (the gauges' scale digits) only DejaVu Sans keeps
  // its digits apart and legible ("5" and "S" merge in the others).
  if (nombre == "MS Sans Serif") {
    if (pixeles < 10) return {propio, "DejaVu Sans", "FreeSans", "Liberation Sans"};
    return {propio, "FreeSans", "Liberation Sans", "Arimo", "Nimbus Sans", "DejaVu Sans"};
  }
  // Liberation Sans and Arimo have Arial's metrics.
  if (nombre == "Arial") return {propio, "Liberation Sans", "Arimo", "FreeSans", "Nimbus Sans", "DejaVu Sans"};
  return {propio};
}

QFont fuente_windows(const std::string& nombre, int pixeles) {
  QFont f;
  f.setFamilies(familias_windows(nombre, pixeles));
  // Without any of them, the platform's sans font.
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(pixeles > 0 ? pixeles : 1);
  // Every pixel of a text is either ink or background, as with the bitmap
  // fonts the forms were drawn with.
  f.setStyleStrategy(QFont::NoAntialias);
  // Full hinting: whole-pixel advances and glyphs at whole-pixel positions.
  // With the lighter hinting a platform may prefer, glyphs snapped from
  // fractional positions drop blanks ("Prepararla") and split words
  // ("Prue ba").
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

}  // namespace ventanas
