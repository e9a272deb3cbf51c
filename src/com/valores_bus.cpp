/*
 * Converts between libdbus message values and VARIANTs for the bus bridge, and builds error
 * replies from HRESULTs. a_variante reads one bus value into a VARIANT; Argumentos collects a
 * call's arguments in the reversed order DISPPARAMS expects and clears them when destroyed;
 * anadir_variante writes a VARIANT back as a bus variant. Failing HRESULTs reach the client as bus
 * error names built from nombre_hresult.
 */
#include "com/valores_bus.h"

#include <algorithm>

#include "com/bstr.h"
#include "com/variante.h"

namespace com::bus {

namespace {

// A bus message nests at most 64 containers; a variant holding a variant is
// unwrapped as far as that.
constexpr int kMaxAnidado = 64;

template <class T>
T basico(DBusMessageIter* it) {
  // The value starts zeroed, and T must match the size libdbus writes for the argument's type;
  // that is why each case below names the exact dbus_* type.
  T valor{};
  dbus_message_iter_get_basic(it, &valor);
  return valor;
}

}  // namespace

void a_variante(DBusMessageIter* it, VARIANT& v) {
  VariantInit(&v);
  // The caller's iterator is copied so its position does not move. Nested variants are unwrapped
  // up to kMaxAnidado levels; one still wrapped after that ends as the error value.
  DBusMessageIter actual = *it;
  int tipo = dbus_message_iter_get_arg_type(&actual);
  for (int n = 0; tipo == DBUS_TYPE_VARIANT && n < kMaxAnidado; ++n) {
    DBusMessageIter dentro;
    dbus_message_iter_recurse(&actual, &dentro);
    actual = dentro;
    tipo = dbus_message_iter_get_arg_type(&actual);
  }
  switch (tipo) {
    case DBUS_TYPE_STRING:
    case DBUS_TYPE_OBJECT_PATH:
    case DBUS_TYPE_SIGNATURE: {
      const char* texto = basico<const char*>(&actual);
      // The text is copied into a new BSTR; a null pointer reads as an empty string.
      v.bstrVal = bstr_de(texto ? texto : "");
      if (v.bstrVal) {
        v.vt = VT_BSTR;
        return;
      }
      break;  // memory is short: an error value
    }
    case DBUS_TYPE_INT32:
      v.vt = VT_I4;
      v.lVal = basico<dbus_int32_t>(&actual);
      return;
    case DBUS_TYPE_UINT32:
      v.vt = VT_UI4;
      v.ulVal = basico<dbus_uint32_t>(&actual);
      return;
    case DBUS_TYPE_INT64:
      v.vt = VT_I8;
      v.llVal = basico<dbus_int64_t>(&actual);
      return;
    case DBUS_TYPE_UINT64:
      v.vt = VT_UI8;
      v.ullVal = basico<dbus_uint64_t>(&actual);
      return;
    case DBUS_TYPE_DOUBLE:
      v.vt = VT_R8;
      v.dblVal = basico<double>(&actual);
      return;
    case DBUS_TYPE_BOOLEAN:
      v.vt = VT_BOOL;
      // A nonzero bus boolean becomes VARIANT_TRUE and zero becomes VARIANT_FALSE.
      v.boolVal = basico<dbus_bool_t>(&actual) ? VARIANT_TRUE : VARIANT_FALSE;
      return;
    case DBUS_TYPE_BYTE:
      v.vt = VT_UI1;
      v.bVal = basico<unsigned char>(&actual);
      return;
    case DBUS_TYPE_INT16:
      v.vt = VT_I2;
      v.iVal = basico<dbus_int16_t>(&actual);
      return;
    case DBUS_TYPE_UINT16:
      v.vt = VT_UI2;
      v.uiVal = basico<dbus_uint16_t>(&actual);
      return;
    default:
      break;
  }
  // Arrays, structures, dictionaries, file descriptors and strings that could not be copied end
  // here.
  v.vt = VT_ERROR;
  v.scode = DISP_E_TYPEMISMATCH;
}

// Arguments are read in message order and the vector is then reversed, because DISPPARAMS lists
// the last argument first: a call with (7, "x") gives rgvarg[0] = "x" and rgvarg[1] = 7. params_
// points into valores_, so the vector must not change size afterwards.
Argumentos::Argumentos(DBusMessageIter* it) {
  while (it && dbus_message_iter_get_arg_type(it) != DBUS_TYPE_INVALID) {
    valores_.emplace_back();
    a_variante(it, valores_.back());
    dbus_message_iter_next(it);
  }
  std::reverse(valores_.begin(), valores_.end());
  params_ = DISPPARAMS{valores_.empty() ? nullptr : valores_.data(), nullptr, static_cast<UINT>(valores_.size()), 0};
}

Argumentos::~Argumentos() {
  for (auto& v : valores_) VariantClear(&v);
}

InfoExcepcion::~InfoExcepcion() {
  // Frees the three strings a callee may have filled in.
  SysFreeString(ex.bstrSource);
  SysFreeString(ex.bstrDescription);
  SysFreeString(ex.bstrHelpFile);
}

HRESULT resultado_invocacion(HRESULT r, const EXCEPINFO& ex) {
  // DISP_E_EXCEPTION with a failing scode returns that scode; any other result passes through
  // unchanged.
  return r == DISP_E_EXCEPTION && FAILED(ex.scode) ? ex.scode : r;
}

std::string texto_bus(std::u16string_view texto) { return ansi_hasta_cero(texto); }

bool anadir_texto(DBusMessageIter* it, std::u16string_view texto) {
  // append_basic takes the address of a char pointer, so utf8 must stay alive until the call has
  // read it.
  const std::string utf8 = texto_bus(texto);
  const char* p = utf8.c_str();
  return dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
}

namespace {

// Appends `valor` of bus type `tipo` inside a variant.
template <class T>
bool en_variante(DBusMessageIter* it, int tipo, const char* firma, T valor) {
  DBusMessageIter dentro;
  // A failed append abandons the opened container, so no half-written variant is left in the outer
  // message.
  if (!dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, firma, &dentro)) return false;
  if (!dbus_message_iter_append_basic(&dentro, tipo, &valor)) {
    dbus_message_iter_abandon_container(it, &dentro);
    return false;
  }
  return dbus_message_iter_close_container(it, &dentro);
}

bool texto_en_variante(DBusMessageIter* it, std::u16string_view texto) {
  DBusMessageIter dentro;
  if (!dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "s", &dentro)) return false;
  if (!anadir_texto(&dentro, texto)) {
    dbus_message_iter_abandon_container(it, &dentro);
    return false;
  }
  return dbus_message_iter_close_container(it, &dentro);
}

}  // namespace

