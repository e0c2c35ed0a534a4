// A COM client for the Wine suite: creates the plug-in object by its ProgID through Windows' own COM and
// checks what a client sees. Prints one "ok"/"FAIL" line per check; the exit code is the number of failures.
#include <cstdio>
#include <string>

#include <winapi.h>

#include "quillpost/IDTExtensibility2.h"

namespace {

int failures = 0;

// Only `condition` decides the result; `hr` is just printed. Checks with no HRESULT of their own
// leave it at S_OK, so a FAIL line can show 0x00000000.
void Check(bool condition, const char* what, HRESULT hr = S_OK) {
  std::printf("%s %s (0x%08lX)\n", condition ? "ok" : "FAIL", what, static_cast<unsigned long>(hr));
  if (!condition) ++failures;
}

// Keeps the low byte of each UTF-16 unit, enough for the ASCII names compared here. A null BSTR
// gives an empty string, so an answer that never came fails its comparison.
std::string Narrow(BSTR text) {
  std::string result;
  for (UINT i = 0; text && i < SysStringLen(text); ++i) result += static_cast<char>(text[i]);
  return result;
}

const IID kIQuillpostOEClass = {0x10FE3AD9, 0xCF10, 0x4367, {0x92, 0x82, 0x44, 0x6D, 0xE8, 0x60, 0x9F, 0x69}};

void CheckTypeLibrary(const wchar_t* path) {
  ITypeLib* library = nullptr;
  HRESULT hr = LoadTypeLib(path, &library);
  Check(SUCCEEDED(hr) && library, "LoadTypeLib on the DLL", hr);
  if (!library) return;
  BSTR name = nullptr, help = nullptr;
  // Index -1 asks for the documentation of the library itself instead of one of its types.
  hr = library->GetDocumentation(-1, &name, &help, nullptr, nullptr);
  Check(SUCCEEDED(hr) && Narrow(name) == "QuillpostOE", "library name QuillpostOE", hr);
  Check(Narrow(help) == "QuillpostOE Library", "library help string", hr);
  // The strings belong to the caller; SysFreeString accepts null, so no test is needed after a
  // failed call.
  SysFreeString(name);
  SysFreeString(help);
  TLIBATTR* attr = nullptr;
  hr = library->GetLibAttr(&attr);
  Check(SUCCEEDED(hr) && attr && attr->wMajorVerNum == 1 && attr->wMinorVerNum == 0, "library version 1.0",
        hr);
  // The attribute block is the library's memory and must go back through the same interface before
  // that is released.
  if (attr) library->ReleaseTLibAttr(attr);
  ITypeInfo* info = nullptr;
  hr = library->GetTypeInfoOfGuid(kIQuillpostOEClass, &info);
  Check(SUCCEEDED(hr) && info, "type info of IQuillpostOEClass", hr);
  if (info) {
    // MEMBERID_NIL asks about the interface as a whole, not one of its members.
    hr = info->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr);
    Check(Narrow(name) == "IQuillpostOEClass" &&
              Narrow(help) == "Dispatch interface for QuillpostOEClass Object",
          "interface name and help string", hr);
    SysFreeString(name);
    SysFreeString(help);
    info->Release();
  }
  library->Release();
}

void CheckFileVersion(const char* path, const char* expected) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  std::string data(size, '\0');
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // A size of 0 stops the chain before the empty buffer is used. `fixed` points into `data`, so
  // the buffer must outlive each read of it.
  bool found = size && GetFileVersionInfoA(path, 0, size, data.data()) &&
               VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && fixed;
  char text[64] = "";
  // Each DWORD packs two 16-bit parts: MS 0x00010002 with LS 0x00030004 prints 1.2.3.4. If nothing
  // was found the text stays empty and the check fails.
  if (found)
    std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu",
                  static_cast<unsigned long>(HIWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned long>(LOWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned long>(HIWORD(fixed->dwFileVersionLS)),
                  static_cast<unsigned long>(LOWORD(fixed->dwFileVersionLS)));
  std::printf("file version %s\n", text);
  Check(found && std::string(text) == expected, "file version from the version resource");
}

}  // namespace

