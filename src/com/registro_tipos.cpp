/*
 * Writes a type library's registration keys into the registry file and finds a registered library
 * file again to load it. RegisterTypeLib reads the library's attributes and makes every write
 * inside one modificar_registro call, so all of them are saved in a single locked rewrite.
 * LoadRegTypeLib reads the file without the lock and picks a version and then a locale entry from
 * the keys under TypeLib.
 */
#include "com/registro_tipos.h"

#include <cstdio>

#include "com/biblioteca_tipos.h"
#include "com/registro.h"

namespace com {

namespace {

// Any syskind other than the three named maps to win32.
const char* nombre_sistema(WORD syskind) {
  switch (syskind) {
    case SYS_WIN16:
      return "win16";
    case SYS_MAC:
      return "mac";
    case SYS_WIN64:
      return "win64";
    default:
      return "win32";
  }
}

// Lowercase hexadecimal without leading zeros, the form in which version and locale subkeys are
// named: version 1.10 becomes 1.a, lcid 0x409 becomes 409.
std::string hex(unsigned v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", v);
  return b;
}

}  // namespace

HRESULT RegisterTypeLib(ITypeLib* biblioteca, const std::string& archivo, const std::string& carpeta_ayuda) {
  if (!biblioteca) return E_INVALIDARG;
  const DeclBiblioteca* d = nullptr;
  HRESULT r = biblioteca->GetLibAttr(&d);
  if (FAILED(r)) return r;
  std::string libid = texto_guid(d->libid);
  std::string version = hex(d->mayor) + "." + hex(d->menor);
  return modificar_registro([&](Registro& reg) {
    std::string base = std::string(HKCR) + "\\TypeLib\\" + libid + "\\" + version;
    reg.fijar(base, "", d->ayuda);
    reg.fijar(base + "\\" + hex(d->lcid) + "\\" + nombre_sistema(d->syskind), "", archivo);
    reg.fijar(base + "\\FLAGS", "", std::to_string(d->flags));
    reg.fijar(base + "\\HELPDIR", "", carpeta_ayuda);
    for (const auto& t : d->tipos) {
      // Interface keys are written only for dispatch interfaces and for interfaces flagged dual or
      // OLE automation.
      bool automatizable = t.kind == TKIND_DISPATCH ||
                           (t.kind == TKIND_INTERFACE && (t.flags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)));
      if (!automatizable) continue;
      std::string clave = std::string(HKCR) + "\\Interface\\" + texto_guid(t.guid);
      reg.fijar(clave, "", t.nombre);
      reg.fijar(clave + "\\ProxyStubClsid", "", texto_guid(CLSID_PSOAInterface));
      reg.fijar(clave + "\\ProxyStubClsid32", "", texto_guid(CLSID_PSOAInterface));
      reg.fijar(clave + "\\TypeLib", "", libid);
      reg.fijar(clave + "\\TypeLib", "Version", version);
    }
    return S_OK;
  });
}

HRESULT LoadRegTypeLib(const GUID& libid, WORD mayor, WORD menor, LCID lcid, ITypeLib** resultado) {
  if (!resultado) return E_POINTER;
  *resultado = nullptr;
  Registro reg;
  if (FAILED(cargar_registro(ruta_registro(), reg))) return TYPE_E_LIBNOTREGISTERED;
  std::string base = std::string(HKCR) + "\\TypeLib\\" + texto_guid(libid);
  // The highest minor version of the same major version, at least `menor`.
  std::string elegida;
  // Starting at -1 lets a minor version of 0 be chosen. Example: asking for 1.1 with subkeys 1.0,
  // 1.2 and 1.a picks 1.a, since a is 10.
  long mejor = -1;
  for (const auto& v : reg.subclaves(base)) {
    unsigned M = 0, m = 0;
    char resto;
    // Exactly two conversions means the name is a bare M.m: a trailing character adds a third, and
    // subkeys such as FLAGS or HELPDIR stop short of two.
    if (std::sscanf(v.c_str(), "%x.%x%c", &M, &m, &resto) != 2) continue;
    if (M == mayor && m >= menor && long(m) > mejor) {
      mejor = m;
      elegida = v;
    }
  }
  if (elegida.empty()) return TYPE_E_LIBNOTREGISTERED;
  std::string ruta_version = base + "\\" + elegida;
  // Locales are tried in order: the exact lcid, its primary language (low 10 bits, so 0xC0A gives
  // a), then 0, 9 and 409, each with win32 before win64. The first registered file found is loaded
  // and its result returned, even a failure.
  const char* sistemas[] = {"win32", "win64"};
  for (const std::string& loc : {hex(lcid), hex(lcid & 0x3FF), std::string("0"), std::string("9"), std::string("409")})
    for (const char* s : sistemas)
      if (const std::string* archivo = reg.leer(ruta_version + "\\" + loc + "\\" + s, ""))
        return LoadTypeLib(*archivo, resultado);
  // Any locale the library was registered for.
  for (const auto& loc : reg.subclaves(ruta_version))
    for (const char* s : sistemas)
      if (const std::string* archivo = reg.leer(ruta_version + "\\" + loc + "\\" + s, ""))
        return LoadTypeLib(*archivo, resultado);
  return TYPE_E_LIBNOTREGISTERED;
}

}  // namespace com
