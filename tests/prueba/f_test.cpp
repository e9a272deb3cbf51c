// testkalovet's window: the rows and texts, the eight tests and their result
// formats, against the recording client library (simulator mode) and the
// virtual card (card mode).
#include "acceso/acceso.h"
#include "acceso/acceso_ventanas.h"
#include "comun/locale_c.h"
#include "prueba/f.h"
#include "soporte/aplicacion_prueba.h"
#include "soporte/falso_kalovet.h"
#include "soporte/respuesta_estado.h"
#include "ventanas/cajas.h"
#include "acceso/plataforma_acceso.h"
#include "plataforma/tarjeta_virtual.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Only analog channels 0 and 7 get values here and the other six stay at 0 V; the input string
// lists input 0 first.
std::string respuesta(const char* entradas, double ad0 = 0.0, double ad7 = 0.0) {
  return soporte::respuesta_estado(entradas, {ad0, 0, 0, 0, 0, 0, 0, ad7});
}

// Counts the paint events of one widget.
class ContadorPintado : public QObject {
 public:
  int veces = 0;
  // Returns false so the paint event still reaches the label, which draws as usual while being
  // counted.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++veces;
    return false;
  }
};

class Panel : public testing::Test {
 protected:
  // The application must exist before the fake library and the access layer are reset, and
  // usar_ventanas comes last so the mode question is asked through a box.
  void SetUp() override {
    soporte::aplicacion<QApplication>("f_test");
    falso_reiniciar();
    acceso::reiniciar_para_pruebas();
    acceso::usar_ventanas();
  }
  // The answerer set in crear captures this, so clearing it keeps a later test from calling back
  // into a destroyed fixture.
  void TearDown() override { ventanas::responder_mensajes({}); }
  // Creates the window, answering the question with r.
  TForm1* crear(ventanas::Respuesta r) {
    // This must be installed before the window is built, because TForm1's constructor already asks
    // the question; every box is recorded in cajas.
    ventanas::responder_mensajes([this, r](const ventanas::Caja& c) {
      cajas.push_back(c);
      return r;
    });
    return new TForm1;
  }
  std::vector<ventanas::Caja> cajas;
  // A reference to the shared fake, emptied by falso_reiniciar in each SetUp.
  FalsoKalovet& lib = falso_kalovet();
};

TEST_F(Panel, RowsAndTexts) {
  std::unique_ptr<TForm1> f(crear(ventanas::Respuesta::Si));
  ASSERT_EQ(cajas.size(), 1u);  // the prepare test ran as the window was created
  EXPECT_EQ(cajas[0].titulo, "Kalovet");
  EXPECT_EQ(modo_simulador, 1);
  EXPECT_EQ(f->windowTitle(), "Test Kalovet");
  const struct {
    QPushButton* b;
    int top;
  } botones[] = {{f->Button1, 12}, {f->Button2, 32},  {f->Button4, 52},  {f->Button5, 72},
                 {f->Button6, 92}, {f->Button7, 112}, {f->Button8, 132}, {f->Button9, 152}};
  for (const auto& b : botones) {
    // Rows are 20 px apart from top 12; only Button1 is disabled.
    EXPECT_EQ(b.b->geometry(), QRect(8, b.top, 69, 17)) << b.top;
    EXPECT_EQ(b.b->text(), "Prueba");
    EXPECT_EQ(b.b->isEnabled(), b.b != f->Button1);
  }
  const struct {
    QLabel* l;
    QPoint p;
    const char* texto;
  } etiquetas[] = {
      {f->Label2, {88, 12}, "Preparar la tarjeta o preparar el simulador"},
      {f->Label3, {88, 32}, "Enviar 0110001101010101 a las salidas digitales"},
      {f->Label4, {88, 52}, "Leer las entradas digitales"},
      {f->Label5, {220, 52}, "(?)"},
      {f->Label6, {88, 72}, "Leer individualmente entrada digital 0 y 12"},
      {f->Label7, {300, 72}, "?,?"},
      {f->Label8, {88, 92}, "Enviar el valor 3210 a la salida DA 1"},
      {f->Label9, {88, 112}, "Conversión analógica modo 0, rango -5 a 5 voltios, canal 7, disparo soft"},
      {f->Label1, {432, 112}, "(?)"},
      {f->Label10, {88, 132}, "Enviar de 0 a 7 a las salidas digitales, con un sleep(1)"},
      {f->Label11, {88, 152}, "Leer 5 veces  AD0 por soft. con un sleep(1)"},
      {f->Label12, {307, 152}, "(?)"},
  };
  for (const auto& e : etiquetas) {
    EXPECT_EQ(e.l->pos(), e.p) << e.texto;
    EXPECT_EQ(e.l->text(), QString::fromUtf8(e.texto));
  }
  EXPECT_FALSE(f->Label2->isEnabled());
  EXPECT_EQ(f->Button9->cursor().shape(), Qt::DragMoveCursor);
}

