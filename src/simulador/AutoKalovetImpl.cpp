#include "simulador/AutoKalovetImpl.h"

#include "com/bstr.h"
#include "com/variante.h"

using namespace com;

namespace {
EnlacesAutomatizacion& enlaces() {
  static EnlacesAutomatizacion e;
  return e;
}

// The argument as text: a copy changed to VT_BSTR (flags 0), up to its first
// zero character. A value that has no text (null, an error value, an object
// without a value) gives the empty text.
std::string texto_de(const VARIANT& dato) {
  Variante copia;
  if (FAILED(VariantCopy(&copia, &dato)) || FAILED(VariantChangeType(&copia, &copia, 0, VT_BSTR))) return {};
  return ansi_de_bstr(copia->bstrVal);
}
}  // namespace

void fijar_enlaces_automatizacion(EnlacesAutomatizacion e) { enlaces() = std::move(e); }

IUnknown* TAutoKalovetImpl::buscar_interfaz(const IID& iid) {
  if (iid == IID_IUnknown || iid == Kalovet_tlb::IID_IAutoKalovet || iid == IID_IDispatch)
    return static_cast<Kalovet_tlb::IAutoKalovet*>(this);
  return nullptr;
}

HRESULT TAutoKalovetImpl::EnviaStr(VARIANT Dato) {
  const auto& e = enlaces();
  const Intercambio i = atender(peticion_envia_str(texto_de(Dato)), e.senales);
  if (i.rebut && e.mostrar_rebut) e.mostrar_rebut(*i.rebut);
  return S_OK;
}

HRESULT TAutoKalovetImpl::ConsultaStr(BSTR* Dato) {
  // A null out-argument can only come through the virtual table; it is refused
  // rather than written through.
  if (!Dato) return E_POINTER;
  const auto& e = enlaces();
  const Intercambio i = atender(peticion_consulta_str(), e.senales);
  // The reply travels as a wide string; "Trasmes" shows it as it arrives,
  // which for ASCII text (every state reply) is the reply itself.
  const std::u16string ancho = ansi_a_ancho(i.respuesta());
  if (i.estado && e.mostrar_trasmes) e.mostrar_trasmes(es_ascii(*i.estado) ? *i.estado : ancho_a_ansi(ancho));
  *Dato = SysAllocStringLen(ancho.data(), static_cast<UINT>(ancho.size()));
  return *Dato ? S_OK : E_OUTOFMEMORY;
}

IClassFactory* fabrica_AutoKalovet() {
  static FabricaClase<TAutoKalovetImpl> fabrica;
  return &fabrica;
}
