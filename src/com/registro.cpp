/*
 * Holds the registry as an ordered vector of keys, each with its values, and converts it to and
 * from the REGEDIT4 text form. leer_texto parses the text line by line into a Registro through
 * crear, and escribir_texto renders the same vector back; both reject key paths and strings that
 * could not round-trip. Every lookup compares paths and value names as ASCII case-insensitive
 * strings. cargar_registro and guardar_registro move that text between disk and memory, and
 * modificar_registro runs load, change and save in that order inside one call while holding an
 * advisory lock on a sibling .lock file.
 */
#include "com/registro.h"

#include "com/archivos.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace com {

namespace {

// Compares two strings ignoring the case of ASCII letters only: each byte from a to z is shifted
// down by 32 to its uppercase form before comparing, so "clsid" equals "CLSID", but any other
// byte, including UTF-8 sequences, must match exactly. Strings of different lengths never match.
bool iguales_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Reads a quoted string starting at t[pos] == '"'; pos ends after the closing quote.
bool leer_cadena(std::string_view t, size_t& pos, std::string& s) {
  // Only backslash and double quote are accepted after a backslash; any other escaped character, a
  // backslash at the very end, or a missing closing quote fails. Example: the text "a\"b" yields s
  // = a"b and leaves pos just past the last quote.
  if (pos >= t.size() || t[pos] != '"') return false;
  ++pos;
  s.clear();
  while (pos < t.size()) {
    char c = t[pos++];
    if (c == '"') return true;
    if (c == '\\') {
      if (pos >= t.size()) return false;
      char e = t[pos++];
      if (e != '\\' && e != '"') return false;
      s.push_back(e);
    } else {
      s.push_back(c);
    }
  }
  return false;
}

// Puts a backslash before each backslash and double quote, which is exactly what leer_cadena
// undoes, so the result reads back as the same string.
std::string escapar(std::string_view s) {
  std::string r;
  for (char c : s) {
    if (c == '\\' || c == '"') r.push_back('\\');
    r.push_back(c);
  }
  return r;
}

// A line break or zero byte cannot sit inside one line of the text form, so escribir_texto fails
// on such a string instead of writing a file that would read back differently.
bool texto_escribible(std::string_view s) {
  for (char c : s)
    if (c == '\n' || c == '\r' || c == '\0') return false;
  return true;
}

// A key path must be non-empty, must not start or end with a backslash or start with '-', and may
// hold no empty segment (a doubled backslash); it may not hold ']' or line breaks either, since a
// key line is read as [path] up to its last character.
bool ruta_valida(std::string_view r) {
  if (r.empty() || r.front() == '\\' || r.back() == '\\' || r.front() == '-') return false;
  if (r.find("\\\\") != std::string_view::npos) return false;
  return texto_escribible(r) && r.find(']') == std::string_view::npos;
}

}  // namespace

