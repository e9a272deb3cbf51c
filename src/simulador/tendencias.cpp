/*
 * Draws the trend plot and runs the trend window around it. The window records card snapshots in
 * historial_, lets the user tick signals in a tree of four groups, and hands the ticked list and a
 * data source to the plot; pausing swaps that source for a frozen copy. The plot lays out one
 * analog band and one lane per digital signal, computes per-column envelopes ending at the newest
 * sample, and caches its static background in fondo_, keyed by size, signals, scale and pause,
 * copying it under the traces on each paint. Repaints caused by new samples come at most once per
 * 50 ms.
 */
#include "simulador/tendencias.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QVBoxLayout>

#include "ventanas/cajas.h"

namespace {

// Margins of the plot inside its widget: scale and lane names on the left,
// captions above, the time axis below.
constexpr int kMargenIzq = 46;
constexpr int kMargenDer = 10;
constexpr int kMargenArr = 18;
constexpr int kMargenAbj = 22;
constexpr int kSeparacion = 6;  // between the analog band and the lanes

// Background colours; color_senal never gives one of these.
constexpr QRgb kFondo = 0xFFFFFFFF;
constexpr QRgb kRejilla = 0xFFE4E4E4;
constexpr QRgb kCero = 0xFFC8C8C8;
constexpr QRgb kCarrilPar = 0xFFF4F4F4;
constexpr QRgb kMarco = 0xFFA0A0A0;

// Analog traces: eighteen colours far apart from each other on white. None
// is a grey, which the black texts' smoothed edges are made of.
constexpr QRgb kColoresAnalogicos[kPrimeraDI] = {
    0x1F77B4, 0xFF7F0E, 0x2CA02C, 0xD62728, 0x9467BD, 0x8C564B, 0xE377C2, 0x17BECF, 0xBCBD22,
    0x393B79, 0x637939, 0x8C6D31, 0x843C39, 0x7B4173, 0x3182BD, 0xE6550D, 0x1A1A5E, 0xA0522D,
};

const char* const kNombresGrupos[4] = {"Entradas analógicas", "Salidas analógicas", "Entradas digitales",
                                       "Salidas digitales"};
// Group g holds the signals from kPrimeraDeGrupo[g] up to, not including, kPrimeraDeGrupo[g + 1],
// in the order of kNombresGrupos: analog inputs, analog outputs, digital inputs, digital outputs.
constexpr int kPrimeraDeGrupo[5] = {0, kPrimeraDA, kPrimeraDI, kPrimeraDO, kSenalesTendencias};

// Fills the pixels of column x from row y0 to y1 (either order, both
// included) with one colour.
inline void tramo_vertical(QImage& img, int x, int y0, int y1, QRgb c) {
  if (y0 > y1) std::swap(y0, y1);
  // Rows may be padded, so the step between them comes from bytesPerLine counted in pixels, not
  // from the width. The caller keeps x and both rows inside the image.
  const qsizetype paso = img.bytesPerLine() / qsizetype(sizeof(QRgb));
  QRgb* p = reinterpret_cast<QRgb*>(img.bits()) + qsizetype(y0) * paso + x;
  for (int y = y0; y <= y1; ++y, p += paso) *p = c;
}

// Example: -60 gives "-60 s".
QString segundos(int s) { return QString::number(s) + " s"; }

}  // namespace

// ---------------------------------------------------------------------------
// The plot

TGraficaTendencias::TGraficaTendencias(QWidget* padre) : QWidget(padre) {
  setObjectName("grafica");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(200, 120);
  // One lane rectangle per possible signal, indexed by signal number; dibujar refills it on each
  // paint, and carril reads it.
  carriles_.resize(kSenalesTendencias);
}

QRect TGraficaTendencias::carril(int senal) const {
  // Out-of-range numbers, and signals without a lane (reset to empty in dibujar), give an empty
  // rectangle.
  if (senal < 0 || senal >= kSenalesTendencias) return {};
  return carriles_[size_t(senal)];
}

// The whole picture is rebuilt in imagen_ and then copied; every pixel is drawn, which is why the
// widget is marked opaque and Qt does not clear it first.
void TGraficaTendencias::paintEvent(QPaintEvent*) {
  dibujar();
  QPainter p(this);
  p.drawImage(0, 0, imagen_);
}

