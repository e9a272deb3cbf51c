// The simulator's live sources on the offscreen platform, with the real panel:
// off by default; the tank plant stepping from the outputs and writing its
// sensors like the panel's handlers do; a person's moves as disturbances;
// recording one line per change; replay at the file's pace with the plant
// off; the menu items, the switches and the messages for bad files.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "ventanas/cajas.h"
#include "simulador/estado.h"
#include "simulador/fp.h"
#include "simulador/grabacion.h"
#include "comun/locale_c.h"
#include "simulador/mensajes.h"
#include "simulador/proceso.h"
#include "soporte/aplicacion_prueba.h"
#include "ventanas/aplicacion.h"
#include "simulador/refresco.h"
#include "simulador/tendencias.h"

namespace {

using ventanas::Caja;
using ventanas::Respuesta;

// Runs the event loop until cond() holds or ms pass; cond()'s last value.
template <typename F>
bool esperar_hasta(F cond, int ms) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > ms) return cond();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

void correr(int ms) {
  esperar_hasta([] { return false; }, ms);
}

void escribir(const QString& ruta, const std::string& texto) {
  std::ofstream f(ruta.toStdString(), std::ios::binary);
  f << texto;
}

bool iguales(const instantanea_tarjeta& a, const instantanea_tarjeta& b) {
  for (int n = 0; n < 16; ++n)
    if (a.DI[n] != b.DI[n] || a.DO[n] != b.DO[n] || a.AD[n] != b.AD[n]) return false;
  return a.DA[0] == b.DA[0] && a.DA[1] == b.DA[1];
}

// A recording line with DI, DO given as in the file and AD0..AD2 set.
std::string linea(int64_t t, const char* di, const char* dout, double ad0, double ad1, double ad2) {
  std::string s = std::to_string(t) + "," + di + "," + dout;
  const double ad[16] = {ad0, ad1, ad2};
  for (double x : ad) s += formato_c(",%f", x);  // the test runs in a decimal-comma locale
  return s + ",0.000000,0.000000\n";
}

const std::string kCabecera = std::string(kCabeceraGrabacion) + "\n";
constexpr const char* kCeros = "0000000000000000";

class Proceso : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    soporte::aplicacion<ventanas::Aplicacion>();
    if (!fprin) fprin = new Tfprin;
  }

  void SetUp() override {
    iniciar_estado();
    ASSERT_TRUE(dir.isValid());
    ventanas::responder_mensajes([this](const Caja& c) {
      cajas.push_back(c);
      return Respuesta::OK;
    });
    p = new TProceso(fprin);
    p->elegir_archivo([this](bool guardar, const QString&) {
      pedidos.push_back(guardar);
      return elegido;
    });
  }

  void TearDown() override {
    delete p;
    ventanas::responder_mensajes(nullptr);
  }

  QString ruta(const char* nombre) const { return dir.filePath(nombre); }
  // The boxes asked for are shown once the current event is done.
  std::vector<Caja>& cajas_mostradas() {
    correr(20);
    return cajas;
  }

  QTemporaryDir dir;
  TProceso* p = nullptr;
  std::vector<Caja> cajas;
  QString elegido;
  std::vector<bool> pedidos;
};

