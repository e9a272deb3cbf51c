#include "simulador/fp.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

#include "ventanas/aplicacion.h"
#include "simulador/estado.h"
#include "ventanas/grupo.h"
#include "comun/locale_c.h"
#include "ventanas/rotulo.h"
#include "simulador/propa.h"
#include "simulador/refresco.h"

#ifndef KALOVET_VERSION
#define KALOVET_VERSION "0.3"
#endif

static void iniciar_recursos() { Q_INIT_RESOURCE(recursos); }

Tfprin* fprin = nullptr;
Tmedidor120* medidor_DA1 = nullptr;
Tmedidor120* medidor_DA2 = nullptr;
bool primera_vez = true;

using namespace ventanas;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QLabel* etiqueta(QWidget* padre, const char* nombre, const QString& texto, int x, int y, int w, int h,
                 Qt::Alignment alineacion = Qt::AlignLeft | Qt::AlignTop) {
  auto* l = new Rotulo(texto, padre);
  l->setObjectName(nombre);
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(alineacion);
  if (w > 0)
    l->setGeometry(x, y, w, h);
  else {
    l->move(x, y);
    l->adjustSize();
    l->resize(l->width(), h);
  }
  return l;
}

// The names of the "Volts" labels of rows 0..15 as the form has them where
// known; the others are named after their row.
std::string nombre_volts(int n) {
  switch (n) {
    case 0:
      return "Label95";
    case 1:
      return "Label93";
    case 14:
      return "Label34";
    case 15:
      return "Label1";
    default:
      return "volts" + std::to_string(n);
  }
}

// Width the form gives the analog-input labels (its design text "0,000").
constexpr int kAnchoLaad = 27;

// A right-aligned label keeps its right edge and takes the width of its
// visible text when that is wider than the form's width, as an auto-size
// label does: "-5.000" needs a few pixels more than "0,000". Leading blanks
// draw nothing and need no room.
void ajustar_a_la_derecha(QLabel* l, int ancho_formulario) {
  const QString texto = l->text();
  qsizetype blancos = 0;
  while (blancos < texto.size() && texto[blancos] == ' ') ++blancos;
  const int ancho = std::max(ancho_formulario, l->fontMetrics().horizontalAdvance(texto.mid(blancos)));
  if (ancho == l->width()) return;
  const int derecha = l->x() + l->width();
  l->setGeometry(derecha - ancho, l->y(), ancho, l->height());
}

// Places a window's outer box centred on its screen.
void centrar(QWidget* w, QSize exterior) {
  QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect g = s->availableGeometry();
  w->move(g.x() + (g.width() - exterior.width()) / 2, g.y() + (g.height() - exterior.height()) / 2);
}

}  // namespace

