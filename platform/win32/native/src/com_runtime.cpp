// winsim COM runtime: apartments, class objects of the process, creation through the registry and the
// in-process server libraries COM has loaded.
#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "codepage.h"
#include "com_internal.h"
#include "winsim/control.h"

namespace {

using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
using DllCanUnloadNowFn = HRESULT (*)();

// Tracks initialized apartments, registered class objects and loaded server libraries, and creates
// objects from them. CoCreateInstance asks CoGetClassObject for a factory, which tries injected
// faults, then registered class objects, then the library named in the registry. The process
// shares one State behind a mutex, whereas the initialization count belongs to each thread and
// must be above zero before classes are registered or looked up. Release, QueryInterface and the
// libraries' entry points are called with the mutex free, because they may call back into COM.
struct ClassEntry {
  DWORD cookie;
  CLSID clsid;
  // Carries the reference taken by CoRegisterClassObject; whoever removes the entry from the list
  // must release it.
  IUnknown* object;
  DWORD flags;
  bool consumed;  // a single-use registration already handed out
};

struct Library {
  std::string path;
  void* handle;
};

struct Fault {
  CLSID clsid;
  HRESULT hr;
};

struct State {
  std::mutex mutex;
  std::vector<ClassEntry> classes;
  // Starts at 1, because CoRegisterClassObject stores 0 in the caller's cookie until registration
  // succeeds.
  DWORD nextCookie = 1;
  std::vector<Library> libraries;
  std::vector<Fault> faults;
  std::vector<GUID> requests;
  int apartments = 0;
};

// Never destroyed: libraries may still call into COM from their own static destructors at exit.
State& Runtime() {
  static State* state = new State;
  return *state;
}

// Nested initializations of one thread are counted here; just the first one and its matching last
// CoUninitialize change the shared apartment count.
thread_local int initCount = 0;
constexpr size_t kMaxRequests = 4096;

// Unloads the libraries whose DllCanUnloadNow answers S_OK, or all of them when `all`.
void FreeLibrariesOrThrow(bool all);
void FreeLibraries(bool all) noexcept {
  try {
    FreeLibrariesOrThrow(all);
  } catch (...) {
    // Out of memory while listing them: they stay loaded, which is always safe.
  }
}

void FreeLibrariesOrThrow(bool all) {
  std::vector<Library> candidates;
  {
    std::lock_guard lock(Runtime().mutex);
    // Works on a copy, since DllCanUnloadNow must run without the mutex and the list may change
    // meanwhile.
    candidates = Runtime().libraries;
  }
  for (const Library& library : candidates) {
    if (!all) {
      auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(library.handle, "DllCanUnloadNow"));
      // A library that lacks the export, or answers anything but S_OK, stays loaded.
      if (!canUnload || canUnload() != S_OK) continue;
    }
    {
      std::lock_guard lock(Runtime().mutex);
      auto& libraries = Runtime().libraries;
      // The entry is looked up again because a concurrent or nested call may have removed it.
      // Whoever erases it also closes it, so its reference is dropped once.
      auto it = std::find_if(libraries.begin(), libraries.end(),
                             [&](const Library& l) { return l.handle == library.handle; });
      if (it == libraries.end()) continue;
      libraries.erase(it);
    }
    // Closed after the entry has gone, so FindOrLoad cannot return this handle from the list while
    // the library is being unloaded.
    dlclose(library.handle);
  }
}

void* FindOrLoad(const std::string& path) {
  {
    std::lock_guard lock(Runtime().mutex);
    for (const Library& library : Runtime().libraries)
      if (library.path == path) return library.handle;
  }
  // Loading runs the library's static constructors, which may call COM, so the mutex is not held
  // here. The price is the second search below.
  void* handle = winsim::com::OpenLibrary(path);
  if (!handle) return nullptr;
  std::lock_guard lock(Runtime().mutex);
  for (const Library& library : Runtime().libraries) {
    if (library.path == path) {  // loaded meanwhile by a nested call
      // dlopen counted a second reference to the same library; giving it back leaves one per list
      // entry.
      dlclose(handle);
      return library.handle;
    }
  }
  Runtime().libraries.push_back({path, handle});
  return handle;
}

void RevokeAll() {
  std::vector<ClassEntry> entries;
  {
    std::lock_guard lock(Runtime().mutex);
    // Swapping empties the shared list in one step, and the releases then follow outside the lock.
    entries.swap(Runtime().classes);
  }
  for (ClassEntry& entry : entries) entry.object->Release();
}

void ResetCom() {
  // Class objects go first: their code may sit in a library that the last step unmaps.
  RevokeAll();
  {
    std::lock_guard lock(Runtime().mutex);
    Runtime().faults.clear();
    Runtime().requests.clear();
  }
  FreeLibraries(true);
}

[[maybe_unused]] const bool registered = (winsim::control::AddResetHandler(&ResetCom), true);

bool IsInproc(DWORD context) {
  return (context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) != 0;
}

}  // namespace

WINSIM_API HRESULT WINAPI CoInitializeEx(LPVOID, DWORD) {
  // A nested call on the same thread returns S_FALSE but still counts, so it needs its own
  // CoUninitialize.
  if (initCount++ > 0) return S_FALSE;
  std::lock_guard lock(Runtime().mutex);
  ++Runtime().apartments;
  return S_OK;
}

