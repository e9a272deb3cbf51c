// The texts of the three programs' windows (the simulator's panel, deposito
// and testkalovet) as the offscreen platform draws them with the kit's fonts:
// every blank between two words stays open, no word falls apart, and every
// text lies inside its control without reaching its neighbour.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "acceso/acceso.h"
#include "acceso/acceso_ventanas.h"
#include "ventanas/cajas.h"
#include "ventanas/colores.h"
#include "simulador/estado.h"
#include "prueba/f.h"
#include "simulador/fp.h"
#include "deposito/operador.h"
#include "deposito/planta.h"
#include "acceso/plataforma_acceso.h"
#include "simulador/refresco.h"
#include "soporte/aplicacion_prueba.h"

namespace {

// Where a text leaves ink in a widget's picture: the picture with the text
// against the picture without it. Pixels outside the widget are not seen.
struct Tinta {
  std::vector<bool> columnas;  // one entry per column of the picture
  QRect caja;                  // bounding box of the ink; null without ink
  QImage mascara;              // 1 where there is ink
  // Which pixels are ink, cropped to the ink: comparable wherever the text
  // stands.
  QImage forma() const { return mascara.copy(caja); }
};

Tinta tinta(QWidget* w, const std::function<void(const QString&)>& poner, const QString& texto) {
  poner(QString());
  const QImage sin = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  poner(texto);
  const QImage con = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  Tinta t;
  t.columnas.assign(con.width(), false);
  t.mascara = QImage(con.size(), QImage::Format_Mono);
  t.mascara.fill(0);
  for (int y = 0; y < con.height(); ++y)
    for (int x = 0; x < con.width(); ++x)
      if (con.pixel(x, y) != sin.pixel(x, y)) {
        t.columnas[x] = true;
        t.caja |= QRect(x, y, 1, 1);
        t.mascara.setPixel(x, y, 1);
      }
  return t;
}

int ultima(const std::vector<bool>& c) {
  for (int x = static_cast<int>(c.size()) - 1; x >= 0; --x)
    if (c[x]) return x;
  return -1;
}

// Empty columns right after column x.
int vacias_tras(const std::vector<bool>& c, int x) {
  int n = 0;
  for (int i = x + 1; i < static_cast<int>(c.size()) && !c[i]; ++i) ++n;
  return n;
}

// A text as a plain left-aligned label of the font draws it, and as each of
// its beginnings draws it: the ink of a beginning ends where its last letter
// ends in the whole text, since a left-aligned text keeps its start.
class Sonda {
 public:
  explicit Sonda(const QFont& f) : ventana_(new QWidget), etiqueta_(new QLabel(ventana_.get())) {
    etiqueta_->setFont(f);
    etiqueta_->setTextFormat(Qt::PlainText);
    etiqueta_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    etiqueta_->setGeometry(0, 0, 600, 24);
  }
  std::vector<bool> columnas(const QString& s) const {
    return tinta(
               etiqueta_, [this](const QString& t) { etiqueta_->setText(t); }, s)
        .columnas;
  }
  // Last ink column of the first n characters (-1 for none).
  int fin(const QString& s, qsizetype n) const { return n == 0 ? -1 : ultima(columnas(s.left(n))); }

