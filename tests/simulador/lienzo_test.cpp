// The windows layer: canvas rules on real pixels, the circle lamp, the
// shutdown checks and the exception box.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include <QSignalSpy>
#include <QTest>

#include "ventanas/aplicacion.h"
#include "ventanas/colores.h"
#include "ventanas/lampara.h"
#include "ventanas/lienzo.h"
#include "ventanas/cajas.h"
#include "soporte/aplicacion_prueba.h"
#include "soporte/tabla.h"

namespace {

using namespace ventanas;

class LienzoPrueba : public ::testing::Test {
 protected:
  void SetUp() override { soporte::aplicacion<ventanas::Aplicacion>(); }
  Lienzo c{40, 30, clWhite};
};

TEST_F(LienzoPrueba, ColoresWindowsBGR) {
  // Colours are stored as 0x00BBGGRR, so 0x123456 is red 0x56, green 0x34 and blue 0x12; a_qcolor
  // and de_qcolor convert between that layout and QColor.
  EXPECT_EQ(a_qcolor(0x123456), QColor(0x56, 0x34, 0x12));
  EXPECT_EQ(a_qcolor(clBlue), QColor(0, 0, 255));
  EXPECT_EQ(a_qcolor(clRed), QColor(255, 0, 0));
  EXPECT_EQ(de_qcolor(QColor(0, 255, 0)), clLime);
  c.lapiz.color = clBlue;
  c.linea(0, 0, 3, 0);
  EXPECT_EQ(c.imagen().pixelColor(0, 0), QColor(0, 0, 255));
  EXPECT_EQ(c.pixel(0, 0), static_cast<int64_t>(clBlue));
  // Column 40 is one past the last column of the 40-pixel-wide canvas, and pixel answers -1 there
  // instead of a colour.
  EXPECT_EQ(c.pixel(40, 0), -1);
}

// The same rectangle (2,3)-(8,7) with its corners given either way round.
struct FilaRectangulo {
  const char* nombre;
  int x1, y1, x2, y2;
};

// Both rows must give identical pixels, so the corners' order must not matter to rectangulo.
const FilaRectangulo filas_rectangulo[] = {
    {.nombre = "esquinas en orden", .x1 = 2, .y1 = 3, .x2 = 8, .y2 = 7},
    {.nombre = "esquinas al reves", .x1 = 8, .y1 = 7, .x2 = 2, .y2 = 3},
};

class Rectangulo : public LienzoPrueba, public ::testing::WithParamInterface<FilaRectangulo> {};

TEST_P(Rectangulo, BordeDeLapizRellenoDeBrochaSinBordeDerechoNiInferior) {
  const FilaRectangulo& r = GetParam();
  c.lapiz.color = clBlack;
  c.brocha.color = clSilver;
  c.llenar(clWhite);
  c.rectangulo(r.x1, r.y1, r.x2, r.y2);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      int64_t esperado = clWhite;
      // For (2,3)-(8,7) the right edge x=8 and bottom edge y=7 are excluded, so the box covers
      // columns 2..7 and rows 3..6. Its one-pixel border takes the pen colour and its inside takes
      // the brush colour.
      if (x >= 2 && x <= 7 && y >= 3 && y <= 6) esperado = (x == 2 || x == 7 || y == 3 || y == 6) ? clBlack : clSilver;
      ASSERT_EQ(c.pixel(x, y), esperado) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(LienzoPrueba, Rectangulo, ::testing::ValuesIn(filas_rectangulo),
                         soporte::nombre_fila<FilaRectangulo>);

TEST_F(LienzoPrueba, RellenarSoloBrochaYCoordenadasLejanas) {
  c.brocha.color = clRed;
  // The same exclusive rule applies here: (1,1)-(3,2) fills columns 1..2 of row 1 only.
  c.rellenar(1, 1, 3, 2);
  EXPECT_EQ(c.pixel(1, 1), clRed);
  EXPECT_EQ(c.pixel(2, 1), clRed);
  EXPECT_EQ(c.pixel(3, 1), clWhite);
  EXPECT_EQ(c.pixel(1, 2), clWhite);
  // A rectangle far larger than the canvas: its outline lies outside, so every
  // pixel gets the brush.
  c.brocha.color = clLime;
  c.rectangulo(-1000000000, -1000000000, 1000000000, 1000000000);
  EXPECT_EQ(c.pixel(0, 0), clLime);
  EXPECT_EQ(c.pixel(39, 29), clLime);
  // Its right edge inside the canvas: the column before it is the outline.
  c.rectangulo(-1000000000, -1000000000, 20, 1000000000);
  // With the right edge at 20 excluded, column 19 becomes the outline and column 20 keeps the lime
  // left by the previous rectangle.
  EXPECT_EQ(c.pixel(19, 5), clBlack);
  EXPECT_EQ(c.pixel(18, 5), clLime);
  EXPECT_EQ(c.pixel(20, 5), clLime);
}

TEST_F(LienzoPrueba, LineaSinPuntoFinalYAvisoDelArea) {
  std::vector<QRect> avisos;
  // Each drawing call reports the area it changed through this callback, once per call.
  c.al_cambiar([&](const QRect& r) { avisos.push_back(r); });
  c.lapiz.color = clBlue;
  c.mover_a(5, 5);
  c.linea_a(5, 10);
  c.linea_a(9, 10);
  for (int y = 5; y < 10; ++y) EXPECT_EQ(c.pixel(5, y), clBlue) << y;
  for (int x = 5; x < 9; ++x) EXPECT_EQ(c.pixel(x, 10), clBlue) << x;
  EXPECT_EQ(c.pixel(9, 10), clWhite);
  ASSERT_EQ(avisos.size(), 2u);
  // The line from (5,5) to (5,10) covers rows 5..9, which gives a 1 × 5 box. The next line from
  // (5,10) to (9,10) covers columns 5..8, which gives a 4 × 1 box.
  EXPECT_EQ(avisos[0], QRect(5, 5, 1, 5));
  EXPECT_EQ(avisos[1], QRect(5, 10, 4, 1));
  // Lines a billion pixels long, in and out of the canvas.
  c.linea(-1000000000, 20, 1000000000, 20);
  EXPECT_EQ(c.pixel(0, 20), clBlue);
  EXPECT_EQ(c.pixel(39, 20), clBlue);
  c.linea(-1000000000, -1000000000, -999999990, 1000000000);
  // The row-20 line gave the third notice. This line lies wholly left of the canvas, so it changes
  // nothing and adds no notice.
  EXPECT_EQ(avisos.size(), 3u);
}

TEST_F(LienzoPrueba, TextoSobreLaBrochaConLaFuenteActual) {
  c.brocha.color = clSilver;
  c.fuente.tamano = 6;
  c.fuente.color = clBlack;
  // The size measured at 6 points bounds the drawn box below and is compared with the size at 12.
  const int w = c.ancho_texto("-15");
  const int h = c.alto_texto("-15");
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  c.fuente.tamano = 12;
  EXPECT_GT(c.alto_texto("-15"), h);
  EXPECT_GT(c.ancho_texto("-15"), w);
  c.fuente.tamano = 6;
  c.texto(4, 6, "-15");
  int negros = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      // The text's box starts at (4,6) and measures w × h. Outside it the canvas must stay white;
      // inside it only the brush background or the font colour may appear.
      const bool dentro = x >= 4 && x < 4 + w && y >= 6 && y < 6 + h;
      const int64_t p = c.pixel(x, y);
      if (!dentro) {
        ASSERT_EQ(p, clWhite) << x << "," << y;
      } else {
        ASSERT_TRUE(p == clSilver || p == clBlack) << x << "," << y << " " << std::hex << p;
        negros += p == clBlack;
      }
    }
  EXPECT_GT(negros, 3);
  // Text far outside draws nothing and does not fail.
  c.texto(-2000000000, 2000000000, "x");
}

TEST_F(LienzoPrueba, RedimensionarConservaLoComun) {
  c.brocha.color = clRed;
  c.rellenar(0, 0, 5, 5);
  // Resizing keeps the overlapping area, fills the new columns with silver and cuts the height to
  // 10, so row 20 is off the canvas.
  c.redimensionar(60, 10, clSilver);
  EXPECT_EQ(c.ancho(), 60);
  EXPECT_EQ(c.pixel(4, 4), clRed);
  EXPECT_EQ(c.pixel(50, 5), clSilver);
  EXPECT_EQ(c.pixel(4, 20), -1);
}

TEST(Lampara, CirculoCentradoConLaBrochaYCualquierBoton) {
  soporte::aplicacion<ventanas::Aplicacion>();
  Lampara l;
  l.resize(13, 25);
  l.poner_brocha(clLime);
  // Because the widget is taller than wide, these checks show the circle centred at (6,12), its
  // outline at row 6, and background above it and at the box corner.
  const QImage img = l.grab().toImage();
  EXPECT_EQ(img.pixelColor(6, 12), QColor(0, 255, 0));    // centre
  EXPECT_EQ(img.pixelColor(6, 3), img.pixelColor(0, 0));  // above the circle
  EXPECT_NE(img.pixelColor(6, 3), QColor(0, 255, 0));
  EXPECT_NE(img.pixelColor(1, 7), QColor(0, 255, 0));  // corner of the circle's box
  EXPECT_EQ(img.pixelColor(6, 6), QColor(0, 0, 0));    // outline at the top
  l.poner_brocha(clRed);
  EXPECT_EQ(l.grab().toImage().pixelColor(6, 12), QColor(255, 0, 0));

  QSignalSpy pulsos(&l, &Lampara::raton_pulsado);
  // Every button, with or without modifiers, emits raton_pulsado once, and the signal carries the
  // button pressed.
  QTest::mousePress(&l, Qt::LeftButton);
  QTest::mousePress(&l, Qt::RightButton, Qt::ShiftModifier);
  QTest::mousePress(&l, Qt::MiddleButton);
  ASSERT_EQ(pulsos.size(), 3);
  EXPECT_EQ(pulsos[1][0].value<Qt::MouseButton>(), Qt::RightButton);
}

TEST(Aplicacion, ComprobacionesDeCierreEnOrdenHastaLaPrimeraQueNiega) {
  // The registered checks outlive a single test, so the list is cleared before and after use.
  borrar_comprobaciones_cierre();
  EXPECT_TRUE(puede_cerrar());
  std::vector<int> llamadas;
  bool segunda = false;
  agregar_comprobacion_cierre([&] {
    llamadas.push_back(1);
    return true;
  });
  agregar_comprobacion_cierre([&] {
    llamadas.push_back(2);
    return segunda;
  });
  agregar_comprobacion_cierre([&] {
    llamadas.push_back(3);
    return true;
  });
  // Checks run in the order they were added and stop at the first that returns false, so the third
  // one is not called.
  EXPECT_FALSE(puede_cerrar());
  EXPECT_EQ(llamadas, (std::vector<int>{1, 2}));
  segunda = true;
  llamadas.clear();
  EXPECT_TRUE(puede_cerrar());
  EXPECT_EQ(llamadas, (std::vector<int>{1, 2, 3}));
  borrar_comprobaciones_cierre();
}

class Lanzador : public QObject {
 public:
  int eventos = 0;
  // Each User event is counted and then throws, so the exception leaves the event handler.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) {
      ++eventos;
      throw std::runtime_error("Fallo de prueba");
    }
    return QObject::event(e);
  }
};

