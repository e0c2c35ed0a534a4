// VARIANTs from C++ values and back, through the COM runtime's own conversions.
#include "qp/com/variant.h"

#include "qp/com/result.h"
#include "qp/com/strings.h"

// The Windows headers declare the sources of VariantCopy and VariantChangeType non-const; they are only read.

namespace qp::com {

// Packs C++ values into owning VARIANTs and reads them back. Each MakeVariant sets the type tag
// together with the matching union member, and the UniqueVariant clears both later. The readers
// take a value of the wanted type directly and send others through Converted, which throws if the
// COM runtime cannot convert them.
UniqueVariant MakeVariant(std::int32_t value) {
  UniqueVariant v;
  v.get().vt = VT_I4;
  v.get().lVal = value;
  return v;
}

UniqueVariant MakeVariant(bool value) {
  UniqueVariant v;
  v.get().vt = VT_BOOL;
  // VARIANT_TRUE is -1, all bits set, so a C++ true must not be stored as 1.
  v.get().boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

UniqueVariant MakeVariant(std::u16string_view value) {
  UniqueBstr text = ToBstr(value);
  UniqueVariant v;
  v.get().vt = VT_BSTR;
  // release hands the string over to the variant; otherwise both owners would free it.
  v.get().bstrVal = text.release();
  return v;
}

UniqueVariant MakeVariant(IDispatch* value) {
  UniqueVariant v;
  v.get().vt = VT_DISPATCH;
  v.get().pdispVal = value;
  // Clearing the variant releases the pointer, so it needs a reference of its own. A null pointer
  // is stored as it is.
  if (value) value->AddRef();
  return v;
}

UniqueVariant MakeVariant(IUnknown* value) {
  UniqueVariant v;
  v.get().vt = VT_UNKNOWN;
  v.get().punkVal = value;
  if (value) value->AddRef();
  return v;
}

UniqueVariant MakeVariant(const VARIANT& value) {
  UniqueVariant v;
  // Copies deeply: strings are duplicated and interface pointers gain a reference, so the result
  // does not depend on the source.
  QP_THROW_IF_FAILED(VariantCopy(v.put(), const_cast<VARIANT*>(&value)));
  return v;
}

namespace {
UniqueVariant Converted(const VARIANT& value, VARTYPE vt) {
  UniqueVariant v;
  QP_THROW_IF_FAILED(VariantChangeType(v.put(), const_cast<VARIANT*>(&value), 0, vt));
  return v;
}
}  // namespace

std::int32_t VariantToInt32(const VARIANT& value) {
  if (value.vt == VT_I4) return value.lVal;
  return Converted(value, VT_I4).get().lVal;
}

bool VariantToBool(const VARIANT& value) {
  // Compared with VARIANT_FALSE, so that a foreign value such as 1 also reads as true.
  if (value.vt == VT_BOOL) return value.boolVal != VARIANT_FALSE;
  return Converted(value, VT_BOOL).get().boolVal != VARIANT_FALSE;
}

std::u16string VariantToU16(const VARIANT& value) {
  if (value.vt == VT_BSTR) return BstrToU16(value.bstrVal);
  // The converted temporary lives until the end of the statement, long enough for BstrToU16 to
  // copy its text.
  return BstrToU16(Converted(value, VT_BSTR).get().bstrVal);
}

}  // namespace qp::com
