// Class objects on the session D-Bus: the kit's stand-in for out-of-process
// COM activation. A server registers its class factory under a bus name
// (such as "kalovet.AutoKalovet"); the factory and every object created
// through it become D-Bus objects. The server's bus connection is served by
// the main thread's event loop itself: a call is read, run and answered on
// the main thread, between the loop's other events, with no other thread on
// the way (the bus's own Peer.Ping is answered there too).
//
// Bus interface, for a name N (path P = "/" + N with "." replaced by "/"):
//   P, interface kalovet.IClassFactory:
//     CreateInstance(s iid) -> o   iid braced (IUnknown, IDispatch or the
//                                  class's interface); answers P/<n>
//     LockServer(b lock)
//   P/<n>, interface kalovet.IUnknown:  AddRef() -> u, Release() -> u
//          interface kalovet.IDispatch: GetIDsOfNames(as names) -> ai,
//                                       Invoke(i dispid, av args) -> v
//          interface <library>.<interface> that the class object was
//          registered with (kalovet.IAutoKalovet): its methods, called on the
//          object through its virtual table, so they need no registered type
//          library (only kalovet.IDispatch does); VARIANT arguments are "v",
//          BSTR results "s".
// A bus value that has no VARIANT form (an array, a structure, a dictionary)
// reaches the object as an error value (VT_ERROR, DISP_E_TYPEMISMATCH), which
// has no text either.
// A failing HRESULT comes back as the error kalovet.Error.<NAME> whose message
// starts with the number ("0x80004002").
// Objects are counted per client: when a client leaves the bus, the
// references and server locks it still held are released for it.
#pragma once

#include <string>

#include "com/interfaces.h"

namespace com::bus {

// COM for the main thread. The session bus itself is connected when the first
// class object is registered, which needs the application object.
HRESULT CoInitialize();
void CoUninitialize();

// `interfaz`: the type information of the interface that the class's objects
// serve on the bus by their virtual table (null: only IUnknown and IDispatch).
HRESULT CoRegisterClassObject(const CLSID& clsid, const std::string& nombre_bus, IUnknown* fabrica, ITypeInfo* interfaz,
                              DWORD contexto, DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

// The registered class objects stop taking new clients: each gives up its bus
// name, and the call returns once the bus has done so. Calls that the bus had
// already delivered are still served; a client's next call to the name starts
// a new server. Used by a server that is about to end.
void suspender_objetos_clase();
// They take new clients again: each takes its bus name back if it is free.
void reanudar_objetos_clase();

// Number of objects that clients hold through the bus (tests and diagnostics).
int objetos_en_bus();

}  // namespace com::bus
