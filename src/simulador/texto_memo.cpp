#include "simulador/texto_memo.h"

namespace {

// Length of the well-formed UTF-8 sequence that starts t[0] (of n bytes), its
// character in *cp; 0 when the bytes there are not one: a continuation byte
// on its own, a lead byte without all its continuation bytes, an overlong
// form, a surrogate or a character beyond U+10FFFF.
int secuencia_utf8(const unsigned char* t, std::size_t n, char32_t* cp) {
  const unsigned char c = t[0];
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  std::size_t largo;
  unsigned char min = 0x80, max = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    largo = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    largo = 3;
    if (c == 0xE0) min = 0xA0;  // overlong below U+0800
    if (c == 0xED) max = 0x9F;  // surrogates U+D800..U+DFFF
  } else if (c >= 0xF0 && c <= 0xF4) {
    largo = 4;
    if (c == 0xF0) min = 0x90;  // overlong below U+10000
    if (c == 0xF4) max = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (n < largo || t[1] < min || t[1] > max) return 0;
  char32_t v = c & (0x7F >> largo);
  for (std::size_t k = 1; k < largo; ++k) {
    if ((t[k] & 0xC0) != 0x80) return 0;
    v = (v << 6) | (t[k] & 0x3F);
  }
  *cp = v;
  return static_cast<int>(largo);
}

const unsigned char* bytes(std::string_view texto) { return reinterpret_cast<const unsigned char*>(texto.data()); }

}  // namespace

std::string_view recorte_memo(std::string_view texto) {
  if (texto.size() <= kMaxMemo) return texto;
  const unsigned char* t = bytes(texto);
  // Only the sequence holding the last byte kept can run past the cut. Its
  // lead byte is at most three bytes back; a byte that is not a continuation
  // byte always starts what texto_memo shows as one character.
  for (std::size_t i = kMaxMemo - 1; i >= kMaxMemo - 3; --i) {
    if ((t[i] & 0xC0) == 0x80) continue;
    char32_t cp;
    const int largo = secuencia_utf8(t + i, texto.size() - i, &cp);
    return texto.substr(0, largo > 0 && i + static_cast<std::size_t>(largo) > kMaxMemo ? i : kMaxMemo);
  }
  return texto.substr(0, kMaxMemo);
}

std::u16string texto_memo(std::string_view texto) {
  const unsigned char* t = bytes(texto);
  const std::size_t n = texto.size();
  std::u16string s;
  s.reserve(n);
  for (std::size_t i = 0; i < n;) {
    char32_t cp;
    const int largo = secuencia_utf8(t + i, n - i, &cp);
    if (largo == 0) {
      s.push_back(static_cast<char16_t>(t[i]));  // the Latin-1 character of that byte
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      s.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      s.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      s.push_back(static_cast<char16_t>(cp));
    }
    i += static_cast<std::size_t>(largo);
  }
  return s;
}
