// TTendencias, the window "Tendencias": the card's signals over the last
// minute. Analog inputs and outputs share a band in volts; each digital line
// chosen has a lane of its own under it, drawn as a 0/1 step trace. The list
// on the left chooses the signals shown (every one at first); the plot
// scrolls as samples come in.
//
// Feeding: the simulator gives the window a snapshot of the store with a
// time stamp in milliseconds (anotar), from a timer and on every change of the
// store. The window keeps the last minute in a bounded ring
// (tendencias_datos.h) and repaints at most 20 times a second, whatever the
// rate of the feed: a sample that comes while a repaint is held back is drawn
// by the next one. The right edge of the plot is the newest sample's time.
//
// "Pausa" freezes the picture: the window copies the minute it shows and
// draws from that copy until the pause ends, while sampling goes on into the
// history; on resuming, the plot shows the last minute again, the time in
// pause included (a pause longer than a minute shows only its last minute).
// The signals shown can be changed in pause; they are drawn from the copy.
//
// "Guardar imagen…" writes the window's picture as PNG; "Guardar datos…"
// writes the minute shown (the frozen one in pause) as a recording file,
// every signal whatever is shown: the header t_ms,DI,DO,AD0,...,DA2, one line
// per sample, t_ms counted from the first sample written, voltages "%f" in
// the C locale. Both go through a file dialog; guardar_imagen and
// guardar_datos do the same with a given path. A file is written whole or not
// at all (a temporary file renamed over it), and a failure is reported with
// its reason: in a message box from the buttons, as the result of the
// functions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include "simulador/grabacion.h"
#include "simulador/tendencias_datos.h"

// The plot: draws the envelopes of the chosen signals into an image of its
// own size, over a background (grid, scales, names) that is drawn again only
// when the size, the signals shown, the analog scale or the pause change.
class TGraficaTendencias : public QWidget {
  Q_OBJECT
 public:
  explicit TGraficaTendencias(QWidget* padre = nullptr);

  // What to draw: the history (not owned; it must outlive the plot or be
  // replaced first), the signals in drawing order, and whether the picture
  // is a frozen one.
  void poner_fuente(const historial_tendencias* h) { fuente_ = h; }
  void poner_senales(std::vector<int> senales) { senales_ = std::move(senales); }
  void poner_pausa(bool p) { pausa_ = p; }

  // The plot's area inside the widget and the geometry of its bands, as last
  // drawn (tests find a trace's pixels with them).
  QRect area_analogica() const { return banda_analogica_; }
  QRect carril(int senal) const;  // a digital line's lane; empty if not shown
  escala_tendencias escala() const { return escala_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void dibujar();
  void dibujar_fondo(const std::vector<int>& analogicas, const std::vector<int>& digitales);

  const historial_tendencias* fuente_ = nullptr;
  std::vector<int> senales_;
  bool pausa_ = false;

  QImage imagen_;
  QImage fondo_;
  std::vector<tramo_tendencia> tramos_;
  // What the background was drawn for.
  struct clave_fondo {
    QSize tamano;
    std::vector<int> senales;
    double lo = 0, hi = 0, paso = 0;
    bool pausa = false;
    bool operator==(const clave_fondo&) const = default;
  };
  std::optional<clave_fondo> clave_;
  QRect banda_analogica_;
  std::vector<QRect> carriles_;  // per signal (0..49), empty when not shown
  escala_tendencias escala_{-5, 5, 1};
};

class TTendencias : public QWidget {
  Q_OBJECT
 public:
  explicit TTendencias(QWidget* padre = nullptr);

  // Groups "Entradas analógicas", "Salidas analógicas", "Entradas digitales",
  // "Salidas digitales", each with its signals ("AD0", ...), all checkable;
  // item_senal[n] is signal n's item (numbering of tendencias_datos.h).
  QTreeWidget* lista;
  QTreeWidgetItem* grupos[4];
  QTreeWidgetItem* item_senal[kSenalesTendencias];
  TGraficaTendencias* grafica;
  QPushButton* b_pausa;   // "Pausa", checkable
  QPushButton* b_imagen;  // "Guardar imagen…"
  QPushButton* b_datos;   // "Guardar datos…"

  // Adds a sample of the store taken at t_ms.
  void anotar(int64_t t_ms, const instantanea_tarjeta& s);
  const historial_tendencias& historial() const { return historial_; }

  void mostrar_senal(int senal, bool visible);
  bool senal_visible(int senal) const;
  // The signals shown, in the list's order.
  std::vector<int> senales_visibles() const;

  void pausar(bool pausa);
  bool en_pausa() const { return congelado_.has_value(); }

  // Writes the window's picture (PNG) or the minute shown (CSV) to `ruta`.
  // False with the reason in `error` when the file cannot be written.
  bool guardar_imagen(const QString& ruta, QString& error);
  bool guardar_datos(const QString& ruta, QString& error);

  // Handlers of the three buttons.
  void b_pausaClick();
  void b_imagenClick();
  void b_datosClick();

  // How the buttons ask for a file to save to: a caption, a proposed name, a
  // filter and the suffix added to a name without one; an empty answer
  // cancels. A file dialog unless replaced (tests).
  using ElegirArchivo = std::function<QString(const QString& titulo, const QString& nombre, const QString& filtro,
                                              const QString& sufijo)>;
  void elegir_archivo(ElegirArchivo f) { elegir_ = std::move(f); }

  // The colour of each signal's trace and of its mark in the list; no two
  // signals share one, and none is a colour of the plot's background, grid,
  // frame or texts.
  static QColor color_senal(int senal);

 private:
  void seleccion_cambiada();
  void pedir_repintado();

  historial_tendencias historial_;
  std::optional<historial_tendencias> congelado_;
  QTimer limitador_;
  bool repintado_pendiente_ = false;
  ElegirArchivo elegir_;
};
