#include "acceso/acceso.h"

#include "tarjeta/7240.h"
#include "acceso/conversion.h"
#include "acceso/plataforma_acceso.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

int modo_simulador = 0;

namespace acceso {
namespace {

// Module state of simulator mode.
std::array<int, 16> imagen_DO{};
std::array<double, 2> voltios_DA{0.0, 0.0};
std::array<int, 16> imagen_DI{};
std::array<double, 16> valores_AD{};
int32_t canal_AD = 0;
Rango rango{-5.0, 5.0};
int32_t modo_AD = 0;  // stored; nothing reads it

// The client library and its five entry points.
using FnConectar = int32_t (*)(int32_t, int32_t);
using FnSinArgumentos = int32_t (*)();
using FnEnviar = int32_t (*)(const char*);  // its result is not used
using FnRebre = const char* (*)();

void* libreria = nullptr;
FnConectar kalovet_conectar = nullptr;
FnSinArgumentos kalovet_usar = nullptr;
FnSinArgumentos kalovet_desconectar = nullptr;
FnEnviar kalovet_enviar = nullptr;
FnRebre kalovet_rebre = nullptr;

std::string& nombre_libreria() {
  static std::string s = kNombreLibreria;
  return s;
}
std::string& ruta_fija_libreria() {
  static std::string s = kRutaFijaLibreria;
  return s;
}

[[noreturn]] void terminar(int estado);
[[noreturn]] void fallo(const char* texto, int estado);

// -- the Qt helper -------------------------------------------------------------
//
// The layer itself links no Qt, so that a console program never loads it. In a
// process that already has Qt Widgets loaded, the layer loads the helper
// libkalovet_acceso_qt.so (from its own folder, else by the usual search),
// which shows the windows layer's boxes when a QApplication is up on its
// thread and on a screen someone can answer.
struct AyudanteQt {
  int (*preparar)();                                        // 1: a box can be shown now
  int (*preguntar)(const char* titulo, const char* texto);  // 6 Si, 7 No, else Cancelar
  void (*avisar)(const char* texto);
};

// The folder of the file this code lives in (the library, or the program for
// the static layer), with its final "/"; empty if unknown.
std::string carpeta_propia() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&carpeta_propia), &info) == 0 || info.dli_fname == nullptr) return {};
  const std::string ruta = info.dli_fname;
  const size_t barra = ruta.rfind('/');
  return barra == std::string::npos ? std::string() : ruta.substr(0, barra + 1);
}

const AyudanteQt* cargar_ayudante_qt() {
  void* widgets = dlopen(kBibliotecaQtWidgets, RTLD_LAZY | RTLD_NOLOAD);
  if (widgets == nullptr) return nullptr;  // no Qt Widgets in this process
  dlclose(widgets);
  void* h = dlopen((carpeta_propia() + kAyudanteQt).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) h = dlopen(kAyudanteQt, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    const char* e = dlerror();
    std::fprintf(stderr, "Kalovet: %s\n", e ? e : kAyudanteQt);
    return nullptr;
  }
  static AyudanteQt a{};
  a.preparar = reinterpret_cast<int (*)()>(dlsym(h, "kalovet_acceso_qt_preparar"));
  a.preguntar = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(h, "kalovet_acceso_qt_preguntar"));
  a.avisar = reinterpret_cast<void (*)(const char*)>(dlsym(h, "kalovet_acceso_qt_avisar"));
  if (a.preparar == nullptr || a.preguntar == nullptr || a.avisar == nullptr) return nullptr;
  return &a;
}

// The helper when a box can be shown now, else null. Loaded once; whether a
// box can be shown is asked each time (the application may come and go).
const AyudanteQt* ayudante_qt() {
  static const AyudanteQt* a = cargar_ayudante_qt();
  return a != nullptr && a->preparar() == 1 ? a : nullptr;
}

Respuesta preguntar_por_defecto(const char* titulo, const char* texto) {
  if (const AyudanteQt* qt = ayudante_qt()) {
    switch (qt->preguntar(titulo, texto)) {
      case 6:
        return Respuesta::Si;
      case 7:
        return Respuesta::No;
      default:
        return Respuesta::Cancelar;
    }
  }
  if (isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1) return preguntar_en_terminal();
  fallo(kSinPregunta, 1);
}

void avisar_por_defecto(const char* texto) {
  if (const AyudanteQt* qt = ayudante_qt()) {
    qt->avisar(texto);
    return;
  }
  std::fprintf(stderr, "%s\n", texto);
  std::fflush(stderr);
}

void terminar_por_defecto(int estado) {
  std::fflush(nullptr);
  std::exit(estado);
}

void preparar_por_defecto() { ayudante_qt(); }

