/*
 * Runs the tank plant, the recording, the replay and the trend window from Qt timers on the event
 * loop, around the store's accessor functions. The constructor wraps each refresh routine so that
 * every refresh also calls cambio, which hands one snapshot of the store to the recorder and the
 * trend window. tic_planta steps the model by the real time elapsed and writes the sensors back
 * through the store and the refresh table. tic_reproduccion applies the records that are due and
 * rearms its single-shot timer for the next one. Turning the plant on stops a replay, and starting
 * a replay turns the plant off.
 */
#include "simulador/proceso.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QSignalBlocker>

#include "ventanas/cajas.h"
#include "simulador/estado.h"
#include "simulador/fp.h"
#include "simulador/tendencias.h"

TProceso* proceso = nullptr;

namespace {

// Lines of skipped-line reports shown in one box; the rest are counted.
constexpr int kAvisosEnCaja = 12;

// File names and messages travel as UTF-8, as Qt names files on this platform.
std::string local(const QString& s) { return s.toStdString(); }
QString de_local(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TProceso::TProceso(Tfprin* panel, QObject* padre) : QObject(padre), panel_(panel) {
  reloj_.start();
  // The plant timer repeats every kPeriodoPlantaMs; tic_planta still measures the real interval,
  // so late ticks make longer steps.
  temporizador_planta_.setInterval(kPeriodoPlantaMs);
  temporizador_planta_.setTimerType(Qt::PreciseTimer);
  connect(&temporizador_planta_, &QTimer::timeout, this, &TProceso::tic_planta);
  // Single-shot: programar_reproduccion restarts it for each next record with that record's own
  // interval.
  temporizador_reproduccion_.setSingleShot(true);
  temporizador_reproduccion_.setTimerType(Qt::PreciseTimer);
  connect(&temporizador_reproduccion_, &QTimer::timeout, this, &TProceso::tic_reproduccion);
  temporizador_tendencias_.setInterval(kPeriodoTendenciasMs);
  connect(&temporizador_tendencias_, &QTimer::timeout, this, &TProceso::alimentar_tendencias);

  // Behind the routines in force: each refresh is a change of the store.
  anterior_ = refresco_panel();
  // tras wraps a routine so that cambio runs right after it; the routine is moved into the
  // returned closure.
  auto tras = [this](std::function<void()> rutina) {
    return [this, rutina = std::move(rutina)] {
      rutina();
      cambio();
    };
  };
  // With all four routines wrapped, every refresh of DI, DO, AD or DA, whatever its source,
  // reaches cambio.
  fijar_refresco_panel(
      {tras(anterior_.mostrar_DI), tras(anterior_.mostrar_DO), tras(anterior_.mostrar_AD), tras(anterior_.mostrar_DA)});

  if (panel_) {
    connect(panel_->PlantaNinguna1, &QAction::triggered, this, [this] { Planta1Click(tipo_planta::ninguna); });
    connect(panel_->PlantaDeposito1, &QAction::triggered, this, [this] { Planta1Click(tipo_planta::deposito); });
    connect(panel_->Tendencias1, &QAction::triggered, this, [this](bool marcado) { Tendencias1Click(marcado); });
    connect(panel_->Grabar1, &QAction::triggered, this, [this] { Grabar1Click(); });
    connect(panel_->Reproducir1, &QAction::triggered, this, [this] { Reproducir1Click(); });
  }

  elegir_ = [this](bool guardar, const QString& titulo) {
    const QString filtro = "Grabaciones (*.csv);;Todos los archivos (*)";
    QWidget* dueno = panel_;
    if (!guardar) return QFileDialog::getOpenFileName(dueno, titulo, {}, filtro);
    // A save path without a suffix gets ".csv", so "prueba" becomes "prueba.csv"; an empty,
    // cancelled path stays empty.
    QString ruta = QFileDialog::getSaveFileName(dueno, titulo, "grabacion.csv", filtro);
    if (!ruta.isEmpty() && QFileInfo(ruta).suffix().isEmpty()) ruta += ".csv";
    return ruta;
  };
}

TProceso::~TProceso() {
  // Restoring the table keeps later refreshes from calling into this destroyed object.
  fijar_refresco_panel(anterior_);
  delete tendencias_;
}

void TProceso::aplicar(const opciones_proceso& o) {
  // The parse errors are reported first, each in its own box, before any file is opened.
  for (const std::string& e : o.errores) avisar(de_local(e));
  QString error;
  if (!o.grabar.empty() && !grabar(de_local(o.grabar), error)) avisar(error);
  if (!o.reproducir.empty()) {
    QStringList avisos;
    const QString ruta = de_local(o.reproducir);
    if (!reproducir(ruta, error, avisos)) avisar(error);
    if (!avisos.isEmpty()) avisar("Líneas de " + ruta + " que no se reproducen:\n" + avisos.join('\n'));
  }
  if (o.planta) {
    // During a replay only ninguna is applied; deposito is reported on standard error and ignored,
    // so the replay keeps driving the inputs.
    if (reproduciendo() && *o.planta != tipo_planta::ninguna)
      std::fprintf(stderr, "kalovet: la planta queda apagada durante la reproducción\n");
    else
      poner_planta(*o.planta);
  }
  if (o.tendencias) abrir_tendencias();
}

// ---------------------------------------------------------------------------
// The plant

void TProceso::poner_planta(tipo_planta p) {
  if (p == tipo_planta::deposito) {
    if (reproduciendo()) {
      std::fprintf(stderr, "kalovet: reproducción de %s detenida: la planta se enciende\n",
                   local(ruta_reproduccion_).c_str());
      parar_reproduccion();
    }
    planta_ = p;
    // true forces both switches to be written, even if they match the plant's previous switch
    // values, so the lamps agree with the fresh state.
    estado_ = planta::estado{};
    escribir_sensores(true);
    // Restarting the clock makes the first tick measure from now, not from an earlier run of the
    // plant.
    reloj_planta_.start();
    temporizador_planta_.start();
  } else {
    planta_ = tipo_planta::ninguna;
    temporizador_planta_.stop();
  }
  marcar_menu();
}

void TProceso::tic_planta() {
  // The time since the previous tick, capped: after a 5000 ms stall the step is 1000 ms, so
  // paso_planta gets 1.0 seconds.
  const qint64 ms = std::min<qint64>(reloj_planta_.restart(), kPasoMaximoMs);
  paso_planta(double(ms) / 1000.0);
}

void TProceso::paso_planta(double segundos) {
  if (planta_ == tipo_planta::ninguna) return;
  // A person may have moved an analog input since the last write.
  estado_ = planta::continuar_desde(estado_, escritos_, {leer_AD(0), leer_AD(1)});
  int32_t salidas[16];
  for (int n = 0; n < 16; ++n) salidas[n] = leer_DO(n);
  // All 16 digital outputs go through actuadores_de_DO before the model steps.
  estado_ = planta::paso(estado_, planta::actuadores_de_DO(salidas), segundos);
  escribir_sensores(false);
}

void TProceso::escribir_sensores(bool forzar_interruptores) {
  const planta::sensores s = planta::leer_sensores(estado_);
  // The values before the write, so that the refresh runs only if the store really changed.
  const double antes[2] = {leer_AD(0), leer_AD(1)};
  fijar_AD_voltios(0, s.voltios_AD0);
  fijar_AD_voltios(1, s.voltios_AD1);
  // The values are read back, so both this comparison and continuar_desde use what the store holds
  // rather than the requested voltages.
  escritos_ = {leer_AD(0), leer_AD(1)};
  const bool ad_cambiado = escritos_.ad0 != antes[0] || escritos_.ad1 != antes[1];

  // A switch is written when it turns on or off: a person's click on its lamp
  // holds until then.
  const bool interruptores[2] = {s.sobrecalentamiento_DI0, s.rebose_DI1};
  bool di_cambiado = false;
  for (int n = 0; n < 2; ++n) {
    // Unless forced, a plant switch that has not changed is skipped, so a value a person set on
    // that lamp stays.
    if (!forzar_interruptores && interruptores[n] == interruptores_[n]) continue;
    interruptores_[n] = interruptores[n];
    if (leer_DI(n) != int(interruptores[n])) {
      fijar_DI(n, interruptores[n]);
      di_cambiado = true;
    }
  }

  const RefrescoPanel& refresco = refresco_panel();
  // Refreshing only on a real change keeps an idle plant from calling cambio through the wrapped
  // routines on every tick.
  if (ad_cambiado) {
    refresco.mostrar_AD();
    seguir_barra(0);
    seguir_barra(1);
  }
  if (di_cambiado) refresco.mostrar_DI();
}

void TProceso::seguir_barra(int n) {
  if (!panel_) return;
  QScrollBar* barra = panel_->bad[n];
  if (barra->isSliderDown()) return;  // a person holds it
  const double lo = minimo_AD(n), hi = maximo_AD(n);
  // The value's fraction of the channel's range: with a range of 0..10, a value of 2.5 and a
  // maximum of 1000, the position is 250; a range whose hi is not above lo gives 0.
  const double t = hi > lo ? (leer_AD(n) - lo) / (hi - lo) : 0.0;
  const int posicion = int(std::lround(std::clamp(t, 0.0, 1.0) * barra->maximum()));
  if (posicion == barra->value()) return;
  // With signals blocked, the bar's change handler cannot write its rounded position back into the
  // store.
  const QSignalBlocker sin_manejador(barra);
  barra->setValue(posicion);
}

// ---------------------------------------------------------------------------
// Changes of the store: recording and trends

void TProceso::cambio() {
  // A snapshot is taken only when a recorder or the trend window will use it.
  if (escritor_ || tendencias_) {
    const instantanea_tarjeta s = instantanea_del_estado();
    if (escritor_) {
      std::string error;
      // A failed write ends the recording, and the reason is reported with the file's path.
      if (!escritor_->anotar(reloj_grabacion_.elapsed(), s, error)) {
        const QString ruta = ruta_grabacion_;
        parar_grabacion();
        avisar("La grabación en " + ruta + " se ha detenido: no se puede escribir (" + de_local(error) + ")");
      }
    }
    if (tendencias_) tendencias_->anotar(reloj_.elapsed(), s);
  }
}

bool TProceso::grabar(const QString& ruta, QString& error) {
  // Any recording under way is closed first, so a failed open leaves no recording at all.
  parar_grabacion();
  std::string motivo;
  std::optional<escritor_grabacion> e = escritor_grabacion::abrir(local(ruta), motivo);
  if (!e) {
    error = "No se puede grabar: " + de_local(motivo);
    marcar_menu();
    return false;
  }
  escritor_ = std::move(e);
  ruta_grabacion_ = ruta;
  reloj_grabacion_.start();
  cambio();  // the signals as they are, at t_ms 0
  marcar_menu();
  return grabando();
}

void TProceso::parar_grabacion() {
  if (!escritor_) return;
  std::fprintf(stderr, "kalovet: grabación en %s terminada (%zu líneas)\n", local(ruta_grabacion_).c_str(),
               escritor_->lineas_escritas());
  escritor_.reset();
  marcar_menu();
}

TTendencias* TProceso::abrir_tendencias() {
  if (!tendencias_) {
    // Made on the first opening only; later calls just show it, raise it and activate it.
    tendencias_ = new TTendencias;
    // The filter lets the menu item follow the window's showing and hiding, including a close from
    // its own frame.
    tendencias_->installEventFilter(this);
    temporizador_tendencias_.start();
    // One sample is taken at once rather than waiting for the first timer tick.
    alimentar_tendencias();
  }
  tendencias_->show();
  tendencias_->raise();
  tendencias_->activateWindow();
  marcar_menu();
  return tendencias_;
}

void TProceso::alimentar_tendencias() {
  if (tendencias_) tendencias_->anotar(reloj_.elapsed(), instantanea_del_estado());
}

bool TProceso::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto == tendencias_ && (evento->type() == QEvent::Show || evento->type() == QEvent::Hide))
    QTimer::singleShot(0, this, [this] { marcar_menu(); });
  return QObject::eventFilter(objeto, evento);
}

