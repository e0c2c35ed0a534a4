// winsim: SHGetFolderPath for the emulated user's folders on drive C:.
#include <sys/stat.h>

#include <string>

#include "call_faults.h"
#include "codepage.h"
#include "file_system.h"
#include "winsim/shell.h"

namespace {

const char16_t* FolderOf(int csidl) {
  switch (csidl & 0xFF) {
    case CSIDL_LOCAL_APPDATA:
      return u"C:\\Users\\User\\AppData\\Local";
    case CSIDL_APPDATA:
      return u"C:\\Users\\User\\AppData\\Roaming";
    default:
      return nullptr;
  }
}

// S_OK when the folder exists (or was made), S_FALSE when it does not: the path is given in both cases.
HRESULT Locate(int csidl, std::u16string& path) {
  const char16_t* folder = FolderOf(csidl);
  if (!folder) return E_INVALIDARG;
  path = folder;
  const std::string host = winsim::files::Resolve(path);
  struct stat info;
  if (!host.empty() && ::stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return S_OK;
  if ((csidl & CSIDL_FLAG_CREATE) && !host.empty() && winsim::files::MakeFolders(host)) return S_OK;
  return S_FALSE;
}

// A lookup that failed: an empty path and the error as an HRESULT.
template <class Char>
HRESULT EmptiedPath(Char* path, DWORD error) {
  if (path) *path = 0;
  return HRESULT_FROM_WIN32(error);
}

}  // namespace

WINSIM_API HRESULT WINAPI SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR pszPath) {
  if (DWORD e = winsim::faults::Files("SHGetFolderPathA")) return EmptiedPath(pszPath, e);
  if (!pszPath) return E_INVALIDARG;
  std::u16string path;
  const HRESULT hr = Locate(csidl, path);
  if (FAILED(hr)) return hr;
  const std::string ansi = winsim::cp::WideToAnsi(path);
  ansi.copy(pszPath, MAX_PATH - 1);
  pszPath[std::min<std::size_t>(ansi.size(), MAX_PATH - 1)] = '\0';
  // The ANSI form reports a missing folder as a failure.
  return hr == S_FALSE ? E_FAIL : hr;
}

WINSIM_API HRESULT WINAPI SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR pszPath) {
  if (DWORD e = winsim::faults::Files("SHGetFolderPathW")) return EmptiedPath(pszPath, e);
  if (!pszPath) return E_INVALIDARG;
  std::u16string path;
  const HRESULT hr = Locate(csidl, path);
  if (FAILED(hr)) return hr;
  path.copy(pszPath, MAX_PATH - 1);
  pszPath[std::min<std::size_t>(path.size(), MAX_PATH - 1)] = u'\0';
  return hr;
}