 private:
  std::unique_ptr<QWidget> ventana_;
  QLabel* etiqueta_;
};

struct Palabra {
  qsizetype desde, hasta;  // characters [desde, hasta)
};

std::vector<Palabra> palabras(const QString& s) {
  std::vector<Palabra> v;
  for (qsizetype i = 0; i < s.size();) {
    if (s[i] == ' ') {
      ++i;
      continue;
    }
    qsizetype j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    v.push_back({i, j});
    i = j;
  }
  return v;
}

// A text a window shows, with its font and where it comes from.
struct Texto {
  std::string donde;
  QString texto;
  QFont fuente;
};

// Narrowest blank between two words and widest gap inside a word of letters
// (a word with digits or signs may hold wide gaps of its own: "1" stands
// narrow in a wide cell).
struct Huecos {
  int blanco_minimo = 1000;
  int dentro_maximo = 0;
  std::string detalle;
};

Huecos medir(const Texto& t) {
  Huecos h;
  const Sonda sonda(t.fuente);
  const QString& s = t.texto;
  const std::vector<bool> todo = sonda.columnas(s);
  const std::vector<Palabra> ps = palabras(s);
  for (size_t k = 0; k < ps.size(); ++k) {
    const int fin_antes = sonda.fin(s, ps[k].desde);
    if (k > 0) {
      const int g = vacias_tras(todo, sonda.fin(s, ps[k - 1].hasta));
      h.blanco_minimo = std::min(h.blanco_minimo, g);
      h.detalle +=
          " blank before \"" + s.mid(ps[k].desde, ps[k].hasta - ps[k].desde).toStdString() + "\": " + std::to_string(g);
    }
    const QString w = s.mid(ps[k].desde, ps[k].hasta - ps[k].desde);
    if (w.size() < 2 || !std::all_of(w.begin(), w.end(), [](QChar c) { return c.isLetter(); })) continue;
    // From the word's first ink column to its last, the widest empty run.
    int x = fin_antes + 1;
    while (x < static_cast<int>(todo.size()) && !todo[x]) ++x;
    const int fin_palabra = sonda.fin(s, ps[k].hasta);
    int corrida = 0;
    for (; x <= fin_palabra; ++x) {
      corrida = todo[x] ? 0 : corrida + 1;
      h.dentro_maximo = std::max(h.dentro_maximo, corrida);
    }
  }
  return h;
}

// The ink of a control's text as it would be drawn were the control not
// clipping it, in the control's coordinates: a control of the same kind,
// font, alignment and state, grown away from where its text is anchored.
QRect tinta_entera(QLabel* l) {
  constexpr int m = 40;
  const Qt::Alignment a = l->alignment();
  const int izq = (a & (Qt::AlignRight | Qt::AlignHCenter)) ? m : 0;
  const int der = (a & Qt::AlignRight) ? 0 : m;
  const int arr = (a & (Qt::AlignBottom | Qt::AlignVCenter)) ? m : 0;
  const int aba = (a & Qt::AlignBottom) ? 0 : m;
  QWidget ventana;
  auto* copia = new QLabel(&ventana);
  copia->setFont(l->font());
  copia->setTextFormat(l->textFormat());
  copia->setAlignment(a);
  copia->setEnabled(l->isEnabled());
  copia->setGeometry(0, 0, l->width() + izq + der, l->height() + arr + aba);
  return tinta(
             copia, [copia](const QString& t) { copia->setText(t); }, l->text())
      .caja.translated(-izq, -arr);
}

QRect tinta_entera(QPushButton* b) {
  constexpr int m = 40;  // a button centres its caption both ways
  QWidget ventana;
  auto* copia = new QPushButton(&ventana);
  copia->setFont(b->font());
  copia->setEnabled(b->isEnabled());
  copia->setGeometry(0, 0, b->width() + 2 * m, b->height() + 2 * m);
  return tinta(
             copia, [copia](const QString& t) { copia->setText(t); }, b->text())
      .caja.translated(-m, -m);
}

// Where a button's style lays its caption.
QRect contenido(QPushButton* b) {
  QStyleOptionButton op;
  op.initFrom(b);
  op.text = b->text();
  return b->style()->subElementRect(QStyle::SE_PushButtonContents, &op, b);
}

// A picture of ink as lines of '#' and '.', for messages.
std::string dibujo(const QImage& mascara) {
  std::string s;
  for (int y = 0; y < mascara.height(); ++y) {
    s += '\n';
    for (int x = 0; x < mascara.width(); ++x) s += mascara.pixelIndex(x, y) ? '#' : '.';
  }
  return s;
}

// ---- the three windows ------------------------------------------------------

class Textos : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    soporte::aplicacion<QApplication>("textos_test");
    acceso::reiniciar_para_pruebas();
    acceso::usar_ventanas();
    // testkalovet asks card or simulator as it is created: the virtual card.
    ventanas::responder_mensajes([](const ventanas::Caja&) { return ventanas::Respuesta::No; });
    iniciar_estado();
    fprin = panel_ = new Tfprin;
    mostrar_AD();  // " 0.000", "DA1 =  0.000v": the texts after start-up
    mostrar_DA();
    reiniciar_planta_para_pruebas();
    deposito_ = new Tform_visual;
    prueba_ = new TForm1;
    ventanas::responder_mensajes({});
  }

  // Every label, button and group-box title of the three windows, and the
  // texts with blanks that deposito's read-outs show while it runs.
  static std::vector<Texto> textos() {
    std::vector<Texto> v;
    for (QWidget* ventana : std::initializer_list<QWidget*>{panel_, deposito_, prueba_}) {
      for (QLabel* l : ventana->findChildren<QLabel*>())
        if (!l->text().isEmpty()) v.push_back({l->objectName().toStdString(), l->text(), l->font()});
      for (QAbstractButton* b : ventana->findChildren<QAbstractButton*>())
        v.push_back({b->objectName().toStdString(), b->text(), b->font()});
      for (QGroupBox* g : ventana->findChildren<QGroupBox*>())
        v.push_back({g->objectName().toStdString(), g->title(), g->font()});
    }
    v.push_back({"label_rebose", "No hay", deposito_->label_rebose->font()});
    return v;
  }

  static Tfprin* panel_;
  static Tform_visual* deposito_;
  static TForm1* prueba_;
};

