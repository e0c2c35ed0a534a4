// winsim: last-error value, module handles and file names, process and thread ids (kernel32 subset).
#include <dlfcn.h>
#include <pthread.h>
#include <link.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "codepage.h"
#include "winsim/control.h"
#include "winsim/kernel.h"

namespace {

thread_local DWORD lastError = 0;

constexpr char kDefaultImage[] = "C:\\Program Files\\Outlook Express\\msimn.exe";

struct ModuleState {
  std::mutex mutex;
  std::string imagePath;
  bool imageSet = false;
  std::map<HMODULE, std::string> overrides;
};

ModuleState& State() {
  static ModuleState* state = new ModuleState;  // never destroyed: usable until the process ends
  return *state;
}

std::string DefaultImagePath() {
  const char* env = std::getenv("WINSIM_PROCESS_IMAGE");
  return env && *env ? env : kDefaultImage;
}

const bool kResetRegistered = [] {
  winsim::control::AddResetHandler([] {
    std::lock_guard lock(State().mutex);
    State().imageSet = false;
    State().imagePath.clear();
    State().overrides.clear();
  });
  return true;
}();

// The main program's handle: the head of the dynamic linker's list.
HMODULE MainModule() {
  static HMODULE main = [] {
    void* handle = dlopen(nullptr, RTLD_LAZY);
    if (handle) dlclose(handle);  // the main program stays loaded; the handle stays valid
    return static_cast<HMODULE>(handle);
  }();
  return main;
}

// Looks a handle up among the loaded objects; a handle of glibc's dlopen is its link_map entry.
const link_map* FindLoaded(HMODULE module) {
  const link_map* map = nullptr;
  if (dlinfo(MainModule(), RTLD_DI_LINKMAP, &map) != 0) return nullptr;
  while (map && map->l_prev) map = map->l_prev;
  for (; map; map = map->l_next)
    if (reinterpret_cast<const void*>(map) == static_cast<const void*>(module)) return map;
  return nullptr;
}

// The ANSI file name GetModuleFileName answers, or nothing for an unknown handle.
std::optional<std::string> ModuleFileName(HMODULE module) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  if (module == nullptr || module == MainModule())
    return state.imageSet ? state.imagePath : DefaultImagePath();
  if (auto it = state.overrides.find(module); it != state.overrides.end()) return it->second;
  const link_map* map = FindLoaded(module);
  if (!map || !map->l_name || !*map->l_name) return std::nullopt;
  char resolved[PATH_MAX];
  return std::string(realpath(map->l_name, resolved) ? resolved : map->l_name);
}

template <class Char>
DWORD CopyModuleName(const std::basic_string<Char>& name, Char* buffer, DWORD size) {
  if (buffer == nullptr && size > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (name.size() < size) {
    std::memcpy(buffer, name.data(), name.size() * sizeof(Char));
    buffer[name.size()] = 0;
    return static_cast<DWORD>(name.size());
  }
  // Truncated to size characters including the terminating NUL; the answer is size.
  std::memcpy(buffer, name.data(), (size - 1) * sizeof(Char));
  buffer[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

}  // namespace

extern "C" {

DWORD WINAPI GetLastError() {
  return lastError;
}
void WINAPI SetLastError(DWORD dwErrCode) {
  lastError = dwErrCode;
}

namespace {
// A forked child is a new thread with the caller's thread-local values: the generation tells them apart.
std::atomic<unsigned> forkGeneration{0};
const int forkHandler = ::pthread_atfork(nullptr, nullptr, [] { ++forkGeneration; });
}  // namespace

// Asked after every sent message and key state read; the system call is made once per thread.
DWORD WINAPI GetCurrentThreadId() {
  thread_local unsigned generation = ~0u;
  thread_local DWORD id = 0;
  const unsigned now = forkGeneration.load(std::memory_order_relaxed);
  if (generation != now) {
    (void)forkHandler;
    id = static_cast<DWORD>(::syscall(SYS_gettid));
    generation = now;
  }
  return id;
}
DWORD WINAPI GetCurrentProcessId() {
  return static_cast<DWORD>(::getpid());
}

DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  auto name = ModuleFileName(hModule);
  if (!name) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return CopyModuleName(*name, lpFilename, nSize);
}

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  auto name = ModuleFileName(hModule);
  if (!name) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return CopyModuleName(winsim::cp::AnsiToWide(*name), lpFilename, nSize);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  if (lpModuleName == nullptr) return MainModule();
  void* handle = dlopen(lpModuleName, RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  dlclose(handle);  // GetModuleHandle does not count a reference
  return static_cast<HMODULE>(handle);
}

BOOL WINAPI GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule) {
  constexpr DWORD kKnown = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                           GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  if (phModule == nullptr || (dwFlags & ~kKnown) ||
      ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) &&
       (dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))) {
    if (phModule) *phModule = nullptr;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phModule = nullptr;
  bool keepCount = dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  void* handle = nullptr;
  if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!dladdr1(lpModuleName, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    if (map->l_name == nullptr || *map->l_name == 0) {
      *phModule = MainModule();  // the program itself is never unloaded; no count to keep
      return TRUE;
    }
    handle = dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD);
  } else if (lpModuleName == nullptr) {
    *phModule = MainModule();
    return TRUE;
  } else {
    handle = dlopen(lpModuleName, RTLD_LAZY | RTLD_NOLOAD);
  }
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (keepCount) dlclose(handle);
  if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN)
    dlopen(static_cast<link_map*>(handle)->l_name, RTLD_LAZY | RTLD_NODELETE | RTLD_NOLOAD);
  *phModule = static_cast<HMODULE>(handle);
  return TRUE;
}

}  // extern "C"

namespace winsim::control {

void SetProcessImagePath(const std::string& path) {
  std::lock_guard lock(State().mutex);
  State().imagePath = path;
  State().imageSet = true;
}

std::string ProcessImagePath() {
  std::lock_guard lock(State().mutex);
  return State().imageSet ? State().imagePath : DefaultImagePath();
}

void SetModuleFileName(HMODULE module, const std::string& path) {
  std::lock_guard lock(State().mutex);
  if (path.empty())
    State().overrides.erase(module);
  else
    State().overrides[module] = path;
}

}  // namespace winsim::control
