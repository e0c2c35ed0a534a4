// winsim: the registry functions of advapi32, on the process's registry (registry_state.h).
#include <cstring>
#include <utility>

#include "call_faults.h"
#include "codepage.h"
#include "registry_state.h"
#include "winsim/registry.h"

namespace winsim::reg {
namespace {

// Answers registry calls in two layers. The exported functions first let winsim::faults supply an
// error, then check their arguments, convert ANSI text and call an operation on UTF-16 names that
// both variants share. The operations run as callbacks inside Registry::Read or Registry::Change,
// which hand them the resolved Target. A change to a backed key also fills edit.sections with a
// description of what was done. Queries copy their result out of the callback, and CopyOut or
// CopyName then fits it to the caller's buffer.
constexpr auto kNothingMore = [] {};

// Turns generic rights into registry rights; the result becomes the access of the new handle,
// which later calls are checked against. GENERIC_READ alone, 0x80000000, becomes KEY_READ.
REGSAM NormaliseAccess(REGSAM sam) {
  constexpr REGSAM kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u, kGenericAll = 0x10000000u,
                   kMaximumAllowed = 0x02000000u;
  // Keeps the specific and standard key rights and drops the rest, such as the WOW64 view flags
  // and the generic bits, which are expanded below.
  REGSAM out = sam & 0x000F003Fu;
  if (sam & kGenericRead) out |= KEY_READ;
  if (sam & kGenericWrite) out |= KEY_WRITE;
  // A request for the maximum allowed gets full access here; refusals are tested separately on
  // each operation.
  if (sam & (kGenericAll | kMaximumAllowed)) out |= KEY_ALL_ACCESS;
  return out;
}

// Splits a relative subkey path; a leading backslash or an over-long name is refused as Windows does.
LONG SubkeyNames(const char16_t* subKey, std::vector<std::u16string>& names) {
  names.clear();
  // A null path leaves the list empty, which names the base key itself.
  if (subKey == nullptr) return ERROR_SUCCESS;
  std::u16string_view view(subKey);
  if (!view.empty() && view.front() == u'\\') return ERROR_BAD_PATHNAME;
  names = SplitPath(view);
  // The limit applies to each component, not to the whole path.
  for (const auto& name : names)
    if (name.size() > kMaxKeyName) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

// The key a subkey path names below a resolved handle: the path's names, and the key's path from its root.
struct Below {
  // For a handle at Software\App and the subkey Mail\Rules, names holds Mail and Rules, while path
  // holds all four components.
  std::vector<std::u16string> names, path;
};
LONG PathBelow(const Target& t, const char16_t* subKey, Below& below) {
  // Works because ERROR_SUCCESS is 0: any other code leaves at once. The same pattern is used
  // throughout.
  if (LONG rc = SubkeyNames(subKey, below.names)) return rc;
  below.path = t.path;
  below.path.insert(below.path.end(), below.names.begin(), below.names.end());
  return ERROR_SUCCESS;
}

// The common answer of value queries: size only, data, or ERROR_MORE_DATA with the size needed.
LONG CopyOut(const std::vector<uint8_t>& bytes, LPBYTE data, LPDWORD size) {
  // Neither buffer nor size is a valid way to ask whether the value exists; a buffer without a
  // size is not.
  if (size == nullptr) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  // The capacity must be saved first, as the next line overwrites it with the size needed.
  DWORD capacity = *size;
  *size = static_cast<DWORD>(bytes.size());
  if (data == nullptr) return ERROR_SUCCESS;
  // Nothing is copied in part: a 10-byte value and a 4-byte buffer give ERROR_MORE_DATA with the
  // size set to 10.
  if (capacity < bytes.size()) return ERROR_MORE_DATA;
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Stored form of string data: UTF-16; REG_SZ and REG_EXPAND_SZ end after their first NUL, and get one.
std::vector<uint8_t> StoredString(DWORD type, std::u16string text) {
  // REG_MULTI_SZ is left alone because NULs separate its strings. For the others, "ab", "ab" with
  // a NUL and "ab" with a NUL and more text are all stored as "ab" and one NUL, 6 bytes.
  if (type != REG_MULTI_SZ) {
    size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos) text.resize(nul);
    text += u'\0';
  }
  return ToUtf16Bytes(text);
}

// Data as the ANSI functions answer it: string types converted to Windows-1252.
std::vector<uint8_t> AnsiView(const Value& v) {
  // Binary and number types pass through unchanged. A stored "ab" with its NUL shrinks from 6
  // bytes to 3, so sizes reported to ANSI callers must be taken from this view.
  if (!IsStringType(v.type)) return v.data;
  std::string ansi = cp::WideToAnsi(FromUtf16Bytes(v.data));
  return std::vector<uint8_t>(ansi.begin(), ansi.end());
}

// ---- the operations, on UTF-16 names ----

LONG OpenKey(HKEY base, const char16_t* subKey, REGSAM sam, PHKEY result) {
  // The result pointer is required, and it is cleared before any lookup so that a failed open
  // leaves null behind.
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  auto& r = Registry::Get();
  // An access of 0 asks for no particular right on the base handle.
  return r.Read(base, 0, [&](const Target& t) -> LONG {
    Below below;
    if (LONG rc = PathBelow(t, subKey, below)) return rc;
    // Tested on the requested path before the lookup, so a refused key answers access denied even
    // if it does not exist. The second test below also considers the place where the key was
    // found.
    if (r.Refused(t.root, below.path, control::RegistryRefusal::Open)) return ERROR_ACCESS_DENIED;
    auto place = r.Locate(t.root, below.path);
    if (!place) return ERROR_FILE_NOT_FOUND;
    if (r.Refused(t.root, below.path, *place, control::RegistryRefusal::Open)) return ERROR_ACCESS_DENIED;
    *result = r.NewHandle(t.root, Registry::ViewPath(t.root, std::move(*place)), NormaliseAccess(sam));
    return ERROR_SUCCESS;
  });
}

// Opens the key if it exists, otherwise creates every missing level of the path. The first
// callback does the work and the second makes the handle from what the first left in viewRoot and
// created.
LONG CreateKey(HKEY base, const char16_t* subKey, REGSAM sam, PHKEY result, LPDWORD disposition) {
  if (result == nullptr || subKey == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  auto& r = Registry::Get();
  // Declared outside the callbacks because both use them.
  int viewRoot = 0;
  Place created;
  return r.Change(
      base, ERROR_ACCESS_DENIED,
      [&](Target& t, Edit& edit) -> LONG {
        Below below;
        if (LONG rc = PathBelow(t, subKey, below)) return rc;
        if (below.path.size() > kMaxDepth) return ERROR_INVALID_PARAMETER;
        if (r.Refused(t.root, below.path, control::RegistryRefusal::Create)) return ERROR_ACCESS_DENIED;
        // Check before changing anything, so that a refused creation leaves no partial path behind.
        Creation plan = r.PlanCreation(t.root, below.path);
        created = plan.base;
        // For the refusal test, created holds the full path the key would have, although its key
        // pointer still refers to the existing base.
        created.path.insert(created.path.end(), plan.names.begin(), plan.names.end());
        if (r.Refused(t.root, below.path, created, control::RegistryRefusal::Create))
          return ERROR_ACCESS_DENIED;
        // No names left to add means that the whole path exists already and the call only opens
        // it.
        bool creates = !plan.names.empty();
        // The right to create subkeys is needed only when something is really created.
        if (creates && !(t.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        viewRoot = t.root;
        // Back to the existing part, since the loop appends the names again one by one; without
        // this they would appear twice.
        created.path = plan.base.path;
        // With Software as the base and App and Mail missing, created moves from Software to App
        // and then to Mail, which is the key the handle opens.
        for (auto& name : plan.names) {
          created.key = created.key->AddSubkey(name);
          created.path.push_back(created.key->Name());
        }
        if (disposition) *disposition = creates ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        // Opening an existing key changes nothing, so no section is recorded for it.
        if (creates && edit.backed) edit.sections = KeySection(created.root, created.path);
        return ERROR_SUCCESS;
      },
      [&] {
        *result =
            r.NewHandle(viewRoot, Registry::ViewPath(viewRoot, std::move(created)), NormaliseAccess(sam));
      });
}

// A change to the values of the key `h` opens: the handle must grant KEY_SET_VALUE and the key must not be
// refused writing. body(Target&, Edit&): LONG.
template <class Body>
LONG ChangeValues(HKEY h, LONG usersAnswer, Body&& body) {
  // The rights and the refusal are checked before the body runs, so a body can change the key
  // straight away. The body's answer becomes the answer of the whole change.
  auto& r = Registry::Get();
  return r.Change(
      h, usersAnswer,
      [&](Target& t, Edit& edit) -> LONG {
        if (!(t.access & KEY_SET_VALUE) ||
            r.Refused(t.root, t.path, t.place, control::RegistryRefusal::Write))
          return ERROR_ACCESS_DENIED;
        return body(t, edit);
      },
      kNothingMore);
}

LONG SetValue(HKEY h, const char16_t* name, DWORD type, std::vector<uint8_t> data) {
  return ChangeValues(h, ERROR_ACCESS_DENIED, [&](Target& t, Edit& edit) -> LONG {
    // A null name and an empty one both mean the key's default value.
    std::u16string valueName = name ? std::u16string(name) : std::u16string();
    // The data is moved into the key and must not be used afterwards; the section below is made
    // from the stored value instead.
    t.key->SetValue(valueName, type, std::move(data));
    if (edit.backed) edit.sections = ValueSection(t.place.root, t.place.path, *t.key->FindValue(valueName));
    return ERROR_SUCCESS;
  });
}

// A copy of the value found, made under the lock.
LONG QueryValue(HKEY h, const char16_t* name, Value& out) {
  return Registry::Get().Read(h, KEY_QUERY_VALUE, [&](const Target& t) -> LONG {
    // As when setting, a null name reads the default value.
    const Value* v = FindValue(t, name ? std::u16string_view(name) : std::u16string_view());
    if (!v) return ERROR_FILE_NOT_FOUND;
    out = *v;
    return ERROR_SUCCESS;
  });
}

LONG DeleteValue(HKEY h, const char16_t* name) {
  return ChangeValues(h, ERROR_FILE_NOT_FOUND, [&](Target& t, Edit& edit) -> LONG {
    std::u16string_view valueName = name ? std::u16string_view(name) : std::u16string_view();
    // Removal also serves as the existence test, so a missing value returns before any section is
    // recorded.
    if (!t.key->RemoveValue(valueName)) return ERROR_FILE_NOT_FOUND;
    if (edit.backed) edit.sections = ValueDeletionSection(t.place.root, t.place.path, valueName);
    return ERROR_SUCCESS;
  });
}

// Deletes a single key without subkeys. An empty path, as opposed to a null one, names the key the
// handle itself opens.
LONG DeleteKey(HKEY base, const char16_t* subKey) {
  if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
  auto& r = Registry::Get();
  return r.Change(
      base, ERROR_FILE_NOT_FOUND,
      [&](Target& t, Edit& edit) -> LONG {
        Below below;
        if (LONG rc = PathBelow(t, subKey, below)) return rc;
        if (below.path.empty()) return ERROR_ACCESS_DENIED;  // a root cannot be deleted
        if (r.Refused(t.root, below.path, control::RegistryRefusal::Write)) return ERROR_ACCESS_DENIED;
        auto place = r.Locate(t.root, below.path);
        if (!place) return ERROR_FILE_NOT_FOUND;
        // The located place can be a root even if the requested path was not empty. Refusing it
        // here also guarantees that the last component used below exists.
        if (place->path.empty() || r.Refused(t.root, below.path, *place, control::RegistryRefusal::Write))
          return ERROR_ACCESS_DENIED;
        // Deletion is not recursive: the caller has to remove the subkeys first.
        if (!place->key->Subkeys().empty()) return ERROR_ACCESS_DENIED;
        // Prepared while the key is still in the tree.
        if (edit.backed) edit.sections = KeyDeletionSection(place->root, place->path);
        // Walks to the parent by leaving out the last component, then removes that name: for
        // Software, App, Mail it goes to Software\App and removes Mail.
        r.Walk(place->root, {place->path.begin(), place->path.end() - 1})->RemoveSubkey(place->path.back());
        return ERROR_SUCCESS;
      },
      kNothingMore);
}

// No position is kept between calls: each index is looked up in the key as it is now, and one past
// the end gives ERROR_NO_MORE_ITEMS, which ends the caller's loop.
LONG EnumKey(HKEY h, DWORD index, std::u16string& name) {
  return Registry::Get().Read(h, KEY_ENUMERATE_SUB_KEYS, [&](const Target& t) -> LONG {
    const Key* sub = SubkeyAt(t, index);
    if (!sub) return ERROR_NO_MORE_ITEMS;
    name = sub->Name();
    return ERROR_SUCCESS;
  });
}

// Copies the whole value, name, type and data, so the caller can format it after the callback has
// ended.
LONG EnumValue(HKEY h, DWORD index, Value& value) {
  return Registry::Get().Read(h, KEY_QUERY_VALUE, [&](const Target& t) -> LONG {
    const Value* v = ValueAt(t, index);
    if (!v) return ERROR_NO_MORE_ITEMS;
    value = *v;
    return ERROR_SUCCESS;
  });
}

// On entry chars is the capacity with the terminator, on success the length without it: "Run"
// needs at least 4 and reports 3. If the buffer is too small, the name is not cut and chars keeps
// its value.
template <class Char>
LONG CopyName(const std::basic_string<Char>& name, Char* buffer, LPDWORD chars) {
  if (buffer == nullptr || chars == nullptr) return ERROR_INVALID_PARAMETER;
  if (name.size() + 1 > *chars) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.data(), name.size() * sizeof(Char));
  buffer[name.size()] = 0;
  *chars = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

void ClearClassAndTime(LPDWORD classChars, void* classBuffer, size_t charSize, PFILETIME time) {
  // Clearing one character is enough to make an empty string, and a capacity of 0 leaves the
  // buffer untouched.
  if (classBuffer && classChars && *classChars > 0) std::memset(classBuffer, 0, charSize);
  if (classChars) *classChars = 0;
  if (time) *time = FILETIME{0, 0};
}

// A name argument of the ANSI functions in UTF-16; a null argument stays null.
class WideArg {
 public:
  // Null and empty must stay distinct: CreateKey and DeleteKey refuse a null subkey but take an
  // empty one as the base key itself.
  explicit WideArg(LPCSTR ansi) : present_(ansi != nullptr), text_(ansi ? cp::AnsiToWide(ansi) : u"") {}
  // The pointer belongs to this object, so the object must outlive the call that uses it.
  const char16_t* get() const { return present_ ? text_.c_str() : nullptr; }

 private:
  bool present_;
  std::u16string text_;
};

}  // namespace
}  // namespace winsim::reg

using namespace winsim::reg;
namespace cp = winsim::cp;

extern "C" {

LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (LONG injected = winsim::faults::Registry("RegOpenKeyExW", phkResult)) return injected;
  return OpenKey(hKey, lpSubKey, samDesired, phkResult);
}

LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (LONG injected = winsim::faults::Registry("RegOpenKeyExA", phkResult)) return injected;
  WideArg sub(lpSubKey);
  return OpenKey(hKey, sub.get(), samDesired, phkResult);
}

LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                            LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (LONG injected = winsim::faults::Registry("RegCreateKeyExW", phkResult)) return injected;
  return CreateKey(hKey, lpSubKey, samDesired, phkResult, lpdwDisposition);
}

LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired,
                            LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (LONG injected = winsim::faults::Registry("RegCreateKeyExA", phkResult)) return injected;
  WideArg sub(lpSubKey);
  return CreateKey(hKey, sub.get(), samDesired, phkResult, lpdwDisposition);
}

LONG WINAPI RegCloseKey(HKEY hKey) {
  const LONG injected = winsim::faults::Registry("RegCloseKey");  // the key is closed all the same
  // Predefined roots have no handle entry to release, so closing one succeeds unless an error was
  // injected.
  if (Registry::PredefinedRoot(hKey) || hKey == HKEY_USERS) return injected;
  const bool closed = Registry::Get().CloseHandle(hKey);
  // An injected error takes precedence over the real outcome, even though the handle has been
  // closed.
  return injected ? injected : closed ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Apart from an injected error, the call only checks that the handle resolves, asking for no
// right.
LONG WINAPI RegFlushKey(HKEY hKey) {
  if (LONG injected = winsim::faults::Registry("RegFlushKey")) return injected;
  // Every change is in the file when its call returns; nothing is pending.
  return Registry::Get().Read(hKey, 0, [](const Target&) { return ERROR_SUCCESS; });
}

LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (LONG injected = winsim::faults::Registry("RegDeleteKeyW")) return injected;
  return DeleteKey(hKey, lpSubKey);
}

LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  if (LONG injected = winsim::faults::Registry("RegDeleteKeyA")) return injected;
  WideArg sub(lpSubKey);
  return DeleteKey(hKey, sub.get());
}

LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  if (LONG injected = winsim::faults::Registry("RegDeleteValueW")) return injected;
  return DeleteValue(hKey, lpValueName);
}

LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  if (LONG injected = winsim::faults::Registry("RegDeleteValueA")) return injected;
  WideArg name(lpValueName);
  return DeleteValue(hKey, name.get());
}

LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                           DWORD cbData) {
  if (LONG injected = winsim::faults::Registry("RegSetValueExW")) return injected;
  // Null data with a count of 0 is allowed and stores an empty value, or just a terminator for
  // REG_SZ and REG_EXPAND_SZ.
  if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  // With null data the range is empty, so nothing is read whatever the type.
  std::vector<uint8_t> data(lpData, lpData + (lpData ? cbData : 0));
  // Only string types are brought into stored form; other data is kept byte for byte.
  if (IsStringType(dwType)) data = StoredString(dwType, FromUtf16Bytes(data));
  return SetValue(hKey, lpValueName, dwType, std::move(data));
}

LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                           DWORD cbData) {
  if (LONG injected = winsim::faults::Registry("RegSetValueExA")) return injected;
  if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  WideArg name(lpValueName);
  std::vector<uint8_t> data(lpData, lpData + (lpData ? cbData : 0));
  // All the given bytes are converted, embedded NULs included, so the separate strings of a
  // REG_MULTI_SZ survive.
  if (IsStringType(dwType))
    data = StoredString(
        dwType, cp::AnsiToWide(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())));
  return SetValue(hKey, name.get(), dwType, std::move(data));
}

LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                             LPBYTE lpData, LPDWORD lpcbData) {
  if (LONG injected = winsim::faults::Registry("RegQueryValueExW")) return injected;
  // Checked before the lookup, so wrong arguments are reported even when the value does not exist.
  if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) return ERROR_INVALID_PARAMETER;
  Value v;
  if (LONG rc = QueryValue(hKey, lpValueName, v)) return rc;
  // Set before the data is copied, so the caller learns the type even when the answer is
  // ERROR_MORE_DATA.
  if (lpType) *lpType = v.type;
  return CopyOut(v.data, lpData, lpcbData);
}

LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                             LPDWORD lpcbData) {
  if (LONG injected = winsim::faults::Registry("RegQueryValueExA")) return injected;
  if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) return ERROR_INVALID_PARAMETER;
  WideArg name(lpValueName);
  Value v;
  if (LONG rc = QueryValue(hKey, name.get(), v)) return rc;
  if (lpType) *lpType = v.type;
  // Size and data both come from the converted bytes, so a size query followed by a read with that
  // size fits.
  return CopyOut(AnsiView(v), lpData, lpcbData);
}

LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                          LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (LONG injected = winsim::faults::Registry("RegEnumKeyExW")) return injected;
  if (lpReserved != nullptr) return ERROR_INVALID_PARAMETER;
  std::u16string name;
  if (LONG rc = EnumKey(hKey, dwIndex, name)) return rc;
  // If the name does not fit, the call ends here and leaves the class and time outputs untouched;
  // the same index can be tried again with a larger buffer.
  if (LONG rc = CopyName(name, lpName, lpcchName)) return rc;
  ClearClassAndTime(lpcchClass, lpClass, sizeof(WCHAR), lpftLastWriteTime);
  return ERROR_SUCCESS;
}

LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                          LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (LONG injected = winsim::faults::Registry("RegEnumKeyExA")) return injected;
  if (lpReserved != nullptr) return ERROR_INVALID_PARAMETER;
  std::u16string name;
  if (LONG rc = EnumKey(hKey, dwIndex, name)) return rc;
  // The capacity is compared with the converted name, counted in bytes.
  if (LONG rc = CopyName(cp::WideToAnsi(name), lpName, lpcchName)) return rc;
  ClearClassAndTime(lpcchClass, lpClass, sizeof(CHAR), lpftLastWriteTime);
  return ERROR_SUCCESS;
}

LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                          LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (LONG injected = winsim::faults::Registry("RegEnumValueW")) return injected;
  if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) return ERROR_INVALID_PARAMETER;
  Value v;
  if (LONG rc = EnumValue(hKey, dwIndex, v)) return rc;
  // The name goes first: if it does not fit, neither the type nor the data is given. If only the
  // data is too large, the name and type have already been written.
  if (LONG rc = CopyName(v.name, lpValueName, lpcchValueName)) return rc;
  if (lpType) *lpType = v.type;
  return CopyOut(v.data, lpData, lpcbData);
}

LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                          LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (LONG injected = winsim::faults::Registry("RegEnumValueA")) return injected;
  if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) return ERROR_INVALID_PARAMETER;
  Value v;
  if (LONG rc = EnumValue(hKey, dwIndex, v)) return rc;
  // Same order as in the wide variant, with both the name and the data measured after conversion.
  if (LONG rc = CopyName(cp::WideToAnsi(v.name), lpValueName, lpcchValueName)) return rc;
  if (lpType) *lpType = v.type;
  return CopyOut(AnsiView(v), lpData, lpcbData);
}