// Blank lines before the header are skipped; after it come comment lines (';'), key lines ([path])
// and value lines (@= or "name"=), and every value belongs to the latest key. The first problem
// stops parsing, returns nothing and puts the line number in error.
std::optional<Registro> Registro::leer_texto(std::string_view texto, std::string* error) {
  auto fallo = [&](size_t linea, const std::string& que) -> std::optional<Registro> {
    if (error) *error = "line " + std::to_string(linea) + ": " + que;
    return std::nullopt;
  };
  // A leading UTF-8 byte order mark is dropped so the header comparison sees REGEDIT4.
  if (texto.size() >= 3 && texto.substr(0, 3) == "\xEF\xBB\xBF") texto.remove_prefix(3);
  if (texto.find('\0') != std::string_view::npos) return fallo(0, "the file holds a zero byte");
  Registro r;
  ClaveRegistro* actual = nullptr;
  bool cabecera = false;
  size_t numero = 0;
  size_t pos = 0;
  std::string pendiente;  // a value continued on the next line with a final backslash
  size_t linea_pendiente = 0;
  // The loop keeps running after the last line while a continuation is pending, so that case is
  // reported instead of silently dropping the value.
  while (pos < texto.size() || !pendiente.empty()) {
    std::string linea;
    if (pos < texto.size()) {
      size_t fin = texto.find('\n', pos);
      if (fin == std::string_view::npos) fin = texto.size();
      linea.assign(texto.substr(pos, fin - pos));
      pos = fin + 1;
      ++numero;
      // A trailing carriage return is removed so CRLF files read like LF files.
      if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    } else if (!pendiente.empty()) {
      return fallo(linea_pendiente, "value continued past the end of the file");
    }
    if (!pendiente.empty()) {
      size_t i = linea.find_first_not_of(" \t");
      linea = pendiente + (i == std::string::npos ? std::string() : linea.substr(i));
      pendiente.clear();
    }
    if (!cabecera) {
      if (linea.empty()) continue;
      if (linea != "REGEDIT4") return fallo(numero, "the first line is not REGEDIT4");
      cabecera = true;
      continue;
    }
    if (linea.empty() || linea[0] == ';') continue;
    if (linea[0] == '[') {
      if (linea.back() != ']') return fallo(numero, "key line without closing bracket");
      // The path is everything between the first and the last character, so [A\B] gives A\B.
      std::string ruta = linea.substr(1, linea.size() - 2);
      if (!ruta_valida(ruta)) return fallo(numero, "bad key name");
      // crear also adds any missing parents, and a path seen again later in the file returns the
      // existing key, so its values merge.
      actual = &r.crear(ruta);
      continue;
    }
    if (!actual) return fallo(numero, "value outside any key");
    size_t p = 0;
    std::string nombre;
    if (linea[0] == '@') {
      p = 1;
    } else if (linea[0] == '"') {
      if (!leer_cadena(linea, p, nombre)) return fallo(numero, "bad value name");
    } else {
      return fallo(numero, "line not understood");
    }
    if (p >= linea.size() || linea[p] != '=') return fallo(numero, "\"=\" expected");
    ++p;
    ValorRegistro v;
    v.nombre = nombre;
    // A quoted value is a string and must end the line; anything else is kept raw, type prefix
    // included, as a non-text value.
    if (p < linea.size() && linea[p] == '"') {
      if (!leer_cadena(linea, p, v.dato)) return fallo(numero, "bad string value");
      if (p != linea.size()) return fallo(numero, "text after the string value");
    } else {
      std::string crudo = linea.substr(p);
      if (crudo.empty() || crudo == "-") return fallo(numero, "value without data");
      // A raw value ending in a backslash continues on the next line; the text so far waits in
      // pendiente and is parsed once the lines are joined.
      if (crudo.back() == '\\') {
        crudo.pop_back();
        pendiente = linea.substr(0, p) + crudo;
        linea_pendiente = numero;
        continue;
      }
      // Only the presence of a type prefix such as dword: is checked; the data after it is stored
      // exactly as written.
      size_t dos_puntos = crudo.find(':');
      if (dos_puntos == std::string::npos) return fallo(numero, "value of unknown type");
      v.es_texto = false;
      v.dato = crudo;
    }
    // A name already in the key (case ignored) is overwritten in place, so the value keeps the
    // position of its first appearance; a new name is appended.
    bool hecho = false;
    for (auto& existente : actual->valores)
      if (iguales_ascii(existente.nombre, v.nombre)) {
        existente = v;
        hecho = true;
      }
    if (!hecho) actual->valores.push_back(v);
  }
  // This is reached without a header only when every line was empty, and such a text reads as an
  // empty registry.
  if (!cabecera && !texto.empty()) {
    // A file of blank lines only is an empty registry.
    for (char c : texto)
      if (c != '\n' && c != '\r' && c != ' ' && c != '\t') return fallo(1, "the first line is not REGEDIT4");
  }
  return r;
}

