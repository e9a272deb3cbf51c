// The bus bridge's conversions, on libdbus messages built here (no bus): a
// call's arguments as VARIANTs, results as bus values, and failures as bus
// errors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "com/bstr.h"
#include "com/valores_bus.h"
#include "com/variante.h"

using namespace com;
using namespace com::bus;

namespace {

// Serial 7 is set so that error replies can be checked to answer this call.
Mensaje llamada() {
  Mensaje m(dbus_message_new_method_call("kalovet.AutoKalovet", "/kalovet/AutoKalovet/1", "kalovet.IAutoKalovet",
                                         "EnviaStr"));
  dbus_message_set_serial(m.get(), 7);
  return m;
}

// Appends a value of a basic type inside `veces` variants (0: bare).
template <class T>
void anadir(DBusMessageIter* it, int tipo, const char* firma, T valor, int veces = 0) {
  // With no wrapping the value goes in directly; append_basic takes the value's address, which for
  // strings is the address of the const char*.
  if (veces == 0) {
    ASSERT_TRUE(dbus_message_iter_append_basic(it, tipo, &valor));
    return;
  }
  // Outer levels hold "v" and the innermost holds the value's own signature; for veces = 3 and an
  // int this is v(v(v(i))).
  std::string dentro = veces > 1 ? "v" : firma;
  DBusMessageIter sub;
  ASSERT_TRUE(dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, dentro.c_str(), &sub));
  anadir(&sub, tipo, firma, valor, veces - 1);
  ASSERT_TRUE(dbus_message_iter_close_container(it, &sub));
}

// Non-string variants give a marker that no expected value equals.
std::string texto(const VARIANT& v) { return v.vt == VT_BSTR ? ansi_de_bstr(v.bstrVal) : "<no string>"; }

}  // namespace

