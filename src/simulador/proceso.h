// TProceso: the simulator's live sources and sinks of signals beside the
// panel and the clients. It owns
//   - the plant: a simulated tank (planta/modelo_deposito.h) that steps on
//     the event loop every kPeriodoPlantaMs from the store's digital outputs
//     and writes its sensors into the store's inputs;
//   - the recording: one line of a recording file (grabacion.h) for every
//     change of the store, whoever made it;
//   - the replay: the inputs (DI, AD) driven from a recording at the file's
//     own pace;
//   - the trend window "Tendencias", fed 20 times a second and on every change.
// Nothing of it runs until it is asked for, by a switch (opciones_proceso.h)
// or a menu item: no timer, no file, no window.
//
// The panel's menu items "Archivo → Grabar…", "Archivo → Reproducir…",
// "Opciones → Planta → Ninguna / Depósito" and "Opciones → Tendencias" are
// the panel's; TProceso connects them to its handlers, as the communications
// window does with "Ventana de control".
//
// Changes of the store. The store has no observer: every change is followed
// by a call of the panel's matching refresh routine through the refresh table
// (refresco.h), whoever made it (panel, TCP write, automation, plant, replay).
// TProceso puts itself into that table, behind the panel's routines, and takes
// each refresh as a change (cambio). The recorder writes a line only when a
// signal differs at six decimals from its last line, so a change refreshed by
// two routines makes one line.
//
// The plant writes its sensors like the panel's own handlers do: the store
// (fijar_AD_voltios, fijar_DI), then the refresh routines; the scroll bars of
// the channels it writes follow its values without calling their change
// handlers (which would round the value to a bar position), and a bar that a
// person holds is left alone. A person's move of a scroll bar or click on a
// lamp is a disturbance the plant goes on from:
//   - a moved analog input is taken as the plant's new level or temperature
//     (planta::continuar_desde);
//   - a clicked switch input keeps the person's value until the plant's own
//     switch changes: the plant writes a switch only when it turns on or off.
// A step takes the real time elapsed since the last one (kPasoMaximoMs at
// most, after a stall), so the plant follows real time whatever the load.
//
// Errors (a file that cannot be created or read, malformed lines, a failed
// write) are written to standard error and shown in a message box with the
// reason; a box asked for inside a change (a client's write) is shown once
// that event has returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "simulador/grabacion.h"
#include "planta/modelo_deposito.h"
#include "simulador/opciones_proceso.h"
#include "simulador/refresco.h"

class Tfprin;
class TTendencias;

class TProceso : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPeriodoPlantaMs = 50;
  static constexpr int kPasoMaximoMs = 1000;
  static constexpr int kPeriodoTendenciasMs = 50;  // 20 updates a second

  // Connects the panel's menu items and puts itself into the refresh table,
  // behind the routines in force (the panel's). The panel must outlive it.
  explicit TProceso(Tfprin* panel, QObject* padre = nullptr);
  ~TProceso() override;

  // Applies the switches: errors reported, then the recording, the replay,
  // the plant (kept off while a replay runs), the trend window.
  void aplicar(const opciones_proceso& o);

  // The plant. Switching the tank on starts an empty tank at 20 °C and writes
  // its sensors at once; switching it off stops it and leaves the store as it
  // is. Switching it on ends a replay, and a replay switches it off.
  void poner_planta(tipo_planta p);
  tipo_planta planta() const { return planta_; }
  const planta::estado& estado_planta() const { return estado_; }
  const QTimer& temporizador_planta() const { return temporizador_planta_; }
  // One step of `segundos` of simulated time from the store's outputs, as the
  // timer makes it with the time elapsed. Nothing while the plant is off.
  void paso_planta(double segundos);

  // The trend window: made and fed from its first opening on.
  TTendencias* abrir_tendencias();
  TTendencias* tendencias() const { return tendencias_; }
  const QTimer& temporizador_tendencias() const { return temporizador_tendencias_; }

  // The recording: a new file (an existing one is emptied) with the header and
  // the store's signals at t_ms 0, then a line for every change. False with
  // the reason when the file cannot be created; a recording under way is
  // ended first.
  bool grabar(const QString& ruta, QString& error);
  void parar_grabacion();
  bool grabando() const { return escritor_.has_value(); }
  QString archivo_grabacion() const { return ruta_grabacion_; }
  size_t lineas_grabadas() const { return escritor_ ? escritor_->lineas_escritas() : 0; }

  // The replay: the records of the file, each applied to the inputs once the
  // time since the start reaches its t_ms. False with the reason when the
  // file cannot be read or holds no record; lines skipped (malformed) are
  // reported in `avisos`, one per line, and the replay goes on without them.
  // A replay under way is ended first.
  bool reproducir(const QString& ruta, QString& error, QStringList& avisos);
  void parar_reproduccion();
  bool reproduciendo() const { return reproduccion_.has_value(); }
  QString archivo_reproduccion() const { return ruta_reproduccion_; }

  // Handlers of the menu items.
  void Planta1Click(tipo_planta p);
  void Tendencias1Click(bool marcado);
  void Grabar1Click();
  void Reproducir1Click();

  // How the menu asks for a file: to write (guardar) or to read; an empty
  // answer cancels. A file dialog unless replaced (tests).
  using ElegirArchivo = std::function<QString(bool guardar, const QString& titulo)>;
  void elegir_archivo(ElegirArchivo f) { elegir_ = std::move(f); }

  // The store has changed: the recording and the trend window take it.
  void cambio();

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void tic_planta();
  void escribir_sensores(bool forzar_interruptores);
  void tic_reproduccion();
  void programar_reproduccion();
  void aplicar_registro(const registro_grabacion& r);
  // Scroll bar n to the store's value of AD n, without its change handler.
  void seguir_barra(int n);
  void alimentar_tendencias();
  void marcar_menu();
  // Standard error and a message box; the box once the current event is done.
  void avisar(const QString& texto);

  Tfprin* panel_;
  RefrescoPanel anterior_;  // the refresh table as it was before

  tipo_planta planta_ = tipo_planta::ninguna;
  planta::estado estado_;
  planta::voltios_AD escritos_;  // AD0, AD1 read back after the plant's last write
  bool interruptores_[2] = {};   // the plant's overheat (DI0) and overflow (DI1) switches
  QTimer temporizador_planta_;
  QElapsedTimer reloj_planta_;

  std::optional<escritor_grabacion> escritor_;
  QString ruta_grabacion_;
  QElapsedTimer reloj_grabacion_;

  std::optional<reproduccion> reproduccion_;
  QString ruta_reproduccion_;
  QTimer temporizador_reproduccion_;
  QElapsedTimer reloj_reproduccion_;

  TTendencias* tendencias_ = nullptr;
  QTimer temporizador_tendencias_;
  QElapsedTimer reloj_;  // since the simulator started: the trend window's time

  ElegirArchivo elegir_;
};

extern TProceso* proceso;
