#include "simulador/grabacion.h"

#include "simulador/estado.h"
#include "comun/locale_c.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

namespace {

constexpr int kCampos = 3 + 16 + 2;

// Appends "," and v as "%f" writes it in the C locale. For a finite double,
// std::to_chars in fixed notation with six decimals gives the same characters
// (both round the exact binary value) at a tenth of the cost, which counts when
// a client writes thousands of times a second; infinities and NaN go through
// printf itself, so that their spelling is exactly "%f"'s.
void anadir_f(std::string& s, double v) {
  s.push_back(',');
  if (std::isfinite(v)) {
    char buffer[400];  // the largest double takes 316 characters
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    s.append(buffer, r.ptr);
  } else {
    s += formato_c("%f", v);
  }
}

// Everything of a line but its t_ms: ",DI,DO,AD0,...,DA2\n".
std::string cuerpo_linea(const instantanea_tarjeta& s) {
  std::string c;
  c.reserve(200);
  c.push_back(',');
  for (int p = 0; p < 16; ++p) c.push_back(s.DI[p] != 0 ? '1' : '0');
  c.push_back(',');
  for (int p = 0; p < 16; ++p) c.push_back(s.DO[15 - p] != 0 ? '1' : '0');
  for (double v : s.AD) anadir_f(c, v);
  for (double v : s.DA) anadir_f(c, v);
  c.push_back('\n');
  return c;
}

locale_t locale_c() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

bool es_digito(char c) { return c >= '0' && c <= '9'; }

// [+-]digits[.digits][(e|E)[+-]digits], with at least one digit in the
// mantissa: the decimal forms that "%f" and "%lf" share, and nothing else.
bool es_decimal(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t cifras = 0;
  while (i < t.size() && es_digito(t[i])) ++i, ++cifras;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && es_digito(t[i])) ++i, ++cifras;
  }
  if (cifras == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exponente = 0;
    while (i < t.size() && es_digito(t[i])) ++i, ++exponente;
    if (exponente == 0) return false;
  }
  return i == t.size();
}

// A finite decimal number, read in the C locale. A value too small for a
// double reads as the nearest one (0 at last); one too large is refused.
bool leer_voltios(std::string_view t, double& v) {
  if (!es_decimal(t)) return false;
  const std::string copia(t);
  char* fin = nullptr;
  v = strtod_l(copia.c_str(), &fin, locale_c());
  return fin == copia.c_str() + copia.size() && std::isfinite(v);
}

bool leer_bits(std::string_view t) {
  return t.size() == 16 && std::all_of(t.begin(), t.end(), [](char c) { return c == '0' || c == '1'; });
}

std::string entre_comillas(std::string_view t) {
  // A field is quoted as it is, cut short if long, so a message stays a line.
  constexpr size_t kMax = 40;
  std::string r = "\"";
  r.append(t.substr(0, kMax));
  if (t.size() > kMax) r += "...";
  r += "\"";
  return r;
}

std::string nombre_campo(int k) {
  if (k < 19) return "AD" + std::to_string(k - 3);
  return "DA" + std::to_string(k - 18);
}

}  // namespace

instantanea_tarjeta instantanea_del_estado() {
  instantanea_tarjeta s;
  for (int p = 0; p < 16; ++p) {
    s.DI[p] = leer_DI(p);
    s.DO[p] = leer_DO(p);
    s.AD[p] = leer_AD(p);
  }
  s.DA[0] = leer_DA(0);
  s.DA[1] = leer_DA(1);
  return s;
}

std::string linea_grabacion(int64_t t_ms, const instantanea_tarjeta& s) {
  return std::to_string(t_ms) + cuerpo_linea(s);
}

std::string texto_error(const error_grabacion& e) {
  if (e.linea == 0) return "archivo: " + e.mensaje;
  return "línea " + std::to_string(e.linea) + ": " + e.mensaje;
}