TEST(ValoresBus, ArgumentosComoVariantes) {
  Mensaje m = llamada();
  DBusMessageIter it;
  dbus_message_iter_init_append(m.get(), &it);
  anadir<const char*>(&it, DBUS_TYPE_STRING, "s", "0000000000000001,2.5,-1");
  anadir<const char*>(&it, DBUS_TYPE_OBJECT_PATH, "o", "/kalovet/AutoKalovet/1");
  anadir<const char*>(&it, DBUS_TYPE_SIGNATURE, "g", "av");
  anadir<dbus_int32_t>(&it, DBUS_TYPE_INT32, "i", -42);
  anadir<dbus_uint32_t>(&it, DBUS_TYPE_UINT32, "u", 4000000000u);
  anadir<dbus_int64_t>(&it, DBUS_TYPE_INT64, "x", -9000000000LL);
  anadir<dbus_uint64_t>(&it, DBUS_TYPE_UINT64, "t", 18446744073709551615ull);
  anadir<double>(&it, DBUS_TYPE_DOUBLE, "d", 2.5);
  anadir<dbus_bool_t>(&it, DBUS_TYPE_BOOLEAN, "b", TRUE);
  anadir<unsigned char>(&it, DBUS_TYPE_BYTE, "y", 200);
  anadir<dbus_int16_t>(&it, DBUS_TYPE_INT16, "n", -300);
  anadir<dbus_uint16_t>(&it, DBUS_TYPE_UINT16, "q", 60000);
  // UTF-8 text with a non-ASCII character, checked to come back unchanged.
  anadir<const char*>(&it, DBUS_TYPE_STRING, "s", "\xC3\xA9s", 1);  // in a variant
  anadir<dbus_int32_t>(&it, DBUS_TYPE_INT32, "i", 7, 3);            // three variants deep
  // Values with no VARIANT form.
  DBusMessageIter sub;
  ASSERT_TRUE(dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &sub));
  anadir<const char*>(&sub, DBUS_TYPE_STRING, "s", "a");
  ASSERT_TRUE(dbus_message_iter_close_container(&it, &sub));
  ASSERT_TRUE(dbus_message_iter_open_container(&it, DBUS_TYPE_STRUCT, nullptr, &sub));
  anadir<dbus_int32_t>(&sub, DBUS_TYPE_INT32, "i", 1);
  ASSERT_TRUE(dbus_message_iter_close_container(&it, &sub));
  int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  anadir<int>(&it, DBUS_TYPE_UNIX_FD, "h", fd);  // the message holds a copy of its own
  ::close(fd);
  // A variant holding an empty byte array, the fourth value with no VARIANT form.
  ASSERT_TRUE(dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "ay", &sub));
  DBusMessageIter bytes;
  ASSERT_TRUE(dbus_message_iter_open_container(&sub, DBUS_TYPE_ARRAY, "y", &bytes));
  ASSERT_TRUE(dbus_message_iter_close_container(&sub, &bytes));
  ASSERT_TRUE(dbus_message_iter_close_container(&it, &sub));

  DBusMessageIter lectura;
  ASSERT_TRUE(dbus_message_iter_init(m.get(), &lectura));
  Argumentos a(&lectura);
  const DISPPARAMS& p = *a.params();
  // 14 convertible values plus the array, struct, descriptor and byte-array variant make 18.
  ASSERT_EQ(p.cArgs, 18u);
  EXPECT_EQ(p.cNamedArgs, 0u);
  // DISPPARAMS holds them last first.
  auto arg = [&](UINT k) -> const VARIANT& { return p.rgvarg[p.cArgs - 1 - k]; };
  EXPECT_EQ(texto(arg(0)), "0000000000000001,2.5,-1");
  EXPECT_EQ(texto(arg(1)), "/kalovet/AutoKalovet/1");
  // Object paths and signatures arrive as plain strings.
  EXPECT_EQ(texto(arg(2)), "av");
  EXPECT_EQ(arg(3).vt, VT_I4);
  EXPECT_EQ(arg(3).lVal, -42);
  EXPECT_EQ(arg(4).vt, VT_UI4);
  EXPECT_EQ(arg(4).ulVal, 4000000000u);
  EXPECT_EQ(arg(5).vt, VT_I8);
  EXPECT_EQ(arg(5).llVal, -9000000000LL);
  EXPECT_EQ(arg(6).vt, VT_UI8);
  EXPECT_EQ(arg(6).ullVal, 18446744073709551615ull);
  EXPECT_EQ(arg(7).vt, VT_R8);
  EXPECT_EQ(arg(7).dblVal, 2.5);
  EXPECT_EQ(arg(8).vt, VT_BOOL);
  EXPECT_EQ(arg(8).boolVal, VARIANT_TRUE);
  EXPECT_EQ(arg(9).vt, VT_UI1);
  EXPECT_EQ(arg(9).bVal, 200);
  EXPECT_EQ(arg(10).vt, VT_I2);
  EXPECT_EQ(arg(10).iVal, -300);
  EXPECT_EQ(arg(11).vt, VT_UI2);
  EXPECT_EQ(arg(11).uiVal, 60000);
  EXPECT_EQ(texto(arg(12)), "\xC3\xA9s");
  // All three variant levels are unwrapped down to the int.
  EXPECT_EQ(arg(13).vt, VT_I4);
  EXPECT_EQ(arg(13).lVal, 7);
  // Unconvertible arguments become VT_ERROR placeholders with DISP_E_TYPEMISMATCH instead of being
  // dropped, so later arguments keep their positions.
  for (UINT k : {14u, 15u, 16u, 17u}) {
    EXPECT_EQ(arg(k).vt, VT_ERROR) << "argument " << k;
    EXPECT_EQ(arg(k).scode, DISP_E_TYPEMISMATCH) << "argument " << k;
  }

  // With no iterator, as for a call with no body, there are no arguments and the array is null.
  Argumentos ninguno(nullptr);
  EXPECT_EQ(ninguno.params()->cArgs, 0u);
  EXPECT_EQ(ninguno.params()->rgvarg, nullptr);
}

