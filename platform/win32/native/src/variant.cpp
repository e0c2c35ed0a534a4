// winsim: variants for the kinds the project passes: empty, integers, booleans, strings, interfaces and
// references to them; conversions between them as VariantChangeType documents.
#include <cstring>
#include <string>
#include <string_view>

#include "com_internal.h"
#include "winsim/ole.h"

namespace {

using Wide = __int128;

// Booleans are left out on purpose: Convert treats them separately because true maps to -1 or to
// all bits set.
bool IsInteger(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

// Kinds a variant may hold by value (VT_VARIANT only by reference; arrays are never built here).
bool IsValueType(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_DECIMAL:
      return true;
    default:
      return IsInteger(vt);
  }
}

// A reference must point at a real value, so references to VT_EMPTY and VT_NULL are refused, while
// VT_VARIANT is valid only as a reference. An array bit matches no listed kind and fails too.
bool IsValid(VARTYPE vt) {
  if (vt & VT_BYREF) {
    VARTYPE base = vt & ~VT_BYREF;
    return base == VT_VARIANT || (IsValueType(base) && base != VT_EMPTY && base != VT_NULL);
  }
  return IsValueType(vt);
}

// Kinds the emulation stores but does not convert.
bool IsUnconverted(VARTYPE vt) {
  return vt == VT_R4 || vt == VT_R8 || vt == VT_CY || vt == VT_DATE || vt == VT_DECIMAL;
}

// Tells Dereference how many bytes to copy from the referenced memory; too large a size would read
// past the caller's variable.
size_t ValueSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_R4:
      return 4;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return sizeof(void*);
    default:
      return 8;
  }
}

// The bounds are 128 bits wide so that the ranges of VT_I8 and VT_UI8 both fit and can be compared
// without wrapping. The default case stands for VT_UI8.
void Limits(VARTYPE vt, Wide& low, Wide& high) {
  switch (vt) {
    case VT_I1:
      low = -128, high = 127;
      break;
    case VT_I2:
      low = -32768, high = 32767;
      break;
    case VT_I4:
    case VT_INT:
      low = INT32_MIN, high = INT32_MAX;
      break;
    case VT_I8:
      low = INT64_MIN, high = INT64_MAX;
      break;
    case VT_UI1:
      low = 0, high = 0xFF;
      break;
    case VT_UI2:
      low = 0, high = 0xFFFF;
      break;
    case VT_UI4:
    case VT_UINT:
      low = 0, high = 0xFFFFFFFFu;
      break;
    default:
      low = 0, high = static_cast<Wide>(UINT64_MAX);
      break;
  }
}

// Reads exactly the union field that matches the kind, so bytes beyond a narrow value are never
// looked at. Callers pass integer kinds only; the default case stands for VT_UI8.
Wide ReadInteger(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1:
      return v.cVal;
    case VT_I2:
      return v.iVal;
    case VT_I4:
      return v.lVal;
    case VT_INT:
      return v.intVal;
    case VT_I8:
      return v.llVal;
    case VT_UI1:
      return v.bVal;
    case VT_UI2:
      return v.uiVal;
    case VT_UI4:
      return v.ulVal;
    case VT_UINT:
      return v.uintVal;
    default:
      return static_cast<Wide>(v.ullVal);
  }
}

// The casts would cut off a value that does not fit, so Convert checks it against Limits first.
void WriteInteger(VARIANT& v, VARTYPE vt, Wide value) {
  v.vt = vt;
  switch (vt) {
    case VT_I1:
      v.cVal = static_cast<CHAR>(value);
      break;
    case VT_I2:
      v.iVal = static_cast<SHORT>(value);
      break;
    case VT_I4:
      v.lVal = static_cast<LONG>(value);
      break;
    case VT_INT:
      v.intVal = static_cast<INT>(value);
      break;
    case VT_I8:
      v.llVal = static_cast<LONGLONG>(value);
      break;
    case VT_UI1:
      v.bVal = static_cast<BYTE>(value);
      break;
    case VT_UI2:
      v.uiVal = static_cast<USHORT>(value);
      break;
    case VT_UI4:
      v.ulVal = static_cast<ULONG>(value);
      break;
    case VT_UINT:
      v.uintVal = static_cast<UINT>(value);
      break;
    default:
      v.ullVal = static_cast<ULONGLONG>(value);
      break;
  }
}

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Conversions from text ignore the white space around it.
std::u16string_view Trimmed(const OLECHAR* text, UINT length) {
  std::u16string_view view(text, length);
  while (!view.empty() && IsSpace(view.front())) view.remove_prefix(1);
  while (!view.empty() && IsSpace(view.back())) view.remove_suffix(1);
  return view;
}