void TGraficaTendencias::dibujar() {
  const QSize tam = size();
  if (tam.isEmpty()) return;
  // Format_RGB32 keeps each pixel as one QRgb, which tramo_vertical and the byte copy from fondo_
  // rely on.
  if (imagen_.size() != tam) imagen_ = QImage(tam, QImage::Format_RGB32);

  std::vector<int> analogicas, digitales;
  // Splits the visible signals, keeping their order, into analog traces and digital lanes.
  for (int s : senales_) (senal_digital(s) ? digitales : analogicas).push_back(s);

  // Bands: the analog one on top, then one lane per digital line.
  const int x0 = kMargenIzq, y0 = kMargenArr;
  const int ancho = std::max(0, tam.width() - kMargenIzq - kMargenDer);
  const int alto = std::max(0, tam.height() - kMargenArr - kMargenAbj);
  const int n_dig = int(digitales.size());
  int alto_carril = 0;
  // Lanes take the whole height when no analog signal is shown, else at most half of it, each lane
  // from 3 to 24 or from 3 to 16 pixels. Example: a 400-pixel plot with 8 digital and some analog
  // signals gives 400 / 2 / 8 = 25, clamped to 16, so 128 pixels of lanes and 400 - 128 - 6 = 266
  // for the analog band.
  if (n_dig > 0)
    alto_carril = analogicas.empty() ? std::clamp(alto / n_dig, 3, 24) : std::clamp(alto / 2 / n_dig, 3, 16);
  const int alto_digital = alto_carril * n_dig;
  const int alto_analogico = analogicas.empty() ? 0 : std::max(0, alto - alto_digital - (n_dig > 0 ? kSeparacion : 0));
  banda_analogica_ = QRect(x0, y0, ancho, alto_analogico);
  std::fill(carriles_.begin(), carriles_.end(), QRect());
  // Lanes stack up from the bottom of the plot area; when even 3 pixels each do not fit, y_digital
  // lands above the area and the drawing skips lanes outside the image.
  const int y_digital = y0 + alto - alto_digital;
  for (int i = 0; i < n_dig; ++i)
    carriles_[size_t(digitales[size_t(i)])] = QRect(x0, y_digital + i * alto_carril, ancho, alto_carril);

  // Envelopes of every signal shown, analog ones first.
  std::vector<int> orden = analogicas;
  // tramos_ holds ancho columns per signal in this order, so the k-th signal's columns start at k
  // * ancho, as the loops below index them.
  orden.insert(orden.end(), digitales.begin(), digitales.end());
  if (fuente_ && !fuente_->vacio()) {
    calcular_envolventes(*fuente_, fuente_->ultimo_ms(), ancho, orden, tramos_);
  } else {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Without a source or samples, every column of every shown signal gets the inverted range from
    // +infinity to -infinity.
    tramos_.assign(orden.size() * size_t(ancho), tramo_tendencia{inf, -inf});
  }

  // The analog scale holds every analog value in view.
  double minimo = 0, maximo = 0;
  for (size_t k = 0; k < analogicas.size(); ++k)
    for (int x = 0; x < ancho; ++x) {
      const tramo_tendencia& t = tramos_[k * size_t(ancho) + size_t(x)];
      if (t.vacio()) continue;
      minimo = std::min(minimo, double(t.lo));
      maximo = std::max(maximo, double(t.hi));
    }
  escala_ = calcular_escala(minimo, maximo, std::max(1, alto_analogico / 24));

  // The background is redrawn only when something it shows changes: size, shown signals, scale
  // limits or step, or pause; otherwise the cached fondo_ is reused.
  clave_fondo clave{tam, senales_, escala_.lo, escala_.hi, escala_.paso, pausa_};
  if (!clave_ || !(*clave_ == clave)) {
    dibujar_fondo(analogicas, digitales);
    clave_ = std::move(clave);
  }
  // fondo_ always matches imagen_ in size and format, since size is part of the key, so copying
  // its bytes lays the whole background under the traces.
  std::memcpy(imagen_.bits(), fondo_.constBits(), size_t(fondo_.sizeInBytes()));
  if (ancho <= 0) return;

  // Analog traces, two pixels thick, each value clamped to the band.
  if (alto_analogico >= 2) {
    const double lo = escala_.lo, hi = escala_.hi;
    const int arriba = banda_analogica_.top(), abajo = arriba + alto_analogico - 2;
    const double escala_y = double(alto_analogico - 2) / (hi - lo);
    auto fila = [&](float v) {
      const double y = arriba + (hi - double(v)) * escala_y;
      return int(std::lround(std::clamp(y, double(arriba), double(abajo))));
    };
    for (size_t k = 0; k < analogicas.size(); ++k) {
      const QRgb c = TTendencias::color_senal(analogicas[k]).rgb();
      const tramo_tendencia* t = &tramos_[k * size_t(ancho)];
      for (int x = 0; x < ancho; ++x) {
        if (t[x].vacio()) continue;
        // Each column is a vertical run from the envelope's highest value to one row below its
        // lowest, which gives a flat trace its two pixels.
        tramo_vertical(imagen_, x0 + x, fila(t[x].hi), fila(t[x].lo) + 1, c);
      }
    }
  }

  // Digital traces: on near the lane's top, off near its bottom.
  for (size_t i = 0; i < digitales.size(); ++i) {
    const QRect& r = carriles_[size_t(digitales[i])];
    if (!imagen_.rect().contains(r)) continue;  // more lanes than the height holds
    // A quarter of the lane stays empty above the on level and below the off level; with 16-pixel
    // lanes that is 4 pixels.
    const int margen = alto_carril / 4;
    const int y_si = r.top() + margen, y_no = r.bottom() - margen;
    const QRgb c = TTendencias::color_senal(digitales[i]).rgb();
    const tramo_tendencia* t = &tramos_[(analogicas.size() + i) * size_t(ancho)];
    for (int x = 0; x < ancho; ++x) {
      if (t[x].vacio()) continue;
      // Values at or above 0.5 count as on; a column holding both levels becomes a vertical edge
      // between the two rows.
      tramo_vertical(imagen_, x0 + x, t[x].hi >= 0.5f ? y_si : y_no, t[x].lo >= 0.5f ? y_si : y_no, c);
    }
  }
}