Tfprin::Tfprin(QWidget* padre) : QMainWindow(padre) {
  iniciar_recursos();
  setObjectName("fprin");
  setFont(fuente_windows("MS Sans Serif", 11));  // 8 points, height -11
  setWindowIcon(QIcon(":/recursos/kalovet.png"));
  compas = new Compas(this);

  MainMenu1 = menuBar();
  MainMenu1->setObjectName("MainMenu1");
  Archivo1 = MainMenu1->addMenu("Archivo");
  Archivo1->setObjectName("Archivo1");
  Salir1 = Archivo1->addAction("Salir");
  Salir1->setObjectName("Salir1");
  // "Salir" stays the menu's first item, where the keyboard (Down, Return)
  // has always found it.
  Archivo1->addSeparator();
  Grabar1 = Archivo1->addAction(QString::fromUtf8("Grabar…"));
  Grabar1->setObjectName("Grabar1");
  Grabar1->setCheckable(true);
  Reproducir1 = Archivo1->addAction(QString::fromUtf8("Reproducir…"));
  Reproducir1->setObjectName("Reproducir1");
  Reproducir1->setCheckable(true);
  Opciones1 = MainMenu1->addMenu("Opciones");
  Opciones1->setObjectName("Opciones1");
  Siempredelante1 = Opciones1->addAction("Siempre delante");
  Siempredelante1->setObjectName("Siempredelante1");
  Siempredelante1->setCheckable(true);
  Ventanadecontrol1 = Opciones1->addAction("Ventana de control");
  Ventanadecontrol1->setObjectName("Ventanadecontrol1");
  Ventanadecontrol1->setCheckable(true);
  Opciones1->addSeparator();
  Planta1 = Opciones1->addMenu("Planta");
  Planta1->setObjectName("Planta1");
  auto* plantas = new QActionGroup(Planta1);
  plantas->setExclusive(true);
  PlantaNinguna1 = Planta1->addAction("Ninguna");
  PlantaNinguna1->setObjectName("PlantaNinguna1");
  PlantaDeposito1 = Planta1->addAction(QString::fromUtf8("Depósito"));
  PlantaDeposito1->setObjectName("PlantaDeposito1");
  for (QAction* a : {PlantaNinguna1, PlantaDeposito1}) {
    a->setCheckable(true);
    plantas->addAction(a);
  }
  PlantaNinguna1->setChecked(true);
  Tendencias1 = Opciones1->addAction("Tendencias");
  Tendencias1->setObjectName("Tendencias1");
  Tendencias1->setCheckable(true);
  ServidorModbus1 = Opciones1->addAction("Servidor Modbus");
  ServidorModbus1->setObjectName("ServidorModbus1");
  ServidorModbus1->setCheckable(true);
  Ayuda1 = MainMenu1->addMenu("Ayuda");
  Ayuda1->setObjectName("Ayuda1");
  Ayuda1->menuAction()->setEnabled(false);
  connect(Salir1, &QAction::triggered, this, [this] { Salir1Click(); });
  // Qt inverts a checkable item's mark before triggered(); the handler decides
  // from the mark as it was and inverts it itself.
  connect(Siempredelante1, &QAction::triggered, this, [this](bool marcado) {
    Siempredelante1->setChecked(!marcado);
    Siempredelante1Click();
  });

  cliente = new Superficie(this);
  cliente->setObjectName("cliente");
  setCentralWidget(cliente);
  cliente->al_pintar([this] { FormPaint(); });

  for (int n = 0; n < 16; ++n) {
    const int fila = 12 * n;
    bad[n] = new QScrollBar(Qt::Horizontal, cliente);
    bad[n]->setObjectName(qs("bad" + std::to_string(n)));
    bad[n]->setGeometry(12, 12 + fila, 269, 8);
    bad[n]->setRange(0, 9999);
    // The bar's page size is 0 (the thumb at its smallest); Qt's page step is
    // also what a click on the trough moves by, which is 1 here as on the
    // form (its large change).
    bad[n]->setSingleStep(1);
    bad[n]->setPageStep(1);
    bad[n]->setValue(5000);
    bad[n]->setToolTip("Para variar las entradas analógicas");
    connect(bad[n], &QScrollBar::valueChanged, this, [this, n] { badChange(n); });

    laad[n] = etiqueta(cliente, ("laad" + std::to_string(n)).c_str(), "0,000", 300, 8 + fila, kAnchoLaad, 13,
                       Qt::AlignRight | Qt::AlignTop);
    volts[n] = etiqueta(cliente, nombre_volts(n).c_str(), "Volts", 336, 8 + fila, 25, 13);
    nombres_AD[n] = etiqueta(cliente, ("Label" + std::to_string(18 + n)).c_str(), qs("AD" + std::to_string(n)), 362,
                             8 + fila, 27, 13);
  }

  GRP_DI = new Grupo("Digital Input", cliente);
  GRP_DI->setObjectName("GRP_DI");
  GRP_DI->setGeometry(12, 208, 269, 49);
  GRP_DI->setToolTip("Pincha para cambiar las entradas digitales");
  GRP_DO = new Grupo("Digital Output", cliente);
  GRP_DO->setObjectName("GRP_DO");
  GRP_DO->setGeometry(12, 276, 269, 49);
  GRP_DO->setToolTip("Salidas digitales");
  for (int n = 0; n < 16; ++n) {
    const int x = 248 - 16 * n;
    li[n] = new Lampara(GRP_DI);
    li[n]->setObjectName(qs("li" + std::to_string(n)));
    li[n]->setGeometry(x, 12, 13, 25);
    li[n]->poner_brocha(clRed);
    connect(li[n], &Lampara::raton_pulsado, this, [this, n] { liMouseDown(n); });
    lai[n] = etiqueta(GRP_DI, ("lai" + std::to_string(n)).c_str(), "1", x, 32, 13, 13, Qt::AlignHCenter | Qt::AlignTop);
    lo[n] = new Lampara(GRP_DO);
    lo[n]->setObjectName(qs("lo" + std::to_string(n)));
    lo[n]->setGeometry(x, 12, 13, 25);
    lo[n]->poner_brocha(clRed);
    lao[n] = etiqueta(GRP_DO, ("lao" + std::to_string(n)).c_str(), "1", x, 32, 13, 13, Qt::AlignHCenter | Qt::AlignTop);
    bits[n] = etiqueta(cliente, ("Label" + std::to_string(2 + n)).c_str(), qs(std::to_string(n)), 260 - 16 * n, 260, 13,
                       13, Qt::AlignHCenter | Qt::AlignTop);
  }
  lada0 = etiqueta(cliente, "lada0", "DA1", 296, 250, 89, 13, Qt::AlignHCenter | Qt::AlignTop);
  lada1 = etiqueta(cliente, "lada1", "DA2", 296, 312, 89, 13, Qt::AlignHCenter | Qt::AlignTop);
  // The labels that the write messages rewrite keep the form's size. Fixed,
  // a label's new text asks its parent for no new layout (the panel has none),
  // which would cost an event per label and write.
  for (int n = 0; n < 16; ++n) {
    lai[n]->setFixedSize(lai[n]->size());
    lao[n]->setFixedSize(lao[n]->size());
  }
  lada0->setFixedSize(lada0->size());
  lada1->setFixedSize(lada1->size());

  // The code that changes the signal store without knowing the panel (the
  // message functions) refreshes it through these.
  fijar_refresco_panel({mostrar_DI, mostrar_DO, mostrar_AD, mostrar_DA});
  FormCreate();
}

