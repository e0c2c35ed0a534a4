// winsim: type-library registration under HKEY_CLASSES_ROOT (RegisterTypeLib, UnRegisterTypeLib,
// LoadRegTypeLib), with the keys Windows writes for a registered library and its automation interfaces.
#include <cstdio>
#include <string>
#include <vector>

#include "codepage.h"
#include "com_internal.h"
#include "winsim/oleauto.h"

using winsim::com::EqualAsciiNoCase;
using winsim::com::GuidText;
using winsim::com::OpenKey;
using winsim::com::ReadString;
using winsim::com::WriteString;
using winsim::cp::Utf8ToWide;

namespace {

// The universal marshaler, proxy of every automation interface.
constexpr GUID kOleAutomationProxy = {
    0x00020424, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Lower case without padding or prefix: 1033 gives "409" and 0 gives "0".
std::u16string Hex(unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", value);
  return Utf8ToWide(buffer);
}

// Version key names are hexadecimal, as Windows writes them.
std::u16string VersionText(WORD major, WORD minor) {
  // Version 1.10 becomes "1.a", so a minor version must be parsed as hexadecimal when it is read
  // back.
  return Hex(major) + u"." + Hex(minor);
}

std::u16string SysKindText(SYSKIND syskind) {
  switch (syskind) {
    case SYS_WIN16:
      return u"win16";
    case SYS_WIN64:
      return u"win64";
    case SYS_MAC:
      return u"mac";
    default:
      return u"win32";
  }
}

// "C:\libs\a.tlb" gives "C:\libs"; a bare file name gives an empty string.
std::u16string Folder(const std::u16string& path) {
  size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? u"" : path.substr(0, slash);
}

// Owns the BSTRs GetDocumentation hands out.
struct Bstr {
  BSTR value = nullptr;
  ~Bstr() { SysFreeString(value); }
  // Takes the length from the BSTR itself, so embedded null characters survive; a null BSTR reads
  // as empty text.
  std::u16string text() const { return value ? std::u16string(value, SysStringLen(value)) : u""; }
};

// Releases a type's information and attributes however the registration of the type ends.
struct TypeInfoRef {
  ITypeInfo* info = nullptr;
  TYPEATTR* attr = nullptr;
  ~TypeInfoRef() {
    // The attributes are handed back through info, so this must come before info is released.
    if (attr) info->ReleaseTypeAttr(attr);
    if (info) info->Release();
  }
};

// Returns a finished list rather than a live enumeration, so a caller can delete keys while
// walking it. A key that cannot be opened yields an empty list.
std::vector<std::string> SubKeys(HKEY root, const std::u16string& path) {
  auto key = OpenKey(root, path);
  return key ? qp::com::reg::SubkeyNames<char>(key.get()) : std::vector<std::string>{};
}

// Deletes root\path when it has no subkeys (and, with `valuesToo`, no values) left.
void DeleteIfEmpty(HKEY root, const std::u16string& path, bool valuesToo) {
  // A key that is absent or cannot be queried is skipped silently, and the result of the deletion
  // is not reported: removal is best effort.
  auto key = OpenKey(root, path);
  if (!key) return;
  DWORD subKeys = 0, values = 0;
  if (RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  if (subKeys > 0 || (valuesToo && values > 0)) return;
  // Closes this function's own handle before the key is deleted by path.
  key.reset();
  RegDeleteKeyW(root, path.c_str());
}

// Dispatch interfaces always qualify; a plain interface only when flagged dual or OLE automation
// compatible, since the keys written for it name the automation marshaler as its proxy.
bool IsAutomationInterface(const TYPEATTR& attr) {
  return attr.typekind == TKIND_DISPATCH ||
         (attr.typekind == TKIND_INTERFACE && (attr.wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)));
}

// Handles one type of the library. A type that is not an automation interface writes nothing and
// still succeeds, so the caller can pass every index without filtering.
HRESULT RegisterInterface(ITypeLib* lib, UINT index, const std::u16string& libid,
                          const std::u16string& version) {
  TypeInfoRef type;
  HRESULT hr = lib->GetTypeInfo(index, &type.info);
  if (FAILED(hr)) {
    type.info = nullptr;  // what a failed call leaves there is not a reference
    return hr;
  }
  hr = type.info->GetTypeAttr(&type.attr);
  if (FAILED(hr)) {
    type.attr = nullptr;
    return hr;
  }
  if (IsAutomationInterface(*type.attr)) {
    Bstr name;
    // The outcome is not checked: an interface without a name is registered with an empty one.
    type.info->GetDocumentation(MEMBERID_NIL, &name.value, nullptr, nullptr, nullptr);
    std::u16string key = u"Interface\\" + GuidText(type.attr->guid);
    std::u16string proxy = GuidText(kOleAutomationProxy);
    // The chain stops at the first write that fails. The TypeLib subkey's default value and
    // Version are what UnRegisterTypeLib later compares to find the interfaces of a library.
    bool ok = WriteString(HKEY_CLASSES_ROOT, key, u"", name.text()) &&
              WriteString(HKEY_CLASSES_ROOT, key + u"\\ProxyStubClsid", u"", proxy) &&
              WriteString(HKEY_CLASSES_ROOT, key + u"\\ProxyStubClsid32", u"", proxy) &&
              WriteString(HKEY_CLASSES_ROOT, key + u"\\TypeLib", u"", libid) &&
              WriteString(HKEY_CLASSES_ROOT, key + u"\\TypeLib", u"Version", version);
    if (!ok) hr = TYPE_E_REGISTRYACCESS;
  }
  return hr;
}

}  // namespace

WINSIM_API HRESULT WINAPI RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
  return winsim::com::Boundary([&]() -> HRESULT {
    if (!ptlib || !szFullPath) return E_INVALIDARG;
    TLIBATTR* attr = nullptr;
    HRESULT hr = ptlib->GetLibAttr(&attr);
    if (FAILED(hr)) return hr;
    const TLIBATTR libAttr = *attr;  // copied and handed back before anything that may throw
    ptlib->ReleaseTLibAttr(attr);
    std::u16string version = VersionText(libAttr.wMajorVerNum, libAttr.wMinorVerNum);
    std::u16string lcid = Hex(libAttr.lcid);
    std::u16string platform = SysKindText(libAttr.syskind);
    // Other flag bits are dropped; what remains is stored as decimal text, unlike the hexadecimal
    // version and locale.
    WORD flags = libAttr.wLibFlags & (LIBFLAG_FRESTRICTED | LIBFLAG_FCONTROL | LIBFLAG_FHIDDEN);

    Bstr doc;
    ptlib->GetDocumentation(-1, nullptr, &doc.value, nullptr, nullptr);
    std::u16string libid = GuidText(libAttr.guid);
    std::u16string base = u"TypeLib\\" + libid + u"\\" + version;
    std::u16string path = szFullPath;
    // Only a null help directory falls back to the folder of the library; an empty string is
    // stored as given.
    std::u16string helpDir = szHelpDir ? std::u16string(szHelpDir) : Folder(path);
    // For version 1.0, locale 0 and SYS_WIN32 the path lands in TypeLib\{guid}\1.0\0\win32, while
    // FLAGS and HELPDIR sit beside the locale key and are shared by all locales of that version.
    bool ok = WriteString(HKEY_CLASSES_ROOT, base, u"", doc.text()) &&
              WriteString(HKEY_CLASSES_ROOT, base + u"\\" + lcid + u"\\" + platform, u"", path) &&
              WriteString(HKEY_CLASSES_ROOT, base + u"\\FLAGS", u"", Utf8ToWide(std::to_string(flags))) &&
              WriteString(HKEY_CLASSES_ROOT, base + u"\\HELPDIR", u"", helpDir);
    if (!ok) return TYPE_E_REGISTRYACCESS;

    UINT count = ptlib->GetTypeInfoCount();
    // Runs once the library's own keys are in place; the first interface that fails ends the loop
    // and its error is returned.
    for (UINT i = 0; i < count; ++i) {
      hr = RegisterInterface(ptlib, i, libid, version);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  });
}

WINSIM_API HRESULT WINAPI UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                                            SYSKIND syskind) {
  return winsim::com::Boundary([&]() -> HRESULT {
    std::u16string libid = GuidText(libID);
    std::u16string version = VersionText(wVerMajor, wVerMinor);
    std::u16string libKey = u"TypeLib\\" + libid;
    std::u16string base = libKey + u"\\" + version;
    if (!OpenKey(HKEY_CLASSES_ROOT, base)) return TYPE_E_REGISTRYACCESS;

    // The interfaces registered for this library and version name it in their TypeLib key.
    for (const std::string& name : SubKeys(HKEY_CLASSES_ROOT, u"Interface")) {
      std::u16string key = u"Interface\\" + Utf8ToWide(name);
      auto owner = ReadString(HKEY_CLASSES_ROOT, key + u"\\TypeLib");
      if (!owner || !EqualAsciiNoCase(*owner, libid)) continue;
      auto ownerVersion = ReadString(HKEY_CLASSES_ROOT, key + u"\\TypeLib", u"Version");
      // An interface key without a Version value counts as belonging to the version being removed;
      // one that names another version is left alone.
      if (ownerVersion && !EqualAsciiNoCase(*ownerVersion, version)) continue;
      // Subkeys go before their parent, because DeleteIfEmpty keeps a key that still has children.
      // Values do not count here: these keys hold the very values RegisterInterface wrote.
      for (const char16_t* sub : {u"\\ProxyStubClsid", u"\\ProxyStubClsid32", u"\\TypeLib"})
        DeleteIfEmpty(HKEY_CLASSES_ROOT, key + sub, false);
      DeleteIfEmpty(HKEY_CLASSES_ROOT, key, false);
    }

    std::u16string lcidKey = base + u"\\" + Hex(lcid);
    // Works from the innermost key outwards. A locale key with another platform under it stays,
    // and so does a version key with another locale under it.
    DeleteIfEmpty(HKEY_CLASSES_ROOT, lcidKey + u"\\" + SysKindText(syskind), false);
    DeleteIfEmpty(HKEY_CLASSES_ROOT, lcidKey, false);
    DeleteIfEmpty(HKEY_CLASSES_ROOT, base + u"\\FLAGS", false);
    DeleteIfEmpty(HKEY_CLASSES_ROOT, base + u"\\HELPDIR", false);
    DeleteIfEmpty(HKEY_CLASSES_ROOT, base, false);
    // Here values count as well, so the library key goes only when no other version and no value
    // is left in it.
    DeleteIfEmpty(HKEY_CLASSES_ROOT, libKey, true);
    return S_OK;
  });
}

