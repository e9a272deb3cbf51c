/*
 * Keeps the module pointer that objects lock and unlock, and serves one interface's type
 * information: obtener loads it from the registered type library and keeps it in info_, and
 * GetTypeInfo, GetIDsOfNames and Invoke each go through obtener first and return its failure.
 */
#include "com/objeto.h"

#include "com/biblioteca_tipos.h"
#include "com/registro_tipos.h"

namespace com {

namespace {
Modulo* g_modulo = nullptr;
}

void fijar_modulo(Modulo* m) { g_modulo = m; }
Modulo* modulo_activo() { return g_modulo; }

HRESULT TenedorInfoTipo::obtener(LCID lcid) {
  // Loaded once: later calls reuse the first load, whatever their lcid.
  if (info_) return S_OK;
  Ptr<ITypeLib> lib;
  HRESULT r = LoadRegTypeLib(*libid_, mayor_, menor_, lcid, lib.put());
  if (FAILED(r)) return r;
  return lib->GetTypeInfoOfGuid(*iid_, info_.put());
}

void TenedorInfoTipo::liberar() { info_.reset(); }

HRESULT TenedorInfoTipo::GetTypeInfo(UINT indice, LCID lcid, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (indice != 0) return DISP_E_BADINDEX;
  HRESULT r = obtener(lcid);
  if (FAILED(r)) return r;
  *info = Ptr<ITypeInfo>(info_).detach();
  return S_OK;
}

HRESULT TenedorInfoTipo::GetIDsOfNames(OLECHAR** nombres, UINT cuantos, LCID lcid, DISPID* ids) {
  HRESULT r = obtener(lcid);
  if (FAILED(r)) return r;
  return info_->GetIDsOfNames(nombres, cuantos, ids);
}

HRESULT TenedorInfoTipo::Invoke(void* instancia, DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                                VARIANT* resultado, EXCEPINFO* excepcion, UINT* arg_erroneo) {
  // Any iid other than IID_NULL is refused before anything is loaded.
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  HRESULT r = obtener(lcid);
  if (FAILED(r)) return r;
  return info_->Invoke(instancia, id, flags, params, resultado, excepcion, arg_erroneo);
}

}  // namespace com
