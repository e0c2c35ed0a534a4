// regsvr32: loads a library and calls its DllRegisterServer (or, with /u, DllUnregisterServer).
// Exit codes: 0 success, 1 bad command line, 2 the registry file cannot be used (it is left as it is),
// 3 the library did not load, 4 no such entry point, 5 the entry point returned anything but S_OK.
#include <winapi.h>

#include <cctype>
#include <cstdio>

#include "winsim/control.h"

namespace {

enum ExitCode {
  kSuccess = 0,
  kUsage = 1,
  kBadRegistry = 2,
  kLoadFailed = 3,
  kNoEntryPoint = 4,
  kCallFailed = 5
};

using EntryPoint = HRESULT(STDAPICALLTYPE*)();

int Usage() {
  std::fprintf(stderr, "Usage: regsvr32 [/u] [/s] LIBRARY\n");
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  bool silent = false;
  const char* library = nullptr;
  for (int i = 1; i < argc; ++i) {
    // Options are one letter after '/' or '-'; anything longer, such as an absolute path, names the library.
    bool option = (argv[i][0] == '/' || argv[i][0] == '-') && argv[i][1] != 0 && argv[i][2] == 0;
    char letter = option ? static_cast<char>(std::tolower(static_cast<unsigned char>(argv[i][1]))) : 0;
    if (letter == 'u') {
      unregister = true;
    } else if (letter == 's') {
      silent = true;
    } else if (option) {
      std::fprintf(stderr, "regsvr32: unknown option %s\n", argv[i]);
      return Usage();
    } else if (library) {
      return Usage();
    } else {
      library = argv[i];
    }
  }
  if (!library) return Usage();
  if (auto error = winsim::control::RegistryLoadError()) {
    std::fprintf(stderr, "regsvr32: %s\n", error->c_str());
    return kBadRegistry;
  }

  const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  CoInitialize(nullptr);
  int exitCode = kSuccess;
  HMODULE module = LoadLibraryA(library);
  if (!module) {
    if (!silent) std::printf("Failed to load library %s.\n", library);
    exitCode = kLoadFailed;
  } else {
    auto entry =
        reinterpret_cast<EntryPoint>(reinterpret_cast<void (*)()>(GetProcAddress(module, entryName)));
    if (!entry) {
      if (!silent) std::printf("%s not found in %s.\n", entryName, library);
      exitCode = kNoEntryPoint;
    } else {
      HRESULT hr = entry();
      if (hr == S_OK) {
        if (!silent) std::printf("%s in %s succeeded.\n", entryName, library);
      } else {
        if (!silent)
          std::printf("%s in %s failed. Return code was: 0x%08X\n", entryName, library,
                      static_cast<unsigned>(hr));
        exitCode = kCallFailed;
      }
    }
    FreeLibrary(module);
  }
  CoUninitialize();
  return exitCode;
}
