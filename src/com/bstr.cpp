#include "com/bstr.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace com {

namespace {
constexpr size_t kCabecera = sizeof(uint32_t);
}

BSTR SysAllocStringLen(const OLECHAR* s, UINT longitud) {
  // The byte length must fit the 32-bit prefix.
  if (longitud > (std::numeric_limits<uint32_t>::max() - 16) / sizeof(OLECHAR)) return nullptr;
  size_t bytes = size_t(longitud) * sizeof(OLECHAR);
  auto* bloque = static_cast<unsigned char*>(std::malloc(kCabecera + bytes + sizeof(OLECHAR)));
  if (!bloque) return nullptr;
  uint32_t prefijo = static_cast<uint32_t>(bytes);
  std::memcpy(bloque, &prefijo, kCabecera);
  auto* datos = reinterpret_cast<OLECHAR*>(bloque + kCabecera);
  if (s)
    std::memcpy(datos, s, bytes);
  else
    std::memset(datos, 0, bytes);
  datos[longitud] = 0;
  return datos;
}

BSTR SysAllocString(const OLECHAR* s) {
  if (!s) return nullptr;
  return SysAllocStringLen(s, static_cast<UINT>(std::char_traits<char16_t>::length(s)));
}

void SysFreeString(BSTR s) {
  if (s) std::free(reinterpret_cast<unsigned char*>(s) - kCabecera);
}

UINT SysStringLen(BSTR s) {
  if (!s) return 0;
  uint32_t prefijo;
  std::memcpy(&prefijo, reinterpret_cast<unsigned char*>(s) - kCabecera, kCabecera);
  return prefijo / sizeof(OLECHAR);
}

namespace {

// Plain ASCII, the programs' usual text (every state reply), maps character
// for character; it is taken eight bytes (four wide characters) at a time.
constexpr uint64_t kAltos8 = 0x8080808080808080ull;    // bit 7 of each byte
constexpr uint64_t kNoAscii4 = 0xFF80FF80FF80FF80ull;  // bits 7-15 of each wide character
constexpr uint64_t kUnos4 = 0x0001000100010001ull;
constexpr uint64_t kSignos4 = 0x8000800080008000ull;

static_assert(std::endian::native == std::endian::little, "the block conversions read characters little-endian");

// Four bytes as four 16-bit characters.
inline uint64_t ensanchar4(uint32_t v) {
  uint64_t x = v;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
  return (x | (x << 8)) & 0x00FF00FF00FF00FFull;
}

// Copies the ASCII characters at the start of t into r (sized to hold them);
// returns how many there were.
size_t ascii_a_ancho(std::string_view t, char16_t* r) {
  size_t i = 0;
  for (; i + 8 <= t.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, t.data() + i, 8);
    if (w & kAltos8) break;
    // Each byte widened to a 16-bit character, four at a time.
    const uint64_t bajos = ensanchar4(static_cast<uint32_t>(w)), altos = ensanchar4(static_cast<uint32_t>(w >> 32));
    std::memcpy(r + i, &bajos, 8);
    std::memcpy(r + i + 4, &altos, 8);
  }
  for (; i < t.size() && static_cast<unsigned char>(t[i]) < 0x80; ++i) r[i] = static_cast<char16_t>(t[i]);
  return i;
}

// The same the other way; with `hasta_cero`, a zero character also ends the
// run (characters 1 to 0x7F only).
size_t ancho_a_ascii(std::u16string_view t, char* r, bool hasta_cero) {
  size_t i = 0;
  for (; i + 4 <= t.size(); i += 4) {
    uint64_t w;
    std::memcpy(&w, t.data() + i, 8);
    if (w & kNoAscii4) break;
    // With every character below 0x80, subtracting one from each sets a sign
    // bit only where (from the lowest one up) a character is zero.
    if (hasta_cero && ((w - kUnos4) & kSignos4)) break;
    // The low bytes of the four characters, side by side.
    const uint64_t x = w | (w >> 8);
    const uint32_t cuatro = static_cast<uint32_t>((x & 0xFFFF) | ((x >> 16) & 0xFFFF0000));
    std::memcpy(r + i, &cuatro, 4);
  }
  for (; i < t.size() && t[i] < 0x80 && !(hasta_cero && t[i] == 0); ++i) r[i] = static_cast<char>(t[i]);
  return i;
}

}  // namespace

bool es_ascii(std::string_view t) {
  size_t i = 0;
  for (; i + 8 <= t.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, t.data() + i, 8);
    if (w & kAltos8) return false;
  }
  for (; i < t.size(); ++i)
    if (static_cast<unsigned char>(t[i]) >= 0x80) return false;
  return true;
}

std::u16string ansi_a_ancho(std::string_view t) {
  std::u16string r(t.size(), u'\0');
  size_t i = ascii_a_ancho(t, r.data());
  if (i == t.size()) return r;
  r.resize(i);
  auto cont = [&](size_t k) { return k < t.size() && (static_cast<unsigned char>(t[k]) & 0xC0) == 0x80; };
  while (i < t.size()) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    uint32_t cp;
    size_t n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0 && cont(i + 1)) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(t[i + 1]) & 0x3Fu);
      n = 2;
      if (cp < 0x80) cp = 0xFFFD;
    } else if ((c & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(t[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(t[i + 2]) & 0x3Fu);
      n = 3;
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    } else if ((c & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(t[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(t[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(t[i + 3]) & 0x3Fu);
      n = 4;
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
    } else {
      cp = 0xFFFD;
      n = 1;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      r.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      r.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      r.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return r;
}

std::string ancho_a_ansi(std::u16string_view t) {
  std::string r(t.size(), '\0');
  size_t i = ancho_a_ascii(t, r.data(), false);
  if (i == t.size()) return r;
  r.resize(i);
  for (; i < t.size(); ++i) {
    uint32_t cp = t[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (t[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      r.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      r.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      r.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      r.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      r.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      r.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      r.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      r.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      r.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      r.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return r;
}

BSTR bstr_de(std::string_view ansi) {
  std::u16string w = ansi_a_ancho(ansi);
  return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

std::u16string_view vista(BSTR s) { return s ? std::u16string_view(s, SysStringLen(s)) : std::u16string_view(); }

std::string ansi_hasta_cero(std::u16string_view t) {
  // An ASCII text, the usual one, is converted in the same pass that looks
  // for the zero.
  std::string r(t.size(), '\0');
  const size_t i = ancho_a_ascii(t, r.data(), true);
  if (i == t.size()) return r;
  r.resize(i);
  if (t[i] == 0) return r;
  const size_t cero = t.find(u'\0', i);
  return r + ancho_a_ansi(t.substr(i, cero == std::u16string_view::npos ? std::u16string_view::npos : cero - i));
}

std::string ansi_de_bstr(BSTR s) { return ansi_hasta_cero(vista(s)); }

namespace {
char16_t mayuscula(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}
}  // namespace

bool iguales_sin_caso(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (mayuscula(a[i]) != mayuscula(b[i])) return false;
  return true;
}

}  // namespace com
