// Building VARIANTs from C++ values and reading them back.
#pragma once

#include <winapi.h>

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "qp/com/unique.h"

namespace qp::com {

// VT_I4, VT_BOOL, VT_BSTR (a copy), VT_DISPATCH / VT_UNKNOWN (AddRef'd; null allowed), a copy of a VARIANT.
UniqueVariant MakeVariant(std::int32_t value);
UniqueVariant MakeVariant(bool value);
// Other integers that fit 32 signed bits (LONG is `long` on Windows) also become VT_I4.
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, std::int32_t> &&
         (std::is_signed_v<T> ? sizeof(T) <= 4 : sizeof(T) < 4)) UniqueVariant MakeVariant(T value) {
  return MakeVariant(static_cast<std::int32_t>(value));
}
UniqueVariant MakeVariant(std::u16string_view value);
inline UniqueVariant MakeVariant(const char16_t* value) {
  return MakeVariant(std::u16string_view(value));
}
inline UniqueVariant MakeVariant(const std::u16string& value) {
  return MakeVariant(std::u16string_view(value));
}
UniqueVariant MakeVariant(IDispatch* value);
UniqueVariant MakeVariant(IUnknown* value);
UniqueVariant MakeVariant(const VARIANT& value);
inline UniqueVariant MakeVariant(const UniqueVariant& value) {
  return MakeVariant(value.get());
}

// Reading through VariantChangeType (by-reference values are followed). Throws ComError (the conversion's
// status, DISP_E_TYPEMISMATCH usually) when the value does not convert.
std::int32_t VariantToInt32(const VARIANT& value);
bool VariantToBool(const VARIANT& value);
std::u16string VariantToU16(const VARIANT& value);

}  // namespace qp::com