// Paints into fondo_ everything that does not move with the data: white ground, time grid, scale
// lines and numbers, lane shading and names, time axis and pause notice. It reads
// banda_analogica_, carriles_ and escala_, so dibujar must set them first.
void TGraficaTendencias::dibujar_fondo(const std::vector<int>& analogicas, const std::vector<int>& digitales) {
  fondo_ = QImage(size(), QImage::Format_RGB32);
  fondo_.fill(kFondo);
  QPainter p(&fondo_);
  QFont letra = font();
  letra.setPixelSize(10);
  p.setFont(letra);
  const int x0 = kMargenIzq, y0 = kMargenArr;
  const int ancho = std::max(0, width() - kMargenIzq - kMargenDer);
  const int alto = std::max(0, height() - kMargenArr - kMargenAbj);
  // With no room for a plot the background stays plain white.
  if (ancho <= 0 || alto <= 0) return;
  auto linea_h = [&](int x_a, int x_b, int y, QRgb c) {
    p.setPen(QColor::fromRgb(c));
    p.drawLine(x_a, y, x_b, y);
  };
  // Vertical lines every 10 s inside a band.
  auto rejilla_tiempo = [&](const QRect& r) {
    p.setPen(QColor::fromRgb(kRejilla));
    // Five inner lines split the band into six parts, matching the six 10 s steps of the axis.
    for (int i = 1; i < 6; ++i) {
      const int x = r.left() + int(std::lround(double(i) * r.width() / 6));
      p.drawLine(x, r.top(), x, r.bottom());
    }
  };

  if (!analogicas.empty() && banda_analogica_.height() > 0) {
    const QRect& r = banda_analogica_;
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, x0 + 100, y0 - 2), Qt::AlignLeft | Qt::AlignBottom, "Voltios");
    rejilla_tiempo(r);
    const double paso = escala_.paso;
    // The limits are taken as a whole number of steps apart, each step with a line and a number,
    // placed with the traces' (height - 2) mapping. Example: -10 to 10 in steps of 5 gives 5
    // lines.
    const int pasos = int(std::lround((escala_.hi - escala_.lo) / paso));
    const int alto_util = r.height() - 2;
    for (int i = 0; i <= pasos; ++i) {
      const double v = escala_.lo + i * paso;
      const int y = r.top() + int(std::lround((escala_.hi - v) * alto_util / (escala_.hi - escala_.lo)));
      // A value within half a step of zero counts as zero: its line gets the zero colour and its
      // label reads 0, hiding rounding left by adding steps.
      linea_h(r.left(), r.right(), y, std::abs(v) < paso / 2 ? kCero : kRejilla);
      p.setPen(Qt::black);
      // QString::number always writes a decimal point.
      p.drawText(QRect(0, y - 7, x0 - 4, 14), Qt::AlignRight | Qt::AlignVCenter,
                 QString::number(std::abs(v) < paso / 2 ? 0.0 : v, 'g', 6));
    }
    p.setPen(QColor::fromRgb(kMarco));
    // The frame reaches one pixel past the band's top and left edges.
    p.drawRect(r.adjusted(-1, -1, 0, 0));
  }

  if (!digitales.empty()) {
    QRect total;
    for (size_t i = 0; i < digitales.size(); ++i) {
      const QRect r = carriles_[size_t(digitales[i])];
      total = total.united(r);
      // Every second lane is shaded to tell neighbours apart; names go only in lanes at least 8
      // pixels high, in a font no taller than the lane.
      if (i % 2 == 1) p.fillRect(r, QColor::fromRgb(kCarrilPar));
      if (r.height() >= 8) {
        p.setPen(Qt::black);
        QFont f = letra;
        f.setPixelSize(std::min(10, r.height()));
        p.setFont(f);
        p.drawText(QRect(0, r.top(), x0 - 4, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromStdString(nombre_senal(digitales[i])));
        p.setFont(letra);
      }
    }
    // Grid and frame cover the union of all lanes.
    rejilla_tiempo(total);
    p.setPen(QColor::fromRgb(kMarco));
    p.drawRect(total.adjusted(-1, -1, 0, 0));
  }

  // The time axis: seconds before the newest sample.
  p.setPen(Qt::black);
  // Seven labels, from -60 s at the left edge to 0 s at the right edge; the two end ones are
  // aligned inward so they stay in the widget.
  const int y_texto = y0 + alto + 3;
  for (int i = 0; i <= 6; ++i) {
    const int x = x0 + int(std::lround(double(i) * ancho / 6));
    const QString t = segundos(i * 10 - 60);
    Qt::Alignment a = Qt::AlignHCenter;
    QRect caja(x - 30, y_texto, 60, kMargenAbj - 4);
    if (i == 0) a = Qt::AlignLeft, caja.moveLeft(x);
    if (i == 6) a = Qt::AlignRight, caja.moveRight(x);
    p.drawText(caja, a | Qt::AlignTop, t);
  }
  if (pausa_) {
    p.setPen(QColor(200, 0, 0));
    p.drawText(QRect(x0, 0, ancho, y0 - 2), Qt::AlignRight | Qt::AlignBottom, "En pausa");
  }
}