// Keys are written in vector order, each after a blank line; string values are quoted and escaped,
// raw values are written as they were read. One unwritable path or string makes the whole result
// empty rather than a partial text.
std::optional<std::string> Registro::escribir_texto() const {
  std::string s = "REGEDIT4\n";
  for (const auto& c : claves_) {
    if (!ruta_valida(c.ruta)) return std::nullopt;
    s += "\n[" + c.ruta + "]\n";
    for (const auto& v : c.valores) {
      if (!texto_escribible(v.nombre) || !texto_escribible(v.dato)) return std::nullopt;
      s += v.nombre.empty() ? std::string("@") : "\"" + escapar(v.nombre) + "\"";
      s += "=";
      s += v.es_texto ? "\"" + escapar(v.dato) + "\"" : v.dato;
      s += "\n";
    }
  }
  return s;
}

// Linear search in creation order; returns the first key whose path matches ignoring ASCII case,
// or null.
const ClaveRegistro* Registro::buscar(std::string_view ruta) const {
  for (const auto& c : claves_)
    if (iguales_ascii(c.ruta, ruta)) return &c;
  return nullptr;
}

// An existing key is returned as it is, keeping its stored spelling. Otherwise the parent path is
// created first, recursively, so parents always precede their children in the vector. Example:
// crear("A\B\C") on an empty registry adds A, A\B, then A\B\C.
ClaveRegistro& Registro::crear(std::string_view ruta) {
  for (auto& c : claves_)
    if (iguales_ascii(c.ruta, ruta)) return c;
  size_t barra = ruta.rfind('\\');
  if (barra != std::string_view::npos) crear(ruta.substr(0, barra));
  // The returned reference points into claves_ and stays valid only until another key is added.
  claves_.push_back(ClaveRegistro{std::string(ruta), {}});
  return claves_.back();
}

// Overwriting an existing value of any type turns it into a string value; the name keeps its
// stored spelling.
void Registro::fijar(std::string_view ruta, std::string_view nombre, std::string_view dato) {
  ClaveRegistro& c = crear(ruta);
  for (auto& v : c.valores)
    if (iguales_ascii(v.nombre, nombre)) {
      v.es_texto = true;
      v.dato = dato;
      return;
    }
  c.valores.push_back(ValorRegistro{std::string(nombre), true, std::string(dato)});
}

// Only string values are returned; a raw value with the same name reads as missing. The pointer
// lasts until the registry changes.
const std::string* Registro::leer(std::string_view ruta, std::string_view nombre) const {
  const ClaveRegistro* c = buscar(ruta);
  if (!c) return nullptr;
  for (const auto& v : c->valores)
    if (v.es_texto && iguales_ascii(v.nombre, nombre)) return &v.dato;
  return nullptr;
}

// A key is an immediate child when its path is ruta, a backslash and one more segment with no
// further backslash. The length test comes first so that indexing at ruta.size() stays in range,
// and the prefix is compared ignoring case. Example: under A, the keys A\B and A\b\C give only B.
std::vector<std::string> Registro::subclaves(std::string_view ruta) const {
  std::vector<std::string> r;
  for (const auto& c : claves_) {
    if (c.ruta.size() <= ruta.size() + 1 || c.ruta[ruta.size()] != '\\') continue;
    if (!iguales_ascii(std::string_view(c.ruta).substr(0, ruta.size()), ruta)) continue;
    std::string resto = c.ruta.substr(ruta.size() + 1);
    if (resto.find('\\') == std::string::npos) r.push_back(resto);
  }
  return r;
}

// Removes depth first, each child subtree before the key itself. The key's stored path is copied
// into propia because erasing children moves vector elements and would leave c dangling.
bool Registro::borrar_arbol(std::string_view ruta) {
  const ClaveRegistro* c = buscar(ruta);
  if (!c) return false;
  std::string propia = c->ruta;
  for (const auto& hija : subclaves(propia)) borrar_arbol(propia + "\\" + hija);
  for (auto it = claves_.begin(); it != claves_.end(); ++it)
    if (iguales_ascii(it->ruta, propia)) {
      claves_.erase(it);
      break;
    }
  return true;
}