// ---------------------------------------------------------------------------
// Replay

bool TProceso::reproducir(const QString& ruta, QString& error, QStringList& avisos) {
  parar_reproduccion();
  grabacion_leida g = leer_grabacion(local(ruta));
  for (const error_grabacion& e : g.errores) avisos << de_local(texto_error(e));
  if (g.errores_omitidos > 0) avisos << QString("y %1 errores más").arg(g.errores_omitidos);
  // Without a single record, the skipped-line reports become the error and avisos is emptied, so
  // the caller does not show them twice.
  if (g.registros.empty()) {
    // One message with every reason.
    error = "No se puede reproducir " + ruta + ": " +
            (avisos.isEmpty() ? QString("no tiene ninguna línea de datos") : avisos.join('\n'));
    avisos.clear();
    marcar_menu();
    return false;
  }
  if (planta_ != tipo_planta::ninguna) {
    std::fprintf(stderr, "kalovet: la planta se apaga durante la reproducción de %s\n", local(ruta).c_str());
    // A replay and the plant would both write the inputs, so the plant is turned off first.
    poner_planta(tipo_planta::ninguna);
  }
  reproduccion_.emplace(std::move(g.registros));
  ruta_reproduccion_ = ruta;
  reloj_reproduccion_.start();
  marcar_menu();
  // Applies at once any record due at time 0, then schedules the rest.
  tic_reproduccion();
  return true;
}

