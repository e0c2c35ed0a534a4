// Test fixtures of the COM runtime tests: ids and the interface of the tiny in-process test server.
#pragma once

#include <winapi.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

// The server's counter object; written against the raw interfaces on purpose.
struct ICounter : IUnknown {
  virtual LONG STDMETHODCALLTYPE Increment() = 0;
  // Objects of the server alive right now.
  virtual LONG STDMETHODCALLTYPE ServerObjects() = 0;

 protected:
  ~ICounter() = default;
};
__CRT_UUID_DECL(ICounter, 0x5A7C0003, 0x1B2C, 0x4D3E, 0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6)

// The dual interface of the counter: the slots the type library describes for Invoke.
struct IWinsimTestDual : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* value) = 0;  // slot 7, id 1
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;                 // slot 8, id 2
  virtual HRESULT STDMETHODCALLTYPE Describe(LONG number, BSTR prefix, VARIANT_BOOL loud,
                                             BSTR* text) = 0;   // slot 9, id 3
  virtual HRESULT STDMETHODCALLTYPE Fail() = 0;                 // slot 10, id 4
  virtual HRESULT STDMETHODCALLTYPE put_Count(LONG value) = 0;  // slot 11, id 1

 protected:
  ~IWinsimTestDual() = default;
};
__CRT_UUID_DECL(IWinsimTestDual, 0x5A7C0004, 0x1B2C, 0x4D3E, 0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6)

namespace comfixture {
inline constexpr CLSID kCounterClsid = {
    0x5A7C0001, 0x1B2C, 0x4D3E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
// Registered to the server's library, but the server does not serve it.
inline constexpr CLSID kRefusedClsid = {
    0x5A7C0002, 0x1B2C, 0x4D3E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
inline constexpr IID kDualIid = {
    0x5A7C0004, 0x1B2C, 0x4D3E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
inline constexpr GUID kLibid = {0x5A7C0005, 0x1B2C, 0x4D3E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
inline constexpr GUID kSecondLibid = {
    0x5A7C0006, 0x1B2C, 0x4D3E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
inline constexpr IID kEmptyDispatchIid = {
    0x5A7C0007, 0x1B2C, 0x4D3E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
inline constexpr const char* kCounterProgId = "WinsimTest.Counter";
// DllRegisterServer / DllUnregisterServer return this hexadecimal HRESULT instead of working when it is set.
inline constexpr const char* kResultVariable = "WINSIM_TEST_SERVER_RESULT";
}  // namespace comfixture

namespace comfixture {
// The fixture libraries and tools live beside the test executable.
inline std::string BinDir() {
  if (const char* dir = std::getenv("QP_BIN_DIR")) return dir;
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, length > 0 ? static_cast<size_t>(length) : 0);
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}
inline std::string ServerPath() {
  return BinDir() + "/winsim_test_comserver.so";
}
inline std::string NoExportsPath() {
  return BinDir() + "/winsim_test_noexports.so";
}
inline std::u16string Wide(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

inline std::string GuidString(REFGUID guid) {
  OLECHAR text[40];
  StringFromGUID2(guid, text, 40);
  return std::string(text, text + 38);
}

// Sets the default value (or `name`) of HKCR\path, creating the key.
inline bool SetClassesValue(const std::string& path, const std::string& value, const char* name = nullptr) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  LONG rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

inline bool RegisterInproc(REFCLSID clsid, const std::string& path) {
  return SetClassesValue("CLSID\\" + GuidString(clsid) + "\\InprocServer32", path);
}

// A string value of HKCR\path; nullopt when the key or the value is missing.
inline std::optional<std::string> ClassesValue(const std::string& path, const char* name = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  char data[1024];
  DWORD size = sizeof data;
  DWORD type = 0;
  LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::string(data, size > 0 && data[size - 1] == 0 ? size - 1 : size);
}

inline bool ClassesKeyExists(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}
}  // namespace comfixture