TEST_F(Proceso, ApagadoPorDefectoNadaCorreNiCambia) {
  const int ventanas_antes = int(QApplication::topLevelWidgets().size());
  aplicar_escritura("0000000000000111,1,2");  // valve, pump and heater on
  const instantanea_tarjeta antes = instantanea_del_estado();
  correr(300);
  EXPECT_TRUE(iguales(instantanea_del_estado(), antes));
  EXPECT_EQ(p->planta(), tipo_planta::ninguna);
  EXPECT_FALSE(p->temporizador_planta().isActive());
  EXPECT_FALSE(p->temporizador_tendencias().isActive());
  EXPECT_EQ(p->tendencias(), nullptr);
  EXPECT_FALSE(p->grabando());
  EXPECT_FALSE(p->reproduciendo());
  EXPECT_EQ(int(QApplication::topLevelWidgets().size()), ventanas_antes);
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
  EXPECT_TRUE(fprin->PlantaNinguna1->isChecked());
  EXPECT_FALSE(fprin->PlantaDeposito1->isChecked());
  // The new items come after the old ones: "Salir" is still the first of
  // "Archivo", "Siempre delante" and "Ventana de control" the first two of
  // "Opciones".
  ASSERT_FALSE(fprin->Archivo1->actions().isEmpty());
  EXPECT_EQ(fprin->Archivo1->actions().front(), fprin->Salir1);
  ASSERT_GE(fprin->Opciones1->actions().size(), 2);
  EXPECT_EQ(fprin->Opciones1->actions()[0], fprin->Siempredelante1);
  EXPECT_EQ(fprin->Opciones1->actions()[1], fprin->Ventanadecontrol1);
  for (QAction* a : {fprin->Grabar1, fprin->Reproducir1, fprin->Tendencias1}) {
    EXPECT_TRUE(a->isCheckable()) << a->objectName().toStdString();
    EXPECT_FALSE(a->isChecked()) << a->objectName().toStdString();
  }
  // The panel's refresh routines still do their work behind the seam.
  conmutar_DI(2);
  refresco_panel().mostrar_DI();
  EXPECT_EQ(fprin->lai[2]->text(), "1");
  aplicar_escritura("0000000000000000,0,0");
  EXPECT_EQ(fprin->lao[0]->text(), "0");
}

TEST_F(Proceso, LaPlantaSigueALasSalidasYEscribeSusSensoresComoElPanel) {
  aplicar_escritura("0000000000000010,0,0");  // pump
  p->poner_planta(tipo_planta::deposito);
  EXPECT_TRUE(p->temporizador_planta().isActive());
  EXPECT_TRUE(fprin->PlantaDeposito1->isChecked());
  EXPECT_FALSE(fprin->PlantaNinguna1->isChecked());
  // An empty tank at 20 °C, written at once.
  EXPECT_EQ(leer_AD(0), -3.0);
  EXPECT_EQ(leer_AD(1), -5.0);
  EXPECT_EQ(leer_DI(0), 0);
  EXPECT_EQ(leer_DI(1), 0);

  p->paso_planta(10.0);
  EXPECT_NEAR(p->estado_planta().nivel, 2000, 1e-6);
  // The plant's own voltage, not one rounded to a scroll-bar position: the
  // bar follows without its change handler.
  EXPECT_EQ(leer_AD(1), planta::leer_sensores(p->estado_planta()).voltios_AD1);
  EXPECT_EQ(fprin->bad[1]->value(), 2500);
  EXPECT_EQ(fprin->laad[1]->text(), "-2.500");

  // On the event loop, at real-time pace: the level keeps rising.
  EXPECT_TRUE(esperar_hasta([&] { return p->estado_planta().nivel > 2010; }, 5000));
  EXPECT_EQ(leer_AD(1), planta::leer_sensores(p->estado_planta()).voltios_AD1);

  p->poner_planta(tipo_planta::ninguna);
  EXPECT_FALSE(p->temporizador_planta().isActive());
  const instantanea_tarjeta apagada = instantanea_del_estado();
  correr(200);
  EXPECT_TRUE(iguales(instantanea_del_estado(), apagada));
}

TEST_F(Proceso, UnMovimientoDeUnaPersonaEsUnaPerturbacion) {
  p->poner_planta(tipo_planta::deposito);
  p->paso_planta(0.05);

  // Temperature bar moved by hand to 70 °C: the plant goes on from there.
  fprin->bad[0]->setValue(7000);
  p->paso_planta(0.05);
  EXPECT_NEAR(p->estado_planta().temperatura, 70.0, 0.1);

  // Level moved over the overflow point: the plant's switch turns on.
  fprin->bad[1]->setValue(9499);  // 7599 level units
  p->paso_planta(0.05);
  EXPECT_NEAR(p->estado_planta().nivel, 7599, 1);
  EXPECT_EQ(leer_DI(1), 1);
  EXPECT_EQ(fprin->lai[1]->text(), "1");

  // A click on the overflow lamp holds while the plant's switch stays on...
  QTest::mousePress(fprin->li[1], Qt::LeftButton);
  EXPECT_EQ(leer_DI(1), 0);
  for (int k = 0; k < 3; ++k) p->paso_planta(0.05);
  EXPECT_EQ(leer_DI(1), 0);
  // ...and the plant writes its switch again when it turns off and on.
  aplicar_escritura("0000000000000001,0,0");  // valve open
  p->paso_planta(2.0);
  EXPECT_LT(p->estado_planta().nivel, 7500);
  EXPECT_EQ(leer_DI(1), 0);
  aplicar_escritura("0000000000000010,0,0");  // pump
  p->paso_planta(3.0);
  EXPECT_GT(p->estado_planta().nivel, 7500);
  EXPECT_EQ(leer_DI(1), 1);
}

