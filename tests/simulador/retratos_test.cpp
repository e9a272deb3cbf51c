// The group box and the label that keep pictures, side by side with a plain
// group box and plain labels: two windows with the same canvas and the same
// children go through the same changes, and after each the window system
// holds the same pixels for both.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QWindow>

#include "ventanas/colores.h"
#include "ventanas/grupo.h"
#include "ventanas/lampara.h"
#include "ventanas/aplicacion.h"
#include "soporte/aplicacion_prueba.h"
#include "simulador/imagenes_distintas.h"
#include "ventanas/rotulo.h"
#include "ventanas/superficie.h"

namespace {

using namespace ventanas;

// Builds one test window: a canvas with a group box holding four lamps, each with a digit label
// under it, plus a value label on the canvas itself. The flag picks Grupo and Rotulo or plain
// QGroupBox and QLabel, with the same geometry, texts and paint callback, so two windows can
// differ only in those classes.
struct Ventana {
  Superficie* sup = nullptr;
  QGroupBox* caja = nullptr;
  Lampara* lamparas[4] = {};
  QLabel* cifras[4] = {};
  QLabel* valor = nullptr;  // on the canvas itself

  explicit Ventana(bool con_retrato) {
    sup = new Superficie;
    sup->setFont(fuente_windows("MS Sans Serif", 11));  // as the panel: no antialiasing
    sup->resize(300, 120);
    sup->canvas()->brocha.color = clSilver;
    // The callback repaints the rectangle and the line on every paint, so they stay under the box
    // whenever the box or its children are painted again.
    sup->al_pintar([s = sup] {
      // Something of the form's own under the box: a rectangle and a line.
      s->canvas()->lapiz.color = clBlack;
      s->canvas()->rectangulo(100, 10, 160, 60);
      s->canvas()->lapiz.color = clBlue;
      s->canvas()->linea(0, 50, 299, 40);
    });
    // The box is held as a QGroupBox either way, so all later steps use the same code for both
    // windows; only the window built with the flag set holds a Grupo.
    caja = con_retrato ? new Grupo("Digital Output", sup) : new QGroupBox("Digital Output", sup);
    caja->setGeometry(12, 20, 269, 49);
    for (int n = 0; n < 4; ++n) {
      lamparas[n] = new Lampara(caja);
      // Lamps run right to left: n = 0 sits at x = 248 and n = 3 at x = 248 - 48 = 200, 16 px
      // apart, all inside the box's 269 px width.
      lamparas[n]->setGeometry(248 - 16 * n, 12, 13, 25);
      lamparas[n]->poner_brocha(clRed);
      // Each digit sits straight under its lamp, at the same x and 7 px below the lamp's 25 px
      // height.
      cifras[n] = con_retrato ? new Rotulo("1", caja) : new QLabel("1", caja);
      cifras[n]->setGeometry(248 - 16 * n, 32, 13, 13);
      cifras[n]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
      cifras[n]->setTextFormat(Qt::PlainText);
    }
    // The value label is a child of the canvas, not of the box, so it covers painting by both the
    // canvas and a label.
    valor = con_retrato ? new Rotulo("DA1 = 0,000v", sup) : new QLabel("DA1 = 0,000v", sup);
    valor->setGeometry(150, 75, 89, 13);
    valor->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    valor->setTextFormat(Qt::PlainText);
    sup->show();
  }
  // Deleting the canvas deletes the box, lamps and labels through Qt's parent ownership.
  ~Ventana() { delete sup; }