WINSIM_API HRESULT WINAPI CoInitialize(LPVOID pvReserved) {
  return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

WINSIM_API void WINAPI CoUninitialize() {
  // A call without a matching initialization is ignored. With a count of 2, this call lowers it to
  // 1 and leaves the apartment in place.
  if (initCount == 0 || --initCount > 0) return;
  bool last = false;
  {
    std::lock_guard lock(Runtime().mutex);
    last = --Runtime().apartments == 0;
  }
  // Libraries with live objects stay: unmapping their code would crash the holders of those objects.
  if (last) FreeLibraries(false);
}

WINSIM_API HRESULT WINAPI CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD, DWORD flags,
                                                LPDWORD lpdwRegister) {
  return winsim::com::Boundary([&]() -> HRESULT {
    if (!pUnk || !lpdwRegister) return E_INVALIDARG;
    *lpdwRegister = 0;
    if (initCount == 0) return CO_E_NOTINITIALIZED;
    // This reference belongs to the registration and is taken before locking, since AddRef runs
    // the caller's code.
    pUnk->AddRef();
    std::lock_guard lock(Runtime().mutex);
    DWORD cookie = Runtime().nextCookie++;
    Runtime().classes.push_back({cookie, rclsid, pUnk, flags, false});
    *lpdwRegister = cookie;
    return S_OK;
  });
}

WINSIM_API HRESULT WINAPI CoRevokeClassObject(DWORD dwRegister) {
  IUnknown* object = nullptr;
  {
    std::lock_guard lock(Runtime().mutex);
    auto& classes = Runtime().classes;
    auto it = std::find_if(classes.begin(), classes.end(),
                           [&](const ClassEntry& entry) { return entry.cookie == dwRegister; });
    if (it == classes.end()) return CO_E_OBJNOTREG;
    object = it->object;
    classes.erase(it);
  }
  object->Release();
  return S_OK;
}

WINSIM_API HRESULT WINAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid,
                                           LPVOID* ppv) {
  return winsim::com::Boundary([&]() -> HRESULT {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (initCount == 0) return CO_E_NOTINITIALIZED;

    IUnknown* registeredObject = nullptr;
    {
      std::lock_guard lock(Runtime().mutex);
      auto& requests = Runtime().requests;
      // A long-running host must not grow without bound: the most recent requests are what tests look at.
      if (requests.size() >= kMaxRequests)
        requests.erase(requests.begin(), requests.begin() + kMaxRequests / 2);
      // Recorded before any outcome is known, so requests that fail are listed too. When the list
      // holds 4096 entries, the oldest 2048 are dropped first and this one makes 2049.
      requests.push_back(rclsid);
      // An injected fault wins over both a registered class object and the registry.
      for (const Fault& fault : Runtime().faults)
        if (fault.clsid == rclsid) return fault.hr;
      for (ClassEntry& entry : Runtime().classes) {
        if (entry.clsid != rclsid || entry.consumed) continue;
        // REGCLS_SINGLEUSE is 0, so a bit test could not detect it. The consumed entry stays
        // listed until it is revoked, which keeps its cookie valid.
        if (entry.flags == REGCLS_SINGLEUSE) entry.consumed = true;
        registeredObject = entry.object;
        // Taken under the lock, so a concurrent revocation cannot destroy the object before
        // QueryInterface runs.
        registeredObject->AddRef();
        break;
      }
    }
    if (registeredObject) {
      HRESULT hr = registeredObject->QueryInterface(riid, ppv);
      registeredObject->Release();
      return hr;
    }

    // The context is checked just for the registry route; a class object registered in the process
    // is returned whatever the context.
    if (!IsInproc(dwClsContext)) return REGDB_E_CLASSNOTREG;
    std::u16string classKey = u"CLSID\\" + winsim::com::GuidText(rclsid);
    if (!winsim::com::OpenKey(HKEY_CLASSES_ROOT, classKey)) return REGDB_E_CLASSNOTREG;
    auto path = winsim::com::ReadString(HKEY_CLASSES_ROOT, classKey + u"\\InprocServer32");
    if (!path || path->empty()) return REGDB_E_CLASSNOTREG;

    void* handle = FindOrLoad(winsim::cp::WideToUtf8(*path));
    if (!handle) return CO_E_DLLNOTFOUND;
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    if (!getClassObject) return CO_E_ERRORINDLL;
    HRESULT hr = getClassObject(rclsid, riid, ppv);
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
  });
}

WINSIM_API HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                           REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  // An aggregated object can only be asked for its inner IUnknown.
  if (pUnkOuter && riid != __uuidof(IUnknown)) return CLASS_E_NOAGGREGATION;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, __uuidof(IClassFactory),
                                reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  // Covers a server that reports success without supplying a factory.
  if (!factory) return E_NOINTERFACE;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

WINSIM_API void WINAPI CoFreeUnusedLibraries() {
  FreeLibraries(false);
}

namespace winsim::control {

void FailComCreation(REFCLSID clsid, HRESULT hr) {
  std::lock_guard lock(Runtime().mutex);
  auto& faults = Runtime().faults;
  // A class has at most one fault, so a new one replaces the old; passing S_OK merely removes it.
  std::erase_if(faults, [&](const Fault& fault) { return fault.clsid == clsid; });
  if (hr != S_OK) faults.push_back({clsid, hr});
}

void ClearComFaults() {
  std::lock_guard lock(Runtime().mutex);
  Runtime().faults.clear();
}

std::vector<std::string> LoadedComLibraries() {
  std::lock_guard lock(Runtime().mutex);
  std::vector<std::string> paths;
  for (const Library& library : Runtime().libraries) paths.push_back(library.path);
  return paths;
}

size_t RegisteredClassObjectCount() {
  std::lock_guard lock(Runtime().mutex);
  return Runtime().classes.size();
}

// Reports the calling thread's count, not the total over the process.
int ComInitCount() {
  return initCount;
}

std::vector<GUID> ComCreationRequests() {
  std::lock_guard lock(Runtime().mutex);
  return Runtime().requests;
}

}  // namespace winsim::control