TEST_F(Proceso, LaGrabacionEscribeUnaLineaPorCambioVengaDeDondeVenga) {
  QString error;
  ASSERT_TRUE(p->grabar(ruta("g.csv"), error)) << error.toStdString();
  EXPECT_TRUE(fprin->Grabar1->isChecked());
  EXPECT_EQ(p->lineas_grabadas(), 1u);                                    // the signals at the start
  aplicar_escritura("0000000000000101,1.5,-2");                           // a client's write
  aplicar_escritura("0000000000000101,1.5,-2");                           // the same again: no change
  QTest::mousePress(fprin->li[4], Qt::LeftButton);                        // a lamp click
  fprin->bad[3]->setValue(fprin->bad[3]->value() == 1234 ? 1235 : 1234);  // a scroll bar
  const double ad3 = leer_AD(3);
  p->poner_planta(tipo_planta::deposito);  // the plant's first write
  p->paso_planta(1.0);                     // the heater warms the tank
  EXPECT_EQ(p->lineas_grabadas(), 6u);
  p->parar_grabacion();
  EXPECT_FALSE(fprin->Grabar1->isChecked());
  const auto tamano = QFileInfo(ruta("g.csv")).size();
  aplicar_escritura("0000000000000000,0,0");
  EXPECT_EQ(QFileInfo(ruta("g.csv")).size(), tamano) << "nothing written once stopped";

  const grabacion_leida g = leer_grabacion(ruta("g.csv").toStdString());
  EXPECT_TRUE(g.errores.empty()) << texto_error(g.errores.front());
  ASSERT_EQ(g.registros.size(), 6u);
  const auto& r = g.registros;
  EXPECT_EQ(r[0].t_ms, 0);
  for (size_t k = 1; k < r.size(); ++k) EXPECT_GE(r[k].t_ms, r[k - 1].t_ms);
  EXPECT_TRUE(r[0].valores.DO[0] == 0 && r[0].valores.DA[0] == 0.0);
  EXPECT_TRUE(r[1].valores.DO[0] == 1 && r[1].valores.DO[2] == 1 && r[1].valores.DO[1] == 0);
  EXPECT_EQ(r[1].valores.DA[0], 1.5);
  EXPECT_EQ(r[1].valores.DA[1], -2.0);
  EXPECT_EQ(r[2].valores.DI[4], 1);
  EXPECT_EQ(r[1].valores.DI[4], 0);
  EXPECT_NEAR(r[3].valores.AD[3], ad3, 1e-6);
  EXPECT_EQ(r[4].valores.AD[0], -3.0);
  EXPECT_EQ(r[4].valores.AD[1], -5.0);
  EXPECT_GT(r[5].valores.AD[0], -3.0);
}

