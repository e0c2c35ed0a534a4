// regsvr32: loads a library and calls its DllRegisterServer (or, with /u, DllUnregisterServer); /i[:cmdline]
// also calls DllInstall(TRUE, cmdline) after it (with /u, DllInstall(FALSE, cmdline) before it), and /n,
// which needs /i, leaves DllRegisterServer and DllUnregisterServer out.
// Exit codes: 0 success, 1 bad command line, 2 the registry file cannot be used (it is left as it is),
// 3 the library did not load, 4 no such entry point, 5 the entry point returned anything but S_OK.
#include <winapi.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "qp/com/strings.h"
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

using ServerEntry = HRESULT(STDAPICALLTYPE*)();
using InstallEntry = HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR);

int Usage() {
  std::fprintf(stderr, "Usage: regsvr32 [/u] [/s] [/n] [/i[:cmdline]] LIBRARY\n");
  return kUsage;
}

struct Options {
  bool unregister = false;
  bool silent = false;
  bool skipServer = false;  // /n
  bool install = false;     // /i
  std::string commandLine;  // after /i:
  const char* library = nullptr;
};

// One call of the library's entry point `name`; prints what Windows' tool prints unless silent.
template <class Call>
int CallEntry(HMODULE module, const Options& options, const char* name, Call&& call) {
  FARPROC address = GetProcAddress(module, name);
  if (!address) {
    if (!options.silent) std::printf("%s not found in %s.\n", name, options.library);
    return kNoEntryPoint;
  }
  const HRESULT hr = call(address);
  if (hr != S_OK) {
    if (!options.silent)
      std::printf("%s in %s failed. Return code was: 0x%08X\n", name, options.library,
                  static_cast<unsigned>(hr));
    return kCallFailed;
  }
  if (!options.silent) std::printf("%s in %s succeeded.\n", name, options.library);
  return kSuccess;
}

int Run(HMODULE module, const Options& options) {
  auto server = [&] {
    const char* name = options.unregister ? "DllUnregisterServer" : "DllRegisterServer";
    return CallEntry(module, options, name, [](FARPROC address) {
      return reinterpret_cast<ServerEntry>(reinterpret_cast<void (*)()>(address))();
    });
  };
  auto install = [&] {
    const std::u16string text = qp::com::AnsiToWide(options.commandLine);
    return CallEntry(module, options, "DllInstall", [&](FARPROC address) {
      return reinterpret_cast<InstallEntry>(reinterpret_cast<void (*)()>(address))(
          options.unregister ? FALSE : TRUE, reinterpret_cast<LPCWSTR>(text.c_str()));
    });
  };
  // Unregistration undoes the installation first, as registration did it last.
  if (options.unregister && options.install)
    if (int rc = install()) return rc;
  if (!options.skipServer)
    if (int rc = server()) return rc;
  if (!options.unregister && options.install) return install();
  return kSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    // Options are a letter after '/' or '-' (/i may carry ":cmdline"); anything else, such as an absolute
    // path, names the library.
    const char* arg = argv[i];
    const bool dash = (arg[0] == '/' || arg[0] == '-') && arg[1] != 0;
    const char letter = dash ? static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1]))) : 0;
    const bool single = dash && arg[2] == 0;
    if (single && letter == 'u') {
      options.unregister = true;
    } else if (single && letter == 's') {
      options.silent = true;
    } else if (single && letter == 'n') {
      options.skipServer = true;
    } else if (letter == 'i' && (arg[2] == 0 || arg[2] == ':')) {
      options.install = true;
      options.commandLine = arg[2] == ':' ? arg + 3 : "";
    } else if (single) {
      std::fprintf(stderr, "regsvr32: unknown option %s\n", arg);
      return Usage();
    } else if (options.library) {
      return Usage();
    } else {
      options.library = arg;
    }
  }
  if (!options.library) return Usage();
  if (options.skipServer && !options.install) {
    std::fprintf(stderr, "regsvr32: /n needs /i\n");
    return Usage();
  }
  if (auto error = winsim::control::RegistryLoadError()) {
    std::fprintf(stderr, "regsvr32: %s\n", error->c_str());
    return kBadRegistry;
  }

  CoInitialize(nullptr);
  int exitCode = kSuccess;
  HMODULE module = LoadLibraryA(options.library);
  if (!module) {
    if (!options.silent) std::printf("Failed to load library %s.\n", options.library);
    exitCode = kLoadFailed;
  } else {
    exitCode = Run(module, options);
    FreeLibrary(module);
  }
  CoUninitialize();
  return exitCode;
}