// com_client <dll path> <expected file version>
int main(int argc, char** argv) {
  // 100 lies well above the number of checks made here, so a usage error can't be taken for a
  // count of failures.
  if (argc != 3) {
    std::fprintf(stderr, "usage: com_client DLL VERSION\n");
    return 100;
  }
  CoInitialize(nullptr);
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(L"QuillpostOE.QuillpostOEClass", &clsid);
  Check(SUCCEEDED(hr), "CLSIDFromProgID QuillpostOE.QuillpostOEClass", hr);
  IDispatch* object = nullptr;
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(&object));
    Check(SUCCEEDED(hr) && object, "CoCreateInstance by ProgID", hr);
  }
  // GetModuleHandle adds no reference to the DLL, so nothing has to be freed. The handle is kept
  // for the unload check at the end.
  HMODULE module = GetModuleHandleA("QuillpostOE.dll");
  Check(module != nullptr, "the DLL is loaded in process");
  if (object) {
    UINT count = 0;
    hr = object->GetTypeInfoCount(&count);
    Check(hr == S_OK && count == 1, "GetTypeInfoCount answers 1", hr);
    ITypeInfo* info = nullptr;
    hr = object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info);
    TYPEATTR* attr = nullptr;
    if (info) info->GetTypeAttr(&attr);
    // The GUID alone would not show that the interface is dual; the flag in the type attributes
    // does.
    Check(attr && IsEqualGUID(attr->guid, kIQuillpostOEClass) && (attr->wTypeFlags & TYPEFLAG_FDUAL),
          "type info is the dual IQuillpostOEClass", hr);
    if (attr) info->ReleaseTypeAttr(attr);
    if (info) info->Release();

    // A successful QueryInterface adds a reference of its own, released apart from the one held by
    // `object`.
    quillpost::IDTExtensibility2* extensibility = nullptr;
    hr = object->QueryInterface(__uuidof(quillpost::IDTExtensibility2),
                                reinterpret_cast<void**>(&extensibility));
    Check(SUCCEEDED(hr) && extensibility, "QueryInterface IDTExtensibility2", hr);
    if (extensibility) {
      SAFEARRAY* custom = nullptr;
      // The calls follow an add-in's life from connection to disconnection, with no application
      // object and an empty custom array, so the add-in must cope with both being null.
      Check(extensibility->OnConnection(nullptr, quillpost::ext_cm_Startup, nullptr, &custom) == S_OK,
            "OnConnection S_OK");
      Check(extensibility->OnAddInsUpdate(&custom) == S_OK, "OnAddInsUpdate S_OK");
      Check(extensibility->OnStartupComplete(&custom) == S_OK, "OnStartupComplete S_OK");
      Check(extensibility->OnBeginShutdown(&custom) == S_OK, "OnBeginShutdown S_OK");
      Check(extensibility->OnDisconnection(quillpost::ext_dm_HostShutdown, &custom) == S_OK,
            "OnDisconnection S_OK");
      extensibility->Release();
    }
    // This reference has to go before DllCanUnloadNow is asked, because a living object keeps the
    // server in use.
    object->Release();
  }

  // Widens byte by byte, which is right for ASCII paths.
  std::wstring widePath;
  for (const char* c = argv[1]; *c; ++c) widePath += static_cast<wchar_t>(*c);
  CheckTypeLibrary(widePath.c_str());
  CheckFileVersion(argv[1], argv[2]);

  if (module) {
    // Asked after the releases but before CoUninitialize, which may unload in-process servers and
    // leave `module` stale.
    auto canUnload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(GetProcAddress(module, "DllCanUnloadNow"));
    Check(canUnload && canUnload() == S_OK, "DllCanUnloadNow S_OK after the release");
  }
  CoUninitialize();
  return failures;
}