TEST_F(Proceso, LaReproduccionApagaLaPlantaYMueveLasEntradasASuRitmo) {
  escribir(ruta("r.csv"), kCabecera + linea(0, "0001000000000000", "1111111111111111", 1.0, 0.0, -1.25) +
                              linea(150, "0001000000000000", "1111111111111111", 2.0, 0.0, -1.25) +
                              linea(300, kCeros, "1111111111111111", 3.0, 0.0, -1.25));
  p->poner_planta(tipo_planta::deposito);
  QString error;
  QStringList avisos;
  QElapsedTimer reloj;
  reloj.start();
  ASSERT_TRUE(p->reproducir(ruta("r.csv"), error, avisos)) << error.toStdString();
  EXPECT_TRUE(avisos.isEmpty());
  EXPECT_EQ(p->planta(), tipo_planta::ninguna);
  EXPECT_FALSE(p->temporizador_planta().isActive());
  EXPECT_TRUE(fprin->PlantaNinguna1->isChecked());
  EXPECT_TRUE(fprin->Reproducir1->isChecked());
  // The first record at once; the inputs only, the outputs stay.
  EXPECT_EQ(leer_AD(0), 1.0);
  EXPECT_EQ(leer_AD(2), -1.25);
  EXPECT_EQ(leer_DI(3), 1);
  for (int n = 0; n < 16; ++n) EXPECT_EQ(leer_DO(n), 0) << n;
  EXPECT_EQ(fprin->bad[0]->value(), 5999);
  EXPECT_EQ(fprin->laad[0]->text(), " 1.000");

  // Each record no earlier than its time.
  ASSERT_TRUE(esperar_hasta([] { return leer_AD(0) == 2.0; }, 5000));
  EXPECT_GE(reloj.elapsed(), 150);
  ASSERT_TRUE(esperar_hasta([] { return leer_AD(0) == 3.0; }, 5000));
  EXPECT_GE(reloj.elapsed(), 300);
  EXPECT_EQ(leer_DI(3), 0);
  EXPECT_EQ(fprin->lai[3]->text(), "0");
  EXPECT_TRUE(esperar_hasta([&] { return !p->reproduciendo(); }, 2000));
  EXPECT_FALSE(fprin->Reproducir1->isChecked());
  EXPECT_EQ(p->planta(), tipo_planta::ninguna);

  // Switching the plant on ends a replay under way.
  escribir(ruta("larga.csv"), kCabecera + linea(0, kCeros, kCeros, 1, 1, 1) + linea(60000, kCeros, kCeros, 2, 2, 2));
  ASSERT_TRUE(p->reproducir(ruta("larga.csv"), error, avisos));
  fprin->PlantaDeposito1->trigger();
  EXPECT_FALSE(p->reproduciendo());
  EXPECT_FALSE(fprin->Reproducir1->isChecked());
  EXPECT_EQ(p->planta(), tipo_planta::deposito);
}

TEST_F(Proceso, ArchivosQueNoSePuedenUsarDanUnMensajeConElMotivo) {
  QString error;
  EXPECT_FALSE(p->grabar("/no/existe/g.csv", error));
  EXPECT_TRUE(error.contains("/no/existe/g.csv") && error.contains(std::strerror(ENOENT))) << error.toStdString();
  EXPECT_FALSE(p->grabando());

  elegido = "/no/existe/g.csv";
  fprin->Grabar1->trigger();
  EXPECT_FALSE(fprin->Grabar1->isChecked());
  ASSERT_EQ(cajas_mostradas().size(), 1u);
  EXPECT_NE(cajas[0].texto.find("/no/existe/g.csv"), std::string::npos) << cajas[0].texto;
  EXPECT_EQ(cajas[0].icono, ventanas::Icono::Error);
  cajas.clear();

  QStringList avisos;
  EXPECT_FALSE(p->reproducir(ruta("falta.csv"), error, avisos));
  EXPECT_TRUE(error.contains("falta.csv") && error.contains("no se puede abrir")) << error.toStdString();
  escribir(ruta("vacia.csv"), kCabecera);
  EXPECT_FALSE(p->reproducir(ruta("vacia.csv"), error, avisos));
  EXPECT_TRUE(error.contains("ninguna línea de datos")) << error.toStdString();
  EXPECT_FALSE(p->reproduciendo());

  // Malformed lines are skipped and reported; the others are replayed.
  escribir(ruta("mala.csv"), kCabecera + linea(0, kCeros, kCeros, 1, 0, 0) + "100,0002000000000000,x\n" +
                                 linea(200, kCeros, kCeros, 2, 0, 0) + linea(60000, kCeros, kCeros, 3, 0, 0));
  elegido = ruta("mala.csv");
  fprin->Reproducir1->trigger();
  EXPECT_TRUE(p->reproduciendo());
  EXPECT_TRUE(fprin->Reproducir1->isChecked());
  ASSERT_EQ(cajas_mostradas().size(), 1u);
  EXPECT_NE(cajas[0].texto.find("línea 3"), std::string::npos) << cajas[0].texto;
  EXPECT_TRUE(esperar_hasta([] { return leer_AD(0) == 2.0; }, 5000));
  // Chosen again: the replay stops.
  fprin->Reproducir1->trigger();
  EXPECT_FALSE(p->reproduciendo());
  EXPECT_FALSE(fprin->Reproducir1->isChecked());
}