void Tfprin::poner_color(TColor c) { cliente->poner_color(c); }
TColor Tfprin::color() const { return cliente->color(); }

QMargins Tfprin::marco() const {
  // Without a window system nobody draws a frame: the margins the offscreen
  // platform reports are made up.
  const QString plataforma = QGuiApplication::platformName();
  if (plataforma == "offscreen" || plataforma == "minimal") return {};
  // Asked of the native window each time: the widget keeps the first frame it
  // saw (none, before the window manager framed the window) and does not
  // renew it.
  const QWindow* w = windowHandle();
  return w ? w->frameMargins() : QMargins();
}

QSize Tfprin::tamano_exterior() const { return size().grownBy(marco()); }

void Tfprin::poner_tamano_exterior(int ancho, int alto) {
  exterior_deseado_ = QSize(ancho, alto);
  resize(QSize(ancho, alto).shrunkBy(marco()));
  // Give the client area its size now (a hidden window is laid out only when
  // shown), so that the gauges created with the form draw on a canvas of the
  // right size.
  if (!isVisible()) {
    const int menu = MainMenu1->sizeHint().height();
    cliente->setGeometry(0, menu, width(), std::max(0, height() - menu));
    cliente->ajustar_lienzo();
  }
}

void Tfprin::FormCreate() {
  setWindowTitle(qs(std::string("Kalovet v. ") + KALOVET_VERSION));
  QLabel* Label33 = nombres_AD[15];
  poner_tamano_exterior(Label33->x() + Label33->width() + 20, GRP_DO->y() + GRP_DO->height() + 50);
  medidor_DA1 = new Tmedidor120(cliente->canvas(), 342, 249, 48, -15.0, 15.0);
  medidor_DA2 = new Tmedidor120(cliente->canvas(), 342, 312, 48, -15.0, 15.0);
}

void Tfprin::FormShow() {
  if (!primera_vez) return;
  primera_vez = false;
  if (Propaganda) {
    Propaganda->show();
    // Let the window system map the splash (bounded), then paint it and push
    // the picture out before the blocking second. Neither input nor socket
    // events are handled here.
    const auto sin_entrada = QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers;
    QElapsedTimer reloj;
    reloj.start();
    while (Propaganda->windowHandle() && !Propaganda->windowHandle()->isExposed() && reloj.elapsed() < 500)
      QCoreApplication::processEvents(sin_entrada, 50);
    Propaganda->repaint();
    QCoreApplication::processEvents(sin_entrada);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  if (Propaganda) Propaganda->hide();
  mostrar_DI();
  mostrar_DO();
  mostrar_AD();
  mostrar_DA();
}

void Tfprin::FormPaint() {
  if (medidor_DA1) medidor_DA1->dibujar();
  if (medidor_DA2) medidor_DA2->dibujar();
}

// The handlers refresh through the refresh table, like every other change of
// the store, so that whoever watches the changes (a recording) sees theirs.
void Tfprin::liMouseDown(int n) {
  conmutar_DI(n);
  refresco_panel().mostrar_DI();
}

void Tfprin::badChange(int n) {
  fijar_AD(n, bad[n]->value());
  refresco_panel().mostrar_AD();
}

void Tfprin::Salir1Click() { close(); }

void Tfprin::Siempredelante1Click() {
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, !Siempredelante1->isChecked());
  if (visible) show();  // changing the flags hides the window
  Siempredelante1->setChecked(!Siempredelante1->isChecked());
}

void Tfprin::esperar_marco() {
  if (!espera_marco_) {
    espera_marco_ = new QTimer(this);
    espera_marco_->setInterval(kIntervaloMarcoMs);
    connect(espera_marco_, &QTimer::timeout, this, &Tfprin::comprobar_marco);
  }
  reloj_marco_.start();
  espera_marco_->start();
}

