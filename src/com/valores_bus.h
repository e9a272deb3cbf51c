// The session bus's values as the COM layer's VARIANTs and back, and the bus
// error that carries a failing HRESULT: what the bus bridge (bus.h) converts
// on every call, written once. Plain code over libdbus messages: no
// connection, no event loop.
#pragma once

#include <dbus/dbus.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "com/interfaces.h"

namespace com::bus {

// A libdbus message, given back (unreferenced) when the holder goes.
struct LiberaMensaje {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Mensaje = std::unique_ptr<DBusMessage, LiberaMensaje>;

// A libdbus error, freed when the holder goes.
class ErrorBus {
 public:
  ErrorBus() { dbus_error_init(&e_); }
  ~ErrorBus() { dbus_error_free(&e_); }
  ErrorBus(const ErrorBus&) = delete;
  ErrorBus& operator=(const ErrorBus&) = delete;
  DBusError* operator&() { return &e_; }
  bool hay() const { return dbus_error_is_set(&e_); }
  const char* nombre() const { return e_.name ? e_.name : ""; }
  const char* mensaje() const { return e_.message ? e_.message : ""; }

 private:
  DBusError e_;
};

// The value at the iterator as a VARIANT: a string, an object path or a
// signature as VT_BSTR; a number or a boolean as its VARIANT type; a variant
// as the value it holds. A value with no VARIANT form (an array, a structure,
// a dictionary, a file descriptor) becomes an error value (VT_ERROR,
// DISP_E_TYPEMISMATCH), which has no text either: no argument keeps a call
// from reaching the object.
void a_variante(DBusMessageIter* it, VARIANT& v);

// The arguments of one call, from the iterator's argument to the last, as
// DISPPARAMS holds them (last first); cleared when the holder goes.
class Argumentos {
 public:
  // `it` may be null or at the end: no arguments.
  explicit Argumentos(DBusMessageIter* it);
  ~Argumentos();
  Argumentos(const Argumentos&) = delete;
  Argumentos& operator=(const Argumentos&) = delete;
  DISPPARAMS* params() { return &params_; }

 private:
  std::vector<VARIANT> valores_;
  DISPPARAMS params_;
};

// What the callee of an invocation may leave in an EXCEPINFO, freed when the
// holder goes.
struct InfoExcepcion {
  EXCEPINFO ex{};
  InfoExcepcion() = default;
  InfoExcepcion(const InfoExcepcion&) = delete;
  InfoExcepcion& operator=(const InfoExcepcion&) = delete;
  ~InfoExcepcion();
};

// What an invocation reports to the client: the method's own failure when
// the method failed (DISP_E_EXCEPTION with a failing scode), the
// invocation's result otherwise.
HRESULT resultado_invocacion(HRESULT r, const EXCEPINFO& ex);

// The text a client receives for a BSTR: UTF-8, up to its first zero
// character (a bus string holds none).
std::string texto_bus(std::u16string_view texto);
// Appends a string ("s").
bool anadir_texto(DBusMessageIter* it, std::u16string_view texto);
// Appends a VARIANT as the value of a variant ("v"): numbers and booleans as
// their bus types, strings as "s", anything else as its text where it has
// one, else an empty "av".
bool anadir_variante(DBusMessageIter* it, const VARIANT& v);

// The bus error of a failing HRESULT: the name "kalovet.Error.<NAME>" and
// the message "0x80004002 E_NOINTERFACE".
std::string nombre_error(HRESULT r);
std::string texto_error(HRESULT r);
// The error reply to `llamada` that carries r; null when memory is short.
Mensaje respuesta_error(DBusMessage* llamada, HRESULT r);

}  // namespace com::bus
