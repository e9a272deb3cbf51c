// deposito's window against the recording client library: the design, the
// question at "Arrancar", the elements' places, each tick's picture, and
// "Salir".
#include "acceso/acceso.h"
#include "acceso/acceso_ventanas.h"
#include "comun/locale_c.h"
#include "soporte/falso_kalovet.h"
#include "soporte/respuesta_estado.h"
#include "ventanas/cajas.h"
#include "deposito/operador.h"
#include "soporte/aplicacion_prueba.h"
#include "deposito/planta.h"
#include "acceso/plataforma_acceso.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Builds the reply the recording library gives to a tick's reads: sixteen input characters, then
// the temperature voltage on channel 0 and the level voltage on channel 1.
std::string respuesta(const char* entradas, double ad0, double ad1) {
  return soporte::respuesta_estado(entradas, {ad0, ad1});
}

QRect rect(const QWidget* w) { return w->geometry(); }
// Uses the widget's own hidden flag rather than isVisible, because the design test never shows the
// form and every child would then read as not visible.
bool visible(const QWidget* w) { return !w->isHidden(); }

// Each test builds a fresh form only after the fake library, the access layer and the plant are
// reset.
class Operador : public testing::Test {
 protected:
  void SetUp() override {
    soporte::aplicacion<QApplication>("operador_test");
    falso_reiniciar();
    acceso::reiniciar_para_pruebas();
    reiniciar_planta_para_pruebas();
    acceso::usar_ventanas();
    // Every box is recorded and answered Si; at Arrancar that answer takes the simulator path,
    // whose writes appear in lib.enviados.
    ventanas::responder_mensajes([this](const ventanas::Caja& c) {
      cajas.push_back(c);
      return ventanas::Respuesta::Si;
    });
    f = new Tform_visual;
  }
  void TearDown() override {
    // The responder captures this, so it is cleared before the fixture goes away and no later box
    // can call into it.
    ventanas::responder_mensajes({});
    delete f;
  }
  Tform_visual* f = nullptr;
  std::vector<ventanas::Caja> cajas;
  FalsoKalovet& lib = falso_kalovet();
};

TEST_F(Operador, DesignBeforeArrancar) {
  EXPECT_EQ(f->windowTitle(), QString::fromUtf8("Depósito - Proyecto Informática Industrial"));
  const struct {
    QWidget* w;
    QRect r;
  } tabla[] = {
      {f->planta, {0, 0, 390, 320}},
      {f->nivel, {154, 267, 148, 1}},
      {f->tubo_bomba2, {114, 78, 45, 9}},
      {f->tubo_bomba1, {26, 78, 62, 9}},
      {f->tubo_valvula, {303, 257, 77, 3}},
      {f->temperatura, {326, 160, 5, 10}},
      {f->bomba, {89, 68, 25, 27}},
      {f->valvula, {342, 227, 24, 63}},
      {f->llamas, {148, 272, 151, 25}},
      {f->corazon_grande, {448, 144, 32, 32}},
      {f->corazon_pequenyo, {449, 144, 32, 32}},
      {f->b_arrancar, {408, 212, 65, 25}},
      {f->b_salir, {408, 244, 65, 25}},
  };
  for (const auto& e : tabla) EXPECT_EQ(rect(e.w), e.r) << e.w->objectName().toStdString();
  EXPECT_EQ(f->label_temperatura->text(), "label_temper");
  EXPECT_EQ(f->label_calentador->text(), "label_calentador");
  EXPECT_EQ(f->label_temperatura->pos(), QPoint(453, 8));
  EXPECT_EQ(f->label_valvula->pos(), QPoint(453, 112));
  EXPECT_EQ(f->Label7->text(), QString::fromUtf8("Válvula"));
  // QRect::right is left plus width minus one, so the right-aligned label keeps its edge at 394 +
  // 55 - 1 = 448 whatever text it holds.
  EXPECT_EQ(f->Label6->geometry().right(), 394 + 55 - 1);  // right-aligned: the right edge is kept
  EXPECT_EQ(f->Label1->font().family(), "Arial");
  EXPECT_EQ(f->Label1->font().pixelSize(), 11);
  EXPECT_EQ(f->b_arrancar->text(), "Arrancar");
  EXPECT_EQ(f->b_salir->text(), "Salir");
  // Before Arrancar the small heart shows, while the large heart and the flames stay hidden, the
  // timer is idle and nothing has been written.
  EXPECT_TRUE(visible(f->corazon_pequenyo));
  EXPECT_FALSE(visible(f->corazon_grande));
  EXPECT_FALSE(visible(f->llamas));
  EXPECT_TRUE(visible(f->bomba) && visible(f->valvula) && visible(f->tubo_bomba1));
  EXPECT_FALSE(f->reloj->isActive());
  EXPECT_TRUE(cajas.empty());  // no question before "Arrancar"
  EXPECT_TRUE(lib.enviados.empty());
}