Tfprin* Textos::panel_ = nullptr;
Tform_visual* Textos::deposito_ = nullptr;
TForm1* Textos::prueba_ = nullptr;

// A blank between two words leaves at least two empty columns and more than
// any gap between the letters of the words of the same text, so that it
// reads as a blank ("Preparar la", never "Prepararla").
TEST_F(Textos, CadaBlancoSeVeEntreDosPalabras) {
  int con_blancos = 0;
  for (const Texto& t : textos()) {
    if (palabras(t.texto).size() < 2) continue;
    ++con_blancos;
    const Huecos h = medir(t);
    const std::string que = t.donde + " \"" + t.texto.toStdString() + "\" in " +
                            QFontInfo(t.fuente).family().toStdString() + ":" + h.detalle +
                            "; widest gap inside a word: " + std::to_string(h.dentro_maximo);
    EXPECT_GE(h.blanco_minimo, 2) << que;
    EXPECT_GT(h.blanco_minimo, h.dentro_maximo) << que;
  }
  EXPECT_GE(con_blancos, 12);  // the descriptions, the titles, the DA labels, "No hay"
}

// A text looks the same wherever its control places it: centred in a button
// or a label, it has the pixels it has when drawn from the left edge of a
// plain label ("Prueba" never turns into "Prue ba").
TEST_F(Textos, UnTextoSeVeIgualEnCualquierSitio) {
  std::vector<QWidget*> controles;
  for (QWidget* ventana : std::initializer_list<QWidget*>{panel_, deposito_, prueba_}) {
    for (QPushButton* b : ventana->findChildren<QPushButton*>()) controles.push_back(b);
    for (QLabel* l : ventana->findChildren<QLabel*>())
      if (!l->text().isEmpty() && (l->alignment() & (Qt::AlignHCenter | Qt::AlignRight))) controles.push_back(l);
  }
  ASSERT_GE(controles.size(), 20u);
  for (QWidget* w : controles) {
    auto* l = qobject_cast<QLabel*>(w);
    auto* b = qobject_cast<QPushButton*>(w);
    const QString texto = l ? l->text() : b->text();
    const QImage en_su_sitio = l ? tinta(
                                       l, [l](const QString& t) { l->setText(t); }, texto)
                                       .forma()
                                 : tinta(
                                       b, [b](const QString& t) { b->setText(t); }, texto)
                                       .forma();
    QWidget ventana;
    auto* sonda = new QLabel(&ventana);
    sonda->setFont(w->font());
    sonda->setEnabled(w->isEnabled());
    sonda->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    sonda->setGeometry(0, 0, 600, 24);
    const QImage suelto = tinta(
                              sonda, [sonda](const QString& t) { sonda->setText(t); }, texto.trimmed())
                              .forma();
    ASSERT_FALSE(suelto.isNull()) << w->objectName().toStdString();
    EXPECT_TRUE(en_su_sitio == suelto) << w->objectName().toStdString() << " \"" << texto.toStdString()
                                       << "\" in its place:" << dibujo(en_su_sitio)
                                       << "\ndrawn alone:" << dibujo(suelto);
  }
}