bool anadir_variante(DBusMessageIter* it, const VARIANT& v) {
  // Each VARIANT type picks a bus type by width and sign: VT_I1 widens to int16 because the bus
  // has no signed byte, VT_R4 widens to double, and VT_BOOL is true for any value other than
  // VARIANT_FALSE.
  switch (v.vt) {
    case VT_BSTR:
      return texto_en_variante(it, vista(v.bstrVal));
    case VT_I1:
      return en_variante<dbus_int16_t>(it, DBUS_TYPE_INT16, "n", v.cVal);
    case VT_I2:
      return en_variante<dbus_int16_t>(it, DBUS_TYPE_INT16, "n", v.iVal);
    case VT_I4:
    case VT_INT:
      return en_variante<dbus_int32_t>(it, DBUS_TYPE_INT32, "i", v.lVal);
    case VT_I8:
      return en_variante<dbus_int64_t>(it, DBUS_TYPE_INT64, "x", v.llVal);
    case VT_UI1:
      return en_variante<unsigned char>(it, DBUS_TYPE_BYTE, "y", v.bVal);
    case VT_UI2:
      return en_variante<dbus_uint16_t>(it, DBUS_TYPE_UINT16, "q", v.uiVal);
    case VT_UI4:
    case VT_UINT:
      return en_variante<dbus_uint32_t>(it, DBUS_TYPE_UINT32, "u", v.ulVal);
    case VT_UI8:
      return en_variante<dbus_uint64_t>(it, DBUS_TYPE_UINT64, "t", v.ullVal);
    case VT_R4:
      return en_variante<double>(it, DBUS_TYPE_DOUBLE, "d", v.fltVal);
    case VT_R8:
      return en_variante<double>(it, DBUS_TYPE_DOUBLE, "d", v.dblVal);
    case VT_BOOL:
      return en_variante<dbus_bool_t>(it, DBUS_TYPE_BOOLEAN, "b", v.boolVal != VARIANT_FALSE);
    default:
      break;
  }
  // Anything else travels as its text where it has one.
  Variante texto;
  // Other types are converted to a BSTR; VT_EMPTY is excluded, so it reaches the empty array
  // below.
  if (v.vt != VT_EMPTY && SUCCEEDED(VariantChangeType(&texto, &v, 0, VT_BSTR)))
    return texto_en_variante(it, vista(texto->bstrVal));
  // A value with no text is sent as an empty array of variants, so the caller still receives
  // exactly one variant.
  DBusMessageIter dentro, lista;
  if (!dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "av", &dentro)) return false;
  if (!dbus_message_iter_open_container(&dentro, DBUS_TYPE_ARRAY, "v", &lista)) {
    dbus_message_iter_abandon_container(it, &dentro);
    return false;
  }
  if (!dbus_message_iter_close_container(&dentro, &lista)) {
    dbus_message_iter_abandon_container(it, &dentro);
    return false;
  }
  return dbus_message_iter_close_container(it, &dentro);
}

// The error name is a fixed prefix plus the table name of r, or its HRESULT_XXXXXXXX form when r
// is not in the table.
std::string nombre_error(HRESULT r) { return "kalovet.Error." + nombre_hresult(r); }

std::string texto_error(HRESULT r) { return texto_hresult(r) + " " + nombre_hresult(r); }

Mensaje respuesta_error(DBusMessage* llamada, HRESULT r) {
  return Mensaje(dbus_message_new_error(llamada, nombre_error(r).c_str(), texto_error(r).c_str()));
}

}  // namespace com::bus