TEST_F(Proceso, ElMenuEnciendeYApagaCadaCosa) {
  fprin->PlantaDeposito1->trigger();
  EXPECT_EQ(p->planta(), tipo_planta::deposito);
  fprin->PlantaNinguna1->trigger();
  EXPECT_EQ(p->planta(), tipo_planta::ninguna);
  EXPECT_FALSE(p->temporizador_planta().isActive());

  elegido = "";  // cancelled
  fprin->Grabar1->trigger();
  EXPECT_FALSE(p->grabando());
  EXPECT_FALSE(fprin->Grabar1->isChecked());
  elegido = ruta("menu.csv");
  fprin->Grabar1->trigger();
  EXPECT_TRUE(p->grabando());
  EXPECT_TRUE(fprin->Grabar1->isChecked());
  EXPECT_EQ(p->archivo_grabacion(), elegido);
  fprin->Grabar1->trigger();  // chosen again: stops without asking
  EXPECT_FALSE(p->grabando());
  EXPECT_FALSE(fprin->Grabar1->isChecked());
  EXPECT_EQ(pedidos, (std::vector<bool>{true, true}));

  fprin->Tendencias1->trigger();
  TTendencias* v = p->tendencias();
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->isVisible());
  EXPECT_TRUE(fprin->Tendencias1->isChecked());
  EXPECT_TRUE(p->temporizador_tendencias().isActive());
  // Fed from the timer, and on every change at once.
  EXPECT_TRUE(esperar_hasta([&] { return v->historial().tamano() >= 3; }, 5000));
  correr(20);
  aplicar_escritura("1000000000000000,0,0");
  EXPECT_EQ(v->historial()[v->historial().tamano() - 1].valores.DO[15], 1);
  v->close();
  EXPECT_TRUE(esperar_hasta([] { return !fprin->Tendencias1->isChecked(); }, 2000));
  fprin->Tendencias1->trigger();
  EXPECT_EQ(p->tendencias(), v);
  EXPECT_TRUE(v->isVisible());
}

TEST_F(Proceso, LosInterruptores) {
  p->aplicar(leer_opciones_proceso({"/Planta:caldera"}));
  EXPECT_EQ(p->planta(), tipo_planta::ninguna);
  ASSERT_EQ(cajas_mostradas().size(), 1u);
  EXPECT_NE(cajas[0].texto.find("caldera"), std::string::npos) << cajas[0].texto;

  escribir(ruta("r.csv"), kCabecera + linea(0, kCeros, kCeros, 1, 1, 1) + linea(60000, kCeros, kCeros, 2, 2, 2));
  const std::string r = ruta("r.csv").toStdString(), g = ruta("g.csv").toStdString();
  p->aplicar(leer_opciones_proceso({"/Planta:deposito", "/Reproducir:" + r, "/Grabar:" + g, "/Tendencias"}));
  EXPECT_TRUE(p->reproduciendo());
  EXPECT_EQ(p->planta(), tipo_planta::ninguna) << "the plant stays off during a replay";
  EXPECT_TRUE(p->grabando());
  ASSERT_NE(p->tendencias(), nullptr);
  EXPECT_TRUE(p->tendencias()->isVisible());
  // The recording began before the replay's first record.
  p->parar_grabacion();
  const grabacion_leida leida = leer_grabacion(g);
  ASSERT_EQ(leida.registros.size(), 2u);
  EXPECT_EQ(leida.registros[1].valores.AD[0], 1.0);
  EXPECT_EQ(cajas_mostradas().size(), 1u);

  p->parar_reproduccion();
  p->aplicar(leer_opciones_proceso({"/Planta:deposito"}));
  EXPECT_EQ(p->planta(), tipo_planta::deposito);
}

}  // namespace
