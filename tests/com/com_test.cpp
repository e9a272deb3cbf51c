// Identifiers, HRESULT numbers, BSTR and VariantChangeType to text.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "com/bstr.h"
#include "com/interfaces.h"
#include "com/ptr.h"
#include "com/variante.h"
#include "soporte/tabla.h"

using namespace com;

// texto_guid writes the identifier in braces with uppercase hex, and guid_de accepts lowercase, so
// the round trip changes only the case. Data1 holds the first group as one number, 0xEB615243.
// Data4[7] holds the last byte of the final group, 0x75.
TEST(Guid, TextoEntreLlavesEnMayusculasYVuelta) {
  EXPECT_EQ(texto_guid(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
  GUID g = guid_de("{eb615243-29de-11d5-bb98-000001182375}");
  EXPECT_EQ(texto_guid(g), "{EB615243-29DE-11D5-BB98-000001182375}");
  EXPECT_EQ(g.Data1, 0xEB615243u);
  EXPECT_EQ(g.Data4[7], 0x75);
  EXPECT_EQ(leer_guid(texto_guid(g)), g);
}

// Each text breaks one rule: it is empty, has empty braces, has no braces, has a last group of 11
// or 13 digits instead of 12, uses a plus for a hyphen, has a non-hex letter, or uses parentheses.
// leer_guid gives an empty optional for all of them.
TEST(Guid, TextosMalFormadosNoSonIdentificadores) {
  for (const char* t : {"", "{}", "EB615243-29DE-11D5-BB98-000001182375", "{EB615243-29DE-11D5-BB98-00000118237}",
                        "{EB615243-29DE-11D5-BB98-0000011823755}", "{EB615243+29DE-11D5-BB98-000001182375}",
                        "{EB61524G-29DE-11D5-BB98-000001182375}", "(EB615243-29DE-11D5-BB98-000001182375)"})
    EXPECT_FALSE(leer_guid(t).has_value()) << t;
}

// The row's name is the name the code has in Windows.
struct FilaHresult {
  const char* nombre;
  HRESULT valor;
  uint32_t numero;
};

const FilaHresult filas_hresult[] = {
    {.nombre = "S_OK", .valor = S_OK, .numero = 0},
    {.nombre = "E_NOINTERFACE", .valor = E_NOINTERFACE, .numero = 0x80004002},
    {.nombre = "E_POINTER", .valor = E_POINTER, .numero = 0x80004003},
    {.nombre = "E_OUTOFMEMORY", .valor = E_OUTOFMEMORY, .numero = 0x8007000E},
    {.nombre = "CLASS_E_NOAGGREGATION", .valor = CLASS_E_NOAGGREGATION, .numero = 0x80040110},
    {.nombre = "DISP_E_UNKNOWNNAME", .valor = DISP_E_UNKNOWNNAME, .numero = 0x80020006},
    {.nombre = "DISP_E_MEMBERNOTFOUND", .valor = DISP_E_MEMBERNOTFOUND, .numero = 0x80020003},
    {.nombre = "DISP_E_BADPARAMCOUNT", .valor = DISP_E_BADPARAMCOUNT, .numero = 0x8002000E},
    {.nombre = "DISP_E_TYPEMISMATCH", .valor = DISP_E_TYPEMISMATCH, .numero = 0x80020005},
    {.nombre = "DISP_E_UNKNOWNINTERFACE", .valor = DISP_E_UNKNOWNINTERFACE, .numero = 0x80020001},
    {.nombre = "DISP_E_EXCEPTION", .valor = DISP_E_EXCEPTION, .numero = 0x80020009},
    {.nombre = "TYPE_E_LIBNOTREGISTERED", .valor = TYPE_E_LIBNOTREGISTERED, .numero = 0x8002801D},
};

class Hresult : public ::testing::TestWithParam<FilaHresult> {};

// The cast compares the code as an unsigned 32-bit number, so failure codes match their spellings
// starting with 0x8.
TEST_P(Hresult, NumerosYNombresDeWindows) {
  EXPECT_EQ(static_cast<uint32_t>(GetParam().valor), GetParam().numero);
  EXPECT_EQ(nombre_hresult(GetParam().valor), GetParam().nombre);
}

INSTANTIATE_TEST_SUITE_P(Windows, Hresult, ::testing::ValuesIn(filas_hresult), soporte::nombre_fila<FilaHresult>);

// texto_hresult spells a code as 0x and eight uppercase hex digits. nombre_hresult falls back to
// HRESULT_ plus those digits when the code has no name.
TEST(HresultTexto, FallosTextosYCodigosSinNombre) {
  EXPECT_TRUE(FAILED(E_POINTER));
  EXPECT_EQ(texto_hresult(E_NOINTERFACE), "0x80004002");
  EXPECT_EQ(nombre_hresult(static_cast<HRESULT>(0x80001234)), "HRESULT_80001234");
}

TEST(Interfaces, OrdenDeLasRanurasDeIDispatch) {
  // The virtual table of a dual interface holds IUnknown's three methods, then
  // IDispatch's four, in this order; a client calling by slot relies on it.
  struct Registro : IDispatch {
    // Each override stores its slot number here and returns it, so the test can tell which slot a
    // raw call reached. -1 means no slot has been called yet.
    int llamado = -1;
    HRESULT QueryInterface(REFIID, void**) override { return llamado = 0; }
    ULONG AddRef() override { return llamado = 1; }
    ULONG Release() override { return llamado = 2; }
    HRESULT GetTypeInfoCount(UINT*) override { return llamado = 3; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return llamado = 4; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) override { return llamado = 5; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
      return llamado = 6;
    }
  } objeto;
  // The object's first word is read as the pointer to its table of virtual functions. The casts
  // then call slots 0, 2 and 3 as plain functions, with the object passed as the first argument.
  void** vtabla = *reinterpret_cast<void***>(static_cast<IDispatch*>(&objeto));
  using F0 = HRESULT (*)(void*, const IID*, void**);
  using F1 = ULONG (*)(void*);
  using F3 = HRESULT (*)(void*, UINT*);
  // The overrides ignore their arguments, so IID_NULL and a null out-pointer are enough here.
  reinterpret_cast<F0>(vtabla[0])(&objeto, &IID_NULL, nullptr);
  EXPECT_EQ(objeto.llamado, 0);
  reinterpret_cast<F1>(vtabla[2])(&objeto);
  EXPECT_EQ(objeto.llamado, 2);
  reinterpret_cast<F3>(vtabla[3])(&objeto, nullptr);
  EXPECT_EQ(objeto.llamado, 3);
}

TEST(Bstr, LongitudPrefijadaYCerosInternos) {
  const char16_t datos[] = {u'a', 0, u'b'};
  BSTR s = SysAllocStringLen(datos, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 3u);
  uint32_t prefijo;
  // The four bytes before the characters hold the length in bytes, not in characters: 3 UTF-16
  // units × 2 = 6.
  std::memcpy(&prefijo, reinterpret_cast<char*>(s) - 4, 4);
  EXPECT_EQ(prefijo, 6u);
  // A zero follows the counted characters, just past the length.
  EXPECT_EQ(s[3], 0);
  EXPECT_EQ(ansi_de_bstr(s), "a");  // up to the first zero character
  SysFreeString(s);
  // A null BSTR has length 0, and freeing it is allowed.
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  BSTR t = bstr_de("Conectat a: \xC3\xA9");
  // The twelve ASCII characters of "Conectat a: " plus é make 13 units. é is two UTF-8 bytes but
  // one UTF-16 unit.
  EXPECT_EQ(SysStringLen(t), 13u);
  EXPECT_EQ(ansi_de_bstr(t), "Conectat a: \xC3\xA9");
  SysFreeString(t);
}

TEST(Bstr, TextosAnsiYAnchosEnAmbosSentidos) {
  // The ANSI code page is UTF-8; bad sequences and lone surrogates become
  // U+FFFD. Rows with ASCII before, between and after other characters.
  struct Caso {
    const char* nombre;
    std::string ansi;
    std::u16string ancho;
    bool ida_y_vuelta;  // the wide text gives the same ANSI text back
  } casos[] = {
      {"vacio", "", u"", true},
      {"ascii", "0000000000000000,0.000000", u"0000000000000000,0.000000", true},
      {"acento al final", "Conectat a: \xC3\xA9", u"Conectat a: \u00E9", true},
      {"acento al principio", "\xC3\xA9s", u"\u00E9s", true},
      {"tres bytes entre ascii",
       "a\xE2\x82\xAC"
       "b",
       u"a\u20ACb", true},
      {"fuera del plano basico", "x\xF0\x9F\x98\x80", u"x\U0001F600", true},
      {"byte suelto",
       "a\xFF"
       "b",
       u"a\uFFFDb", false},
      {"secuencia cortada", "ab\xC3", u"ab\uFFFD", false},
      {"forma larga", "\xC0\x80z", u"\uFFFDz", false},  // one character, too long a form
  };
  // ida_y_vuelta is false only where the ANSI text holds bad bytes. Those read as U+FFFD, which
  // writes back as EF BF BD rather than as the original bytes.
  for (const auto& c : casos) {
    EXPECT_EQ(ansi_a_ancho(c.ansi), c.ancho) << c.nombre;
    if (c.ida_y_vuelta) {
      EXPECT_EQ(ancho_a_ansi(c.ancho), c.ansi) << c.nombre;
    }
  }
  // A lone surrogate has no UTF-8 form.
  EXPECT_EQ(ancho_a_ansi(std::u16string(u"ok") + char16_t(0xD800) + u"!"), "ok\xEF\xBF\xBD!");
  // A low surrogate alone in a one-unit text is replaced the same way as a high surrogate followed
  // by ASCII.
  EXPECT_EQ(ancho_a_ansi(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

TEST(Bstr, UnCaracterNoAsciiOUnCeroEnCualquierPosicion) {
  // ASCII runs are converted by blocks: one other character (or, for the
  // text up to the first zero, a zero) at every position of texts of every
  // length up to past two blocks ends the run exactly there.
  for (size_t largo = 1; largo <= 20; ++largo) {
    for (size_t p = 0; p < largo; ++p) {
      SCOPED_TRACE("largo " + std::to_string(largo) + ", posicion " + std::to_string(p));
      // With p letters before and largo − p − 1 after, the odd character sits at index p of a text
      // largo characters long. So for largo up to 20, every position of every length is tried.
      const std::string antes(p, 'a'), despues(largo - p - 1, 'z');
      const std::u16string antes16(p, u'a'), despues16(largo - p - 1, u'z');
      const std::string ansi = antes + "\xC3\xA9" + despues;
      const std::u16string ancho = antes16 + u"\u00E9" + despues16;
      EXPECT_EQ(ansi_a_ancho(ansi), ancho);
      EXPECT_EQ(ancho_a_ansi(ancho), ansi);
      // With no zero in the text, ansi_hasta_cero converts all of it, giving the same result as
      // ancho_a_ansi.
      EXPECT_EQ(ansi_hasta_cero(ancho), ansi);
      EXPECT_FALSE(es_ascii(ansi));
      // A lone byte above 0x7F, alone in its block.
      EXPECT_EQ(ansi_a_ancho(antes + "\xFF" + despues), antes16 + u"\uFFFD" + despues16);
      // One byte above 0x7F makes the whole text non-ASCII, and leaving it out gives pure ASCII.
      EXPECT_FALSE(es_ascii(antes + "\xFF" + despues));
      EXPECT_TRUE(es_ascii(antes + despues));
      // The zero ends the conversion whether ASCII or é comes before it, and a text without a zero
      // converts whole.
      EXPECT_EQ(ansi_hasta_cero(antes16 + u'\0' + despues16), antes);
      EXPECT_EQ(ansi_hasta_cero(antes16 + u"\u00E9" + u'\0' + despues16), antes + "\xC3\xA9");
      EXPECT_EQ(ansi_hasta_cero(antes16 + despues16), antes + despues);
    }
  }
}

// The letters of the Latin-1 range have their capitals 32 below them, all
// but the division sign, whose neighbour 32 below is the multiplication
// sign, and y with diaeresis, whose capital lies outside the range.
struct FilaCaso {
  const char* nombre;
  std::u16string a, b;
  bool iguales;
};

const FilaCaso filas_caso[] = {
    {.nombre = "misma palabra en mayusculas", .a = u"EnviaStr", .b = u"ENVIASTR", .iguales = true},
    {.nombre = "una letra menos", .a = u"EnviaStr", .b = u"EnviaSt", .iguales = false},
    {.nombre = "a z", .a = u"az", .b = u"AZ", .iguales = true},
    {.nombre = "justo fuera de a z", .a = u"`{", .b = u"@[", .iguales = false},  // just outside a-z
    {.nombre = "e aguda", .a = u"\u00E9", .b = u"\u00C9", .iguales = true},      // é É
    {.nombre = "extremos del rango",
     .a = u"\u00E0\u00FE",
     .b = u"\u00C0\u00DE",
     .iguales = true},  // à þ, the ends of the range
    {.nombre = "division y multiplicacion", .a = u"\u00F7", .b = u"\u00D7", .iguales = false},  // ÷ ×
    {.nombre = "y con dieresis", .a = u"\u00FF", .b = u"\u00DF", .iguales = false},             // ÿ ß
    {.nombre = "A grave ya es mayuscula", .a = u"\u00C0", .b = u"\u00A0", .iguales = false},  // À is a capital already
};

class BstrSinCaso : public ::testing::TestWithParam<FilaCaso> {};

// Both argument orders are checked, so the comparison must be symmetric. The texts go through
// ancho_a_ansi only to print the pair when a check fails.
TEST_P(BstrSinCaso, IgualesSinCasoEnLasLetrasLatin1) {
  const FilaCaso& c = GetParam();
  EXPECT_EQ(iguales_sin_caso(c.a, c.b), c.iguales) << ancho_a_ansi(c.a) << " / " << ancho_a_ansi(c.b);
  EXPECT_EQ(iguales_sin_caso(c.b, c.a), c.iguales) << ancho_a_ansi(c.b) << " / " << ancho_a_ansi(c.a);
}

INSTANTIATE_TEST_SUITE_P(Latin1, BstrSinCaso, ::testing::ValuesIn(filas_caso), soporte::nombre_fila<FilaCaso>);

namespace {

// texto is null for changes expected to fail. In that case the destination must stay as
// VariantInit left it.
struct CasoTexto {
  const char* nombre;
  VARIANT v;
  HRESULT esperado;
  const char* texto;
};

// Starts from VariantInit so every member other than vt keeps its initial value, then sets only
// the type. The second overload lets a lambda fill the union member that this type uses.
VARIANT var(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  return v;
}
template <class F>
VARIANT var(VARTYPE vt, F relleno) {
  VARIANT v = var(vt);
  relleno(v);
  return v;
}

// An object whose value property answers a number.
struct ConValor : IDispatch {
  // AddRef and Release return fixed numbers without counting, so the instances below can be static
  // and outlive every VARIANT that points to them.
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Only a property get of DISPID_VALUE answers, and only while tiene_valor is set; it returns the
  // VT_I4 value 7. Anything else reports a missing member, which the cases below expect
  // VariantChangeType to turn into DISP_E_TYPEMISMATCH.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* r, EXCEPINFO*, UINT*) override {
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || !tiene_valor) return DISP_E_MEMBERNOTFOUND;
    r->vt = VT_I4;
    r->lVal = 7;
    return S_OK;
  }
  bool tiene_valor = true;
};

}  // namespace

TEST(VariantChangeType, ATextoConPuntoDecimal) {
  // A locale with a decimal comma must not change the texts.
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  // Static storage lets the capture-less lambdas in the table name these objects. sin_valor is the
  // same type with its value switched off.
  static ConValor con_valor, sin_valor;
  sin_valor.tiene_valor = false;
  static int32_t entero_ref = -12;
  static VARIANT variante_ref = var(VT_R8, [](VARIANT& v) { v.dblVal = 0.1; });
  // Currency holds ten-thousandths, so 125000 is 12.5, −1 is −0.0001 and 30000 is 3. A date's
  // whole part counts days and its fraction is the time of day: 0.5729166667 × 24 h = 13.75 h
  // gives 13:45:00. 0.25 with no day part prints only 06:00:00. A real prints at most 15
  // significant digits and switches to E notation for 1e20 and 2.5e-7. Negative zero prints as 0,
  // and true prints as −1.
  CasoTexto casos[] = {
      {"vacio", var(VT_EMPTY), S_OK, ""},
      {"nulo", var(VT_NULL), DISP_E_TYPEMISMATCH, nullptr},
      {"error", var(VT_ERROR, [](VARIANT& v) { v.scode = E_FAIL; }), DISP_E_TYPEMISMATCH, nullptr},
      {"i1", var(VT_I1, [](VARIANT& v) { v.cVal = -5; }), S_OK, "-5"},
      {"i2", var(VT_I2, [](VARIANT& v) { v.iVal = -32768; }), S_OK, "-32768"},
      {"i4", var(VT_I4, [](VARIANT& v) { v.lVal = 42; }), S_OK, "42"},
      {"i8", var(VT_I8, [](VARIANT& v) { v.llVal = -9000000000LL; }), S_OK, "-9000000000"},
      {"ui1", var(VT_UI1, [](VARIANT& v) { v.bVal = 255; }), S_OK, "255"},
      {"ui4", var(VT_UI4, [](VARIANT& v) { v.ulVal = 4000000000u; }), S_OK, "4000000000"},
      {"ui8", var(VT_UI8, [](VARIANT& v) { v.ullVal = 18446744073709551615ull; }), S_OK, "18446744073709551615"},
      {"int", var(VT_INT, [](VARIANT& v) { v.intVal = 7; }), S_OK, "7"},
      {"r8 medio", var(VT_R8, [](VARIANT& v) { v.dblVal = 2.5; }), S_OK, "2.5"},
      {"r8 negativo", var(VT_R8, [](VARIANT& v) { v.dblVal = -1.0; }), S_OK, "-1"},
      {"r8 decima", var(VT_R8, [](VARIANT& v) { v.dblVal = 0.1; }), S_OK, "0.1"},
      {"r8 15 cifras", var(VT_R8, [](VARIANT& v) { v.dblVal = 1.0 / 3.0; }), S_OK, "0.333333333333333"},
      {"r8 grande", var(VT_R8, [](VARIANT& v) { v.dblVal = 1e20; }), S_OK, "1E+20"},
      {"r8 pequeno", var(VT_R8, [](VARIANT& v) { v.dblVal = 2.5e-7; }), S_OK, "2.5E-07"},
      {"r8 menos cero", var(VT_R8, [](VARIANT& v) { v.dblVal = -0.0; }), S_OK, "0"},
      {"r4", var(VT_R4, [](VARIANT& v) { v.fltVal = 0.1f; }), S_OK, "0.1"},
      {"bool verdadero", var(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }), S_OK, "-1"},
      {"bool falso", var(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_FALSE; }), S_OK, "0"},
      {"moneda", var(VT_CY, [](VARIANT& v) { v.cyVal.int64 = 125000; }), S_OK, "12.5"},
      {"moneda negativa", var(VT_CY, [](VARIANT& v) { v.cyVal.int64 = -1; }), S_OK, "-0.0001"},
      {"moneda entera", var(VT_CY, [](VARIANT& v) { v.cyVal.int64 = 30000; }), S_OK, "3"},
      {"fecha", var(VT_DATE, [](VARIANT& v) { v.date = 37028.0; }), S_OK, "2001-05-17"},
      {"fecha y hora", var(VT_DATE, [](VARIANT& v) { v.date = 37028.5729166667; }), S_OK, "2001-05-17 13:45:00"},
      {"hora", var(VT_DATE, [](VARIANT& v) { v.date = 0.25; }), S_OK, "06:00:00"},
      {"fecha fuera de rango", var(VT_DATE, [](VARIANT& v) { v.date = 1e9; }), DISP_E_OVERFLOW, nullptr},
      {"decimal",
       var(VT_DECIMAL,
           [](VARIANT& v) {
             // Scale 2 divides the magnitude 12345 by 10², and sign 0x80 marks the value negative,
             // giving −123.45. A scale of 29 exceeds the 28 the type allows, hence E_INVALIDARG.
             v.decVal.scale = 2;
             v.decVal.sign = 0x80;
             v.decVal.Lo64 = 12345;
           }),
       S_OK, "-123.45"},
      {"decimal mala escala", var(VT_DECIMAL, [](VARIANT& v) { v.decVal.scale = 29; }), E_INVALIDARG, nullptr},
      {"objeto con valor", var(VT_DISPATCH, [](VARIANT& v) { v.pdispVal = &con_valor; }), S_OK, "7"},
      {"objeto sin valor", var(VT_DISPATCH, [](VARIANT& v) { v.pdispVal = &sin_valor; }), DISP_E_TYPEMISMATCH, nullptr},
      {"objeto nulo", var(VT_DISPATCH), DISP_E_TYPEMISMATCH, nullptr},
      {"desconocido", var(VT_UNKNOWN), DISP_E_TYPEMISMATCH, nullptr},
      {"referencia a entero", var(VT_BYREF | VT_I4, [](VARIANT& v) { v.byref = &entero_ref; }), S_OK, "-12"},
      {"referencia a variante", var(VT_BYREF | VT_VARIANT, [](VARIANT& v) { v.pvarVal = &variante_ref; }), S_OK, "0.1"},
      {"referencia nula", var(VT_BYREF | VT_I4), E_POINTER, nullptr},
      {"tipo inexistente", var(99), DISP_E_BADVARTYPE, nullptr},
      {"matriz", var(VT_ARRAY | VT_I4), DISP_E_TYPEMISMATCH, nullptr},
  };
  for (auto& c : casos) {
    VARIANT destino;
    VariantInit(&destino);
    // Flags 0 asks for the default form, which writes booleans as numbers. VARIANT_ALPHABOOL is
    // tried in the next test.
    HRESULT r = VariantChangeType(&destino, &c.v, 0, VT_BSTR);
    EXPECT_EQ(r, c.esperado) << c.nombre;
    if (c.texto) {
      ASSERT_EQ(destino.vt, VT_BSTR) << c.nombre;
      EXPECT_EQ(ansi_de_bstr(destino.bstrVal), c.texto) << c.nombre;
    } else {
      EXPECT_EQ(destino.vt, VT_EMPTY) << c.nombre << ": a failed change leaves the destination";
    }
    // VariantClear frees the BSTR of a successful change; a VT_EMPTY destination holds nothing to
    // free.
    VariantClear(&destino);
  }
  std::setlocale(LC_ALL, "C");
}

TEST(VariantChangeType, EnSitioConservaLaCadenaYLiberaLaAnterior) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = 1024;
  // Source and destination are one VARIANT. The text 1024 shows the integer was read before the
  // slot became a BSTR.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(ansi_de_bstr(v.bstrVal), "1024");
  // BSTR to BSTR in place keeps the same string.
  BSTR antes = v.bstrVal;
  EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(v.bstrVal, antes);
  // A string keeps its characters, a zero character included.
  const char16_t con_cero[] = {u'1', 0, u'2'};
  VARIANT s;
  VariantInit(&s);
  s.vt = VT_BSTR;
  s.bstrVal = SysAllocStringLen(con_cero, 3);
  VARIANT copia;
  VariantInit(&copia);
  // From a separate VARIANT the string is copied into a new BSTR with all three units, the inner
  // zero included.
  ASSERT_EQ(VariantChangeType(&copia, &s, 0, VT_BSTR), S_OK);
  EXPECT_EQ(SysStringLen(copia.bstrVal), 3u);
  EXPECT_NE(copia.bstrVal, s.bstrVal);
  VariantClear(&copia);
  VariantClear(&s);
  VariantClear(&v);
  // Booleans as words on request.
  VARIANT b;
  VariantInit(&b);
  b.vt = VT_BOOL;
  b.boolVal = VARIANT_TRUE;
  // VARIANT_ALPHABOOL turns VARIANT_TRUE into the word True rather than −1.
  ASSERT_EQ(VariantChangeType(&b, &b, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
  EXPECT_EQ(ansi_de_bstr(b.bstrVal), "True");
  VariantClear(&b);
}

namespace {

// An object that counts its references and answers IUnknown and IDispatch.
struct Contado : IDispatch {
  // The out-pointer is nulled before the interface check, so a refused interface leaves it null. A
  // granted interface comes with a new reference.
  HRESULT QueryInterface(REFIID iid, void** r) override {
    if (!r) return E_POINTER;
    *r = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
    AddRef();
    *r = static_cast<IDispatch*>(this);
    return S_OK;
  }
  // refs only counts; the object is never deleted, so a stack instance can still be checked after
  // every holder is gone.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  ULONG refs = 0;
};

// A callee that hands out a new reference through an out-argument.
HRESULT dar(Contado& o, IDispatch** r) {
  // The callee adds the reference it hands out, so the caller owns one reference per call.
  o.AddRef();
  *r = &o;
  return S_OK;
}

}  // namespace

TEST(Ptr, CadaReferenciaTomadaSeDevuelveUnaVez) {
  Contado o;
  {
    // Counts through the block: a copy adds one, and a move transfers without a change and empties
    // b. Converting to the base interface adds one, assigning null releases one, and
    // self-assignment changes nothing. Leaving the block releases a and base, bringing the count
    // back to 0.
    Ptr<IDispatch> a(&o);  // shares: a reference of its own
    EXPECT_EQ(o.refs, 1u);
    Ptr<IDispatch> b = a;
    EXPECT_EQ(o.refs, 2u);
    Ptr<IDispatch> c = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(o.refs, 2u);
    Ptr<IUnknown> base = a;  // to the base interface
    EXPECT_EQ(o.refs, 3u);
    c = nullptr;
    EXPECT_EQ(o.refs, 2u);
    Ptr<IDispatch>& mismo = a;
    a = mismo;  // assignment to itself keeps the one reference
    EXPECT_EQ(o.refs, 2u);
  }
  EXPECT_EQ(o.refs, 0u);

  // put: an out-argument's new reference is owned, and what the holder had
  // before is given back first.
  Ptr<IDispatch> s;
  // The second call goes through put again. The first reference is released before the pointer is
  // handed out, so the count stays at 1 rather than 2.
  ASSERT_EQ(dar(o, s.put()), S_OK);
  EXPECT_EQ(s.get(), &o);
  EXPECT_EQ(o.refs, 1u);
  ASSERT_EQ(dar(o, s.put()), S_OK);
  EXPECT_EQ(o.refs, 1u);
  // detach hands the reference over; attach and adoptar take one over.
  IDispatch* suelto = s.detach();
  EXPECT_FALSE(s);
  EXPECT_EQ(o.refs, 1u);
  s.attach(suelto);
  EXPECT_EQ(o.refs, 1u);
  o.AddRef();
  Ptr<IDispatch> adoptado = Ptr<IDispatch>::adoptar(&o);
  EXPECT_EQ(o.refs, 2u);
  EXPECT_EQ(adoptado.liberar(), 1u) << "liberar returns the object's count";
  EXPECT_EQ(adoptado.liberar(), 0u) << "an empty holder releases nothing";
  // reset releases s's reference, the last one left.
  s.reset();
  EXPECT_EQ(o.refs, 0u);
}

// como returns a new holder with a reference of its own. consultar writes into an existing holder
// and returns the HRESULT. A refused interface leaves the target empty and the count unchanged.
// Querying through an empty holder gives E_POINTER and also empties d, releasing its reference,
// hence 1.
TEST(Ptr, ComoConsultaLaInterfaz) {
  Contado o;
  Ptr<IUnknown> u(&o);
  Ptr<IDispatch> d = u.como<IDispatch>();
  ASSERT_TRUE(d);
  EXPECT_EQ(o.refs, 2u);
  Ptr<IClassFactory> f;
  EXPECT_EQ(u.consultar(f), E_NOINTERFACE);
  EXPECT_FALSE(f);
  EXPECT_FALSE(u.como<ITypeInfo>());
  EXPECT_EQ(o.refs, 2u);
  Ptr<IUnknown> vacio;
  EXPECT_EQ(vacio.consultar(d), E_POINTER);
  EXPECT_FALSE(d);
  EXPECT_EQ(o.refs, 1u);
}

// The end of the scope clears v, releasing the dispatch reference added by hand.
TEST(Variante, SeLimpiaAlSalirSalvoLoQueSeEntrega) {
  Contado o;
  {
    Variante v;
    v->vt = VT_DISPATCH;
    v->pdispVal = &o;
    o.AddRef();
  }
  EXPECT_EQ(o.refs, 0u) << "the holder released its object";
  VARIANT entregado;
  {
    Variante v;
    v->vt = VT_BSTR;
    v->bstrVal = bstr_de("Rebut");
    // detach returns the VARIANT and leaves the holder VT_EMPTY, so the holder's end frees
    // nothing. The receiver clears the BSTR afterwards.
    entregado = v.detach();
    EXPECT_EQ(v->vt, VT_EMPTY);
  }
  ASSERT_EQ(entregado.vt, VT_BSTR);
  EXPECT_EQ(ansi_de_bstr(entregado.bstrVal), "Rebut");
  VariantClear(&entregado);
}
