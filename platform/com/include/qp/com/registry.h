// Typed registry access: owning keys, reads that answer std::optional for an absent value, and enumeration
// that sizes its buffers from what the registry answers. ANSI for std::string, wide for std::u16string.
#pragma once

#include <winapi.h>

#include <optional>
#include <string>
#include <vector>

#include "qp/com/unique.h"

namespace qp::com::reg {

template <class Char>
struct BasicValue {
  std::basic_string<Char> name;  // empty: the default value
  DWORD type = REG_NONE;
  std::vector<BYTE> data;  // as the A or W function answers it
};
using Value = BasicValue<char>;
using WValue = BasicValue<char16_t>;

namespace details {

inline LPCWSTR W(const char16_t* text) noexcept {
  return reinterpret_cast<LPCWSTR>(text);
}
inline LPWSTR W(char16_t* text) noexcept {
  return reinterpret_cast<LPWSTR>(text);
}

// The A and W functions behind one name.
inline LONG Open(HKEY base, const char* path, REGSAM access, PHKEY key) {
  return RegOpenKeyExA(base, path, 0, access, key);
}
inline LONG Open(HKEY base, const char16_t* path, REGSAM access, PHKEY key) {
  return RegOpenKeyExW(base, W(path), 0, access, key);
}
inline LONG Create(HKEY base, const char* path, REGSAM access, PHKEY key, LPDWORD disposition) {
  return RegCreateKeyExA(base, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key, disposition);
}
inline LONG Create(HKEY base, const char16_t* path, REGSAM access, PHKEY key, LPDWORD disposition) {
  return RegCreateKeyExW(base, W(path), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key,
                         disposition);
}
inline LONG Query(HKEY key, const char* name, LPDWORD type, LPBYTE data, LPDWORD size) {
  return RegQueryValueExA(key, name, nullptr, type, data, size);
}
inline LONG Query(HKEY key, const char16_t* name, LPDWORD type, LPBYTE data, LPDWORD size) {
  return RegQueryValueExW(key, W(name), nullptr, type, data, size);
}
inline LONG Set(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD size) {
  return RegSetValueExA(key, name, 0, type, data, size);
}
inline LONG Set(HKEY key, const char16_t* name, DWORD type, const BYTE* data, DWORD size) {
  return RegSetValueExW(key, W(name), 0, type, data, size);
}
inline LONG EnumKey(HKEY key, DWORD index, char* name, LPDWORD chars) {
  return RegEnumKeyExA(key, index, name, chars, nullptr, nullptr, nullptr, nullptr);
}
inline LONG EnumKey(HKEY key, DWORD index, char16_t* name, LPDWORD chars) {
  return RegEnumKeyExW(key, index, W(name), chars, nullptr, nullptr, nullptr, nullptr);
}
inline LONG EnumValue(HKEY key, DWORD index, char* name, LPDWORD chars, LPDWORD type, LPBYTE data,
                      LPDWORD size) {
  return RegEnumValueA(key, index, name, chars, nullptr, type, data, size);
}
inline LONG EnumValue(HKEY key, DWORD index, char16_t* name, LPDWORD chars, LPDWORD type, LPBYTE data,
                      LPDWORD size) {
  return RegEnumValueW(key, index, W(name), chars, nullptr, type, data, size);
}

// Names as long as the registry allows (16,383 characters for a value) fit after a few doublings.
constexpr DWORD kFirstNameChars = 256;
constexpr DWORD kLongestNameChars = 32768;

// Enumerates entry `index` with buffers grown until it fits (the data may grow between two calls);
// ERROR_NO_MORE_ITEMS after the last.
template <class Char, class Call>
LONG EnumGrowing(std::basic_string<Char>& name, std::vector<BYTE>* data, DWORD* type, Call call) {
  DWORD nameChars = kFirstNameChars;
  DWORD dataSize = data ? static_cast<DWORD>(data->empty() ? 256 : data->size()) : 0;
  for (;;) {
    name.assign(nameChars, Char{});
    if (data) data->resize(dataSize);
    DWORD chars = nameChars, size = dataSize;
    LONG rc = call(name.data(), &chars, type, data ? data->data() : nullptr, data ? &size : nullptr);
    if (rc == ERROR_SUCCESS) {
      name.resize(chars);
      if (data) data->resize(size);
      return rc;
    }
    if (rc != ERROR_MORE_DATA) return rc;
    // Which buffer was short is not said: grow the data to the size answered, else the name.
    if (data && size > dataSize) {
      dataSize = size;
    } else if (nameChars < kLongestNameChars) {
      nameChars *= 2;
    } else {
      return rc;
    }
  }
}

template <class Char>
std::basic_string<Char> TextOf(const std::vector<BYTE>& data) {
  std::basic_string<Char> text(data.size() / sizeof(Char), Char{});
  for (size_t i = 0; i < text.size(); ++i) {
    Char c{};
    for (size_t b = 0; b < sizeof(Char); ++b)
      c = static_cast<Char>(c | (data[i * sizeof(Char) + b] << (8 * b)));
    text[i] = c;
  }
  if (auto nul = text.find(Char{}); nul != std::basic_string<Char>::npos) text.resize(nul);
  return text;
}

}  // namespace details

// base\path opened with `access`; empty (and the reason in *status) when it cannot be opened.
template <class Char>
UniqueHKey TryOpenKey(HKEY base, const std::basic_string<Char>& path, REGSAM access = KEY_READ,
                      LONG* status = nullptr) {
  UniqueHKey key;
  LONG rc = details::Open(base, path.c_str(), access, key.put());
  if (rc != ERROR_SUCCESS) key.reset();
  if (status) *status = rc;
  return key;
}
inline UniqueHKey TryOpenKey(HKEY base, const char* path, REGSAM access = KEY_READ, LONG* status = nullptr) {
  return TryOpenKey(base, std::string(path), access, status);
}

// base\path opened, created with the keys above it where missing.
template <class Char>
UniqueHKey TryCreateKey(HKEY base, const std::basic_string<Char>& path, REGSAM access = KEY_ALL_ACCESS,
                        LONG* status = nullptr, DWORD* disposition = nullptr) {
  UniqueHKey key;
  LONG rc = details::Create(base, path.c_str(), access, key.put(), disposition);
  if (rc != ERROR_SUCCESS) key.reset();
  if (status) *status = rc;
  return key;
}

// The value `name` ("" for the default value) with its type and data; nothing when it is absent.
template <class Char>
std::optional<BasicValue<Char>> TryGetValue(HKEY key, const std::basic_string<Char>& name) {
  BasicValue<Char> value{name, REG_NONE, {}};
  DWORD size = 0;
  if (details::Query(key, name.c_str(), &value.type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  for (;;) {
    value.data.resize(size);
    LONG rc = details::Query(key, name.c_str(), &value.type, value.data.data(), &size);
    if (rc == ERROR_SUCCESS) break;
    if (rc != ERROR_MORE_DATA) return std::nullopt;  // changed under us; grown: try again
  }
  value.data.resize(size);
  return value;
}

// The text of a REG_SZ or REG_EXPAND_SZ value, up to its first NUL; nothing for another type.
template <class Char>
std::optional<std::basic_string<Char>> StringOf(const BasicValue<Char>& value) {
  if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return std::nullopt;
  return details::TextOf<Char>(value.data);
}

// A REG_SZ or REG_EXPAND_SZ value; nothing when absent or of another type.
template <class Char>
std::optional<std::basic_string<Char>> TryGetString(HKEY key, const std::basic_string<Char>& name) {
  auto value = TryGetValue(key, name);
  return value ? StringOf(*value) : std::nullopt;
}

// A REG_DWORD value; nothing when absent or of another type or size.
template <class Char>
std::optional<DWORD> TryGetDword(HKEY key, const std::basic_string<Char>& name) {
  auto value = TryGetValue(key, name);
  if (!value || value->type != REG_DWORD || value->data.size() != sizeof(DWORD)) return std::nullopt;
  const auto& d = value->data;
  return static_cast<DWORD>(d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<DWORD>(d[3]) << 24));
}

// Writes a REG_SZ (or REG_EXPAND_SZ) value with its terminating NUL.
template <class Char>
LONG SetString(HKEY key, const std::basic_string<Char>& name, const std::basic_string<Char>& text,
               DWORD type = REG_SZ) {
  return details::Set(key, name.c_str(), type, reinterpret_cast<const BYTE*>(text.c_str()),
                      static_cast<DWORD>((text.size() + 1) * sizeof(Char)));
}

// The names of the subkeys, in the registry's order.
template <class Char>
std::vector<std::basic_string<Char>> SubkeyNames(HKEY key) {
  std::vector<std::basic_string<Char>> names;
  for (DWORD index = 0;; ++index) {
    std::basic_string<Char> name;
    LONG rc = details::EnumGrowing<Char>(name, nullptr, nullptr,
                                         [&](Char* n, LPDWORD chars, LPDWORD, LPBYTE, LPDWORD) {
                                           return details::EnumKey(key, index, n, chars);
                                         });
    if (rc != ERROR_SUCCESS) break;
    names.push_back(std::move(name));
  }
  return names;
}

// Every value with its type and data, in the registry's order.
template <class Char>
std::vector<BasicValue<Char>> Values(HKEY key) {
  std::vector<BasicValue<Char>> values;
  for (DWORD index = 0;; ++index) {
    BasicValue<Char> value;
    LONG rc =
        details::EnumGrowing<Char>(value.name, &value.data, &value.type,
                                   [&](Char* n, LPDWORD chars, LPDWORD type, LPBYTE data, LPDWORD size) {
                                     return details::EnumValue(key, index, n, chars, type, data, size);
                                   });
    if (rc != ERROR_SUCCESS) break;
    values.push_back(std::move(value));
  }
  return values;
}

// The names of the values, in the registry's order.
template <class Char>
std::vector<std::basic_string<Char>> ValueNames(HKEY key) {
  std::vector<std::basic_string<Char>> names;
  for (DWORD index = 0;; ++index) {
    std::basic_string<Char> name;
    LONG rc = details::EnumGrowing<Char>(
        name, nullptr, nullptr, [&](Char* n, LPDWORD chars, LPDWORD, LPBYTE, LPDWORD) {
          return details::EnumValue(key, index, n, chars, nullptr, nullptr, nullptr);
        });
    if (rc != ERROR_SUCCESS) break;
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace qp::com::reg
