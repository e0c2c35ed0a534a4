// ComPtr<T>: the one smart pointer for COM interface references.
#pragma once

#include <winapi.h>

#include <cstddef>
#include <type_traits>
#include <utility>

#include "qp/com/result.h"

namespace qp::com {

// Verbs of exact meaning:
//   get()          the raw pointer, no reference change
//   put()          releases the held reference first, then returns T** for an out parameter
//   put_void()     the same as void** (QueryInterface-style out parameters)
//   attach(p)      takes ownership of p's reference without AddRef (releases the old one)
//   detach()       gives the reference up without Release
//   copy_from(p)   a new ComPtr that AddRefs p (no QueryInterface); p may be null
//   copy_to(pp)    AddRefs into an out parameter; a null ComPtr writes null
//   query<U>()     QueryInterface; throws ComError (the failing status, E_NOINTERFACE usually) when the
//                  object lacks U or the pointer is null, reported with the caller's file and line
//   query_to(pp)   QueryInterface into an out parameter, returns the HRESULT (E_POINTER when null)
//   try_query<U>() QueryInterface; a null ComPtr when the object lacks U
//   reset()        releases and becomes null
template <class T>
class ComPtr {
 public:
  using element_type = T;

  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}
  // Adds a reference (like copy_from); use attach() to adopt one.
  explicit ComPtr(T* p) noexcept : ptr_(p) { AddRefHeld(); }
  ComPtr(const ComPtr& other) noexcept : ptr_(other.ptr_) { AddRefHeld(); }
  ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(const ComPtr<U>& other) noexcept : ptr_(other.get()) {
    AddRefHeld();
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(ComPtr<U>&& other) noexcept : ptr_(other.detach()) {}
  ~ComPtr() { ReleaseHeld(); }

  ComPtr& operator=(const ComPtr& other) noexcept {
    ComPtr(other).swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr(std::move(other)).swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }

  static ComPtr copy_from(T* p) noexcept { return ComPtr(p); }

  T* get() const noexcept { return ptr_; }
  T* operator->() const noexcept { return ptr_; }
  T& operator*() const noexcept { return *ptr_; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }

  T** put() noexcept {
    reset();
    return &ptr_;
  }
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

  void attach(T* p) noexcept {
    T* old = std::exchange(ptr_, p);
    if (old) old->Release();
  }
  [[nodiscard]] T* detach() noexcept { return std::exchange(ptr_, nullptr); }
  void reset() noexcept {
    T* old = std::exchange(ptr_, nullptr);
    if (old) old->Release();
  }
  void swap(ComPtr& other) noexcept { std::swap(ptr_, other.ptr_); }

  void copy_to(T** out) const noexcept {
    *out = ptr_;
    if (ptr_) ptr_->AddRef();
  }

  template <class U>
  HRESULT query_to(U** out) const noexcept {
    *out = nullptr;
    if (!ptr_) return E_POINTER;
    return ptr_->QueryInterface(__uuidof(U), reinterpret_cast<void**>(out));
  }
  HRESULT query_to(REFIID iid, void** out) const noexcept {
    *out = nullptr;
    if (!ptr_) return E_POINTER;
    return ptr_->QueryInterface(iid, out);
  }

  template <class U>
  ComPtr<U> query(const char* file = __builtin_FILE(), int line = __builtin_LINE()) const {
    ComPtr<U> result;
    const HRESULT hr = query_to(result.put());
    if (FAILED(hr)) details::ThrowFailure(hr, "ComPtr::query", file, line);
    return result;
  }

  template <class U>
  ComPtr<U> try_query() const noexcept {
    ComPtr<U> result;
    (void)query_to(result.put());
    return result;
  }

 private:
  void AddRefHeld() noexcept {
    if (ptr_) ptr_->AddRef();
  }
  void ReleaseHeld() noexcept {
    if (ptr_) ptr_->Release();
  }

  T* ptr_ = nullptr;
};

template <class T, class U>
bool operator==(const ComPtr<T>& a, const ComPtr<U>& b) noexcept {
  return a.get() == b.get();
}
template <class T>
bool operator==(const ComPtr<T>& a, std::nullptr_t) noexcept {
  return a.get() == nullptr;
}
template <class T, class U>
bool operator==(const ComPtr<T>& a, const U* b) noexcept {
  return a.get() == b;
}

// Adopts a reference that the caller already owns (no AddRef).
template <class T>
ComPtr<T> Attach(T* p) noexcept {
  ComPtr<T> result;
  result.attach(p);
  return result;
}

// COM identity: two interface pointers name the same object when their IUnknowns are equal.
// Null pointers are the same only as each other.
bool SameObject(IUnknown* a, IUnknown* b) noexcept;

}  // namespace qp::com