TEST(ValoresBus, ResultadosComoValoresDelBus) {
  struct Caso {
    const char* nombre;
    VARIANT v;
    const char* firma;  // of the value inside the variant
    std::string texto;  // "s": the string; otherwise the number as text
  };
  // Builds a VARIANT of the given type and lets the lambda fill in its value.
  auto var = [](VARTYPE vt, auto relleno) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    relleno(v);
    return v;
  };
  // Three characters with a zero in the middle; the bus form stops at the zero, since bus strings
  // cannot contain NUL, giving "a".
  const char16_t con_cero[] = {u'a', 0, u'b'};
  // The expected text for a null BSTR is empty. VT_I1 widens to a 16-bit int and VT_R4 to a
  // double. Currency is scaled by 10000, so 125000 becomes "12.5". Empty, error and null become an
  // empty array of variants.
  Caso casos[] = {
      {"texto", var(VT_BSTR, [](VARIANT& v) { v.bstrVal = bstr_de("0000000000000000,0.000000"); }), "s",
       "0000000000000000,0.000000"},
      {"texto con cero", var(VT_BSTR, [&](VARIANT& v) { v.bstrVal = SysAllocStringLen(con_cero, 3); }), "s", "a"},
      {"texto nulo", var(VT_BSTR, [](VARIANT&) {}), "s", ""},
      {"i1", var(VT_I1, [](VARIANT& v) { v.cVal = -5; }), "n", "-5"},
      {"i2", var(VT_I2, [](VARIANT& v) { v.iVal = -300; }), "n", "-300"},
      {"i4", var(VT_I4, [](VARIANT& v) { v.lVal = 42; }), "i", "42"},
      {"int", var(VT_INT, [](VARIANT& v) { v.intVal = 43; }), "i", "43"},
      {"i8", var(VT_I8, [](VARIANT& v) { v.llVal = -9000000000LL; }), "x", "-9000000000"},
      {"ui1", var(VT_UI1, [](VARIANT& v) { v.bVal = 255; }), "y", "255"},
      {"ui2", var(VT_UI2, [](VARIANT& v) { v.uiVal = 60000; }), "q", "60000"},
      {"ui4", var(VT_UI4, [](VARIANT& v) { v.ulVal = 4000000000u; }), "u", "4000000000"},
      {"ui8", var(VT_UI8, [](VARIANT& v) { v.ullVal = 18446744073709551615ull; }), "t", "18446744073709551615"},
      {"r4", var(VT_R4, [](VARIANT& v) { v.fltVal = 0.5f; }), "d", "0.500000"},
      {"r8", var(VT_R8, [](VARIANT& v) { v.dblVal = 2.5; }), "d", "2.500000"},
      {"bool", var(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }), "b", "1"},
      {"moneda como texto", var(VT_CY, [](VARIANT& v) { v.cyVal.int64 = 125000; }), "s", "12.5"},
      {"fecha como texto", var(VT_DATE, [](VARIANT& v) { v.date = 37028.0; }), "s", "2001-05-17"},
      {"vacio", var(VT_EMPTY, [](VARIANT&) {}), "av", ""},
      {"error", var(VT_ERROR, [](VARIANT& v) { v.scode = E_FAIL; }), "av", ""},
      {"nulo", var(VT_NULL, [](VARIANT&) {}), "av", ""},
  };
  for (auto& c : casos) {
    Mensaje m = llamada();
    DBusMessageIter it;
    dbus_message_iter_init_append(m.get(), &it);
    EXPECT_TRUE(anadir_variante(&it, c.v)) << c.nombre;
    // The message holds its own copy of appended values, so the VARIANT can be cleared at once.
    VariantClear(&c.v);
    // Every result is wrapped in one bus variant, whatever its content.
    EXPECT_STREQ(dbus_message_get_signature(m.get()), "v") << c.nombre;
    DBusMessageIter lectura, dentro;
    ASSERT_TRUE(dbus_message_iter_init(m.get(), &lectura)) << c.nombre;
    dbus_message_iter_recurse(&lectura, &dentro);
    char* firma = dbus_message_iter_get_signature(&dentro);
    EXPECT_STREQ(firma, c.firma) << c.nombre;
    dbus_free(firma);
    std::string valor;
    // Reads the value back as text: strings directly, arrays by element count (always 0 here), and
    // other basic types through the DBusBasicValue union.
    switch (dbus_message_iter_get_arg_type(&dentro)) {
      case DBUS_TYPE_STRING: {
        const char* s;
        dbus_message_iter_get_basic(&dentro, &s);
        valor = s;
        break;
      }
      case DBUS_TYPE_ARRAY:
        EXPECT_EQ(dbus_message_iter_get_element_count(&dentro), 0) << c.nombre;
        break;
      default: {
        // Zeroed so that the members wider than the value just read hold no stale bytes.
        DBusBasicValue b{};
        dbus_message_iter_get_basic(&dentro, &b);
        switch (dbus_message_iter_get_arg_type(&dentro)) {
          case DBUS_TYPE_INT16:
            valor = std::to_string(b.i16);
            break;
          case DBUS_TYPE_INT32:
            valor = std::to_string(b.i32);
            break;
          case DBUS_TYPE_INT64:
            valor = std::to_string(b.i64);
            break;
          case DBUS_TYPE_BYTE:
            valor = std::to_string(b.byt);
            break;
          case DBUS_TYPE_UINT16:
            valor = std::to_string(b.u16);
            break;
          case DBUS_TYPE_UINT32:
            valor = std::to_string(b.u32);
            break;
          case DBUS_TYPE_UINT64:
            valor = std::to_string(b.u64);
            break;
          case DBUS_TYPE_DOUBLE:
            // std::to_string prints doubles with six decimals, hence "2.500000".
            valor = std::to_string(b.dbl);
            break;
          case DBUS_TYPE_BOOLEAN:
            valor = std::to_string(b.bool_val);
            break;
        }
      }
    }
    EXPECT_EQ(valor, c.texto) << c.nombre;
  }
}