// One line of standard input, read a byte at a time (nothing past the line is
// consumed), at most 200 characters kept. False at the end of the input (or a
// read error) before a line break.
bool leer_linea(std::string& linea) {
  linea.clear();
  for (;;) {
    char c = 0;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    if (linea.size() < 200) linea.push_back(c);
  }
}

Plataforma& instalada() {
  static Plataforma p{preguntar_por_defecto, avisar_por_defecto, terminar_por_defecto, preparar_por_defecto};
  return p;
}

[[noreturn]] void terminar(int estado) {
  instalada().terminar(estado);
  std::exit(estado);
}

[[noreturn]] void fallo(const char* texto, int estado) {
  instalada().avisar(texto);
  terminar(estado);
}

// A library that lacks an entry point is reported when the layer first needs
// it, and the program ends, rather than calling through a null address.
template <typename Fn>
Fn necesaria(Fn fn, const char* nombre) {
  if (fn == nullptr) {
    const std::string texto = std::string("La librería dinámica \"kalovet.dll\" no tiene la función ") + nombre;
    fallo(texto.c_str(), 1);
  }
  return fn;
}

template <typename Fn>
Fn buscar(const char* nombre) {
  return reinterpret_cast<Fn>(dlsym(libreria, nombre));
}

// Loads the client library and binds its entry points; every call loads and
// binds again (the loader counts the loads; the library is never unloaded).
void cargar_libreria() {
  void* h = dlopen(nombre_libreria().c_str(), RTLD_NOW);
  if (h == nullptr) {
    const char* e = dlerror();
    const std::string por_nombre = e ? e : "";
    h = dlopen(ruta_fija_libreria().c_str(), RTLD_NOW);
    if (h == nullptr) {
      e = dlerror();
      std::fprintf(stderr, "%s\n%s\n", por_nombre.c_str(), e ? e : "");
      fallo(kSinLibreria, 1);
    }
  }
  libreria = h;
  kalovet_conectar = buscar<FnConectar>("kalovet_conectar");
  kalovet_usar = buscar<FnSinArgumentos>("kalovet_usar");
  kalovet_desconectar = buscar<FnSinArgumentos>("kalovet_desconectar");
  kalovet_enviar = buscar<FnEnviar>("kalovet_enviar");
  kalovet_rebre = buscar<FnRebre>("kalovet_rebre");
}

// An out-argument as the card library treats it: a null one is never written
// through, and the call otherwise goes on as with a valid one.
void poner(int32_t* destino, int32_t valor) {
  if (destino != nullptr) *destino = valor;
}

// The read exchange: one state reply, read into imagen_DI and valores_AD.
void leer_simulador() {
  const char* respuesta = necesaria(kalovet_rebre, "kalovet_rebre")();
  leer_estado(respuesta, imagen_DI, valores_AD);
}

// The write exchange: all 16 outputs and both DA values in one message; the
// text lives until kalovet_enviar returns.
void escribir_simulador() {
  const std::string texto = componer_escritura(imagen_DO, voltios_DA[0], voltios_DA[1]);
  necesaria(kalovet_enviar, "kalovet_enviar")(texto.c_str());
}

}  // namespace

void fijar_plataforma(const Plataforma& p) {
  Plataforma& destino = instalada();
  destino.preguntar = p.preguntar ? p.preguntar : preguntar_por_defecto;
  destino.avisar = p.avisar ? p.avisar : avisar_por_defecto;
  destino.terminar = p.terminar ? p.terminar : terminar_por_defecto;
  destino.preparar = p.preparar;
}

Respuesta preguntar_en_terminal() {
  std::string linea;
  for (int intento = 0; intento < kIntentosConsola; ++intento) {
    std::fputs(kTextoConsola, stdout);
    std::fflush(stdout);
    if (!leer_linea(linea) && linea.empty()) {
      std::fputc('\n', stdout);  // the prompt's line ends before the program goes
      std::fflush(stdout);
      return Respuesta::Cancelar;
    }
    const size_t desde = linea.find_first_not_of(" \t\r");
    const size_t hasta = linea.find_last_not_of(" \t\r");
    const std::string r = desde == std::string::npos ? std::string() : linea.substr(desde, hasta - desde + 1);
    if (r == "S" || r == "s") return Respuesta::Si;
    if (r == "N" || r == "n") return Respuesta::No;
    if (r == "C" || r == "c") return Respuesta::Cancelar;
  }
  fallo(kSinRespuestaConsola, 1);
}

bool modo_del_entorno(Respuesta& respuesta) {
  const char* valor = std::getenv("KALOVET_MODO");
  if (valor == nullptr || *valor == '\0') return false;
  if (strcasecmp(valor, "simulador") == 0) {
    respuesta = Respuesta::Si;
    return true;
  }
  if (strcasecmp(valor, "tarjeta") == 0) {
    respuesta = Respuesta::No;
    return true;
  }
  const std::string texto = std::string(kModoNoValido) + valor + kModoNoValidoFin;
  fallo(texto.c_str(), 1);
}

