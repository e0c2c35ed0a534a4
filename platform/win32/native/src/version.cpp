// winsim: the Windows version GetVersionExA reports (Windows XP SP2 unless the test control picks another).
#include <atomic>
#include <cstring>

#include "winsim/control.h"
#include "winsim/kernel.h"

namespace {

using winsim::control::OsVersion;

std::atomic<OsVersion> current{OsVersion::WindowsXPSP2};

// The fields of OSVERSIONINFOEXA that follow OSVERSIONINFOA.
struct VersionExtra {
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
constexpr DWORD kExSize = sizeof(OSVERSIONINFOA) + sizeof(VersionExtra);

void ResetVersion() {
  current = OsVersion::WindowsXPSP2;
}
const bool registered = (winsim::control::AddResetHandler(&ResetVersion), true);

}  // namespace

WINSIM_API BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  OsVersion version = current;
  DWORD size = info->dwOSVersionInfoSize;
  bool ex = size == kExSize && version != OsVersion::Windows98;  // Windows 98 knows only the short form
  if (size != sizeof(OSVERSIONINFOA) && !ex) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memset(reinterpret_cast<char*>(info) + sizeof(DWORD), 0, size - sizeof(DWORD));
  VersionExtra extra{};
  const char* servicePack = "";
  switch (version) {
    case OsVersion::WindowsXPSP2:
      info->dwMajorVersion = 5;
      info->dwMinorVersion = 1;
      info->dwBuildNumber = 2600;
      info->dwPlatformId = VER_PLATFORM_WIN32_NT;
      servicePack = "Service Pack 2";
      extra = {2, 0, 0x0100, 1, 0};
      break;
    case OsVersion::WindowsVista:
      info->dwMajorVersion = 6;
      info->dwMinorVersion = 0;
      info->dwBuildNumber = 6000;
      info->dwPlatformId = VER_PLATFORM_WIN32_NT;
      extra = {0, 0, 0x0300, 1, 0};
      break;
    case OsVersion::Windows98:
      info->dwMajorVersion = 4;
      info->dwMinorVersion = 10;
      info->dwBuildNumber = 0x040A07CE;  // the 9x family repeats major and minor in the high word; build 1998
      info->dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
      break;
  }
  std::strncpy(info->szCSDVersion, servicePack, sizeof(info->szCSDVersion) - 1);
  if (ex) std::memcpy(reinterpret_cast<char*>(info) + sizeof(OSVERSIONINFOA), &extra, sizeof(extra));
  return TRUE;
}

namespace winsim::control {

void SetOsVersion(OsVersion version) {
  current = version;
}

}  // namespace winsim::control