std::optional<registro_grabacion> leer_linea_grabacion(std::string_view linea, std::string& error) {
  if (!linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
  std::string_view campos[kCampos];
  int n = 0;
  for (size_t inicio = 0;;) {
    const size_t coma = linea.find(',', inicio);
    const std::string_view campo = linea.substr(inicio, coma == std::string_view::npos ? linea.npos : coma - inicio);
    if (n < kCampos) campos[n] = campo;
    ++n;
    if (coma == std::string_view::npos) break;
    inicio = coma + 1;
  }
  if (n != kCampos) {
    error = "se esperaban " + std::to_string(kCampos) + " campos separados por comas y hay " + std::to_string(n);
    return std::nullopt;
  }
  registro_grabacion r;
  const std::string_view t = campos[0];
  if (t.empty() || t.size() > 18 || !std::all_of(t.begin(), t.end(), es_digito)) {
    error = "t_ms " + entre_comillas(t) + " no es un número entero de milisegundos (0 a 18 cifras)";
    return std::nullopt;
  }
  for (char c : t) r.t_ms = r.t_ms * 10 + (c - '0');
  if (!leer_bits(campos[1])) {
    error = "DI " + entre_comillas(campos[1]) + " no son 16 caracteres 0 o 1";
    return std::nullopt;
  }
  if (!leer_bits(campos[2])) {
    error = "DO " + entre_comillas(campos[2]) + " no son 16 caracteres 0 o 1";
    return std::nullopt;
  }
  for (int p = 0; p < 16; ++p) {
    r.valores.DI[p] = campos[1][p] == '1';
    r.valores.DO[15 - p] = campos[2][p] == '1';
  }
  for (int k = 3; k < kCampos; ++k) {
    double v = 0;
    if (!leer_voltios(campos[k], v)) {
      error = nombre_campo(k) + " " + entre_comillas(campos[k]) + " no es un número decimal finito";
      return std::nullopt;
    }
    (k < 19 ? r.valores.AD[k - 3] : r.valores.DA[k - 19]) = v;
  }
  return r;
}

grabacion_leida leer_grabacion(std::istream& entrada) {
  grabacion_leida g;
  auto informar = [&g](size_t linea, std::string mensaje) {
    if (g.errores.size() < grabacion_leida::kMaxErrores) {
      g.errores.push_back({linea, std::move(mensaje)});
    } else {
      ++g.errores_omitidos;
    }
  };
  // One more than the longest line, for a "\r", and one for the terminator.
  std::vector<char> buffer(kMaxLineaGrabacion + 2);
  size_t numero = 0;
  while (true) {
    entrada.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const size_t extraidos = static_cast<size_t>(entrada.gcount());
    if (entrada.bad()) {
      informar(numero + 1, "error de lectura");
      break;
    }
    if (entrada.eof()) {
      // Characters after the last "\n": a line cut short while being written.
      if (extraidos > 0) informar(numero + 1, "línea sin fin de línea (cortada al escribirla)");
      break;
    }
    ++numero;
    if (entrada.fail()) {
      informar(numero, "línea de más de " + std::to_string(kMaxLineaGrabacion) + " caracteres");
      entrada.clear();
      entrada.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      if (entrada.eof()) break;
      continue;
    }
    std::string_view linea(buffer.data(), extraidos - 1);  // without the "\n"
    if (numero == 1 && linea.starts_with("\xEF\xBB\xBF")) linea.remove_prefix(3);
    std::string_view sin_retorno = linea;
    if (!sin_retorno.empty() && sin_retorno.back() == '\r') sin_retorno.remove_suffix(1);
    if (sin_retorno.size() > kMaxLineaGrabacion) {
      informar(numero, "línea de más de " + std::to_string(kMaxLineaGrabacion) + " caracteres");
      continue;
    }
    if (sin_retorno == kCabeceraGrabacion) {
      if (numero != 1) informar(numero, "cabecera repetida");
      continue;
    }
    if (sin_retorno.empty()) {
      informar(numero, "línea vacía");
      continue;
    }
    std::string error;
    std::optional<registro_grabacion> r = leer_linea_grabacion(linea, error);
    if (numero == 1) {
      informar(numero, r ? "falta la cabecera; la línea se toma como datos" : "falta la cabecera");
      if (!r) continue;
    }
    if (!r) {
      informar(numero, std::move(error));
      continue;
    }
    if (!g.registros.empty() && r->t_ms < g.registros.back().t_ms) {
      informar(numero, "t_ms " + std::to_string(r->t_ms) + " es menor que el de la línea anterior (" +
                           std::to_string(g.registros.back().t_ms) + ")");
      continue;
    }
    g.registros.push_back(*r);
  }
  if (numero == 0 && g.errores.empty() && g.errores_omitidos == 0) informar(0, "archivo vacío: falta la cabecera");
  return g;
}

grabacion_leida leer_grabacion(const std::string& ruta) {
  std::ifstream archivo(ruta, std::ios::binary);
  if (!archivo) {
    grabacion_leida g;
    g.errores.push_back({0, "no se puede abrir " + ruta + ": " + std::strerror(errno)});
    return g;
  }
  return leer_grabacion(archivo);
}

std::optional<escritor_grabacion> escritor_grabacion::abrir(const std::string& ruta, std::string& error) {
  const int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "no se puede crear " + ruta + ": " + std::strerror(errno);
    return std::nullopt;
  }
  escritor_grabacion e(fd);
  std::string linea(kCabeceraGrabacion);
  linea.push_back('\n');
  if (!e.escribir(linea, error)) {
    error = "no se puede escribir en " + ruta + ": " + error;
    return std::nullopt;
  }
  return e;
}