const Plataforma& plataforma() { return instalada(); }

void fijar_rutas_libreria(std::string nombre, std::string ruta_fija) {
  nombre_libreria() = std::move(nombre);
  ruta_fija_libreria() = std::move(ruta_fija);
}

void reiniciar_para_pruebas() {
  modo_simulador = 0;
  imagen_DO.fill(0);
  voltios_DA = {0.0, 0.0};
  imagen_DI.fill(0);
  valores_AD.fill(0.0);
  canal_AD = 0;
  rango = {-5.0, 5.0};
  modo_AD = 0;
}

}  // namespace acceso

using namespace acceso;

int elegir_modo() {
  if (instalada().preparar) instalada().preparar();
  Respuesta respuesta = Respuesta::Cancelar;
  if (!modo_del_entorno(respuesta)) respuesta = instalada().preguntar(kTituloPregunta, kTextoPregunta);
  switch (respuesta) {
    case Respuesta::Si:
      cargar_libreria();
      modo_simulador = 1;
      if (necesaria(kalovet_usar, "kalovet_usar")() < 0) fallo(kNoConecta, 1);
      break;
    case Respuesta::No:
      modo_simulador = 0;
      break;
    case Respuesta::Cancelar:
      terminar(0);
  }
  return 0;
}

int32_t conectar_simulador(int32_t a, int32_t b) {
  cargar_libreria();
  modo_simulador = 1;
  const int r = necesaria(kalovet_conectar, "kalovet_conectar")(a, b);
  if (r < 0) fallo(kNoConecta, 1);
  return r;
}

int32_t desconectar_simulador() { return necesaria(kalovet_desconectar, "kalovet_desconectar")(); }

int32_t IO_7240_Initial(int32_t card, int32_t* io_base, int32_t* irq) {
  elegir_modo();
  if (modo_simulador == 1) return 0;
  return W_7240_Initial(card, io_base, irq);
}

int32_t IO_7240_DO(int32_t card, int32_t value) {
  if (modo_simulador != 1) return W_7240_DO(card, value);
  for (int k = 0; k < 16; ++k) imagen_DO[k] = (value >> k) & 1;
  escribir_simulador();
  return 0;
}

int32_t IO_7240_DI(int32_t card, int32_t* value) {
  if (modo_simulador != 1) return W_7240_DI(card, value);
  leer_simulador();
  int32_t palabra = 0;
  for (int k = 0; k < 16; ++k) palabra += imagen_DI[k] << k;
  poner(value, palabra);
  return 0;
}

int32_t IO_7240_DI_Channel(int32_t card, int32_t channel, int32_t* bit) {
  if (modo_simulador != 1) return W_7240_DI_Channel(card, channel, bit);
  if (channel < 0 || channel > 15) return ERR_DI_Channel;
  leer_simulador();
  poner(bit, imagen_DI[channel]);
  return 0;
}

int32_t IO_7240_DA(int32_t card, int32_t channel, int32_t value) {
  if (modo_simulador != 1) return W_7240_DA(card, channel, value);
  if (channel != 0 && channel != 1) return ERR_DA_Channel;
  voltios_DA[channel] = voltios_de_codigo_DA(static_cast<uint32_t>(value));
  escribir_simulador();
  return 0;
}

int32_t IO_7240_AD_Set_Channel(int32_t card, int32_t channel) {
  if (modo_simulador != 1) return W_7240_AD_Set_Channel(card, channel);
  if (channel < 0 || channel > 15) return ERR_AD_Channel;
  canal_AD = channel;
  return 0;
}

int32_t IO_7240_AD_Set_Range(int32_t card, int32_t range) {
  if (modo_simulador != 1) return W_7240_AD_Set_Range(card, range);
  rango_AD(range, rango);  // a code outside 0..8 keeps the old range
  return 0;
}

int32_t IO_7240_AD_Set_Mode(int32_t card, int32_t mode) {
  if (modo_simulador != 1) return W_7240_AD_Set_Mode(card, mode);
  modo_AD = mode;
  return 0;
}

int32_t IO_7240_AD_Soft_Trig(int32_t card) {
  if (modo_simulador != 1) return W_7240_AD_Soft_Trig(card);
  return 0;
}

int32_t IO_7240_AD_Aquire(int32_t card, int32_t* value) {
  if (modo_simulador != 1) return W_7240_AD_Aquire(card, value);
  leer_simulador();
  poner(value, palabra_AD(codigo_AD(valores_AD[canal_AD], rango), canal_AD));
  return 0;
}