TEST(ValoresBus, FallosComoErroresDelBus) {
  // What an invocation reports: the method's own failure when the method failed.
  struct Caso {
    // The result Invoke returned, the scode it left in EXCEPINFO, and the result to report.
    HRESULT r, scode, esperado;
  } casos[] = {
      {S_OK, 0, S_OK},
      {DISP_E_EXCEPTION, E_POINTER, E_POINTER},
      {DISP_E_EXCEPTION, S_OK, DISP_E_EXCEPTION},  // no failure of the method's own to tell
      {DISP_E_BADPARAMCOUNT, E_POINTER, DISP_E_BADPARAMCOUNT},
      {TYPE_E_LIBNOTREGISTERED, 0, TYPE_E_LIBNOTREGISTERED},
  };
  // Only DISP_E_EXCEPTION with a failing scode is replaced by that scode; other results are
  // reported unchanged.
  for (const auto& c : casos) {
    InfoExcepcion ex;
    ex.ex.scode = c.scode;
    ex.ex.bstrDescription = bstr_de("left by the callee, freed by the holder");
    EXPECT_EQ(resultado_invocacion(c.r, ex.ex), c.esperado) << nombre_hresult(c.r);
  }

  Mensaje m = llamada();
  // Builds an error reply to the serial-7 call.
  Mensaje e = respuesta_error(m.get(), E_NOINTERFACE);
  ASSERT_TRUE(e);
  EXPECT_EQ(dbus_message_get_type(e.get()), DBUS_MESSAGE_TYPE_ERROR);
  // The error name is a fixed prefix followed by the HRESULT's name.
  EXPECT_STREQ(dbus_message_get_error_name(e.get()), "kalovet.Error.E_NOINTERFACE");
  EXPECT_EQ(dbus_message_get_reply_serial(e.get()), 7u);
  const char* texto = nullptr;
  ASSERT_TRUE(dbus_message_get_args(e.get(), nullptr, DBUS_TYPE_STRING, &texto, DBUS_TYPE_INVALID));
  // The text gives the code in hexadecimal followed by its name.
  EXPECT_STREQ(texto, "0x80004002 E_NOINTERFACE");
  // A number without a name still makes a valid error name.
  e = respuesta_error(m.get(), static_cast<HRESULT>(0x80001234));
  ASSERT_TRUE(e);
  // An unnamed code uses "HRESULT_" and its eight hex digits.
  EXPECT_STREQ(dbus_message_get_error_name(e.get()), "kalovet.Error.HRESULT_80001234");
}