void Tfprin::comprobar_marco() {
  if (!marco().isNull()) {
    espera_marco_->stop();
    poner_tamano_exterior(exterior_deseado_.width(), exterior_deseado_.height());
  } else if (reloj_marco_.elapsed() >= kEsperaMarcoMs) {
    espera_marco_->stop();  // no window manager: the outer size is the window's
  }
}

void Tfprin::showEvent(QShowEvent* e) {
  const bool primera = !e->spontaneous() && primera_vez;
  if (primera) centrar(this, exterior_deseado_);
  QMainWindow::showEvent(e);
  if (!e->spontaneous()) FormShow();
  // A window manager frames the window only once it is mapped, a moment after
  // this event (and after the splash's second): the outer size is set again
  // when the frame is known.
  if (primera) esperar_marco();
}

void Tfprin::closeEvent(QCloseEvent* e) {
  if (!puede_cerrar()) {
    e->ignore();
    return;
  }
  e->accept();
  // The panel is the main window: closing it ends the program even while
  // other windows are open.
  QCoreApplication::quit();
}

// Refresh routines: each reads the store and sets every one of its controls.

namespace {
// The digit under a lamp, made once: a label given the text it shows does
// nothing else, and most digits stay as they are from one write to the next.
const QString& cifra(bool on) {
  static const QString uno = QStringLiteral("1"), cero = QStringLiteral("0");
  return on ? uno : cero;
}
}  // namespace

void mostrar_DI() {
  if (!fprin) return;
  for (int n = 0; n < 16; ++n) {
    const bool on = leer_DI(n) != 0;
    fprin->li[n]->poner_brocha(on ? clRed : clLime);
    fprin->lai[n]->setText(cifra(on));
  }
}

void mostrar_DO() {
  if (!fprin) return;
  for (int n = 0; n < 16; ++n) {
    const bool on = leer_DO(n) != 0;
    fprin->lo[n]->poner_brocha(on ? clRed : clLime);
    fprin->lao[n]->setText(cifra(on));
  }
}

void mostrar_AD() {
  if (!fprin) return;
  for (int n = 0; n < 16; ++n) {
    fprin->laad[n]->setText(qs(formato_c("%6.3f", leer_AD(n))));
    ajustar_a_la_derecha(fprin->laad[n], kAnchoLaad);
  }
}

namespace {
// The text an analog output's label last got, with the value it was made from.
struct TextoVoltios {
  uint64_t bits = 0;
  QString texto;
};

// prefijo, then the value as "%6.3f" writes it in the C locale, then "v". For
// a finite value std::to_chars with three decimals gives the very characters
// of "%.3f" (both round the exact binary value to the nearest), here padded
// to six places, at a fraction of printf's cost; infinities and NaN go
// through printf itself.
QString texto_voltios(const char* prefijo, double v) {
  if (!std::isfinite(v)) return qs(prefijo + formato_c("%6.3f", v) + "v");
  // The text is put together in place and becomes a QString once.
  char texto[16 + 400];
  const std::size_t largo_prefijo = std::strlen(prefijo);
  if (largo_prefijo > 16) return qs(prefijo + formato_c("%6.3f", v) + "v");
  std::memcpy(texto, prefijo, largo_prefijo);
  char* cifras = texto + largo_prefijo + 6;  // room for the padding in front
  const auto r = std::to_chars(cifras, texto + sizeof texto - 1, v, std::chars_format::fixed, 3);
  const auto n = r.ptr - cifras;
  char* inicio = texto + largo_prefijo;
  if (n < 6) {
    std::memset(inicio, ' ', static_cast<std::size_t>(6 - n));
    inicio += 6 - n;
  }
  std::memmove(inicio, cifras, static_cast<std::size_t>(n));
  inicio[n] = 'v';
  return QString::fromLatin1(texto, static_cast<qsizetype>(inicio + n + 1 - texto));
}

// Sets the label to the value's text. Formatting costs more than the rest of
// a refresh: the text made last time is used again for the very same value
// (same bits, so -0 and NaN are told apart).
void poner_voltios(QLabel* l, const char* prefijo, double v, TextoVoltios& ultimo) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  if (bits != ultimo.bits || ultimo.texto.isNull()) ultimo = {bits, texto_voltios(prefijo, v)};
  l->setText(ultimo.texto);
}
}  // namespace

void mostrar_DA() {
  if (!fprin) return;
  static TextoVoltios da1, da2;
  poner_voltios(fprin->lada0, "DA1 = ", leer_DA(0), da1);
  if (medidor_DA1) medidor_DA1->poner_valor(leer_DA(0));
  poner_voltios(fprin->lada1, "DA2 = ", leer_DA(1), da2);
  if (medidor_DA2) medidor_DA2->poner_valor(leer_DA(1));
}