// ---------------------------------------------------------------------------
// The window

QColor TTendencias::color_senal(int senal) {
  // Out-of-range numbers give black, analog signals their table colour, and digital ones a colour
  // from their offset in the group: the third digital input, offset 2, gives (0, 128, 8).
  if (senal < 0 || senal >= kSenalesTendencias) return Qt::black;
  if (senal < kPrimeraDI) return QColor::fromRgb(kColoresAnalogicos[senal]);
  // Digital lines: dark green inputs, dark red outputs, each one's blue part
  // its own.
  if (senal < kPrimeraDO) return QColor(0, 128, 4 * (senal - kPrimeraDI));
  return QColor(192, 0, 4 * (senal - kPrimeraDO));
}

TTendencias::TTendencias(QWidget* padre) : QWidget(padre) {
  setObjectName("Tendencias");
  setWindowTitle("Tendencias");

  lista = new QTreeWidget(this);
  lista->setObjectName("lista");
  lista->setHeaderHidden(true);
  lista->setColumnCount(1);
  lista->setFixedWidth(170);
  lista->setRootIsDecorated(true);
  // One tristate group item per group, each with one checkable child per signal, all ticked at the
  // start and each with a square of its trace colour; only the two analog groups start expanded.
  for (int g = 0; g < 4; ++g) {
    grupos[g] = new QTreeWidgetItem(lista, QStringList{QString::fromUtf8(kNombresGrupos[g])});
    grupos[g]->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    for (int s = kPrimeraDeGrupo[g]; s < kPrimeraDeGrupo[g + 1]; ++s) {
      auto* item = new QTreeWidgetItem(grupos[g], QStringList{QString::fromStdString(nombre_senal(s))});
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      item->setCheckState(0, Qt::Checked);
      QPixmap muestra(12, 12);
      muestra.fill(color_senal(s));
      item->setIcon(0, QIcon(muestra));
      // item_senal maps signal numbers to their tree items for mostrar_senal and senal_visible.
      item_senal[s] = item;
    }
    grupos[g]->setExpanded(g < 2);
  }
  // Any item change, including the check states a tristate group sets on its children, resends the
  // whole visible list to the plot.
  connect(lista, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int) { seleccion_cambiada(); });

  b_pausa = new QPushButton("Pausa", this);
  b_pausa->setObjectName("b_pausa");
  b_pausa->setCheckable(true);
  b_imagen = new QPushButton(QString::fromUtf8("Guardar imagen…"), this);
  b_imagen->setObjectName("b_imagen");
  b_datos = new QPushButton(QString::fromUtf8("Guardar datos…"), this);
  b_datos->setObjectName("b_datos");
  connect(b_pausa, &QPushButton::clicked, this, [this] { b_pausaClick(); });
  connect(b_imagen, &QPushButton::clicked, this, [this] { b_imagenClick(); });
  connect(b_datos, &QPushButton::clicked, this, [this] { b_datosClick(); });

  grafica = new TGraficaTendencias(this);
  // The plot reads the live history until a pause points it at a frozen copy.
  grafica->poner_fuente(&historial_);

  auto* izquierda = new QVBoxLayout;
  izquierda->addWidget(lista, 1);
  izquierda->addWidget(b_pausa);
  izquierda->addWidget(b_imagen);
  izquierda->addWidget(b_datos);
  auto* todo = new QHBoxLayout(this);
  todo->setContentsMargins(6, 6, 6, 6);
  todo->addLayout(izquierda);
  todo->addWidget(grafica, 1);
  resize(960, 600);

  // The timeout runs the joined repaint: nothing happens when no request came meanwhile or the
  // window is paused; otherwise the plot repaints and the timer restarts so the next 50 ms gap
  // holds.
  limitador_.setSingleShot(true);
  limitador_.setInterval(50);
  connect(&limitador_, &QTimer::timeout, this, [this] {
    if (!repintado_pendiente_ || en_pausa()) return;
    repintado_pendiente_ = false;
    grafica->update();
    limitador_.start();
  });

  // Asks for a file to save to; a cancelled dialog, or one with no file chosen, gives an empty
  // string.
  elegir_ = [this](const QString& titulo, const QString& nombre, const QString& filtro, const QString& sufijo) {
    QFileDialog d(this, titulo, nombre, filtro);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setDefaultSuffix(sufijo);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return QString();
    return d.selectedFiles().first();
  };

  // Sends the first selection, every signal, to the plot.
  seleccion_cambiada();
}