// The longest texts each control shows lie inside it, and a text never
// reaches the control beside it.
TEST_F(Textos, CadaTextoDentroDeSuControl) {
  struct Caso {
    QLabel* l;
    const char* que;
  };
  std::vector<Caso> casos;
  auto dentro = [](QLabel* l, const char* que) {
    const QRect t = tinta_entera(l);
    EXPECT_FALSE(t.isNull()) << l->objectName().toStdString() << " " << que;
    EXPECT_TRUE(l->rect().contains(t)) << l->objectName().toStdString() << " " << que << ": ink " << t.x() << ","
                                       << t.y() << " " << t.width() << "x" << t.height() << " in " << l->width() << "x"
                                       << l->height();
  };

  // The panel, with every analog input at its lowest and highest value and
  // analog outputs of two digits before the point.
  for (int posicion : {0, 9999}) {
    for (int n = 0; n < 16; ++n) fijar_AD(n, posicion);
    fijar_DA(0, -10.0);
    fijar_DA(1, 12.5);
    mostrar_AD();
    mostrar_DA();
    for (int n = 0; n < 16; ++n) {
      dentro(panel_->laad[n], posicion ? "highest" : "lowest");
      // The value keeps its right edge beside "Volts" and stays clear of
      // the scroll bar.
      EXPECT_EQ(panel_->laad[n]->geometry().right(), 300 + 27 - 1) << n;
      EXPECT_GT(panel_->laad[n]->x(), panel_->bad[n]->geometry().right()) << n;
      dentro(panel_->volts[n], "Volts");
      dentro(panel_->nombres_AD[n], "AD name");
      dentro(panel_->lai[n], "digit");
      dentro(panel_->lao[n], "digit");
      dentro(panel_->bits[n], "bit number");
    }
    dentro(panel_->lada0, "DA1 = -10.000v");
    dentro(panel_->lada1, "DA2 = 12.500v");
  }
  for (int n = 0; n < 16; ++n) fijar_AD(n, 5000);
  fijar_DA(0, 0.0);
  fijar_DA(1, 0.0);
  mostrar_AD();
  mostrar_DA();

  // testkalovet: every caption inside its button; each description ends
  // before the result beside it (a blank column at least), every text
  // inside the window. The five-reading test's label shows what the
  // one-reading test's shows; it is set as the form sets it (five seconds
  // of clicking spared).
  for (QPushButton* b : prueba_->findChildren<QPushButton*>())
    EXPECT_TRUE(contenido(b).contains(tinta_entera(b))) << b->objectName().toStdString();
  prueba_->Button4->click();
  prueba_->Button5->click();
  prueba_->Button7->click();
  prueba_->Label12->setText(prueba_->Label1->text());
  prueba_->Label12->resize(prueba_->Label12->sizeHint());
  const struct {
    QLabel* descripcion;
    QLabel* resultado;
  } filas[] = {{prueba_->Label4, prueba_->Label5},
               {prueba_->Label6, prueba_->Label7},
               {prueba_->Label9, prueba_->Label1},
               {prueba_->Label11, prueba_->Label12}};
  for (const auto& f : filas) {
    const int fin = tinta_entera(f.descripcion).translated(f.descripcion->pos()).right();
    const int inicio = tinta_entera(f.resultado).translated(f.resultado->pos()).left();
    EXPECT_LT(fin + 1, inicio) << f.descripcion->objectName().toStdString() << " runs into "
                               << f.resultado->objectName().toStdString() << " \"" << f.resultado->text().toStdString()
                               << "\"";
  }
  for (QLabel* l : prueba_->findChildren<QLabel*>()) {
    dentro(l, "testkalovet");
    EXPECT_TRUE(prueba_->rect().contains(l->geometry())) << l->objectName().toStdString();
  }

  // deposito: its buttons' captions, its captions (grown to the left over
  // nothing but the window's free space) and its read-outs with the longest
  // texts they show, inside the window.
  for (QPushButton* b : {deposito_->b_arrancar, deposito_->b_salir})
    EXPECT_TRUE(contenido(b).contains(tinta_entera(b))) << b->objectName().toStdString();
  for (int encendido : {1, 0}) {
    set_rebose(encendido);
    set_sobrecal(encendido);
    set_bomba(encendido);
    set_calentador(encendido);
    set_valvula(encendido);
    set_temperatura(encendido ? 100.0 : 0.0);
    set_nivel(encendido ? 8000.0 : 0.0);
    refrescar_visual();
    for (QLabel* l :
         {deposito_->label_temperatura, deposito_->label_nivel, deposito_->label_rebose, deposito_->label_sobrecal,
          deposito_->label_bomba, deposito_->label_calentador, deposito_->label_valvula}) {
      dentro(l, "read-out");
      EXPECT_TRUE(deposito_->rect().contains(l->geometry())) << l->objectName().toStdString();
    }
  }
  reiniciar_planta_para_pruebas();
  for (QLabel* l : {deposito_->Label1, deposito_->Label2, deposito_->Label3, deposito_->Label4, deposito_->Label5,
                    deposito_->Label6, deposito_->Label7}) {
    dentro(l, "caption");
    EXPECT_GE(l->x(), deposito_->planta->geometry().right()) << l->objectName().toStdString();
  }
}

}  // namespace