TEST_F(Panel, QuickTestsAndTheirFormats) {
  std::unique_ptr<TForm1> f(crear(ventanas::Respuesta::Si));
  f->Button2->click();
  // The output word is written bit 15 first: 0110001101010101 is 0x6355, which sets bits 0, 2, 4,
  // 6, 8, 9, 13 and 14.
  EXPECT_EQ(lib.enviados.back(), "0110001101010101,0.000000,0.000000");  // outputs 0,2,4,6,8,9,13,14
  f->Button6->click();
  // Button6 changes only the second field: 3210 × 5 / 4096 = 3.918457 V, and the digital word is
  // kept from Button2.
  EXPECT_EQ(lib.enviados.back(), "0110001101010101,3.918457,0.000000");

  // The rows run on the same window, each after the one before.
  const struct {
    const char* nombre;
    const char* entradas;
    const char* palabra;
    const char* bits;
  } tabla[] = {
      {.nombre = "entradas 0 2 5 7", .entradas = "1010010100000000", .palabra = "(x00a5)", .bits = "1,0"},
      {.nombre = "todas", .entradas = "1111111111111111", .palabra = "(xffff)", .bits = "1,1"},
      {.nombre = "solo la 12", .entradas = "0000000000001000", .palabra = "(x1000)", .bits = "0,1"},
      {.nombre = "ninguna", .entradas = "0000000000000000", .palabra = "(x0000)", .bits = "0,0"},
  };
  for (const auto& e : tabla) {
    SCOPED_TRACE(e.nombre);
    // The input strings list bit 0 first, so '1' at positions 0, 2, 5 and 7 reads as 0x00a5, and
    // Label7 shows bits 0 and 12 as "1,0".
    lib.respuestas = {respuesta(e.entradas)};
    f->Button4->click();
    EXPECT_EQ(f->Label5->text(), e.palabra);
    f->Button5->click();
    EXPECT_EQ(f->Label7->text(), e.bits);
  }
  lib.respuestas = {respuesta("0000000000000000", 0.0, 0.0)};
  f->Button7->click();
  // At 0 V the reading is 2048; shifted left four bits that gives 32768, and OR-ing channel 7 into
  // the low bits gives 32775.
  EXPECT_EQ(f->Label1->text(), "32775");  // mid-scale on channel 7
  lib.respuestas = {respuesta("0000000000000000", 0.0, -6.0)};
  f->Button7->click();
  // -6 V traced as 2048 + (-6 × 409.6) truncates to -409, then shifted and OR-ed with channel 7.
  EXPECT_EQ(f->Label1->text(), QString::number((-409 * 16) | 7));  // below the range: shown unchanged
  // Only Button2 and Button6 send; the reads and conversions add nothing to enviados.
  EXPECT_EQ(lib.enviados.size(), 2u);

  const int antes = lib.desconectar;
  // Closing in simulator mode disconnects exactly once.
  f->close();
  EXPECT_EQ(lib.desconectar, antes + 1);
}

TEST_F(Panel, SleepingTestsRunInsideTheirClick) {
  std::unique_ptr<TForm1> f(crear(ventanas::Respuesta::Si));
  f->show();
  QElapsedTimer reloj;
  reloj.start();
  // Waits up to 5 s for the window to be exposed, so the label repaints made during the blocking
  // clicks can really reach the screen.
  while (!(f->windowHandle() && f->windowHandle()->isExposed()) && reloj.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_TRUE(f->windowHandle()->isExposed());
  reloj.restart();
  f->Button8->click();
  EXPECT_GE(reloj.elapsed(), 7900);
  ASSERT_EQ(lib.enviados.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    // Step i is written in the last three characters, most significant first: i = 5 gives "…101".
    std::string esperado =
        "0000000000000" + std::string{char('0' + (i >> 2 & 1)), char('0' + (i >> 1 & 1)), char('0' + (i & 1))};
    EXPECT_EQ(lib.enviados[i], esperado + ",0.000000,0.000000");
  }
  EXPECT_TRUE(f->Button8->isEnabled());

  // The filter counts Label12's repaints while Button9's loop still blocks inside the click.
  ContadorPintado pintado;
  f->Label12->installEventFilter(&pintado);
  lib.respuestas = {respuesta("0000000000000000", 0.0), respuesta("0000000000000000", 1.25),
                    respuesta("0000000000000000", 2.5), respuesta("0000000000000000", -5.0),
                    respuesta("0000000000000000", 5.0)};
  reloj.restart();
  f->Button9->click();
  EXPECT_GE(reloj.elapsed(), 4900);
  EXPECT_GE(pintado.veces, 5);  // redrawn inside the loop, once per reading
  // One read per canned reply; the five replies are used in order.
  EXPECT_EQ(lib.rebre, 5);
  // The last reply is 5.0 V on channel 0: 2048 + 2048 = 4096, shifted left four bits, with no
  // channel bits.
  EXPECT_EQ(f->Label12->text(), QString::number(4096 << 4));  // the last reading
  EXPECT_TRUE(f->Button9->isEnabled());
  f->Label12->removeEventFilter(&pintado);
}

TEST_F(Panel, CardModeAndAFailedCall) {
  tarjeta_virtual_reiniciar();
  // Answering No selects the virtual card, reset first so its inputs, outputs and conversion wait
  // start from zero.
  std::unique_ptr<TForm1> f(crear(ventanas::Respuesta::No));
  EXPECT_EQ(modo_simulador, 0);
  tarjeta_virtual_fijar_DI(0, 0x00A5);
  f->Button2->click();
  uint16_t salidas = 0;
  tarjeta_virtual_leer_DO(0, &salidas);
  // The card holds the same word the simulator received as a string: 0x6355.
  EXPECT_EQ(salidas, 0x6355);
  f->Button4->click();
  EXPECT_EQ(f->Label5->text(), "(x00a5)");
  f->Button5->click();
  EXPECT_EQ(f->Label7->text(), "1,0");
  // A conversion that never becomes ready: the call fails (28) and writes
  // nothing; the label shows the 0 the word started with.
  tarjeta_virtual_fijar_espera(0, TARJETA_VIRTUAL_NUNCA);
  f->Button7->click();
  EXPECT_EQ(f->Label1->text(), "0");
  f->close();
  EXPECT_EQ(lib.desconectar, 0);  // card mode: nothing to disconnect
  // In card mode nothing is sent to the fake library.
  EXPECT_TRUE(lib.enviados.empty());
}

}  // namespace