LONG WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                             LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                             LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                             LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  if (LONG injected = winsim::faults::Registry("RegQueryInfoKeyA")) return injected;
  if (lpReserved != nullptr) return ERROR_INVALID_PARAMETER;
  // Everything is gathered in one Read, so the counts and the maximum lengths describe the same
  // state of the key.
  return Registry::Get().Read(hKey, KEY_QUERY_VALUE, [&](const Target& t) -> LONG {
    DWORD maxSub = 0, maxName = 0, maxData = 0;
    const auto subkeys = Subkeys(t);
    const auto values = Values(t);
    // Name lengths leave out the terminator, so a caller has to add 1 before allocating a buffer
    // for RegEnumKeyExA. A key without subkeys or values reports 0.
    for (const Key* sub : subkeys) maxSub = std::max<DWORD>(maxSub, sub->Name().size());
    for (const Value* v : values) {
      maxName = std::max<DWORD>(maxName, v->name.size());
      // This is the stored size, which for strings counts UTF-16 bytes; the ANSI text returned by
      // the query functions is shorter, so a buffer of this size holds it.
      maxData = std::max<DWORD>(maxData, v->data.size());
    }
    ClearClassAndTime(lpcchClass, lpClass, sizeof(CHAR), lpftLastWriteTime);
    // Every output is optional, and a null pointer just skips that figure.
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(subkeys.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSub;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = static_cast<DWORD>(values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxName;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = maxData;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    return ERROR_SUCCESS;
  });
}

}  // extern "C"
