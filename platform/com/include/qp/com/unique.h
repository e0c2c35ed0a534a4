// One RAII template for every handle kind (registry key, BSTR, VARIANT, hook, module) and a scope guard.
#pragma once

#include <winapi.h>

#include <type_traits>
#include <utility>

namespace qp::com {

// UniqueAny<Traits>: owns one value of Traits::type and closes it with Traits::Close unless it equals
// Traits::Invalid(). Verbs as in ComPtr: get, put (closes first), release (gives it up), reset, swap.
template <class Traits>
class UniqueAny {
 public:
  using type = typename Traits::type;

  UniqueAny() noexcept : value_(Traits::Invalid()) {}
  explicit UniqueAny(type value) noexcept : value_(value) {}
  UniqueAny(const UniqueAny&) = delete;
  UniqueAny& operator=(const UniqueAny&) = delete;
  UniqueAny(UniqueAny&& other) noexcept : value_(std::exchange(other.value_, Traits::Invalid())) {}
  UniqueAny& operator=(UniqueAny&& other) noexcept {
    if (this != &other) reset(std::exchange(other.value_, Traits::Invalid()));
    return *this;
  }
  ~UniqueAny() { reset(); }

  type get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != Traits::Invalid(); }
  type* put() noexcept {
    reset();
    return &value_;
  }
  [[nodiscard]] type release() noexcept { return std::exchange(value_, Traits::Invalid()); }
  void reset(type value = Traits::Invalid()) noexcept {
    type old = std::exchange(value_, value);
    if (old != Traits::Invalid()) Traits::Close(old);
  }
  void swap(UniqueAny& other) noexcept { std::swap(value_, other.value_); }

 private:
  type value_;
};

namespace details {
template <class T, auto CloseFn>
struct HandleTraits {
  using type = T;
  static constexpr T Invalid() noexcept { return T{}; }
  static void Close(T value) noexcept { (void)CloseFn(value); }
};
inline void CloseRegKey(HKEY key) noexcept {
  (void)RegCloseKey(key);
}
// A member template, so that the user32 name is looked up only where a hook holder is closed.
struct HookTraits {
  using type = HHOOK;
  static constexpr HHOOK Invalid() noexcept { return nullptr; }
  template <class H>
  static void Close(H hook) noexcept {
    (void)UnhookWindowsHookEx(hook);
  }
};
inline void CloseModule(HMODULE module) noexcept {
  (void)FreeLibrary(module);
}
inline void CloseBstr(BSTR text) noexcept {
  SysFreeString(text);
}
// CreateFile answers INVALID_HANDLE_VALUE, not null, for no file.
struct FileTraits {
  using type = HANDLE;
  static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE file) noexcept { (void)CloseHandle(file); }
};
}  // namespace details

using UniqueHKey = UniqueAny<details::HandleTraits<HKEY, details::CloseRegKey>>;
using UniqueHHook = UniqueAny<details::HookTraits>;
using UniqueHModule = UniqueAny<details::HandleTraits<HMODULE, details::CloseModule>>;
// A BSTR owned by its holder (SysFreeString); strings.h adds the conversions.
using UniqueBstr = UniqueAny<details::HandleTraits<BSTR, details::CloseBstr>>;
// A file opened by CreateFile.
using UniqueHFile = UniqueAny<details::FileTraits>;

// A VARIANT owned by its holder: VariantInit on construction, VariantClear on destruction.
class UniqueVariant {
 public:
  UniqueVariant() noexcept { VariantInit(&value_); }
  // Takes over the contents of v (v is left VT_EMPTY).
  explicit UniqueVariant(VARIANT&& v) noexcept : value_(v) { VariantInit(&v); }
  UniqueVariant(const UniqueVariant&) = delete;
  UniqueVariant& operator=(const UniqueVariant&) = delete;
  UniqueVariant(UniqueVariant&& other) noexcept : value_(other.value_) { VariantInit(&other.value_); }
  UniqueVariant& operator=(UniqueVariant&& other) noexcept {
    if (this != &other) {
      reset();
      value_ = other.value_;
      VariantInit(&other.value_);
    }
    return *this;
  }
  ~UniqueVariant() { reset(); }

  const VARIANT& get() const noexcept { return value_; }
  VARIANT& get() noexcept { return value_; }
  const VARIANT* addressof() const noexcept { return &value_; }
  // Clears first; for out parameters.
  VARIANT* put() noexcept {
    reset();
    return &value_;
  }
  // Gives the contents up (the caller clears them).
  [[nodiscard]] VARIANT release() noexcept {
    VARIANT v = value_;
    VariantInit(&value_);
    return v;
  }
  void reset() noexcept {
    (void)VariantClear(&value_);
    VariantInit(&value_);
  }
  VARTYPE vt() const noexcept { return value_.vt; }

 private:
  VARIANT value_;
};

// Runs a callable when the scope ends, unless dismissed.
template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F fn) noexcept(std::is_nothrow_move_constructible_v<F>) : fn_(std::move(fn)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() {
    if (active_) fn_();
  }
  void dismiss() noexcept { active_ = false; }

 private:
  F fn_;
  bool active_ = true;
};

template <class F>
[[nodiscard]] ScopeExit<F> MakeScopeExit(F fn) {
  return ScopeExit<F>(std::move(fn));
}

}  // namespace qp::com
