// The communications window's pure pieces: the Winsock numbers of socket
// errors, and what the memos show of a text.
#include "simulador/errores_socket.h"
#include "simulador/texto_memo.h"
#include "soporte/tabla.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace {

struct Error {
  const char* nombre;  // the Winsock name users look up
  int posix;
  int winsock;
};

// The errors a socket of the server meets, with the numbers users know.
const Error ERRORES[] = {
    {"WSAEINTR", EINTR, 10004},
    {"WSAEBADF", EBADF, 10009},
    {"WSAEACCES", EACCES, 10013},
    {"WSAEFAULT", EFAULT, 10014},
    {"WSAEINVAL", EINVAL, 10022},
    {"WSAEMFILE", EMFILE, 10024},
    {"WSAEWOULDBLOCK", EAGAIN, 10035},
    {"WSAEWOULDBLOCK_alias", EWOULDBLOCK, 10035},
    {"WSAEINPROGRESS", EINPROGRESS, 10036},
    {"WSAENOTSOCK", ENOTSOCK, 10038},
    {"WSAEMSGSIZE", EMSGSIZE, 10040},
    {"WSAEADDRINUSE", EADDRINUSE, 10048},
    {"WSAEADDRNOTAVAIL", EADDRNOTAVAIL, 10049},
    {"WSAENETDOWN", ENETDOWN, 10050},
    {"WSAENETUNREACH", ENETUNREACH, 10051},
    {"WSAENETRESET", ENETRESET, 10052},
    {"WSAECONNABORTED", ECONNABORTED, 10053},
    {"WSAECONNRESET", ECONNRESET, 10054},
    {"WSAENOBUFS", ENOBUFS, 10055},
    {"WSAENOBUFS_out_of_memory", ENOMEM, 10055},
    {"WSAENOTCONN", ENOTCONN, 10057},
    {"WSAESHUTDOWN_broken_pipe", EPIPE, 10058},
    {"WSAETIMEDOUT", ETIMEDOUT, 10060},
    {"WSAECONNREFUSED", ECONNREFUSED, 10061},
    {"WSAEHOSTDOWN", EHOSTDOWN, 10064},
    {"WSAEHOSTUNREACH", EHOSTUNREACH, 10065},
    // an error of no socket meaning keeps its own number past 10000
    {"other_ENOENT", ENOENT, 10000 + ENOENT},
};

TEST(CodigoWinsock, KnownNumbers) {
  for (const Error& e : ERRORES) EXPECT_EQ(codigo_winsock(e.posix), e.winsock) << e.nombre;
}

struct Mostrado {
  const char* nombre;
  std::string enviado;
  std::u16string memo;  // what the memo shows
};

void PrintTo(const Mostrado& m, std::ostream* os) { *os << m.nombre; }

class TextoMemo : public ::testing::TestWithParam<Mostrado> {};

// Well-formed UTF-8 as its characters and every other byte as the Latin-1
// character of the same number; a long text cut at 16 KiB without splitting a
// character.
TEST_P(TextoMemo, Utf8WhereWellFormedAndLatin1Otherwise) {
  const Mostrado& m = GetParam();
  const std::u16string real = texto_memo(recorte_memo(m.enviado));
  EXPECT_EQ(real.size(), m.memo.size());
  EXPECT_TRUE(real == m.memo) << "differs at character "
                              << std::mismatch(real.begin(), real.end(), m.memo.begin(), m.memo.end()).first -
                                     real.begin();
}

std::string aes(size_t n) { return std::string(n, 'a'); }
std::u16string aes_u(size_t n) { return std::u16string(n, u'a'); }

const Mostrado mostrados[] = {
    {.nombre = "ascii", .enviado = "0000000000000001,2.5,-1", .memo = u"0000000000000001,2.5,-1"},
    {.nombre = "empty", .enviado = "", .memo = u""},
    {.nombre = "nul_bytes_kept", .enviado = std::string("a\0b", 3), .memo = std::u16string(u"a\0b", 3)},
    {.nombre = "utf8", .enviado = "A\xc3\xb1o \xc3\xb1 \xe2\x82\xac", .memo = u"A\u00f1o \u00f1 \u20ac"},
    {.nombre = "utf8_four_bytes", .enviado = "\xf0\x9f\x98\x80!", .memo = u"\U0001F600!"},
    {.nombre = "largest_character", .enviado = "\xf4\x8f\xbf\xbf", .memo = u"\U0010FFFF"},
    {.nombre = "latin1", .enviado = "A\xf1o \xf1 \x80", .memo = u"A\u00f1o \u00f1 \u0080"},
    {.nombre = "mixed", .enviado = "\xe2\x82\xac \xff \xc3\xb1", .memo = u"\u20ac \u00ff \u00f1"},
    // bytes that only look like UTF-8 are shown one by one
    {.nombre = "sequence_cut_short", .enviado = "x\xe2\x82", .memo = u"x\u00e2\u0082"},
    {.nombre = "sequence_broken_inside", .enviado = "\xe2\x82x", .memo = u"\u00e2\u0082x"},
    {.nombre = "overlong_slash", .enviado = "\xc0\xaf", .memo = u"\u00c0\u00af"},
    {.nombre = "overlong_three_bytes", .enviado = "\xe0\x80\xaf", .memo = u"\u00e0\u0080\u00af"},
    {.nombre = "overlong_four_bytes", .enviado = "\xf0\x8f\xbf\xbf", .memo = u"\u00f0\u008f\u00bf\u00bf"},
    {.nombre = "surrogate", .enviado = "\xed\xbf\xbf", .memo = u"\u00ed\u00bf\u00bf"},
    {.nombre = "beyond_u10ffff", .enviado = "\xf4\x90\x80\x80", .memo = u"\u00f4\u0090\u0080\u0080"},
    {.nombre = "lone_continuation", .enviado = "\x80\xbf", .memo = u"\u0080\u00bf"},
    // the 16 KiB cut leaves a character that would run past it out whole
    {.nombre = "exactly_16_KiB", .enviado = aes(16384), .memo = aes_u(16384)},
    {.nombre = "one_byte_over", .enviado = aes(16385), .memo = aes_u(16384)},
    {.nombre = "cut_before_a_character",
     .enviado = aes(16383) + "\xe2\x82\xac"
                             "b",
     .memo = aes_u(16383)},
    {.nombre = "cut_before_four_bytes", .enviado = aes(16381) + "\xf0\x9f\x98\x80", .memo = aes_u(16381)},
    {.nombre = "cut_inside_four_bytes", .enviado = aes(16382) + "\xf0\x9f\x98\x80", .memo = aes_u(16382)},
    {.nombre = "character_ending_at_the_cut",
     .enviado = aes(16381) + "\xe2\x82\xac"
                             "b",
     .memo = aes_u(16381) + u'\u20ac'},
    {.nombre = "cut_through_latin1_bytes",
     .enviado = aes(16383) + "\xe2\x82"
                             "b",
     .memo = aes_u(16383) + u'\u00e2'},
    {.nombre = "one_mebibyte", .enviado = std::string(1 << 20, '1'), .memo = std::u16string(16384, u'1')},
};

INSTANTIATE_TEST_SUITE_P(Filas, TextoMemo, ::testing::ValuesIn(mostrados), soporte::nombre_fila<Mostrado>);

// The cut is a view into the text itself, not a copy.
TEST(RecorteMemo, IsAPrefixOfTheText) {
  const std::string largo = aes(20000);
  const std::string_view r = recorte_memo(largo);
  EXPECT_EQ(r.data(), largo.data());
  EXPECT_EQ(r.size(), kMaxMemo);
}

}  // namespace