// Uses the override variable when it is non-empty, else XDG_CONFIG_HOME only when it is an
// absolute path, else HOME, with /tmp when HOME is unset or empty.
std::string ruta_registro() {
  if (const char* e = std::getenv("KALOVET_REGISTRO"); e && *e) return e;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return std::string(x) + "/kalovet/registro.reg";
  const char* h = std::getenv("HOME");
  return std::string(h && *h ? h : "/tmp") + "/.config/kalovet/registro.reg";
}

// A missing file (stat fails with ENOENT) gives an empty registry and success. A path that is not
// a regular file, cannot be opened or read, or does not parse returns REGDB_E_READREGDB and leaves
// r unchanged.
HRESULT cargar_registro(const std::string& ruta, Registro& r) {
  struct stat st;
  if (::stat(ruta.c_str(), &st) != 0 && errno == ENOENT) {
    r = Registro();
    return S_OK;
  }
  // Binary mode hands carriage returns to the parser, which strips them itself.
  std::ifstream f(ruta, std::ios::binary);
  if (!f || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "kalovet: cannot read the registry file %s: %s\n", ruta.c_str(), std::strerror(errno));
    return REGDB_E_READREGDB;
  }
  std::ostringstream ss;
  ss << f.rdbuf();
  if (f.bad()) {
    std::fprintf(stderr, "kalovet: cannot read the registry file %s\n", ruta.c_str());
    return REGDB_E_READREGDB;
  }
  std::string error;
  auto leido = Registro::leer_texto(ss.str(), &error);
  if (!leido) {
    std::fprintf(stderr, "kalovet: the registry file %s cannot be read (%s); it is left as it is\n", ruta.c_str(),
                 error.c_str());
    return REGDB_E_READREGDB;
  }
  r = std::move(*leido);
  return S_OK;
}

// Nothing touches the disk when rendering fails; otherwise the folder is created with owner-only
// access and the file is replaced through escribir_atomico with mode 0600.
HRESULT guardar_registro(const std::string& ruta, const Registro& r) {
  auto texto = r.escribir_texto();
  if (!texto) {
    std::fprintf(stderr, "kalovet: a key or value holds a line break; the registry file %s is left as it is\n",
                 ruta.c_str());
    return REGDB_E_WRITEREGDB;
  }
  std::string carpeta = carpeta_de(ruta);
  if (!crear_carpetas(carpeta, 0700)) {
    std::fprintf(stderr, "kalovet: cannot create the folder %s: %s\n", carpeta.c_str(), std::strerror(errno));
    return REGDB_E_WRITEREGDB;
  }
  return escribir_atomico(ruta, *texto, 0600) ? S_OK : REGDB_E_WRITEREGDB;
}

// Takes an exclusive flock on ruta.lock, trying every 20 ms for up to 5 seconds. If the lock file
// cannot be opened or the wait runs out, the work still goes ahead unlocked. The first failing
// step skips the ones after it and is returned, so a failing cambio leaves the file untouched.
HRESULT modificar_registro(const std::function<HRESULT(Registro&)>& cambio) {
  std::string ruta = ruta_registro();
  if (!crear_carpetas(carpeta_de(ruta), 0700)) {
    std::fprintf(stderr, "kalovet: cannot create the folder of %s: %s\n", ruta.c_str(), std::strerror(errno));
    return REGDB_E_WRITEREGDB;
  }
  std::string cerrojo = ruta + ".lock";
  int fd = ::open(cerrojo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  bool bloqueado = false;
  if (fd >= 0) {
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(bloqueado = ::flock(fd, LOCK_EX | LOCK_NB) == 0) && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!bloqueado) std::fprintf(stderr, "kalovet: the registry file %s stays locked; going on\n", ruta.c_str());
  }
  Registro r;
  HRESULT h = cargar_registro(ruta, r);
  if (SUCCEEDED(h)) h = cambio(r);
  if (SUCCEEDED(h)) h = guardar_registro(ruta, r);
  if (fd >= 0) ::close(fd);  // releases the lock
  return h;
}

}  // namespace com
