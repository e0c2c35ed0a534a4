// The module's server object: live objects, locks and factory references; the module's own handle and path.
#pragma once

#include <winapi.h>

#include <atomic>
#include <string>

// Declares an entry point of a library (DllGetClassObject and the others). On Windows the library's .def file
// exports it by name and ordinal; elsewhere it must be visible in the shared object.
#ifdef _WIN32
#define QP_COM_EXPORT extern "C"
#else
#define QP_COM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace qp::com {

// One per module (executable or library): qp_com is a static library, so every module that links it has its
// own counts. Objects of ComObject count themselves here; class factories count as factory references.
class Server {
 public:
  static Server& Instance() noexcept;

  long ObjectCount() const noexcept { return objects_.load(); }
  long LockCount() const noexcept { return locks_.load(); }
  long FactoryCount() const noexcept { return factories_.load(); }

  void ObjectCreated() noexcept { ++objects_; }
  void ObjectDestroyed() noexcept { --objects_; }
  void FactoryCreated() noexcept { ++factories_; }
  void FactoryDestroyed() noexcept { --factories_; }
  // IClassFactory::LockServer. An unlock without a lock is ignored (the count never goes below zero).
  void Lock(bool lock) noexcept;

  // S_OK when no object is alive, no lock is held and no factory reference is held; S_FALSE otherwise.
  HRESULT CanUnloadNow() const noexcept;

 private:
  Server() = default;
  std::atomic<long> objects_{0};
  std::atomic<long> locks_{0};
  std::atomic<long> factories_{0};
};

// The handle of the module this code is linked into (not the process's main module when in a library).
HMODULE ThisModule() noexcept;
// A module's full file name (ANSI, as GetModuleFileNameA answers it, of any length); nullptr names the
// process's main module. Empty when unknown.
std::string ModuleFileName(HMODULE module);
// The file name of the module this code is linked into; empty when unknown.
std::string ThisModuleFileName();
// The same as UTF-16 (GetModuleFileNameW), for paths outside the system code page.
std::u16string ThisModuleFileNameW();

}  // namespace qp::com
