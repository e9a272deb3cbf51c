// The trend window's data: the last minute of samples kept in a bounded ring
// on simulated time, the envelopes the plot draws and the analog scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "simulador/grabacion.h"
#include "simulador/tendencias_datos.h"
#include "soporte/tabla.h"

namespace {

// A snapshot that carries its time stamp in AD0, so that a test can tell
// which sample was kept.
instantanea_tarjeta marcada(int64_t t_ms) {
  instantanea_tarjeta s;
  s.AD[0] = double(t_ms) / 1000.0;
  s.DO[t_ms / 1000 % 16] = 1;
  return s;
}

// What every history must hold after any feed: times rising, one sample per
// 10 ms slot, the ring's bound, and exactly the last minute plus the sample
// before its left edge (once a minute has passed since the first sample,
// fed at primer_t).
void comprobar_ultimo_minuto(const historial_tendencias& h, int64_t primer_t = 0) {
  ASSERT_FALSE(h.vacio());
  ASSERT_LE(h.tamano(), historial_tendencias::kCapacidad);
  for (size_t i = 1; i < h.tamano(); ++i)
    ASSERT_LT(h[i - 1].t_ms / kRanuraTendenciasMs, h[i].t_ms / kRanuraTendenciasMs) << "sample " << i;
  const int64_t borde = h.ultimo_ms() - kVentanaTendenciasMs;
  if (h.tamano() >= 2) {
    EXPECT_GT(h[1].t_ms, borde) << "a sample before the edge was kept needlessly";
  }
  if (h.ultimo_ms() - primer_t >= kVentanaTendenciasMs) {
    EXPECT_LE(h[0].t_ms, borde) << "the value at the left edge was lost";
  }
}

TEST(HistorialTendencias, GuardaElUltimoMinutoAlRitmoDelSimulador) {
  historial_tendencias h;
  // Three minutes at the simulator's pace (20 a second) plus a change 17 ms
  // after each whole second, starting late in the clock.
  const int64_t t0 = 5'000'000;
  std::vector<int64_t> dados;
  auto anotar = [&](int64_t t) {
    h.anotar(t, marcada(t));
    dados.push_back(t);
  };
  for (int64_t t = t0; t <= t0 + 180'000; t += 50) {
    anotar(t);
    if (t % 1000 == 0) anotar(t + 17);
    comprobar_ultimo_minuto(h, t0);
    if (HasFailure()) return;
  }
  // Every sample fed in the last minute is there, with its own values, and
  // the last one before it.
  const int64_t borde = dados.back() - kVentanaTendenciasMs;
  const auto primero = std::upper_bound(dados.begin(), dados.end(), borde) - 1;
  const std::vector<int64_t> esperados(primero, dados.end());
  ASSERT_EQ(h.tamano(), esperados.size());
  for (size_t i = 0; i < h.tamano(); ++i) {
    EXPECT_EQ(h[i].t_ms, esperados[i]);
    EXPECT_EQ(h[i].valores.AD[0], double(esperados[i]) / 1000.0);
  }
}

TEST(HistorialTendencias, ALaVelocidadQueSeaLaMemoriaEstaAcotada) {
  historial_tendencias h;
  // A client writing every millisecond for two and a half minutes.
  for (int64_t t = 0; t <= 150'000; ++t) h.anotar(t, marcada(t));
  comprobar_ultimo_minuto(h);
  EXPECT_LE(h.tamano(), historial_tendencias::kCapacidad);
  EXPECT_GE(h.tamano(), historial_tendencias::kCapacidad - 2);
  // Each slot keeps the last sample that came in it, so the newest values
  // are always those of the last sample fed.
  EXPECT_EQ(h.ultimo_ms(), 150'000);
  EXPECT_EQ(h[h.tamano() - 1].valores.AD[0], 150.0);
  EXPECT_EQ(h[h.tamano() - 2].t_ms, 149'999);
  EXPECT_EQ(h[h.tamano() - 2].valores.AD[0], 149.999);
}

TEST(HistorialTendencias, TiemposQueRetrocedenONegativos) {
  historial_tendencias h;
  h.anotar(-500, marcada(1));
  EXPECT_EQ(h[0].t_ms, 0);
  h.anotar(2000, marcada(2000));
  // A stamp from the past is taken as the newest one's: it replaces it.
  h.anotar(1000, marcada(1000));
  ASSERT_EQ(h.tamano(), 2u);
  EXPECT_EQ(h[1].t_ms, 2000);
  EXPECT_EQ(h[1].valores.AD[0], 1.0);
  // A jump of more than a minute leaves the last sample before it as the
  // value at the edge.
  h.anotar(500'000, marcada(500'000));
  ASSERT_EQ(h.tamano(), 2u);
  EXPECT_EQ(h[0].t_ms, 2000);
  comprobar_ultimo_minuto(h);
  h.vaciar();
  EXPECT_TRUE(h.vacio());
  EXPECT_EQ(h.ultimo_ms(), 0);
}

TEST(HistorialTendencias, TextoCsvComoUnaGrabacion) {
  historial_tendencias h;
  instantanea_tarjeta a;
  a.DI[0] = 1;
  a.DO[1] = 1;
  a.AD[0] = -3;
  a.DA[0] = 12.5;
  instantanea_tarjeta b = a;
  b.DO[15] = 1;
  b.AD[15] = 0.0005000500050004997;
  h.anotar(70'000, a);
  h.anotar(70'050, b);
  std::string esperado(kCabeceraGrabacion);
  esperado += "\n";
  esperado += "0,1000000000000000,0000000000000010,-3.000000";
  for (int p = 1; p < 16; ++p) esperado += ",0.000000";
  esperado += ",12.500000,0.000000\n";
  esperado += "50,1000000000000000,1000000000000010,-3.000000";
  for (int p = 1; p < 15; ++p) esperado += ",0.000000";
  esperado += ",0.000500,12.500000,0.000000\n";
  EXPECT_EQ(h.texto_csv(), esperado);
  // The text reads back as the samples fed, times from the first.
  std::istringstream entrada(h.texto_csv());
  const grabacion_leida l = leer_grabacion(entrada);
  EXPECT_TRUE(l.errores.empty());
  ASSERT_EQ(l.registros.size(), 2u);
  EXPECT_EQ(l.registros[1].t_ms, 50);
  EXPECT_EQ(l.registros[1].valores.DO[15], 1);
  EXPECT_EQ(historial_tendencias().texto_csv(), std::string(kCabeceraGrabacion) + "\n");
}

// A signal's number and the name the panel gives it; none past either end.
struct FilaNombre {
  const char* nombre;
  int senal;
  std::string esperado;
};

const FilaNombre filas_nombres[] = {
    {.nombre = "primera AD", .senal = 0, .esperado = "AD0"},   {.nombre = "ultima AD", .senal = 15, .esperado = "AD15"},
    {.nombre = "primera DA", .senal = 16, .esperado = "DA1"},  {.nombre = "ultima DA", .senal = 17, .esperado = "DA2"},
    {.nombre = "primera DI", .senal = 18, .esperado = "DI0"},  {.nombre = "ultima DI", .senal = 33, .esperado = "DI15"},
    {.nombre = "primera DO", .senal = 34, .esperado = "DO0"},  {.nombre = "ultima DO", .senal = 49, .esperado = "DO15"},
    {.nombre = "tras la ultima", .senal = 50, .esperado = ""}, {.nombre = "negativa", .senal = -1, .esperado = ""},
};

class NombreSenal : public ::testing::TestWithParam<FilaNombre> {};

TEST_P(NombreSenal, NombresComoEnElPanel) {
  EXPECT_EQ(nombre_senal(GetParam().senal), GetParam().esperado) << GetParam().senal;
}

INSTANTIATE_TEST_SUITE_P(SenalesTendencias, NombreSenal, ::testing::ValuesIn(filas_nombres),
                         soporte::nombre_fila<FilaNombre>);

TEST(SenalesTendencias, ValorDeCadaGrupo) {
  instantanea_tarjeta s;
  s.AD[7] = 1.5;
  s.DA[1] = -2;
  s.DI[3] = 5;  // any non-zero value is on
  s.DO[15] = 1;
  EXPECT_EQ(valor_senal(s, 7), 1.5);
  EXPECT_EQ(valor_senal(s, kPrimeraDA + 1), -2.0);
  EXPECT_EQ(valor_senal(s, kPrimeraDI + 3), 1.0);
  EXPECT_EQ(valor_senal(s, kPrimeraDO + 15), 1.0);
  EXPECT_EQ(valor_senal(s, kPrimeraDO + 14), 0.0);
  EXPECT_EQ(valor_senal(s, 99), 0.0);
}

// Envelopes over 60 columns of one second each, the newest sample at t_fin.
struct Envolvente {
  std::vector<tramo_tendencia> tramos;
  int columnas;
  tramo_tendencia operator()(int k, int x) const { return tramos[size_t(k * columnas + x)]; }
};

Envolvente envolver(const historial_tendencias& h, std::vector<int> senales, int columnas = 60) {
  Envolvente e{{}, columnas};
  calcular_envolventes(h, h.ultimo_ms(), columnas, senales, e.tramos);
  EXPECT_EQ(e.tramos.size(), senales.size() * size_t(columnas));
  return e;
}

bool es(tramo_tendencia t, float lo, float hi) { return t.lo == lo && t.hi == hi; }

TEST(EnvolventesTendencias, EscalonesYPulsosBrevesSeVenEnSuColumna) {
  const int DI0 = kPrimeraDI, DO2 = kPrimeraDO + 2;
  historial_tendencias h;
  instantanea_tarjeta s;
  for (int64_t t = 0; t <= 120'000; t += 50) {
    s.DI[0] = t >= 90'000;                  // a step 30 s before the end
    s.DO[2] = t >= 100'000 && t < 100'050;  // one sample on, 50 ms
    h.anotar(t, s);
  }
  const auto e = envolver(h, {DI0, DO2});
  for (int x = 0; x < 60; ++x) {
    SCOPED_TRACE(x);
    // Column 30 covers [90 s, 91 s): it starts off and turns on.
    if (x < 30)
      EXPECT_TRUE(es(e(0, x), 0, 0));
    else if (x == 30)
      EXPECT_TRUE(es(e(0, x), 0, 1));
    else
      EXPECT_TRUE(es(e(0, x), 1, 1));
    EXPECT_TRUE(es(e(1, x), 0, x == 40 ? 1 : 0));
  }
  // A pulse far shorter than a column, even a single sample of a 10 ms slot.
  historial_tendencias p;
  instantanea_tarjeta off, on;
  on.DO[2] = 1;
  p.anotar(0, off);
  p.anotar(60'000, off);
  p.anotar(30'004, off);  // from the past: taken as 60 s, replaces
  p.anotar(60'010, on);
  p.anotar(60'020, off);
  p.anotar(60'500, off);
  const auto q = envolver(p, {DO2}, 600);
  int columnas_encendidas = 0;
  for (int x = 0; x < 600; ++x) columnas_encendidas += q(0, x).hi == 1;
  EXPECT_EQ(columnas_encendidas, 1);
}

TEST(EnvolventesTendencias, ValorEnElBordeColumnasSinDatosYValoresRaros) {
  const int AD0 = 0, DA1 = kPrimeraDA;
  historial_tendencias h;
  instantanea_tarjeta s;
  s.AD[0] = 2;
  h.anotar(1000, s);  // long before the minute shown: gives the edge's value
  s.AD[0] = std::numeric_limits<double>::quiet_NaN();
  s.DA[0] = std::numeric_limits<double>::infinity();
  h.anotar(100'000, s);
  s.AD[0] = -1;
  s.DA[0] = -1e300;
  h.anotar(120'000, s);
  const auto e = envolver(h, {AD0, DA1});
  // Column 0 starts at 60 s with the value set at 1 s.
  EXPECT_TRUE(es(e(0, 0), 2, 2));
  EXPECT_TRUE(es(e(0, 39), 2, 2));
  // NaN is left out: the column of 100 s shows only the value it started
  // with, and the columns after it show nothing until -1 comes.
  EXPECT_TRUE(es(e(0, 40), 2, 2));
  EXPECT_TRUE(e(0, 41).vacio());
  EXPECT_TRUE(e(0, 58).vacio());
  EXPECT_TRUE(es(e(0, 59), -1, -1));
  // Infinite and huge values are clamped, never infinite.
  EXPECT_TRUE(es(e(1, 45), 1e30f, 1e30f));
  EXPECT_TRUE(es(e(1, 59), -1e30f, 1e30f));

  // A history that begins inside the minute leaves the columns before its
  // first sample empty.
  historial_tendencias corta;
  corta.anotar(0, s);
  corta.anotar(30'000, s);
  const auto c = envolver(corta, {AD0}, 60);
  // The minute shown ends at 30 s, so it starts at -30 s: columns 0..29
  // come before the first sample.
  EXPECT_TRUE(c(0, 29).vacio());
  EXPECT_FALSE(c(0, 30).vacio());
  // Nothing to draw, or nowhere to draw it.
  std::vector<tramo_tendencia> v;
  const int senales[] = {AD0};
  calcular_envolventes(historial_tendencias(), 0, 10, senales, v);
  EXPECT_EQ(v.size(), 10u);
  EXPECT_TRUE(v[0].vacio());
  calcular_envolventes(corta, 30'000, -5, senales, v);
  EXPECT_TRUE(v.empty());
}

// The range asked for (NaN for none), the divisions wanted, and the scale
// the plot gets.
struct FilaEscala {
  const char* nombre;
  double minimo, maximo;
  int divisiones;
  double lo, hi, paso;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const FilaEscala filas_escala[] = {
    {.nombre = "entradas de la tarjeta",
     .minimo = 0,
     .maximo = 0,
     .divisiones = 10,
     .lo = -5,
     .hi = 5,
     .paso = 1},  // the card's inputs: -5..+5 V, a volt a step
    {.nombre = "banda corta",
     .minimo = 0,
     .maximo = 0,
     .divisiones = 4,
     .lo = -5,
     .hi = 5,
     .paso = 5},  // a short band: fewer steps
    {.nombre = "salida a 12.5 V",
     .minimo = -5,
     .maximo = 12.5,
     .divisiones = 10,
     .lo = -6,
     .hi = 14,
     .paso = 2},  // an output at 12.5 V widens it
    {.nombre = "salida a 12.5 V en 4 divisiones",
     .minimo = -5,
     .maximo = 12.5,
     .divisiones = 4,
     .lo = -5,
     .hi = 15,
     .paso = 5},
    {.nombre = "de menos 40 a 0.3", .minimo = -40, .maximo = 0.3, .divisiones = 8, .lo = -40, .hi = 10, .paso = 10},
    {.nombre = "alrededor de 0 en una division",
     .minimo = -3,
     .maximo = 3,
     .divisiones = 1,
     .lo = -5,
     .hi = 5,
     .paso = 5},  // a scale around 0 needs two steps
    {.nombre = "sin divisiones", .minimo = 0, .maximo = 0, .divisiones = 0, .lo = -5, .hi = 5, .paso = 5},
    {.nombre = "mas alla de 1e12",
     .minimo = -1e30,
     .maximo = 1e30,
     .divisiones = 10,
     .lo = -1e12,
     .hi = 1e12,
     .paso = 2e11},  // beyond ±1e12: clamped
    {.nombre = "minimo nan", .minimo = kNaN, .maximo = 3, .divisiones = 10, .lo = -5, .hi = 5, .paso = 1},
};

class Escala : public ::testing::TestWithParam<FilaEscala> {};

TEST_P(Escala, TablaDeRangos) {
  const FilaEscala& c = GetParam();
  const escala_tendencias e = calcular_escala(c.minimo, c.maximo, c.divisiones);
  EXPECT_DOUBLE_EQ(e.lo, c.lo);
  EXPECT_DOUBLE_EQ(e.hi, c.hi);
  EXPECT_DOUBLE_EQ(e.paso, c.paso);
}

INSTANTIATE_TEST_SUITE_P(EscalaTendencias, Escala, ::testing::ValuesIn(filas_escala), soporte::nombre_fila<FilaEscala>);

}  // namespace
