// The trend window on the offscreen platform, in a decimal-comma locale
// (LC_ALL=es_ES.UTF-8): what the signals chosen draw, scrolling with the
// samples' time, pause, saving the picture and the data, and the bound on
// repaints.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <unistd.h>

#include "ventanas/cajas.h"
#include "simulador/grabacion.h"
#include "planta/modelo_deposito.h"
#include "ventanas/aplicacion.h"
#include "soporte/aplicacion_prueba.h"
#include "soporte/carpeta_temporal.h"
#include "simulador/tendencias.h"

namespace {

namespace fs = std::filesystem;

constexpr int AD0 = 0, AD1 = 1, AD2 = 2, DA1 = kPrimeraDA, DA2 = kPrimeraDA + 1;
constexpr int DI0 = kPrimeraDI, DI1 = kPrimeraDI + 1, DI3 = kPrimeraDI + 3, DI4 = kPrimeraDI + 4;
constexpr int DO0 = kPrimeraDO, DO1 = kPrimeraDO + 1, DO2 = kPrimeraDO + 2, DO15 = kPrimeraDO + 15;

using Senal = std::function<instantanea_tarjeta(int64_t t_ms)>;

// Feeds samples every `paso` ms from `desde` to `hasta`, both included.
void alimentar(TTendencias& v, int64_t desde, int64_t hasta, int64_t paso, const Senal& f) {
  for (int64_t t = desde; t <= hasta; t += paso) v.anotar(t, f(t));
}

// A minute in which each of AD0, DA2, DI3 and DO15 moves: a sine, a ramp and
// two square waves.
instantanea_tarjeta movida(int64_t t) {
  instantanea_tarjeta s;
  s.AD[0] = 4 * std::sin(double(t) / 3000.0);
  s.DA[1] = -4 + 8 * double(t % 60'000) / 60'000.0;
  s.DI[3] = (t / 5000) % 2;
  s.DO[15] = (t / 7000) % 2;
  return s;
}

QImage foto(TTendencias& v) { return v.grafica->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Pixels of the signal's colour inside r (the whole picture if r is empty).
int pixeles(const QImage& img, int senal, QRect r = {}) {
  if (r.isEmpty()) r = img.rect();
  r &= img.rect();
  const QRgb c = TTendencias::color_senal(senal).rgb();
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += img.pixel(x, y) == c;
  return n;
}

// The band where a signal's trace lies.
QRect banda(const TTendencias& v, int senal) {
  return senal_digital(senal) ? v.grafica->carril(senal) : v.grafica->area_analogica();
}

std::unique_ptr<TTendencias> ventana_mostrada() {
  soporte::aplicacion<ventanas::Aplicacion>();
  auto v = std::make_unique<TTendencias>();
  v->show();
  QCoreApplication::processEvents();
  return v;
}

std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Folders for the files the tests write, removed when the program ends.
const fs::path& carpeta_base() {
  static const soporte::CarpetaTemporal carpeta("kalovet-tendencias");
  static const fs::path base = carpeta.ruta();
  return base;
}

fs::path carpeta_prueba(const std::string& nombre) {
  const fs::path d = carpeta_base() / nombre;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

TEST(Tendencias, ElLocaleDelProcesoUsaComa) {
  // Without the comma the checks of the number format below prove nothing.
  soporte::aplicacion<ventanas::Aplicacion>();
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
}

TEST(Tendencias, TextosYListaDeSenales) {
  auto v = ventana_mostrada();
  EXPECT_EQ(v->windowTitle(), "Tendencias");
  EXPECT_EQ(v->b_pausa->text(), "Pausa");
  EXPECT_TRUE(v->b_pausa->isCheckable());
  EXPECT_EQ(v->b_imagen->text(), QString::fromUtf8("Guardar imagen…"));
  EXPECT_EQ(v->b_datos->text(), QString::fromUtf8("Guardar datos…"));
  const char* grupos[] = {"Entradas analógicas", "Salidas analógicas", "Entradas digitales", "Salidas digitales"};
  int hijos = 0;
  for (int g = 0; g < 4; ++g) {
    EXPECT_EQ(v->grupos[g]->text(0), QString::fromUtf8(grupos[g]));
    hijos += v->grupos[g]->childCount();
  }
  EXPECT_EQ(hijos, kSenalesTendencias);
  for (int s = 0; s < kSenalesTendencias; ++s) {
    EXPECT_EQ(v->item_senal[s]->text(0).toStdString(), nombre_senal(s));
    EXPECT_TRUE(v->senal_visible(s)) << "every signal is shown at first";
  }
  // A group's box chooses all of its signals.
  v->grupos[2]->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(v->senal_visible(DI0));
  EXPECT_FALSE(v->senal_visible(kPrimeraDO - 1));
  EXPECT_TRUE(v->senal_visible(DO0));
  EXPECT_EQ(v->senales_visibles().size(), size_t(kSenalesTendencias - 16));
}

TEST(Tendencias, LaSeleccionCambiaLoQueSeDibuja) {
  auto v = ventana_mostrada();
  alimentar(*v, 0, 60'000, 50, movida);
  for (int senal : {AD0, DA2, DI3, DO15}) {
    SCOPED_TRACE(nombre_senal(senal));
    QImage img = foto(*v);
    EXPECT_GT(pixeles(img, senal, banda(*v, senal)), 200) << "shown, its trace is drawn in its band";
    v->mostrar_senal(senal, false);
    img = foto(*v);
    EXPECT_EQ(pixeles(img, senal), 0) << "hidden, not one pixel of its colour";
    if (senal_digital(senal)) {
      EXPECT_TRUE(v->grafica->carril(senal).isEmpty()) << "its lane goes with it";
    }
    // The others stay.
    for (int otra : {AD0, DA2, DI3, DO15})
      if (otra != senal && v->senal_visible(otra)) {
        EXPECT_GT(pixeles(img, otra), 0) << nombre_senal(otra);
      }
    v->mostrar_senal(senal, true);
    EXPECT_GT(pixeles(foto(*v), senal, banda(*v, senal)), 200) << "shown again";
  }
  // Only digital lines: they take the whole height; only analog ones: no lane.
  for (int s = 0; s < kSenalesTendencias; ++s) v->mostrar_senal(s, s == DI3);
  QImage img = foto(*v);
  EXPECT_TRUE(v->grafica->area_analogica().isEmpty());
  EXPECT_GT(v->grafica->carril(DI3).height(), 16);
  EXPECT_GT(pixeles(img, DI3), 0);
  for (int s = 0; s < kSenalesTendencias; ++s) v->mostrar_senal(s, s == AD0);
  img = foto(*v);
  EXPECT_TRUE(v->grafica->carril(DI3).isEmpty());
  EXPECT_EQ(pixeles(img, DI3), 0);
  EXPECT_GT(pixeles(img, AD0), 0);
}

TEST(Tendencias, ValoresNoFinitosOEnormesQuedanDentroDeLaBanda) {
  // A write message can leave any double in an analog output.
  auto v = ventana_mostrada();
  alimentar(*v, 0, 60'000, 50, [](int64_t t) {
    instantanea_tarjeta s;
    s.AD[0] = t < 30'000 ? 1e300 : -1e300;
    s.DA[0] = (t / 1000) % 2 ? std::numeric_limits<double>::infinity() : 2.0;
    s.DA[1] = std::numeric_limits<double>::quiet_NaN();
    return s;
  });
  const QImage img = foto(*v);
  const QRect r = v->grafica->area_analogica();
  EXPECT_DOUBLE_EQ(v->grafica->escala().hi, 1e12);
  EXPECT_DOUBLE_EQ(v->grafica->escala().lo, -1e12);
  for (int senal : {AD0, DA1}) {
    SCOPED_TRACE(nombre_senal(senal));
    EXPECT_GT(pixeles(img, senal, r), 100);
    EXPECT_EQ(pixeles(img, senal, r), pixeles(img, senal)) << "every pixel of the trace inside the band";
  }
  EXPECT_EQ(pixeles(img, DA2), 0) << "NaN is not drawn";
}

// The first column of DI0's lane where the trace stands high (on).
int primera_columna_encendida(TTendencias& v) {
  const QImage img = foto(v);
  const QRect r = v.grafica->carril(DI0);
  const QRgb c = TTendencias::color_senal(DI0).rgb();
  for (int x = r.left(); x <= r.right(); ++x)
    for (int y = r.top(); y < r.top() + r.height() / 2; ++y)
      if (img.pixel(x, y) == c) return x - r.left();
  return -1;
}

TEST(Tendencias, LaGraficaSeDesplazaConElTiempo) {
  auto v = ventana_mostrada();
  for (int s = 0; s < kSenalesTendencias; ++s) v->mostrar_senal(s, s == DI0);
  // DI0 turns on at 30 s.
  const Senal escalon = [](int64_t t) {
    instantanea_tarjeta s;
    s.DI[0] = t >= 30'000;
    return s;
  };
  alimentar(*v, 0, 60'000, 50, escalon);
  const int ancho = v->grafica->carril(DI0).width();
  ASSERT_GT(ancho, 300);
  // At 60 s the step is half way along; 15 s later a quarter of the way;
  // 30 s later at the left edge, and stays there as it leaves the minute.
  // Each row feeds on from where the previous one stopped.
  struct Fila {
    const char* nombre;
    int64_t hasta;
    double fraccion;
  };
  const Fila filas[] = {
      {.nombre = "a los 60 s", .hasta = 60'000, .fraccion = 0.5},
      {.nombre = "a los 75 s", .hasta = 75'000, .fraccion = 0.25},
      {.nombre = "a los 90 s", .hasta = 90'000, .fraccion = 0.0},
      {.nombre = "a los 100 s", .hasta = 100'000, .fraccion = 0.0},
  };
  for (const Fila& c : filas) {
    SCOPED_TRACE(c.nombre);
    alimentar(*v, v->historial().ultimo_ms() + 50, c.hasta, 50, escalon);
    const int esperado = int(c.fraccion * ancho);
    EXPECT_NEAR(primera_columna_encendida(*v), esperado, 1) << "at " << c.hasta << " ms";
  }
}

TEST(Tendencias, LaPausaCongelaLaImagenYElMuestreoSigue) {
  auto v = ventana_mostrada();
  alimentar(*v, 0, 60'000, 50, movida);
  const QImage antes = foto(*v);
  v->b_pausa->click();
  ASSERT_TRUE(v->en_pausa());
  EXPECT_TRUE(v->b_pausa->isChecked());
  const QImage en_pausa = foto(*v);
  // Ten more seconds, with DO0 on from 65 s.
  alimentar(*v, 60'050, 70'000, 50, [](int64_t t) {
    instantanea_tarjeta s = movida(t);
    s.DO[0] = t >= 65'000;
    return s;
  });
  QCoreApplication::processEvents();
  EXPECT_EQ(foto(*v), en_pausa) << "the picture does not move in pause";
  EXPECT_NE(en_pausa, antes) << "it says it is paused";
  EXPECT_EQ(v->historial().ultimo_ms(), 70'000) << "sampling goes on";

  // In pause, the data saved is the minute shown, up to the pause.
  const fs::path d = carpeta_prueba("pausa");
  QString error;
  ASSERT_TRUE(v->guardar_datos(QString::fromStdString((d / "p.csv").string()), error)) << error.toStdString();
  std::istringstream csv(leer(d / "p.csv"));
  const grabacion_leida l = leer_grabacion(csv);
  ASSERT_FALSE(l.registros.empty());
  EXPECT_EQ(l.registros.back().t_ms - l.registros.front().t_ms, 60'000);
  EXPECT_EQ(l.registros.back().valores.DO[0], 0);

  // The signals shown can change in pause, still on the frozen minute: DI3's
  // trace is where it was.
  v->mostrar_senal(AD0, false);
  const QImage sin_AD0 = foto(*v);
  EXPECT_EQ(pixeles(sin_AD0, AD0), 0);
  const QRect carril_DI3 = banda(*v, DI3);
  EXPECT_EQ(sin_AD0.copy(carril_DI3), en_pausa.copy(carril_DI3));
  v->mostrar_senal(AD0, true);

  // Resuming shows the last minute, the time in pause included: DO0's
  // change made in pause appears.
  v->b_pausa->click();
  EXPECT_FALSE(v->en_pausa());
  EXPECT_FALSE(v->b_pausa->isChecked());
  const QImage despues = foto(*v);
  EXPECT_NE(despues, antes);
  // DO0 on for the last 5 s: its trace stands high in the top half of its
  // lane over a twelfth of the width.
  QRect arriba = banda(*v, DO0);
  arriba.setHeight(arriba.height() / 2);
  EXPECT_EQ(pixeles(antes, DO0, arriba), 0);
  EXPECT_NEAR(pixeles(despues, DO0, arriba), arriba.width() / 12, 3);
}

TEST(Tendencias, LosDatosGuardadosSonLasLineasDeLasMuestras) {
  auto v = ventana_mostrada();
  const int64_t t0 = 123'456;
  std::string esperado(kCabeceraGrabacion);
  esperado += "\n";
  for (int i = 0; i < 300; ++i) {
    instantanea_tarjeta s;
    for (int p = 0; p < 16; ++p) s.AD[p] = p * 0.25 - 2 + i * 1e-3;
    s.DI[i % 16] = 1;
    s.DO[(i * 3) % 16] = 1;
    s.DA[0] = 12.5;
    s.DA[1] = -i * 0.5;
    const int64_t t = t0 + i * 37;
    v->anotar(t, s);
    esperado += linea_grabacion(t - t0, s);
  }
  const fs::path d = carpeta_prueba("datos");
  const QString ruta = QString::fromStdString((d / "t.csv").string());
  QString error;
  ASSERT_TRUE(v->guardar_datos(ruta, error)) << error.toStdString();
  const std::string texto = leer(d / "t.csv");
  EXPECT_EQ(texto, esperado);
  // Points, not the process's commas.
  EXPECT_NE(texto.find("\n0,1000000000000000,0000000000000001,-2.000000,-1.750000,"), std::string::npos);
  EXPECT_EQ(texto.find("12,5"), std::string::npos);

  // A folder that does not exist: refused with the path in the reason, and
  // nothing written.
  const fs::path mala = d / "no-existe" / "t.csv";
  error.clear();
  EXPECT_FALSE(v->guardar_datos(QString::fromStdString(mala.string()), error));
  EXPECT_TRUE(error.contains(QString::fromStdString(mala.string()))) << error.toStdString();
  EXPECT_FALSE(fs::exists(mala));

  // Through the button: the path chosen gets the same text; a failure is
  // shown in a box; no path chosen writes nothing.
  QString titulo_pedido;
  QString respuesta = QString::fromStdString((d / "boton.csv").string());
  v->elegir_archivo([&](const QString& titulo, const QString&, const QString&, const QString& sufijo) {
    titulo_pedido = titulo;
    EXPECT_EQ(sufijo, "csv");
    return respuesta;
  });
  std::vector<ventanas::Caja> cajas;
  ventanas::responder_mensajes([&](const ventanas::Caja& c) {
    cajas.push_back(c);
    return ventanas::Respuesta::OK;
  });
  v->b_datos->click();
  EXPECT_EQ(titulo_pedido, "Guardar datos");
  EXPECT_EQ(leer(d / "boton.csv"), esperado);
  EXPECT_TRUE(cajas.empty());
  respuesta = QString::fromStdString(mala.string());
  v->b_datos->click();
  ASSERT_EQ(cajas.size(), 1u);
  EXPECT_NE(cajas[0].texto.find(mala.string()), std::string::npos) << cajas[0].texto;
  respuesta.clear();
  v->b_datos->click();
  EXPECT_EQ(cajas.size(), 1u);
  ventanas::responder_mensajes({});
}

// A minute of the tank under simple rules (pump below 7,000, heater in a
// 25-35 °C band, valve opened by hand for a while), a sine written on DA1 by
// a client, a slider moved on AD2 and a lamp clicked on DI4: the picture
// for the kit's documentation.
void minuto_de_deposito(TTendencias& v) {
  planta::estado e{};
  planta::actuadores a{};
  instantanea_tarjeta s;
  s.AD[2] = -2;
  for (int64_t t = 0; t <= 60'000; t += 50) {
    e = planta::paso(e, a, 0.05);
    const planta::sensores x = planta::leer_sensores(e);
    s.AD[0] = x.voltios_AD0;
    s.AD[1] = x.voltios_AD1;
    s.DI[0] = x.sobrecalentamiento_DI0;
    s.DI[1] = x.rebose_DI1;
    s.DI[4] = t >= 41'000 && t < 52'000;
    if (t == 20'000) s.AD[2] = 1.5;
    if (t == 45'000) s.AD[2] = 3.25;
    s.DA[0] = 3 * std::sin(double(t) * 2 * M_PI / 20'000);
    if (t % 500 == 0) {  // the controller's tick
      a.bomba = e.nivel < 7000;
      if (e.temperatura < 25) a.calentador = true;
      if (e.temperatura > 35) a.calentador = false;
      a.valvula = t >= 38'000 && t < 50'000;
      s.DO[0] = a.valvula;
      s.DO[1] = a.bomba;
      s.DO[2] = a.calentador;
    }
    v.anotar(t, s);
  }
}

TEST(Tendencias, LaImagenGuardadaTieneElTamanoDeLaVentana) {
  auto v = ventana_mostrada();
  for (int s = 0; s < kSenalesTendencias; ++s)
    v->mostrar_senal(s, s == AD0 || s == AD1 || s == AD2 || s == DA1 || s == DI0 || s == DI1 || s == DI4 || s == DO0 ||
                            s == DO1 || s == DO2);
  minuto_de_deposito(*v);
  QCoreApplication::processEvents();
  // Written into the test's folder, where the documentation's picture is
  // taken from.
  const QString ruta = "tendencias_muestra.png";
  QString error;
  ASSERT_TRUE(v->guardar_imagen(ruta, error)) << error.toStdString();
  QImage png;
  ASSERT_TRUE(png.load(ruta, "PNG"));
  EXPECT_EQ(png.size(), v->size());
  // The picture holds the plot as the window shows it.
  png = png.convertToFormat(QImage::Format_RGB32);
  const QImage grafica = foto(*v);
  EXPECT_EQ(png.copy(QRect(v->grafica->pos(), v->grafica->size())), grafica);
  for (int senal : {AD0, AD1, DA1, DO1, DO2}) EXPECT_GT(pixeles(png, senal), 50) << nombre_senal(senal);

  const fs::path mala = carpeta_prueba("imagen") / "no-existe" / "t.png";
  error.clear();
  EXPECT_FALSE(v->guardar_imagen(QString::fromStdString(mala.string()), error));
  EXPECT_TRUE(error.contains(QString::fromStdString(mala.string()))) << error.toStdString();
  EXPECT_FALSE(fs::exists(mala));
}

class ContadorPintadas : public QObject {
 public:
  int pintadas = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++pintadas;
    return false;
  }
};

TEST(Tendencias, RepintaComoMuchoVeinteVecesPorSegundo) {
  auto v = ventana_mostrada();
  ContadorPintadas contador;
  v->grafica->installEventFilter(&contador);
  // A client changing the store a thousand times a second, for half a
  // second of real time, each change handled on its own pass of the loop.
  QElapsedTimer reloj;
  reloj.start();
  int64_t t = 0;
  while (reloj.elapsed() < 500) {
    v->anotar(t, movida(t));
    ++t;
    QCoreApplication::processEvents();
  }
  const double ms = double(reloj.elapsed());
  EXPECT_GE(contador.pintadas, 2) << "it does repaint";
  EXPECT_LE(contador.pintadas, int(ms / 50) + 2) << "in " << ms << " ms, " << t << " samples";
  // Nothing fed in pause repaints.
  v->pausar(true);
  QCoreApplication::processEvents();
  contador.pintadas = 0;
  for (int i = 0; i < 100; ++i) {
    v->anotar(t, movida(t));
    ++t;
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(contador.pintadas, 0);
}

}  // namespace
