// com::Ptr<T>: a holder of one COM reference. Copying adds a reference,
// destruction (or reset) gives it back, so a function that holds interface
// pointers in Ptrs gives them back on every return path. The interfaces
// themselves keep their raw pointers: a Ptr is for whoever holds a
// reference, never part of an interface's signature.
//
//   Ptr<ITypeLib> lib;
//   HRESULT r = LoadTypeLib(archivo, lib.put());      // out-argument
//   Ptr<ITypeInfo> info;
//   r = lib->GetTypeInfoOfGuid(iid, info.put());
//   Ptr<IDispatch> d = objeto.como<IDispatch>();        // QueryInterface
#pragma once

#include <cstddef>
#include <utility>

#include "com/interfaces.h"

namespace com {

// The identifier of an interface type, for QueryInterface by type. An
// interface declared elsewhere adds its own specialisation.
template <class I>
struct IdInterfaz;
template <>
struct IdInterfaz<IUnknown> {
  static const IID& iid() { return IID_IUnknown; }
};
template <>
struct IdInterfaz<IDispatch> {
  static const IID& iid() { return IID_IDispatch; }
};
template <>
struct IdInterfaz<IClassFactory> {
  static const IID& iid() { return IID_IClassFactory; }
};
template <>
struct IdInterfaz<ITypeInfo> {
  static const IID& iid() { return IID_ITypeInfo; }
};
template <>
struct IdInterfaz<ITypeLib> {
  static const IID& iid() { return IID_ITypeLib; }
};

template <class T>
class Ptr {
 public:
  Ptr() = default;
  Ptr(std::nullptr_t) {}
  // Shares p: adds a reference of its own.
  explicit Ptr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  Ptr(const Ptr& o) : Ptr(o.p_) {}
  Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  // From a holder of a derived interface.
  template <class U>
  Ptr(const Ptr<U>& o) : Ptr(static_cast<T*>(o.get())) {}
  template <class U>
  Ptr(Ptr<U>&& o) noexcept : p_(o.detach()) {}
  ~Ptr() { reset(); }
  Ptr& operator=(Ptr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  // Takes over a reference that the caller owned (one a function handed out).
  static Ptr adoptar(T* p) {
    Ptr r;
    r.p_ = p;
    return r;
  }
  void attach(T* p) {
    reset();
    p_ = p;
  }
  // Hands the reference to the caller, who must give it back.
  [[nodiscard]] T* detach() { return std::exchange(p_, nullptr); }

  void reset() { liberar(); }
  // Gives the reference back and returns what Release returned (the object's
  // count), 0 when the holder was empty.
  ULONG liberar() {
    T* p = std::exchange(p_, nullptr);
    return p ? p->Release() : 0;
  }

  // For an out-argument that receives a new reference: the holder is emptied
  // first, so it owns whatever the callee writes.
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // QueryInterface for iid into `destino`; the result of QueryInterface
  // (E_POINTER on an empty holder).
  template <class U>
  HRESULT consultar(Ptr<U>& destino, REFIID iid = IdInterfaz<U>::iid()) const {
    if (!p_) {
      destino.reset();
      return E_POINTER;
    }
    return p_->QueryInterface(iid, destino.put_void());
  }
  // The object's interface U, or an empty holder when it has none.
  template <class U>
  Ptr<U> como() const {
    Ptr<U> r;
    consultar(r);
    return r;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace com