TEST(Aplicacion, UnaExcepcionDeUnManejadorSeMuestraYElProgramaSigue) {
  soporte::aplicacion<ventanas::Aplicacion>();
  std::vector<Caja> cajas;
  // The responder stands in for the message box: it records each box and answers OK.
  responder_mensajes([&](const Caja& c) {
    cajas.push_back(c);
    return Respuesta::OK;
  });
  Lanzador l;
  QEvent e1(QEvent::User);
  // One event goes through sendEvent and one is posted, so both delivery paths must catch the
  // exception and show a box.
  QCoreApplication::sendEvent(&l, &e1);
  QCoreApplication::postEvent(&l, new QEvent(QEvent::User));
  QCoreApplication::sendPostedEvents(&l);
  // The responder captures the local vector by reference, so it is removed before the vector goes
  // out of scope.
  responder_mensajes(nullptr);
  EXPECT_EQ(l.eventos, 2);
  ASSERT_EQ(cajas.size(), 2u);
  // The exception's message is shown with a full stop appended.
  EXPECT_EQ(cajas[0].texto, "Fallo de prueba.");
  EXPECT_EQ(cajas[0].titulo, "kalovet");
  EXPECT_EQ(cajas[0].icono, Icono::Error);
  EXPECT_EQ(cajas[0].botones, Botones::OK);
}

}  // namespace