void TProceso::parar_reproduccion() {
  // The timer is stopped even when no replay exists, so no stray tick follows.
  temporizador_reproduccion_.stop();
  if (!reproduccion_) return;
  reproduccion_.reset();
  marcar_menu();
}

void TProceso::tic_reproduccion() {
  if (!reproduccion_) return;
  // Every record whose time has come is applied; after a late wake several may be due at once.
  for (const registro_grabacion& r : reproduccion_->vencidos(reloj_reproduccion_.elapsed())) aplicar_registro(r);
  if (reproduccion_->terminada()) {
    std::fprintf(stderr, "kalovet: reproducción de %s terminada (%zu registros)\n", local(ruta_reproduccion_).c_str(),
                 reproduccion_->total());
    parar_reproduccion();
    return;
  }
  programar_reproduccion();
}

void TProceso::programar_reproduccion() {
  // Wakes at the next record's time; a far one is waited for in steps of a
  // minute, so that no interval overflows the timer.
  const int64_t falta = std::max<int64_t>(0, *reproduccion_->proximo_ms() - reloj_reproduccion_.elapsed());
  temporizador_reproduccion_.start(int(std::min<int64_t>(falta, 60'000)));
}

void TProceso::aplicar_registro(const registro_grabacion& r) {
  // The inputs only: the outputs in the file are what a controller did.
  for (int n = 0; n < 16; ++n) {
    fijar_DI(n, r.valores.DI[n]);
    fijar_AD_voltios(n, r.valores.AD[n]);
  }
  const RefrescoPanel& refresco = refresco_panel();
  refresco.mostrar_DI();
  refresco.mostrar_AD();
  for (int n = 0; n < 16; ++n) seguir_barra(n);
}

// ---------------------------------------------------------------------------
// Menu

void TProceso::marcar_menu() {
  if (!panel_) return;
  panel_->PlantaNinguna1->setChecked(planta_ == tipo_planta::ninguna);
  panel_->PlantaDeposito1->setChecked(planta_ == tipo_planta::deposito);
  panel_->Grabar1->setChecked(grabando());
  panel_->Reproducir1->setChecked(reproduciendo());
  panel_->Tendencias1->setChecked(tendencias_ && tendencias_->isVisible());
}

void TProceso::Planta1Click(tipo_planta p) {
  // Choosing the plant already running does nothing, so a running tank is not reset to its initial
  // state.
  if (p != planta_) poner_planta(p);
  marcar_menu();
}

void TProceso::Tendencias1Click(bool marcado) {
  if (marcado)
    abrir_tendencias();
  else if (tendencias_)
    tendencias_->hide();
  marcar_menu();
}

void TProceso::Grabar1Click() {
  if (grabando()) {
    parar_grabacion();
  } else {
    // Without a chooser the path is empty, and nothing starts.
    const QString ruta = elegir_ ? elegir_(true, "Grabar") : QString();
    QString error;
    if (!ruta.isEmpty() && !grabar(ruta, error)) avisar(error);
  }
  marcar_menu();
}

void TProceso::Reproducir1Click() {
  if (reproduciendo()) {
    parar_reproduccion();
  } else {
    const QString ruta = elegir_ ? elegir_(false, "Reproducir") : QString();
    if (!ruta.isEmpty()) {
      QString error;
      QStringList avisos;
      if (!reproducir(ruta, error, avisos)) avisar(error);
      if (!avisos.isEmpty()) avisar("Líneas de " + ruta + " que no se reproducen:\n" + avisos.join('\n'));
    }
  }
  marcar_menu();
}

void TProceso::avisar(const QString& texto) {
  std::fprintf(stderr, "kalovet: %s\n", local(texto).c_str());
  QStringList lineas = texto.split('\n');
  // Standard error already has the full text; with 20 lines, the box shows 12 and a line telling
  // of the other 8.
  if (lineas.size() > kAvisosEnCaja) {
    const qsizetype resto = lineas.size() - kAvisosEnCaja;
    lineas.resize(kAvisosEnCaja);
    lineas << QString("(y %1 líneas más en la salida de errores)").arg(resto);
  }
  ventanas::Caja caja;
  caja.titulo = QCoreApplication::applicationName().toStdString();
  caja.texto = lineas.join('\n').toStdString();
  caja.icono = ventanas::Icono::Error;
  // The box appears on the next loop pass, so a warning raised inside a client's write or a
  // refresh does not block that event; caja is copied into the lambda.
  QTimer::singleShot(0, this, [caja] { ventanas::caja_mensaje(caja); });
}