void TTendencias::anotar(int64_t t_ms, const instantanea_tarjeta& s) {
  historial_.anotar(t_ms, s);
  // Samples are still recorded while paused; only the repaint waits, as the plot then shows the
  // frozen copy.
  if (!en_pausa()) pedir_repintado();
}

// At most one repaint every 50 ms: the first request repaints at once and
// starts the timer; requests while it runs are joined into one repaint when
// it ends.
void TTendencias::pedir_repintado() {
  if (limitador_.isActive()) {
    repintado_pendiente_ = true;
    return;
  }
  grafica->update();
  limitador_.start();
}

void TTendencias::mostrar_senal(int senal, bool visible) {
  if (senal < 0 || senal >= kSenalesTendencias) return;
  item_senal[senal]->setCheckState(0, visible ? Qt::Checked : Qt::Unchecked);
}

bool TTendencias::senal_visible(int senal) const {
  if (senal < 0 || senal >= kSenalesTendencias) return false;
  return item_senal[senal]->checkState(0) == Qt::Checked;
}

std::vector<int> TTendencias::senales_visibles() const {
  std::vector<int> v;
  for (int s = 0; s < kSenalesTendencias; ++s)
    if (senal_visible(s)) v.push_back(s);
  return v;
}

void TTendencias::seleccion_cambiada() {
  grafica->poner_senales(senales_visibles());
  grafica->update();
}