escritor_grabacion::escritor_grabacion(escritor_grabacion&& otro) noexcept
    : fd_(otro.fd_),
      ultimo_cuerpo_(std::move(otro.ultimo_cuerpo_)),
      ultimo_t_ms_(otro.ultimo_t_ms_),
      lineas_(otro.lineas_),
      linea_rota_(otro.linea_rota_) {
  otro.fd_ = -1;
}

escritor_grabacion& escritor_grabacion::operator=(escritor_grabacion&& otro) noexcept {
  if (this != &otro) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = otro.fd_;
    otro.fd_ = -1;
    ultimo_cuerpo_ = std::move(otro.ultimo_cuerpo_);
    ultimo_t_ms_ = otro.ultimo_t_ms_;
    lineas_ = otro.lineas_;
    linea_rota_ = otro.linea_rota_;
  }
  return *this;
}

escritor_grabacion::~escritor_grabacion() {
  if (fd_ >= 0) ::close(fd_);
}

bool escritor_grabacion::escribir(std::string_view texto, std::string& error) {
  if (fd_ < 0) {
    error = "la grabación está cerrada";
    return false;
  }
  // The whole line in one buffer and, as a rule, one write(2): O_APPEND puts
  // it at the end of the file in one piece. Only a short write (a full disk, a
  // size limit) makes a second call, for the rest.
  std::string linea;
  if (linea_rota_) linea.push_back('\n');
  linea.append(texto);
  size_t hecho = 0;
  while (hecho < linea.size()) {
    const ssize_t n = ::write(fd_, linea.data() + hecho, linea.size() - hecho);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? std::strerror(errno) : "write no escribió nada";
      if (hecho > 0) linea_rota_ = true;
      return false;
    }
    hecho += static_cast<size_t>(n);
  }
  linea_rota_ = false;
  return true;
}

bool escritor_grabacion::anotar(int64_t t_ms, const instantanea_tarjeta& s, std::string& error) {
  std::string cuerpo = cuerpo_linea(s);
  if (lineas_ > 0 && cuerpo == ultimo_cuerpo_) return true;
  const int64_t t = std::max<int64_t>({t_ms, 0, ultimo_t_ms_});
  if (!escribir(std::to_string(t) + cuerpo, error)) return false;
  ultimo_cuerpo_ = std::move(cuerpo);
  ultimo_t_ms_ = t;
  ++lineas_;
  return true;
}

reproduccion::reproduccion(std::vector<registro_grabacion> registros) : registros_(std::move(registros)) {
  std::stable_sort(registros_.begin(), registros_.end(),
                   [](const registro_grabacion& a, const registro_grabacion& b) { return a.t_ms < b.t_ms; });
}

std::span<const registro_grabacion> reproduccion::vencidos(int64_t transcurrido_ms) {
  const size_t desde = siguiente_;
  while (siguiente_ < registros_.size() && registros_[siguiente_].t_ms <= transcurrido_ms) ++siguiente_;
  return {registros_.data() + desde, siguiente_ - desde};
}

std::optional<int64_t> reproduccion::proximo_ms() const {
  if (terminada()) return std::nullopt;
  return registros_[siguiente_].t_ms;
}