WINSIM_API HRESULT WINAPI LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                                         ITypeLib** pptlib) {
  return winsim::com::Boundary([&]() -> HRESULT {
    if (!pptlib) return E_INVALIDARG;
    *pptlib = nullptr;
    std::u16string libKey = u"TypeLib\\" + GuidText(rguid);
    // The same major version with at least the asked minor one; the highest such.
    int best = -1;
    std::string bestName;
    for (const std::string& name : SubKeys(HKEY_CLASSES_ROOT, libKey)) {
      unsigned major = 0, minor = 0;
      char rest = 0;
      // The trailing %c catches leftovers: "1.a" fills two fields and is accepted as minor 10,
      // while "1.2x" fills three and is skipped.
      if (std::sscanf(name.c_str(), "%x.%x%c", &major, &minor, &rest) != 2) continue;
      // Asked for 1.2 with 1.1, 1.3, 1.a and 2.0 registered, the loop settles on 1.a: 1.1 is too
      // old and 2.0 has another major version.
      if (major != wVerMajor || minor < wVerMinor || static_cast<int>(minor) <= best) continue;
      best = static_cast<int>(minor);
      // The name is kept as found in the registry, so the path is built from the key's real
      // spelling rather than from reformatted numbers.
      bestName = name;
    }
    if (best < 0) return TYPE_E_LIBNOTREGISTERED;
    std::u16string base = libKey + u"\\" + Utf8ToWide(bestName) + u"\\";
    // Tries the exact locale, then its primary language, then the neutral one: 0x409 leads to
    // "409", "9" and "0".
    for (LCID candidate : {lcid, static_cast<LCID>(lcid & 0x3FF), static_cast<LCID>(0)}) {
      auto path = ReadString(HKEY_CLASSES_ROOT, base + Hex(candidate) + u"\\win32");
      // The first non-empty path decides. If loading it fails, that error is returned and the
      // remaining locales are not tried.
      if (path && !path->empty()) return LoadTypeLib(path->c_str(), pptlib);
    }
    return TYPE_E_LIBNOTREGISTERED;
  });
}