// Decimal text with optional sign and fraction (rounded half to even). TYPEMISMATCH for anything else.
HRESULT ParseNumber(std::u16string_view text, Wide& value) {
  size_t i = 0;
  const size_t end = text.size();
  bool negative = false;
  // Takes at most one sign; a second one is no digit and ends in a type mismatch below.
  if (i < end && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  Wide magnitude = 0;
  bool digits = false;
  bool tooLarge = false;
  while (i < end && text[i] >= u'0' && text[i] <= u'9') {
    digits = true;
    // Stops accumulating above 2^80, far beyond any 64-bit target, so the 128-bit magnitude cannot
    // overflow however long the text is. Scanning goes on, because later characters may still make
    // the text invalid.
    if (magnitude < (static_cast<Wide>(1) << 80))
      magnitude = magnitude * 10 + (text[i] - u'0');
    else
      tooLarge = true;
    ++i;
  }
  if (i < end && text[i] == u'.') {
    ++i;
    size_t fractionStart = i;
    while (i < end && text[i] >= u'0' && text[i] <= u'9') ++i;
    if (i > fractionStart) {
      digits = true;
      // Only the first fraction digit and whether anything non-zero follows it matter. "2.5" stays
      // 2, "3.5" becomes 4 and "2.51" becomes 3.
      int first = text[fractionStart] - u'0';
      bool rest = false;
      for (size_t k = fractionStart + 1; k < i; ++k) rest = rest || text[k] != u'0';
      if (first > 5 || (first == 5 && (rest || (magnitude & 1)))) ++magnitude;
    }
  }
  // Syntax is judged before size, so a huge number followed by letters is a type mismatch, not an
  // overflow. "5." and ".5" pass; a lone sign, a lone point or empty text does not.
  if (!digits || i != end) return DISP_E_TYPEMISMATCH;
  if (tooLarge) return DISP_E_OVERFLOW;
  // The sign is applied after rounding, so "-2.5" gives -2, mirroring "2.5".
  value = negative ? -magnitude : magnitude;
  return S_OK;
}

BSTR NumberText(Wide value) {
  std::u16string digits;
  bool negative = value < 0;
  // Negating in 128 bits is what makes the smallest VT_I8 value work, as its magnitude does not
  // fit a signed 64-bit integer.
  Wide magnitude = negative ? -value : value;
  // The body runs at least once, so zero yields "0" rather than empty text.
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude > 0);
  if (negative) digits.insert(digits.begin(), u'-');
  return SysAllocString(digits.c_str());
}

// Follows a reference (VT_BYREF, also to a variant) to a shallow by-value view of the source.
HRESULT Dereference(const VARIANT& source, VARIANT& view, int depth = 0) {
  if (!(source.vt & VT_BYREF)) {
    // A plain bitwise copy: no string is duplicated and no reference added, so the view must not
    // be cleared and is valid only as long as the source.
    view = source;
    return S_OK;
  }
  if (!source.byref) return E_INVALIDARG;
  VARTYPE base = source.vt & ~VT_BYREF;
  if (base == VT_VARIANT) {
    // One step through a variant reference is allowed. A second one is refused, which also stops a
    // variant that refers to itself from recursing forever.
    if (depth > 0) return DISP_E_BADVARTYPE;
    return Dereference(*source.pvarVal, view, depth + 1);
  }
  VariantInit(&view);
  view.vt = base;
  std::memcpy(&view.llVal, source.byref, ValueSize(base));
  return S_OK;
}

HRESULT Convert(const VARIANT& source, VARTYPE vt, USHORT flags, VARIANT& out);