// Pausing copies the history into congelado_ and shows the copy, so plot and saved data stand
// still while anotar keeps recording; resuming points the plot back at the live history before
// dropping the copy, so it never holds a destroyed source. Pending joined repaints are dropped
// either way. The button's state is set even without a change, keeping it in step when code calls
// pausar.
void TTendencias::pausar(bool pausa) {
  if (pausa != en_pausa()) {
    if (pausa) {
      congelado_.emplace(historial_);
      grafica->poner_fuente(&*congelado_);
    } else {
      grafica->poner_fuente(&historial_);
      congelado_.reset();
    }
    grafica->poner_pausa(pausa);
    repintado_pendiente_ = false;
    grafica->update();
  }
  b_pausa->setChecked(pausa);
}

void TTendencias::b_pausaClick() { pausar(!en_pausa()); }

bool TTendencias::guardar_imagen(const QString& ruta, QString& error) {
  // Activating the layout first gives every child its current geometry before the window is
  // grabbed.
  if (layout()) layout()->activate();
  const QImage imagen = grab().toImage();
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
  // leaves any earlier file as it was.
  QSaveFile archivo(ruta);
  if (!archivo.open(QIODevice::WriteOnly)) {
    error = QString::fromUtf8("No se pudo guardar «%1»: %2").arg(ruta, archivo.errorString());
    return false;
  }
  QImageWriter escritor(&archivo, "png");
  if (!escritor.write(imagen)) {
    archivo.cancelWriting();
    error = QString::fromUtf8("No se pudo guardar «%1»: %2").arg(ruta, escritor.errorString());
    return false;
  }
  if (!archivo.commit()) {
    error = QString::fromUtf8("No se pudo guardar «%1»: %2").arg(ruta, archivo.errorString());
    return false;
  }
  return true;
}

bool TTendencias::guardar_datos(const QString& ruta, QString& error) {
  // While paused the frozen copy is saved, matching what the plot shows; otherwise the live
  // history.
  const std::string texto = (congelado_ ? *congelado_ : historial_).texto_csv();
  QSaveFile archivo(ruta);
  if (!archivo.open(QIODevice::WriteOnly)) {
    error = QString::fromUtf8("No se pudo guardar «%1»: %2").arg(ruta, archivo.errorString());
    return false;
  }
  // A short write and a failed commit both end here; the error text is taken before cancelWriting.
  if (archivo.write(texto.data(), qint64(texto.size())) != qint64(texto.size()) || !archivo.commit()) {
    error = QString::fromUtf8("No se pudo guardar «%1»: %2").arg(ruta, archivo.errorString());
    archivo.cancelWriting();
    return false;
  }
  return true;
}

void TTendencias::b_imagenClick() {
  // An empty path means the dialog was cancelled and nothing is saved; a failure is shown in an
  // error box.
  const QString ruta = elegir_("Guardar imagen", "tendencias.png", QString::fromUtf8("Imágenes PNG (*.png)"), "png");
  if (ruta.isEmpty()) return;
  QString error;
  if (!guardar_imagen(ruta, error))
    ventanas::caja_mensaje({"Tendencias", error.toStdString(), ventanas::Botones::OK, ventanas::Icono::Error});
}

void TTendencias::b_datosClick() {
  const QString ruta = elegir_("Guardar datos", "tendencias.csv", "Datos CSV (*.csv)", "csv");
  if (ruta.isEmpty()) return;
  QString error;
  if (!guardar_datos(ruta, error))
    ventanas::caja_mensaje({"Tendencias", error.toStdString(), ventanas::Botones::OK, ventanas::Icono::Error});
}
