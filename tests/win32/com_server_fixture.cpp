// A tiny in-process COM server for the COM runtime tests: one counter class, its factory, the four exports
// and a type-library description, written directly against the raw interfaces.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "com_fixture.h"
#include "winsim/typelib_desc.h"

// Implements a counter class that the tests load as a separate library. DllGetClassObject hands
// out the one static factory, which creates Counter objects; these and the factory's locks move
// two global counters, and DllCanUnloadNow answers from them. DllRegisterServer writes the class
// keys for the library's own path and then registers the type library loaded from that path, while
// the constant tables describe the types. The macro gives exports unmangled names and default
// visibility, so they can be found by plain name.
#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Raised by the constructor of Counter and lowered by its destructor, so it also counts an object
// that CreateInstance is about to drop again.
std::atomic<LONG> objects{0};
std::atomic<LONG> locks{0};

// Both bases derive from IUnknown, so the object holds two interface pointers with different
// addresses. One set of AddRef, Release and QueryInterface overrides serves both, which keeps a
// single reference count.
class Counter final : public ICounter, public IWinsimTestDual {
 public:
  Counter() { ++objects; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // IUnknown is answered with the ICounter side whichever pointer is asked. COM compares
    // IUnknown pointers to decide whether two interfaces belong to the same object, so this choice
    // must stay fixed.
    if (riid == __uuidof(IUnknown) || riid == __uuidof(ICounter)) {
      *ppv = static_cast<ICounter*>(this);
    } else if (riid == __uuidof(IWinsimTestDual) || riid == __uuidof(IDispatch)) {
      *ppv = static_cast<IWinsimTestDual*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local, because no member may be touched once the object has deleted
    // itself.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  LONG STDMETHODCALLTYPE Increment() override { return ++value_; }
  LONG STDMETHODCALLTYPE ServerObjects() override { return objects; }

  // IDispatch is not what the tests exercise here; they call through the type information.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Count(LONG* value) override {
    *value = value_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    value_ = 0;
    return S_OK;
  }
  // Joins prefix, number and an optional exclamation mark: 5 with prefix "n=" and loud set gives
  // "n=5!". The caller owns the returned string and frees it with SysFreeString.
  HRESULT STDMETHODCALLTYPE Describe(LONG number, BSTR prefix, VARIANT_BOOL loud, BSTR* text) override {
    // A null BSTR is a valid empty string in COM, so it must not reach the string constructor.
    std::u16string out = prefix ? std::u16string(prefix) : u"";
    for (char c : std::to_string(number)) out += static_cast<char16_t>(c);
    // Tests for non-zero instead of comparing with 1, since VARIANT_TRUE is -1.
    if (loud) out += u"!";
    *text = SysAllocString(out.c_str());
    return S_OK;
  }
  // Leaves a description in the thread's error object before returning the failure code, which is
  // how automation callers get a readable message beside the HRESULT.
  HRESULT STDMETHODCALLTYPE Fail() override {
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
      create->SetDescription(const_cast<LPOLESTR>(u"Counter failed"));
      IErrorInfo* error = nullptr;
      create->QueryInterface(__uuidof(IErrorInfo), reinterpret_cast<void**>(&error));
      // SetErrorInfo takes its own reference, so both local ones are released afterwards and the
      // error object lives on with the thread.
      SetErrorInfo(0, error);
      error->Release();
      create->Release();
    }
    return E_ACCESSDENIED;
  }
  HRESULT STDMETHODCALLTYPE put_Count(LONG value) override {
    value_ = value;
    return S_OK;
  }

 private:
  // Private, so that Release is the only way to end an object and nobody can put one on the stack.
  ~Counter() { --objects; }
  // Starts at 1: the creator holds the first reference and has to give it up, as CreateInstance
  // does.
  std::atomic<ULONG> refs_{1};
  LONG value_ = 0;
};

// A static object: its references do not keep the library alive, only its locks do.
class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed answers: the factory is never deleted, so there is nothing to count. Callers may not
  // rely on the returned numbers anyway.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* counter = new Counter;
    // The new object has 1 reference. A successful query makes it 2 and the Release below leaves 1
    // for the caller; after a failed query the same Release reaches 0 and deletes the object, so
    // both outcomes need no separate handling.
    HRESULT hr = counter->QueryInterface(riid, ppv);
    counter->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    lock ? ++locks : --locks;
    return S_OK;
  }
};
Factory factory;

// Asks the loader which file contains this very function, so the registered path is the one the
// library was loaded from.
std::string OwnPath() {
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&OwnPath), &info);
  return info.dli_fname ? info.dli_fname : "";
}

