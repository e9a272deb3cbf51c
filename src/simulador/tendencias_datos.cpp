#include "simulador/tendencias_datos.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The slot of a time stamp (never negative: the history takes negative
// stamps as 0).
int64_t ranura(int64_t t_ms) { return t_ms / kRanuraTendenciasMs; }

constexpr float kLimiteValor = 1e30f;

}  // namespace

std::string nombre_senal(int senal) {
  if (senal < 0 || senal >= kSenalesTendencias) return "";
  if (senal < kPrimeraDA) return "AD" + std::to_string(senal);
  if (senal < kPrimeraDI) return "DA" + std::to_string(senal - kPrimeraDA + 1);
  if (senal < kPrimeraDO) return "DI" + std::to_string(senal - kPrimeraDI);
  return "DO" + std::to_string(senal - kPrimeraDO);
}

bool senal_digital(int senal) { return senal >= kPrimeraDI && senal < kSenalesTendencias; }

double valor_senal(const instantanea_tarjeta& s, int senal) {
  if (senal < 0 || senal >= kSenalesTendencias) return 0.0;
  if (senal < kPrimeraDA) return s.AD[senal];
  if (senal < kPrimeraDI) return s.DA[senal - kPrimeraDA];
  if (senal < kPrimeraDO) return s.DI[senal - kPrimeraDI] != 0 ? 1.0 : 0.0;
  return s.DO[senal - kPrimeraDO] != 0 ? 1.0 : 0.0;
}

historial_tendencias::historial_tendencias() : anillo_(kCapacidad) {}

void historial_tendencias::anotar(int64_t t_ms, const instantanea_tarjeta& s) {
  t_ms = std::max<int64_t>(t_ms, 0);
  if (tamano_ > 0) {
    muestra_tendencia& ultima = anillo_[(inicio_ + tamano_ - 1) % kCapacidad];
    t_ms = std::max(t_ms, ultima.t_ms);
    if (ranura(t_ms) == ranura(ultima.t_ms)) {
      ultima = {t_ms, s};
      return;
    }
  }
  if (tamano_ == kCapacidad) {  // cannot happen with one sample per slot; kept as a bound
    inicio_ = (inicio_ + 1) % kCapacidad;
    --tamano_;
  }
  anillo_[(inicio_ + tamano_) % kCapacidad] = {t_ms, s};
  ++tamano_;
  // Drop the oldest sample while the next one still lies at or before the
  // minute's left edge: that next one then gives the value at the edge.
  const int64_t borde = t_ms - kVentanaTendenciasMs;
  while (tamano_ >= 2 && (*this)[1].t_ms <= borde) {
    inicio_ = (inicio_ + 1) % kCapacidad;
    --tamano_;
  }
}

std::string historial_tendencias::texto_csv() const {
  std::string texto(kCabeceraGrabacion);
  texto.push_back('\n');
  texto.reserve(texto.size() + tamano_ * 220);
  const int64_t origen = tamano_ ? (*this)[0].t_ms : 0;
  for (size_t i = 0; i < tamano_; ++i) {
    const muestra_tendencia& m = (*this)[i];
    texto += linea_grabacion(m.t_ms - origen, m.valores);
  }
  return texto;
}

void calcular_envolventes(const historial_tendencias& h, int64_t t_fin, int columnas, std::span<const int> senales,
                          std::vector<tramo_tendencia>& salida) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  columnas = std::max(columnas, 0);
  const size_t n_senales = senales.size();
  salida.assign(n_senales * size_t(columnas), tramo_tendencia{inf, -inf});
  if (columnas == 0 || n_senales == 0 || h.vacio()) return;

  t_fin = std::max<int64_t>(t_fin, 0);  // the history's stamps are never negative
  const int64_t t_ini = t_fin - kVentanaTendenciasMs;
  // Column of a time at or after t_ini, the newest columns taking t_fin and
  // anything later.
  auto columna = [&](int64_t t) {
    const int64_t x = (t - t_ini) * columnas / kVentanaTendenciasMs;
    return int(std::clamp<int64_t>(x, 0, columnas - 1));
  };
  auto incluir = [&](const instantanea_tarjeta& s, int x) {
    for (size_t k = 0; k < n_senales; ++k) {
      const double v = valor_senal(s, senales[k]);
      if (std::isnan(v)) continue;
      const float f = float(std::clamp(v, double(-kLimiteValor), double(kLimiteValor)));
      tramo_tendencia& t = salida[k * size_t(columnas) + size_t(x)];
      t.lo = std::min(t.lo, f);
      t.hi = std::max(t.hi, f);
    }
  };

  // The first sample after the left edge; the one before it (if any) holds
  // its value from column 0.
  size_t i = 0;
  {
    size_t a = 0, b = h.tamano();
    while (a < b) {
      const size_t m = (a + b) / 2;
      if (h[m].t_ms <= t_ini)
        a = m + 1;
      else
        b = m;
    }
    i = a;
  }
  const instantanea_tarjeta* vigente = i > 0 ? &h[i - 1].valores : nullptr;
  int x_libre = 0;  // first column that the held value has not yet covered
  for (; i < h.tamano() && h[i].t_ms <= t_fin; ++i) {
    const int x = columna(h[i].t_ms);
    if (vigente)
      for (int c = x_libre; c <= x; ++c) incluir(*vigente, c);
    incluir(h[i].valores, x);
    vigente = &h[i].valores;
    x_libre = x + 1;
  }
  if (vigente)
    for (int c = x_libre; c < columnas; ++c) incluir(*vigente, c);
}

escala_tendencias calcular_escala(double minimo, double maximo, int max_divisiones) {
  constexpr double kLimite = 1e12;
  if (std::isnan(minimo) || std::isnan(maximo)) minimo = maximo = 0;
  minimo = std::clamp(std::min(minimo, -5.0), -kLimite, kLimite);
  maximo = std::clamp(std::max(maximo, 5.0), -kLimite, kLimite);
  max_divisiones = std::max(max_divisiones, 2);  // a scale around 0 takes two
  // Steps 1, 2, 5, 10, 20, ... from the smallest that could fit.
  const double bruto = (maximo - minimo) / max_divisiones;
  double potencia = std::pow(10.0, std::floor(std::log10(bruto)));
  static constexpr double kFactores[] = {1, 2, 5};
  for (int intento = 0; intento < 40; ++intento) {
    for (double f : kFactores) {
      const double paso = f * potencia;
      const double lo = std::floor(minimo / paso) * paso;
      const double hi = std::ceil(maximo / paso) * paso;
      if ((hi - lo) / paso <= max_divisiones + 1e-9) return {lo, hi, paso};
    }
    potencia *= 10;
  }
  return {minimo, maximo, maximo - minimo};  // not reached: a step past the whole range fits
}