// An object converts through its value property unless the caller forbids that.
HRESULT ConvertObject(IDispatch* object, VARTYPE vt, USHORT flags, VARIANT& out) {
  // A null object has no value property to ask, so it fails the same way as a forbidden lookup.
  if (!object || (flags & VARIANT_NOVALUEPROP)) return DISP_E_TYPEMISMATCH;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = object->Invoke(DISPID_VALUE, GUID{}, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value,
                              nullptr, nullptr);
  if (FAILED(hr)) {
    VariantClear(&value);
    return DISP_E_TYPEMISMATCH;
  }
  // A value property that itself returns VT_DISPATCH is refused rather than followed, which keeps
  // objects from leading to one another endlessly.
  hr = value.vt == VT_DISPATCH ? DISP_E_TYPEMISMATCH : Convert(value, vt, flags, out);
  // The value was returned to this function, so it is released here; Convert has put an
  // independent result into out.
  VariantClear(&value);
  return hr;
}

// Builds an independently owned result in out and leaves the given variant alone. The order of the
// checks matters: each one removes kinds that the later steps no longer expect.
HRESULT Convert(const VARIANT& given, VARTYPE vt, USHORT flags, VARIANT& out) {
  VariantInit(&out);
  VARIANT source;
  HRESULT hr = Dereference(given, source);
  if (FAILED(hr)) return hr;
  // VariantChangeType checked only the outer kind; a variant reached through a reference, or
  // returned by a value property, is checked here.
  if (!IsValueType(source.vt)) return DISP_E_BADVARTYPE;

  // Comes before the refusals below, so a VT_R8 can still be copied to VT_R8, and VT_NULL to
  // VT_NULL. VariantCopy duplicates strings and adds references, so the result does not depend on
  // the borrowed view.
  if (source.vt == vt) return VariantCopy(&out, &source);
  if (vt == VT_EMPTY) return S_OK;
  if (IsUnconverted(source.vt) || IsUnconverted(vt)) return E_NOTIMPL;
  if (source.vt == VT_NULL || vt == VT_NULL || source.vt == VT_ERROR || vt == VT_ERROR)
    return DISP_E_TYPEMISMATCH;

  if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    if (source.vt != VT_DISPATCH && source.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
    out.vt = vt;
    // A null object converts to a null pointer of the other interface kind without any call.
    if (!source.punkVal) return S_OK;
    void* result = nullptr;
    hr =
        source.punkVal->QueryInterface(vt == VT_DISPATCH ? __uuidof(IDispatch) : __uuidof(IUnknown), &result);
    if (FAILED(hr) || !result) {
      // Resets the kind set above, so that a failed query does not leave out marked as an object.
      VariantInit(&out);
      return E_NOINTERFACE;
    }
    // QueryInterface returned a counted reference, which out now owns; no further AddRef is
    // needed.
    out.punkVal = static_cast<IUnknown*>(result);
    return S_OK;
  }
  if (source.vt == VT_DISPATCH) return ConvertObject(source.pdispVal, vt, flags, out);
  if (source.vt == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;

  // What remains: empty, integers, booleans and strings, to integers, booleans and strings.
  if (vt == VT_BSTR) {
    BSTR text = nullptr;
    // VT_EMPTY becomes an empty string, not "0". A true boolean gives "True" with
    // VARIANT_ALPHABOOL and "-1" without it.
    if (source.vt == VT_EMPTY)
      text = SysAllocString(u"");
    else if (source.vt == VT_BOOL && (flags & VARIANT_ALPHABOOL))
      text = SysAllocString(source.boolVal ? u"True" : u"False");
    else if (source.vt == VT_BOOL)
      text = SysAllocString(source.boolVal ? u"-1" : u"0");
    else
      text = NumberText(ReadInteger(source));
    if (!text) return E_OUTOFMEMORY;
    out.vt = VT_BSTR;
    out.bstrVal = text;
    return S_OK;
  }

  Wide value = 0;
  bool fromBool = false;
  if (source.vt == VT_BOOL) {
    value = source.boolVal ? -1 : 0;
    fromBool = true;
  } else if (source.vt == VT_BSTR) {
    // A null BSTR is treated as empty text, which then fails in ParseNumber as a type mismatch.
    std::u16string_view text = Trimmed(source.bstrVal ? source.bstrVal : u"", SysStringLen(source.bstrVal));
    // The words are understood only when the target is VT_BOOL; "true" to VT_I4 is a type
    // mismatch. The 1 stored here is turned into VARIANT_TRUE below.
    if (vt == VT_BOOL && winsim::com::EqualAsciiNoCase(text, u"true"))
      value = 1;
    else if (vt == VT_BOOL && winsim::com::EqualAsciiNoCase(text, u"false"))
      value = 0;
    else if (HRESULT parsed = ParseNumber(text, value); FAILED(parsed))
      return parsed;
  } else if (source.vt != VT_EMPTY) {
    // VT_EMPTY skips every branch and keeps the initial 0, so it converts to zero or false.
    value = ReadInteger(source);
  }

  if (vt == VT_BOOL) {
    out.vt = VT_BOOL;
    out.boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  if (!IsInteger(vt)) return DISP_E_TYPEMISMATCH;
  Wide low = 0, high = 0;
  Limits(vt, low, high);
  // True is all bits set, also in the unsigned kinds.
  if (fromBool && value < 0 && low == 0) value = high;
  // True gives -1 as VT_I2 but 255 as VT_UI1, both within range. A VT_I4 of 300, or of -1,
  // overflows VT_UI1.
  if (value < low || value > high) return DISP_E_OVERFLOW;
  WriteInteger(out, vt, value);
  return S_OK;
}

}  // namespace

// Overwrites without releasing anything, so it is for fresh variants or ones whose contents have
// been moved elsewhere.
WINSIM_API void WINAPI VariantInit(VARIANTARG* pvarg) {
  if (!pvarg) return;
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
  pvarg->llVal = 0;
}

WINSIM_API HRESULT WINAPI VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  // An unknown kind is refused and the variant left as it was, since nothing tells what its bytes
  // own.
  if (!IsValid(pvarg->vt)) return DISP_E_BADVARTYPE;
  // The comparisons are against the exact kind, so with VT_BYREF set nothing is freed: the
  // referenced string or object belongs to someone else.
  if (pvarg->vt == VT_BSTR) {
    SysFreeString(pvarg->bstrVal);
  } else if ((pvarg->vt == VT_DISPATCH || pvarg->vt == VT_UNKNOWN) && pvarg->punkVal) {
    pvarg->punkVal->Release();
  }
  VariantInit(pvarg);
  return S_OK;
}