std::u16string Wide(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

// Answers false and leaves hr alone when the variable is unset or empty. Otherwise the text is
// read as hexadecimal: "80004005" becomes 0x80004005, parsed as unsigned because it does not fit a
// positive 32-bit LONG.
bool Forced(HRESULT& hr) {
  const char* forced = std::getenv(comfixture::kResultVariable);
  if (!forced || !*forced) return false;
  hr = static_cast<HRESULT>(std::strtoul(forced, nullptr, 16));
  return true;
}

// A null value name addresses the default value of the key.
bool SetDefault(const std::string& path, const std::string& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  LONG rc = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

std::string ClsidText(REFCLSID clsid) {
  OLECHAR text[40];
  // GUID text has 38 characters including the braces, plus a terminator. It is pure ASCII, so
  // copying it character by character into a narrow string loses nothing.
  StringFromGUID2(clsid, text, 40);
  return std::string(text, text + 38);
}

// The type library: a dual interface with two members, a custom interface, a dispatch interface with no
// members and the coclass.
constexpr VARTYPE kDescribeParams[] = {VT_I4, VT_BSTR, VT_BOOL};
constexpr VARTYPE kPutCountParams[] = {VT_I4};
// Slots start at 7 because the methods of IDispatch take 0 to 6, and they must follow the
// declaration order of IWinsimTestDual, or calls through the type information land in the wrong
// method. Count appears twice with id 1: reading uses slot 7, writing slot 11.
constexpr winsim::MemberDescription kDualMembers[] = {
    {1, u"Count", u"The count", INVOKE_PROPERTYGET, 7, {}, VT_I4},
    {2, u"Reset", nullptr, INVOKE_FUNC, 8},
    {3, u"Describe", nullptr, INVOKE_FUNC, 9, kDescribeParams, VT_BSTR},
    {4, u"Fail", nullptr, INVOKE_FUNC, 10},
    {1, u"Count", nullptr, INVOKE_PROPERTYPUT, 11, kPutCountParams},
    {5, u"Unsigned"},  // known by name only
};
constexpr winsim::ImplementedType kCounterInterfaces[] = {
    {comfixture::kDualIid, winsim::ImplFlag::Default},
    {comfixture::kEmptyDispatchIid, winsim::ImplFlag::Source}};
constexpr winsim::TypeDescription kTypes[] = {
    {winsim::TypeKind::Dispatch,
     comfixture::kDualIid,
     u"IWinsimTestDual",
     u"Dispatch interface for the test",
     winsim::TypeFlag::Dual | winsim::TypeFlag::OleAutomation | winsim::TypeFlag::Dispatchable,
     1,
     0,
     {},
     kDualMembers},
    {winsim::TypeKind::Interface, __uuidof(ICounter), u"ICounter", nullptr, 0, 1, 0, {}, {}},
    {winsim::TypeKind::Dispatch,
     comfixture::kEmptyDispatchIid,
     u"IWinsimTestEvents",
     u"Events",
     0,
     1,
     0,
     {},
     {}},
    {winsim::TypeKind::CoClass,
     comfixture::kCounterClsid,
     u"WinsimTestCounter",
     u"WinsimTestCounter Object",
     winsim::TypeFlag::CanCreate,
     1,
     0,
     kCounterInterfaces,
     {}},
};
constexpr winsim::TypeLibDescription kLibrary = {
    comfixture::kLibid, u"WinsimTest", u"WinsimTest Library", 1, 0, 0, 0, kTypes};
constexpr winsim::TypeLibDescription kSecondLibrary = {
    comfixture::kSecondLibid, u"WinsimSecond", nullptr, 2, 10, 0, 0, {}};

}  // namespace

FIXTURE_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // A class id registered to this library but not known here ends at this line; the tests use
  // kRefusedClsid for that.
  if (rclsid != comfixture::kCounterClsid) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(riid, ppv);
}

FIXTURE_EXPORT HRESULT DllCanUnloadNow() {
  // Both counters must be zero. References to the factory are not included, so a client that keeps
  // only a factory pointer has to lock the server to hold the library.
  return objects == 0 && locks == 0 ? S_OK : S_FALSE;
}

// A forced result is returned before anything is written, so a failing run leaves the registry as
// it was.
FIXTURE_EXPORT HRESULT DllRegisterServer() {
  HRESULT hr = S_OK;
  if (Forced(hr)) return hr;
  std::string path = OwnPath();
  std::string clsid = ClsidText(comfixture::kCounterClsid);
  // The writes are chained, so the first failure stops the rest; keys already written stay in
  // place.
  if (!SetDefault("CLSID\\" + clsid, "WinsimTestCounter Object") ||
      !SetDefault("CLSID\\" + clsid + "\\InprocServer32", path) ||
      !SetDefault("CLSID\\" + clsid + "\\ProgID", comfixture::kCounterProgId) ||
      !SetDefault(std::string(comfixture::kCounterProgId) + "\\CLSID", clsid))
    return SELFREG_E_CLASS;
  ITypeLib* lib = nullptr;
  std::u16string widePath = Wide(path);
  hr = LoadTypeLib(widePath.c_str(), &lib);
  if (FAILED(hr)) return SELFREG_E_TYPELIB;
  hr = RegisterTypeLib(lib, widePath.c_str(), nullptr);
  lib->Release();
  return FAILED(hr) ? SELFREG_E_TYPELIB : S_OK;
}

FIXTURE_EXPORT HRESULT DllUnregisterServer() {
  HRESULT hr = S_OK;
  if (Forced(hr)) return hr;
  std::string clsid = "CLSID\\" + ClsidText(comfixture::kCounterClsid);
  // Subkeys are listed before their parents, because RegDeleteKey refuses a key that still has
  // subkeys. The results are ignored, so unregistering twice works as well.
  for (const std::string& key :
       {clsid + "\\InprocServer32", clsid + "\\ProgID", clsid,
        std::string(comfixture::kCounterProgId) + "\\CLSID", std::string(comfixture::kCounterProgId)})
    RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());
  UnRegisterTypeLib(comfixture::kLibid, 1, 0, 0, SYS_WIN32);
  return S_OK;
}

// Indexes start at 1; 0 and everything above 2 answer null. The descriptions are constants of this
// library, so the pointers are valid only while it stays loaded.
FIXTURE_EXPORT const winsim::TypeLibDescription* WinsimTypeLibrary(int index) {
  if (index == 1) return &kLibrary;
  if (index == 2) return &kSecondLibrary;
  return nullptr;
}