  // Reads the pixels the window system holds for the window, not a widget render, converted to
  // RGB32 so the two grabs are compared in one format.
  QImage pantalla() const {
    return sup->screen()->grabWindow(sup->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }
};

// Three passes, because events handled in one pass, such as paints from updates, can post more
// events.
void asentar() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Digits 0 and 1 and two values in turn, so that every text has been seen
// before and is painted from its picture.
void alternar(Ventana& v, int veces) {
  // Even turns show "0" and "DA1 = 12,250v", odd turns "1" and "DA1 = -3,500v"; with veces = 5 the
  // last turn is i = 4, leaving "0" and the 12,250 value.
  for (int i = 0; i < veces; ++i) {
    for (QLabel* c : v.cifras) c->setText(i % 2 ? "1" : "0");
    v.valor->setText(i % 2 ? "DA1 = -3,500v" : "DA1 = 12,250v");
    asentar();
  }
}

TEST(Retratos, MismosPixelesQueLosControlesCorrientes) {
  soporte::aplicacion<ventanas::Aplicacion>();
  Ventana corriente(false), con_retrato(true);
  asentar();
  ASSERT_FALSE(corriente.pantalla().isNull());
  // The two windows must already match pixel for pixel before any change.
  ASSERT_EQ(distintos(con_retrato.pantalla(), corriente.pantalla()), 0);
  // This window was built with the flag set, so its box is a Grupo and the cast holds.
  EXPECT_TRUE(static_cast<Grupo*>(con_retrato.caja)->con_retrato());

  // Each step changes both windows further, from where the last one left them.
  struct Paso {
    const char* nombre;
    std::function<void(Ventana&)> hacer;
  };
  const std::vector<Paso> pasos = {
      {.nombre = "two lamps and their digits change",
       .hacer =
           [](Ventana& v) {
             for (int n : {0, 2}) {
               v.lamparas[n]->poner_brocha(clLime);
               v.cifras[n]->setText("0");
             }
           }},
      {.nombre = "they change back",
       .hacer =
           [](Ventana& v) {
             for (int n : {0, 2}) {
               v.lamparas[n]->poner_brocha(clRed);
               v.cifras[n]->setText("1");
             }
           }},
      {.nombre = "a line drawn on the canvas under the box, then a lamp",
       .hacer =
           [](Ventana& v) {
             v.sup->canvas()->lapiz.color = clRed;
             v.sup->canvas()->linea(20, 45, 270, 45);
             v.lamparas[1]->poner_brocha(clLime);
           }},
      {.nombre = "a lamp whose whole box the canvas changed under",
       .hacer =
           [](Ventana& v) {
             // Repaints only the lamp after filling the canvas under it, so the lamp must show the
             // new yellow background rather than a picture of the old one.
             v.sup->canvas()->brocha.color = clYellow;
             v.sup->canvas()->rellenar(200, 30, 270, 60);
             v.lamparas[1]->update();
           }},
      {.nombre = "white background, everything painted again",
       .hacer = [](Ventana& v) { v.sup->poner_color(clWhite); }},
      {.nombre = "a lamp on the white background", .hacer = [](Ventana& v) { v.lamparas[3]->poner_brocha(clLime); }},
      {.nombre = "new title", .hacer = [](Ventana& v) { v.caja->setTitle("Salidas"); }},
      {.nombre = "box disabled", .hacer = [](Ventana& v) { v.caja->setEnabled(false); }},
      {.nombre = "box enabled, a lamp",
       .hacer =
           [](Ventana& v) {
             v.caja->setEnabled(true);
             v.lamparas[0]->poner_brocha(clLime);
           }},
      {.nombre = "box wider", .hacer = [](Ventana& v) { v.caja->resize(280, 49); }},
      {.nombre = "digits and value back and forth", .hacer = [](Ventana& v) { alternar(v, 5); }},
      {.nombre = "red text",
       .hacer =
           [](Ventana& v) {
             QPalette p = v.valor->palette();
             p.setColor(QPalette::WindowText, Qt::red);
             v.valor->setPalette(p);
             // Only digit 2 gets the red palette, so the other digits keep the default text color.
             v.cifras[2]->setPalette(p);
           }},
      {.nombre = "red text back and forth", .hacer = [](Ventana& v) { alternar(v, 4); }},
      {.nombre = "an antialiased font on one digit, a larger one on the value",
       .hacer =
           [](Ventana& v) {
             QFont f = v.valor->font();
             f.setPixelSize(13);
             v.valor->setFont(f);
             QFont suave("DejaVu Sans");
             suave.setPixelSize(12);
             suave.setStyleStrategy(QFont::PreferAntialias);
             // Only digit 1 gets this font, which the check at the end relies on: it alone must
             // not be painted from a picture.
             v.cifras[1]->setFont(suave);
           }},
      {.nombre = "labels disabled",
       .hacer =
           [](Ventana& v) {
             v.valor->setEnabled(false);
             v.cifras[3]->setEnabled(false);
           }},
      {.nombre = "disabled back and forth", .hacer = [](Ventana& v) { alternar(v, 4); }},
      {.nombre = "a label moved and resized", .hacer = [](Ventana& v) { v.valor->setGeometry(140, 72, 120, 16); }},
      {.nombre = "a sibling beneath the box",
       .hacer =
           [](Ventana& v) {
             // A new label is created on each window each time the step runs, owned by the canvas;
             // lower() puts it below the box in stacking order.
             auto* debajo = new QLabel("debajo", v.sup);
             debajo->setGeometry(14, 30, 60, 20);
             debajo->show();
             debajo->lower();
             v.lamparas[3]->poner_brocha(clRed);
           }},
  };
  // Each step runs on both windows, events settle, then the grabs are compared; SCOPED_TRACE names
  // the step in any failure.
  for (const auto& p : pasos) {
    SCOPED_TRACE(p.nombre);
    p.hacer(corriente);
    p.hacer(con_retrato);
    asentar();
    EXPECT_EQ(distintos(con_retrato.pantalla(), corriente.pantalla()), 0);
  }
  // The texts shown again and again are painted from pictures.
  alternar(con_retrato, 4);
  // These labels were built as Rotulo in this window, so the casts hold.
  EXPECT_TRUE(static_cast<Rotulo*>(con_retrato.valor)->desde_retrato());
  EXPECT_TRUE(static_cast<Rotulo*>(con_retrato.cifras[0])->desde_retrato());
  EXPECT_TRUE(static_cast<Rotulo*>(con_retrato.cifras[3])->desde_retrato());
  // Antialiased text has partly covered pixels: always drawn by the label.
  EXPECT_FALSE(static_cast<Rotulo*>(con_retrato.cifras[1])->desde_retrato());
}

}  // namespace
