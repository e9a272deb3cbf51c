// Tfprin, the main panel: the simulated card's face. The user sets the 16
// digital inputs by clicking lamps and the 16 analog inputs with scroll bars;
// the panel shows the 16 digital outputs as lamps and the two analog outputs as
// text and as gauges. It holds no signal values of its own: handlers write
// into the signal store and the four refresh routines (below) redraw from it.
//
// Components carry the names of the form; the numbered families are arrays
// (bad[n] is bad<n>) and every widget's objectName is its form name ("bad0",
// "li3", "lada1", ...). Coordinates are client coordinates: the top-left of
// the area under the menu bar.
#pragma once

#include <QAction>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>

#include "ventanas/colores.h"
#include "ventanas/compas.h"
#include "ventanas/lampara.h"
#include "simulador/medidor.h"
#include "ventanas/superficie.h"

class Tfprin : public QMainWindow {
  Q_OBJECT
 public:
  explicit Tfprin(QWidget* padre = nullptr);

  // Client area; the gauges draw on its canvas.
  ventanas::Superficie* cliente;
  // The panel paints at most once a display frame: the refresh routines set
  // the controls at once, and the screen shows their last state within a
  // frame however fast the writes come.
  ventanas::Compas* compas;

  QScrollBar* bad[16];
  QLabel* laad[16];
  QLabel* volts[16];       // Label95, Label93, ... Label34, Label1 (rows 0..15)
  QLabel* nombres_AD[16];  // Label18 .. Label33: "AD0" .. "AD15"
  QGroupBox* GRP_DI;
  ventanas::Lampara* li[16];
  QLabel* lai[16];
  QLabel* bits[16];  // Label2 .. Label17: "0" .. "15" under the lamps
  QGroupBox* GRP_DO;
  ventanas::Lampara* lo[16];
  QLabel* lao[16];
  QLabel* lada0;
  QLabel* lada1;

  QMenuBar* MainMenu1;
  QMenu* Archivo1;
  // "Grabar…" and "Reproducir…": checkable, marked while a recording or a
  // replay runs. Their handlers, like those of "Planta" and "Tendencias",
  // belong with the simulator's live sources (proceso.h), which connects them
  // to triggered().
  QAction* Grabar1;
  QAction* Reproducir1;
  QAction* Salir1;
  QMenu* Opciones1;
  QAction* Siempredelante1;
  // "Ventana de control": checkable; its handler (Ventanadecontrol1Click)
  // belongs with the communications window, which connects it to triggered().
  // Qt has already inverted the check mark when triggered() arrives.
  QAction* Ventanadecontrol1;
  // "Planta": "Ninguna" (marked at start) or "Depósito", one of them marked.
  QMenu* Planta1;
  QAction* PlantaNinguna1;
  QAction* PlantaDeposito1;
  // "Tendencias": checkable, marked while the trend window shows.
  QAction* Tendencias1;
  // "Servidor Modbus": checkable, checked while the Modbus server listens; its
  // handler belongs with the Modbus server (modbus_control.h).
  QAction* ServidorModbus1;
  QMenu* Ayuda1;

  // Background colour of the client area, a Windows colour value: button face
  // at start, white while a TCP client is connected. Changing it repaints the
  // whole client area (the gauges included).
  void poner_color(ventanas::TColor c);
  ventanas::TColor color() const;

  // The window's outer size (frame and menu included). Where the window system
  // gives no frame (offscreen platform, a bare X server) outer and inner sizes
  // are the same. A window manager frames the window only once it is mapped:
  // from its first showing the panel looks for the frame every
  // kIntervaloMarcoMs and, as soon as it is known, sets the outer size the
  // form asked for again with the real frame; after kEsperaMarcoMs without a
  // frame it stops looking.
  void poner_tamano_exterior(int ancho, int alto);
  QSize tamano_exterior() const;
  static constexpr int kIntervaloMarcoMs = 20;
  static constexpr int kEsperaMarcoMs = 3000;
  // Whether the panel is still waiting for its frame.
  bool esperando_marco() const { return espera_marco_ && espera_marco_->isActive(); }

  // Handlers. li0MouseDown..li15MouseDown and bad0Change..bad15Change are one
  // handler each, with the lamp's or scroll bar's number.
  void liMouseDown(int n);
  void badChange(int n);
  void FormCreate();
  void FormShow();
  void FormPaint();
  void Salir1Click();
  void Siempredelante1Click();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  // The frame the window system puts round the window (borders and caption),
  // as it reports it now; zero where there is none (yet).
  QMargins marco() const;
  void esperar_marco();
  void comprobar_marco();

  QSize exterior_deseado_;
  QTimer* espera_marco_ = nullptr;
  QElapsedTimer reloj_marco_;
};

extern Tfprin* fprin;

// Module state of the panel: the two gauges (created by FormCreate, never
// freed) and the first-showing flag.
extern Tmedidor120* medidor_DA1;
extern Tmedidor120* medidor_DA2;
extern bool primera_vez;

// The refresh routines: each reads the store and sets every one of its
// controls; nothing while there is no panel. The panel's constructor also
// hands them to the store's refresh table (refresco.h), through which code
// without Qt calls them.
void mostrar_DI();
void mostrar_DO();
void mostrar_AD();
void mostrar_DA();
