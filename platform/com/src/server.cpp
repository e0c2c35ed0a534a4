// The module's server counts and the module's own handle and file name.
#include "qp/com/server.h"

#include <vector>

namespace qp::com {
namespace {
// Its address lies inside the module that links this library.
const char kModuleMarker = 0;
}  // namespace

Server& Server::Instance() noexcept {
  static Server server;
  return server;
}

void Server::Lock(bool lock) noexcept {
  if (lock) {
    ++locks_;
    return;
  }
  long current = locks_.load();
  while (current > 0 && !locks_.compare_exchange_weak(current, current - 1)) {
  }
}

HRESULT Server::CanUnloadNow() const noexcept {
  return objects_.load() == 0 && locks_.load() == 0 && factories_.load() == 0 ? S_OK : S_FALSE;
}

HMODULE ThisModule() noexcept {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          &kModuleMarker, &module))
    return nullptr;
  return module;
}

namespace {
// A module's file name through GetModuleFileNameA or W, doubling the buffer until the name fits.
template <class Unit>
std::vector<Unit> FileNameOf(HMODULE module, DWORD(WINAPI* get)(HMODULE, Unit*, DWORD)) {
  std::vector<Unit> path(MAX_PATH);
  for (;;) {
    const DWORD size = get(module, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0) return {};
    if (size < path.size()) {
      path.resize(size);
      return path;
    }
    path.resize(path.size() * 2);
  }
}
}  // namespace

std::string ModuleFileName(HMODULE module) {
  const std::vector<char> path = FileNameOf<char>(module, &GetModuleFileNameA);
  return std::string(path.begin(), path.end());
}

std::string ThisModuleFileName() {
  HMODULE module = ThisModule();
  return module ? ModuleFileName(module) : std::string();
}

std::u16string ThisModuleFileNameW() {
  HMODULE module = ThisModule();
  if (!module) return {};
  const std::vector<WCHAR> path = FileNameOf<WCHAR>(module, &GetModuleFileNameW);
  std::u16string result(path.size(), u'\0');
  for (std::size_t i = 0; i < path.size(); ++i) result[i] = static_cast<char16_t>(path[i]);
  return result;
}

}  // namespace qp::com