WINSIM_API HRESULT WINAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  if (!IsValid(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  // The copy is completed before the destination is touched. A failed allocation thus leaves the
  // destination intact, and an object held by both has its extra reference before the old one is
  // dropped.
  VARIANT copy = *pvargSrc;
  if (copy.vt == VT_BSTR && copy.bstrVal) {
    // Copies by byte length, so embedded null characters and odd lengths are preserved. A null
    // BSTR stays null.
    copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal),
                                         SysStringByteLen(pvargSrc->bstrVal));
    if (!copy.bstrVal) return E_OUTOFMEMORY;
  } else if ((copy.vt == VT_DISPATCH || copy.vt == VT_UNKNOWN) && copy.punkVal) {
    copy.punkVal->AddRef();
  }
  HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    // The destination could not be cleared and is not overwritten, so the duplicate made above has
    // to be released here.
    VariantClear(&copy);
    return hr;
  }
  *pvargDest = copy;
  return S_OK;
}

WINSIM_API HRESULT WINAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                                            VARTYPE vt) {
  return winsim::com::Boundary([&]() -> HRESULT {
    if (!pvargDest || !pvarSrc) return E_INVALIDARG;
    if (!IsValid(pvarSrc->vt)) return DISP_E_BADVARTYPE;
    // Reference and array targets are a type mismatch, while a target that is no value kind, such
    // as VT_VARIANT, is a bad variant type.
    if (vt & (VT_BYREF | VT_ARRAY)) return DISP_E_TYPEMISMATCH;
    if (!IsValueType(vt)) return DISP_E_BADVARTYPE;
    // Convert into a temporary first: source and destination may be the same variant, and a failure must
    // leave the destination untouched.
    VARIANT result;
    HRESULT hr = Convert(*pvarSrc, vt, wFlags, result);
    if (FAILED(hr)) {
      VariantClear(&result);
      return hr;
    }
    if (pvargDest != pvarSrc) {
      // The destination must already hold a valid variant, because its old contents are released
      // here before the result moves in.
      hr = VariantClear(pvargDest);
      if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
      }
    } else {
      // The shared variant already passed IsValid as the source, so clearing it cannot fail and
      // the outcome needs no check.
      VariantClear(pvargDest);
    }
    *pvargDest = result;
    return S_OK;
  });
}