TEST_F(Operador, ArrancarTicksAndSalir) {
  // CTest runs this in a decimal-comma locale, which the application object
  // takes on: read-outs and write messages must still carry a point.
  EXPECT_STREQ(std::localeconv()->decimal_point, ",");
  f->show();
  f->b_arrancar->click();
  ASSERT_EQ(cajas.size(), 1u);
  EXPECT_EQ(cajas[0].titulo, "Kalovet");
  EXPECT_EQ(cajas[0].botones, ventanas::Botones::SiNoCancelar);
  EXPECT_EQ(cajas[0].icono, ventanas::Icono::Pregunta);
  EXPECT_FALSE(f->b_arrancar->isEnabled());
  EXPECT_TRUE(f->reloj->isActive());
  EXPECT_EQ(f->reloj->interval(), 500);
  EXPECT_EQ(lib.enviados, std::vector<std::string>{"0000000000000000,0.000000,0.000000"});
  // The moving elements at their places over the drawing; the large heart first.
  const struct {
    QWidget* w;
    QPoint p;
  } lugares[] = {
      {f->tubo_bomba1, {27, 78}},   {f->tubo_bomba2, {114, 78}}, {f->tubo_valvula, {303, 257}}, {f->nivel, {154, 267}},
      {f->temperatura, {326, 168}}, {f->bomba, {89, 68}},        {f->valvula, {341, 227}},      {f->llamas, {152, 272}},
  };
  // Starting moves some elements from their design places: tubo_bomba1 from x 26 to 27, valvula
  // from 342 to 341, llamas from 148 to 152, and temperatura from y 160 to 168, the bottom its
  // column grows up from.
  for (const auto& e : lugares) EXPECT_EQ(e.w->pos(), e.p) << e.w->objectName().toStdString();
  EXPECT_TRUE(visible(f->corazon_grande));
  EXPECT_FALSE(visible(f->corazon_pequenyo));
  const QColor cara = f->color();

  // First tick: −2.0 V (29.98046875 °C) and 1.0 V (level 4798.828125).
  lib.respuestas = {respuesta("0000000000000000", -2.0, 1.0)};
  // relojTimer is called directly instead of waiting for the 500 ms timer, so each tick runs on
  // the reply just queued.
  f->relojTimer();
  // Read-outs are right-aligned in a fixed width with one decimal and a point: 29.98 °C gives "
  // 30.0" in five characters, and the level gives "4798.8" in six.
  EXPECT_EQ(f->label_temperatura->text(), " 30.0");
  EXPECT_EQ(f->label_nivel->text(), "4798.8");
  EXPECT_EQ(f->label_rebose->text(), "No hay");
  EXPECT_EQ(f->label_sobrecal->text(), "No hay");
  EXPECT_EQ(f->label_bomba->text(), "Bombeando");
  EXPECT_EQ(f->label_calentador->text(), "Calentando");
  EXPECT_EQ(f->label_valvula->text(), "Abierta");
  EXPECT_FALSE(visible(f->corazon_grande));
  EXPECT_TRUE(visible(f->corazon_pequenyo));
  EXPECT_TRUE(visible(f->llamas) && visible(f->bomba) && visible(f->tubo_bomba1) && visible(f->tubo_bomba2) &&
              visible(f->valvula) && visible(f->tubo_valvula));
  // Both bars keep their bottom edge and grow upwards: the level bar, 95 high, starts at y 267 -
  // 95 = 172, and the temperature column, 41 high, at 168 - 41 = 127.
  EXPECT_EQ(rect(f->nivel), QRect(154, 267 - 95, 148, 95));
  EXPECT_EQ(rect(f->temperatura), QRect(326, 168 - 41, 5, 41));
  EXPECT_EQ(f->color(), cara);
  // The bars lie over the drawing: the water and the thermometer column show.
  const QImage imagen = f->grab().toImage();
  // (200, 200) lies in the water, at y 172..266; (328, 150) lies in the column, at x 326..330 and
  // y 127..167; (200, 150) lies above the water.
  EXPECT_EQ(imagen.pixelColor(200, 200), QColor(0, 255, 0));
  EXPECT_EQ(imagen.pixelColor(328, 150), QColor(255, 0, 0));
  EXPECT_EQ(imagen.pixelColor(200, 150), QColor(255, 255, 255));  // above the water

  // Second tick: overflow switch on. Red window; pipes, pump, valve and flames gone.
  lib.respuestas = {respuesta("0100000000000000", -2.0, 1.0)};
  f->relojTimer();
  EXPECT_EQ(f->label_rebose->text(), "REBOSANDO");
  EXPECT_EQ(f->label_bomba->text(), "Parada");
  EXPECT_EQ(f->label_calentador->text(), "Parado");
  EXPECT_EQ(f->label_valvula->text(), "Cerrada");
  EXPECT_EQ(f->color(), QColor(255, 0, 0));
  EXPECT_FALSE(visible(f->tubo_bomba1) || visible(f->tubo_bomba2) || visible(f->bomba) || visible(f->tubo_valvula) ||
               visible(f->valvula) || visible(f->llamas));
  EXPECT_TRUE(visible(f->corazon_grande));  // the hearts alternate every tick
  EXPECT_FALSE(visible(f->corazon_pequenyo));
  // (540, 300) lies to the right of the drawing and the buttons, so it samples the window's own
  // background, which the overflow turned red.
  EXPECT_EQ(f->grab().toImage().pixelColor(540, 300), QColor(255, 0, 0));

  // Third tick: empty and cold, no alarm: the window's colour comes back.
  lib.respuestas = {respuesta("0000000000000000", -5.0, -5.0)};
  f->relojTimer();
  EXPECT_EQ(f->color(), cara);
  // Zero keeps the same widths, "   0.0" for the level and "  0.0" for the temperature, and the
  // level bar collapses to height 0 at its bottom.
  EXPECT_EQ(f->label_nivel->text(), "   0.0");
  EXPECT_EQ(f->label_temperatura->text(), "  0.0");
  EXPECT_EQ(rect(f->nivel), QRect(154, 267, 148, 0));
  EXPECT_FALSE(visible(f->corazon_grande));
  // Three ticks of four read exchanges each give 12; the writes are the start's all-off message
  // plus one per tick.
  EXPECT_EQ(lib.rebre, 12);
  EXPECT_EQ(lib.enviados.size(), 4u);

  f->b_salir->click();
  EXPECT_FALSE(f->reloj->isActive());
  EXPECT_EQ(lib.enviados.back(), "0000000000000000,0.000000,0.000000");
  EXPECT_EQ(lib.desconectar, 1);
  EXPECT_FALSE(f->isVisible());
}

}  // namespace
