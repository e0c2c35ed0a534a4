// Tests of the COM library of winsim: GUID text, apartments, class objects, creation through the registry,
// unloading of servers, library loading and the regsvr32 tool.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "com_fixture.h"
#include "winsim/control.h"

using namespace comfixture;

namespace {

// Drives the COM runtime from the client side, with two kinds of server: LocalFactory, registered
// inside the test process, and the fixture library, found through InprocServer32 keys. Tests
// usually register a class, create objects, and compare the HRESULTs and the library list kept by
// the emulation. Each test runs between one CoInitialize and one CoUninitialize on its thread, so
// a test that changes that balance must restore it. The regsvr32 test starts a second process and
// shares a registry file with it.
constexpr GUID kSample = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
// Used only with CoRegisterClassObject and never written to the registry, so after a revocation a
// lookup of it must fail.
constexpr CLSID kLocalClsid = {0x5A7C0101, 0x1B2C, 0x4D3E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};

class ComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    // S_OK, not S_FALSE, means that this is the first initialisation on the thread, so an
    // unbalanced earlier test would show up here.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    winsim::control::Reset();
  }
};

// Compares the exact path text, so the caller must pass the path the library was registered with.
bool IsLoaded(const std::string& path) {
  auto loaded = winsim::control::LoadedComLibraries();
  return std::find(loaded.begin(), loaded.end(), path) != loaded.end();
}

// A class factory living in the test process; its objects are the factory itself.
class LocalFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Counts without ever deleting: the factory is a local variable of the test, and refs may drop
  // to any value without ending its life.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
    // Counted before the interface is looked up, so a request that ends in E_NOINTERFACE is
    // included.
    ++created;
    return QueryInterface(riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
  // Public so that tests can read it. The initial 1 stands for the test itself; whatever is above
  // that is held by the runtime or by a client pointer.
  ULONG refs = 1;
  int created = 0;
};

// Each value goes through both formatting calls and both parsing calls. In the text, the first two
// bytes of Data4 form the fourth group: 01 and 23 give "0123", and the other six bytes form the
// last one.
TEST_F(ComTest, GuidTextRoundTrips) {
  struct Case {
    GUID guid;
    const char16_t* text;
  };
  const Case cases[] = {
      {kSample, u"{12345678-9ABC-DEF0-0123-456789ABCDEF}"},
      {GUID{}, u"{00000000-0000-0000-0000-000000000000}"},
      {__uuidof(IDispatch), u"{00020400-0000-0000-C000-000000000046}"},
      {{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
       u"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + 38));
    OLECHAR text[39];
    // The result counts the terminator: 38 characters plus one.
    ASSERT_EQ(StringFromGUID2(c.guid, text, 39), 39);
    EXPECT_EQ(std::u16string(text), c.text);
    LPOLESTR allocated = nullptr;
    ASSERT_EQ(StringFromCLSID(c.guid, &allocated), S_OK);
    EXPECT_EQ(std::u16string(allocated), c.text);
    // StringFromCLSID allocates the text with the COM allocator, so it must be freed with the
    // matching call.
    CoTaskMemFree(allocated);
    GUID parsed{};
    ASSERT_EQ(CLSIDFromString(c.text, &parsed), S_OK);
    EXPECT_EQ(parsed, c.guid);
    GUID iid{};
    ASSERT_EQ(IIDFromString(c.text, &iid), S_OK);
    EXPECT_EQ(iid, c.guid);
  }
  GUID lower{};
  ASSERT_EQ(CLSIDFromString(u"{12345678-9abc-def0-0123-456789abcdef}", &lower), S_OK);
  EXPECT_EQ(lower, kSample);
  OLECHAR small[38];
  // A buffer of 38 holds the characters but not the terminator. The call then answers 0 instead of
  // cutting the text short.
  EXPECT_EQ(StringFromGUID2(kSample, small, 38), 0);
}

// Almost every text is one step away from a valid GUID: a missing brace, a trailing character, a
// digit G, a dash one place off, one digit short, or a space in place of a dash.
TEST_F(ComTest, BadGuidTextsAreRefused) {
  const char16_t* bad[] = {
      u"",
      u"{}",
      u"12345678-9ABC-DEF0-0123-456789ABCDEF",
      u"{12345678-9ABC-DEF0-0123-456789ABCDEF",
      u"{12345678-9ABC-DEF0-0123-456789ABCDEF}x",
      u"{12345678-9ABC-DEF0-0123-456789ABCDEG}",
      u"{1234567-89ABC-DEF0-0123-456789ABCDEF}",
      u"{12345678-9ABC-DEF0-01234-56789ABCDEF}",
      u"{12345678-9ABC-DEF0-0123-456789ABCDE}",
      u"{12345678 9ABC-DEF0-0123-456789ABCDEF}",
      u"NoSuch.ProgID",
  };
  for (const char16_t* text : bad) {
    SCOPED_TRACE(std::u16string(text).size());
    // Filled with a real value first, so the zero GUID below proves that the failing call cleared
    // it.
    GUID guid = kSample;
    EXPECT_EQ(CLSIDFromString(text, &guid), CO_E_CLASSSTRING);
    EXPECT_EQ(guid, GUID{});
    // The same text gets a different code here: IIDFromString takes no ProgIDs and reports a bad
    // argument, not an unknown class string.
    EXPECT_EQ(IIDFromString(text, &guid), E_INVALIDARG);
  }
}

// The two directions use separate keys: ProgID\CLSID leads to the class id, and CLSID\{id}\ProgID
// leads back.
TEST_F(ComTest, ProgIdsMapToClassIds) {
  // Registration writes "Clsid"; key names ignore case.
  ASSERT_TRUE(SetClassesValue(std::string(kCounterProgId) + "\\Clsid", GuidString(kCounterClsid)));
  ASSERT_TRUE(SetClassesValue("CLSID\\" + GuidString(kCounterClsid) + "\\ProgID", kCounterProgId));
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"WinsimTest.Counter", &clsid), S_OK);
  EXPECT_EQ(clsid, kCounterClsid);
  // Cleared between the calls, so the second answer cannot be left over from the first.
  clsid = GUID{};
  // Text that is not in GUID form is looked up as a ProgID.
  ASSERT_EQ(CLSIDFromString(u"WinsimTest.Counter", &clsid), S_OK);
  EXPECT_EQ(clsid, kCounterClsid);
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(kCounterClsid, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"WinsimTest.Counter");
  CoTaskMemFree(progId);

  EXPECT_EQ(CLSIDFromProgID(u"WinsimTest.Missing", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(ProgIDFromCLSID(kSample, &progId), REGDB_E_CLASSNOTREG);
  // The pointer still held the freed string from the earlier call, so the null must come from the
  // failing call.
  EXPECT_EQ(progId, nullptr);
  // A ProgID whose CLSID value is not a GUID.
  ASSERT_TRUE(SetClassesValue("Broken.ProgID\\CLSID", "not a guid"));
  EXPECT_EQ(CLSIDFromProgID(u"Broken.ProgID", &clsid), CO_E_CLASSSTRING);
}

TEST_F(ComTest, CreatedGuidsAreRandomVersion4) {
  GUID a{}, b{};
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_NE(a, b);
  for (const GUID& g : {a, b}) {
    // The version sits in the top four bits of Data3. The two top bits of Data4[0] must be 10,
    // which leaves 0x80 to 0xBF for that byte.
    EXPECT_EQ(g.Data3 >> 12, 4);
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
  }
}

TEST_F(ComTest, ApartmentsCountInitialisations) {
  EXPECT_EQ(winsim::control::ComInitCount(), 1);
  // S_FALSE is a success too: it adds to the count and needs its own CoUninitialize.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  EXPECT_EQ(winsim::control::ComInitCount(), 2);
  CoUninitialize();
  EXPECT_EQ(winsim::control::ComInitCount(), 1);

  // Another thread has its own apartment, not initialised yet.
  HRESULT created = S_OK, registered = S_OK, got = S_OK;
  void* object = &created;
  // The join in the same statement makes the thread end before the captured locals are read, so
  // they need no lock.
  std::thread([&] {
    created = CoCreateInstance(kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUnknown), &object);
    // Lives on the stack of the thread. That is enough, because the registration is expected to
    // fail and so keeps no pointer to it.
    LocalFactory factory;
    DWORD cookie = 0;
    registered =
        CoRegisterClassObject(kLocalClsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    got = CoGetClassObject(kLocalClsid, CLSCTX_INPROC_SERVER, nullptr, __uuidof(IUnknown), &object);
  }).join();
  EXPECT_EQ(created, CO_E_NOTINITIALIZED);
  EXPECT_EQ(registered, CO_E_NOTINITIALIZED);
  EXPECT_EQ(got, CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
}

TEST_F(ComTest, ClassObjectsOfTheProcessServeCreation) {
  LocalFactory factory;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kLocalClsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  EXPECT_NE(cookie, 0u);
  // One reference belongs to the test, the other to the registration.
  EXPECT_EQ(factory.refs, 2u);
  EXPECT_EQ(winsim::control::RegisteredClassObjectCount(), 1u);

  for (int i = 0; i < 2; ++i) {  // multiple use: served again
    IUnknown* object = nullptr;
    ASSERT_EQ(CoCreateInstance(kLocalClsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUnknown),
                               reinterpret_cast<void**>(&object)),
              S_OK);
    // LocalFactory answers creation with itself, so the pointer can be compared directly and each
    // Release takes refs back down.
    ASSERT_EQ(object, static_cast<IUnknown*>(&factory));
    object->Release();
  }
  EXPECT_EQ(factory.created, 2);
  void* missing = &factory;
  EXPECT_EQ(CoCreateInstance(kLocalClsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IDispatch), &missing),
            E_NOINTERFACE);
  EXPECT_EQ(missing, nullptr);

  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  // Back to the test's own reference, although three creations were made: neither the successful
  // ones nor the E_NOINTERFACE one left a reference behind.
  EXPECT_EQ(factory.refs, 1u);
  EXPECT_EQ(winsim::control::RegisteredClassObjectCount(), 0u);
  // A cookie is good for one revocation.
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(kLocalClsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUnknown), &object),
            REGDB_E_CLASSNOTREG);

  // Single use: handed out once, then the class is looked up elsewhere.
  ASSERT_EQ(CoRegisterClassObject(kLocalClsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_SINGLEUSE, &cookie),
            S_OK);
  ASSERT_EQ(CoGetClassObject(kLocalClsid, CLSCTX_INPROC_SERVER, nullptr, __uuidof(IClassFactory), &object),
            S_OK);
  static_cast<IClassFactory*>(object)->Release();
  // The first request used up the registration, and no registry entry exists for this class, so
  // the lookup ends as not registered.
  EXPECT_EQ(CoGetClassObject(kLocalClsid, CLSCTX_INPROC_SERVER, nullptr, __uuidof(IClassFactory), &object),
            REGDB_E_CLASSNOTREG);
  // A used-up single-use registration still holds its reference and its cookie, so it has to be
  // revoked like others.
  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(factory.refs, 1u);

  // The reset revokes what a test left registered.
  ASSERT_EQ(CoRegisterClassObject(kLocalClsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  winsim::control::Reset();
  // The factory dies with this function, so a registration that outlived the reset would keep a
  // dangling pointer.
  EXPECT_EQ(factory.refs, 1u);
  EXPECT_EQ(winsim::control::RegisteredClassObjectCount(), 0u);
}

// Follows one class from its registry key to the loaded library and its objects, then the refusals
// on the same path.
TEST_F(ComTest, CreatesThroughTheRegistry) {
  ASSERT_TRUE(RegisterInproc(kCounterClsid, ServerPath()));
  ICounter* counter = nullptr;
  ASSERT_EQ(CoCreateInstance(kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ICounter),
                             reinterpret_cast<void**>(&counter)),
            S_OK);
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->Increment(), 1);
  EXPECT_EQ(counter->Increment(), 2);
  // The counter lives in the server library, so it shows that exactly one object exists there and
  // no temporary one was left over.
  EXPECT_EQ(counter->ServerObjects(), 1);
  EXPECT_EQ(winsim::control::LoadedComLibraries(), std::vector<std::string>{ServerPath()});

  // A second object from the same, still loaded library.
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(kCounterClsid, CLSCTX_INPROC_SERVER, nullptr, __uuidof(IClassFactory),
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  ICounter* second = nullptr;
  // Created directly on the factory, so the runtime does not see this as a creation request; the
  // total at the end of the test depends on that.
  ASSERT_EQ(factory->CreateInstance(nullptr, __uuidof(ICounter), reinterpret_cast<void**>(&second)), S_OK);
  EXPECT_EQ(second->ServerObjects(), 2);
  EXPECT_EQ(winsim::control::LoadedComLibraries().size(), 1u);
  second->Release();
  factory->Release();
  counter->Release();

  void* object = &object;
  // The server does create a Counter for this request, but it lacks the interface and is destroyed
  // again by the factory.
  EXPECT_EQ(
      CoCreateInstance(kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IConnectionPoint), &object),
      E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  LocalFactory outer;
  // With an outer object only IUnknown may be asked for. This request is well formed and travels
  // to the server, whose factory refuses it; the next one asks for ICounter and is turned down
  // earlier with the same code.
  EXPECT_EQ(CoCreateInstance(kCounterClsid, &outer, CLSCTX_INPROC_SERVER, __uuidof(IUnknown), &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoCreateInstance(kCounterClsid, &outer, CLSCTX_INPROC_SERVER, __uuidof(ICounter), &object),
            CLASS_E_NOAGGREGATION);
  // The four are the first creation, the class object request, the one for IConnectionPoint and
  // the aggregated one for IUnknown.
  EXPECT_EQ(winsim::control::ComCreationRequests().size(), 4u);  // the last one never reached a lookup
}

TEST_F(ComTest, CreationFailuresGiveTheDocumentedCodes) {
  const CLSID missingKey = {0x5A7C0201, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  const CLSID noServerKey = {0x5A7C0202, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
  const CLSID missingFile = {0x5A7C0203, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}};
  const CLSID noExports = {0x5A7C0204, 0, 0, {0, 0, 0, 0, 0, 0, 0, 4}};
  const CLSID windowsPath = {0x5A7C0205, 0, 0, {0, 0, 0, 0, 0, 0, 0, 5}};
  // The class key exists but has no InprocServer32 below it, which must count as not registered.
  ASSERT_TRUE(SetClassesValue("CLSID\\" + GuidString(noServerKey), "no server"));
  ASSERT_TRUE(RegisterInproc(missingFile, BinDir() + "/no_such_library.so"));
  ASSERT_TRUE(RegisterInproc(noExports, NoExportsPath()));
  ASSERT_TRUE(RegisterInproc(windowsPath, "C:\\Program Files\\Quillpost\\QuillpostOE.dll"));
  ASSERT_TRUE(RegisterInproc(kRefusedClsid, ServerPath()));
  ASSERT_TRUE(RegisterInproc(kCounterClsid, ServerPath()));
  // This class is registered to a working server, so its row fails only because of the injected
  // result.
  winsim::control::FailComCreation(kCounterClsid, E_OUTOFMEMORY);

  struct Case {
    const char* name;
    CLSID clsid;
    DWORD context;
    HRESULT expected;
  };
  const Case cases[] = {
      {"class key missing", missingKey, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
      {"no InprocServer32", noServerKey, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
      {"library missing", missingFile, CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND},
      {"Windows path", windowsPath, CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND},
      {"no DllGetClassObject", noExports, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL},
      {"class refused by the server", kRefusedClsid, CLSCTX_INPROC_SERVER, CLASS_E_CLASSNOTAVAILABLE},
      {"out-of-process only", kRefusedClsid, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
      {"injected fault", kCounterClsid, CLSCTX_INPROC_SERVER, E_OUTOFMEMORY},
  };
  // CoCreateInstance and CoGetClassObject share the lookup, so each row must give the same code
  // through both, and null the output pointer each time.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* object = &object;
    EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, c.context, __uuidof(IUnknown), &object), c.expected);
    EXPECT_EQ(object, nullptr);
    object = &object;
    EXPECT_EQ(CoGetClassObject(c.clsid, c.context, nullptr, __uuidof(IClassFactory), &object), c.expected);
    EXPECT_EQ(object, nullptr);
  }

  // S_OK removes the injected fault. The creation below then succeeds, which shows that the fault
  // was the only obstacle.
  winsim::control::FailComCreation(kCounterClsid, S_OK);
  IUnknown* object = nullptr;
  // CLSCTX_ALL includes the in-process context, so the InprocServer32 entry is used.
  ASSERT_EQ(CoCreateInstance(kCounterClsid, nullptr, CLSCTX_ALL, __uuidof(IUnknown),
                             reinterpret_cast<void**>(&object)),
            S_OK);
  object->Release();
}

// The runtime asks the library's DllCanUnloadNow. The test blocks it first with a live object,
// then with a lock, and finally with nothing.
TEST_F(ComTest, UnusedLibrariesAreFreedOnlyWhenTheyAgree) {
  ASSERT_TRUE(RegisterInproc(kCounterClsid, ServerPath()));
  ICounter* counter = nullptr;
  ASSERT_EQ(CoCreateInstance(kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ICounter),
                             reinterpret_cast<void**>(&counter)),
            S_OK);
  CoFreeUnusedLibraries();
  EXPECT_TRUE(IsLoaded(ServerPath()));  // an object is alive: S_FALSE
  EXPECT_EQ(counter->Increment(), 1);
  counter->Release();

  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(kCounterClsid, CLSCTX_INPROC_SERVER, nullptr, __uuidof(IClassFactory),
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  // The counter is already released here, so the lock alone keeps the library loaded. The factory
  // pointer would not do it, as the server does not count references to its factory.
  factory->LockServer(TRUE);
  CoFreeUnusedLibraries();
  EXPECT_TRUE(IsLoaded(ServerPath()));  // locked: S_FALSE
  factory->LockServer(FALSE);
  factory->Release();

  CoFreeUnusedLibraries();
  EXPECT_FALSE(IsLoaded(ServerPath()));
  EXPECT_TRUE(winsim::control::LoadedComLibraries().empty());
  // RTLD_NOLOAD returns a handle only for a library that is already in the process, so null
  // confirms that the code is gone and not merely struck off the runtime's list.
  EXPECT_EQ(dlopen(ServerPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);  // really unmapped

  // Loaded again on the next request.
  ASSERT_EQ(CoCreateInstance(kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ICounter),
                             reinterpret_cast<void**>(&counter)),
            S_OK);
  // The freshly mapped library starts its counters at zero, so the new object is the only one.
  EXPECT_EQ(counter->ServerObjects(), 1);
  counter->Release();
  EXPECT_TRUE(IsLoaded(ServerPath()));
}

TEST_F(ComTest, LastUninitialiseFreesUnusedLibraries) {
  ASSERT_TRUE(RegisterInproc(kCounterClsid, ServerPath()));
  ICounter* counter = nullptr;
  ASSERT_EQ(CoCreateInstance(kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ICounter),
                             reinterpret_cast<void**>(&counter)),
            S_OK);
  ASSERT_EQ(CoInitialize(nullptr), S_FALSE);
  CoUninitialize();  // not the last one
  EXPECT_TRUE(IsLoaded(ServerPath()));
  // This ends the apartment started in SetUp. If the library were unloaded now, the Increment call
  // below would jump into unmapped code.
  CoUninitialize();  // the last one, but an object is alive: its code must stay
  EXPECT_TRUE(IsLoaded(ServerPath()));
  EXPECT_EQ(counter->Increment(), 1);
  counter->Release();
  // Releasing the object does not unload anything by itself. A new pair of initialise and
  // uninitialise gives the runtime another occasion to ask the library.
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
  EXPECT_FALSE(IsLoaded(ServerPath()));
  ASSERT_EQ(CoInitialize(nullptr), S_OK);  // for TearDown
}

TEST_F(ComTest, LoadsLibrariesByPath) {
  HMODULE module = LoadLibraryA(ServerPath().c_str());
  ASSERT_NE(module, nullptr);
  EXPECT_NE(GetProcAddress(module, "DllGetClassObject"), nullptr);
  // A successful call need not clear the last error, so it is reset to make sure that the code
  // read below comes from this failure.
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  std::u16string wide = Wide(ServerPath());
  HMODULE again = LoadLibraryW(wide.c_str());
  // Loading the same path again yields the same handle with one more reference, so each load is
  // paired with its own FreeLibrary.
  EXPECT_EQ(again, module);
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_TRUE(FreeLibrary(module));

  SetLastError(0);
  EXPECT_EQ(LoadLibraryA((BinDir() + "/no_such_library.so").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // A path in Windows form names no file on this system, so the load fails like that of a missing
  // library.
  EXPECT_EQ(LoadLibraryA("C:\\Windows\\System32\\ole32.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
}

TEST_F(ComTest, ModuleFileNamesOfLoadedLibrariesRoundTrip) {
  // What a server reads from GetModuleFileName and registers must lead back to it, also when the
  // emulation answers a Windows-style name for it.
  HMODULE module = LoadLibraryA(ServerPath().c_str());
  ASSERT_NE(module, nullptr);
  const std::string windowsName = "C:\\Program Files\\WinsimTest\\server.dll";
  winsim::control::SetModuleFileName(module, windowsName);
  // The key holds the assigned Windows name and not the path of the .so file, so creation succeeds
  // only if the runtime maps that name back to the loaded module.
  ASSERT_TRUE(RegisterInproc(kCounterClsid, windowsName));
  ICounter* counter = nullptr;
  ASSERT_EQ(CoCreateInstance(kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ICounter),
                             reinterpret_cast<void**>(&counter)),
            S_OK);
  counter->Release();
  std::u16string wide = Wide("c:\\program files\\winsimtest\\SERVER.DLL");  // names ignore case
  HMODULE again = LoadLibraryW(wide.c_str());
  EXPECT_EQ(again, module);
  FreeLibrary(again);
  ITypeLib* lib = nullptr;
  // The type library is reached by the same mapping, with the spelling that was assigned.
  ASSERT_EQ(LoadTypeLib(Wide(windowsName).c_str(), &lib), S_OK);
  lib->Release();
  winsim::control::SetModuleFileName(module, "");
  FreeLibrary(module);
}

// Runs the regsvr32 tool against a shared registry file; answers the exit code and stdout.
struct ToolRun {
  // -1 when the tool could not be started through the pipe or was ended by a signal, so it matches
  // no expected exit code.
  int exitCode;
  std::string output;
};
ToolRun RunRegsvr32(const std::string& args, const std::string& registryFile,
                    const std::string& forcedResult = "") {
  // Assignments in front of a shell command apply to that command alone; the environment of the
  // test process is unchanged.
  std::string command = "WINSIM_REGISTRY='" + registryFile + "' ";
  if (!forcedResult.empty()) command += std::string(kResultVariable) + "=" + forcedResult + " ";
  // args goes in unquoted, so the shell splits "/s path" into two arguments; paths inside it must
  // therefore be free of spaces. Error output is dropped, and only stdout is compared.
  command += "'" + BinDir() + "/regsvr32' " + args + " 2>/dev/null";
  ToolRun run{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, got);
  // The exit status is available only once the pipe is closed, and closing waits for the tool to
  // end.
  int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST_F(ComTest, Regsvr32ReportsAndExitsLikeWindows) {
  // One file per process: other builds may run this test at the same time.
  std::string registryFile =
      testing::TempDir() + "winsim_comrt_regsvr32_" + std::to_string(getpid()) + ".reg";
  // Removes what an aborted run with the same process id may have left, so the tool starts from an
  // empty registry.
  std::remove(registryFile.c_str());
  // The tool gets the same file through its environment, which is how its registration becomes
  // visible to this process.
  winsim::control::SetRegistryFile(registryFile);
  const std::string server = ServerPath();
  const std::string missing = BinDir() + "/no_such_library.so";

  struct Case {
    const char* name;
    std::string args;
    std::string forced;
    int exitCode;
    std::string output;
  };
  // The rows run in order on one registry file. The first two register the server; the forced
  // results make the entry points return before they write or delete, so the registration is still
  // there after the last row. The exit codes are 1 for bad arguments, 3 for a load failure, 4 for
  // a missing entry point and 5 for any result of the entry point other than S_OK.
  const Case cases[] = {
      {"register", server, "", 0, "DllRegisterServer in " + server + " succeeded.\n"},
      {"register silently", "/s " + server, "", 0, ""},
      {"failing entry point", server, "80004005", 5,
       "DllRegisterServer in " + server + " failed. Return code was: 0x80004005\n"},
      {"S_FALSE is no success", "-s " + server, "1", 5, ""},
      {"failing unregistration", "/u " + server, "8002801C", 5,
       "DllUnregisterServer in " + server + " failed. Return code was: 0x8002801C\n"},
      {"library missing", missing, "", 3, "Failed to load library " + missing + ".\n"},
      {"no entry point", "/u " + NoExportsPath(), "", 4,
       "DllUnregisterServer not found in " + NoExportsPath() + ".\n"},
      {"no entry point, silent", "/s " + NoExportsPath(), "", 4, ""},
      {"no library named", "/s", "", 1, ""},
      {"unknown switch", "/x " + server, "", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun run = RunRegsvr32(c.args, registryFile, c.forced);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.output, c.output);
  }

  // The registration the tool made is seen here, and creation goes through it.
  std::string clsidKey = "CLSID\\" + GuidString(kCounterClsid);
  // The server wrote the path it found out for itself, and that must equal the path given to the
  // tool.
  EXPECT_EQ(ClassesValue(clsidKey + "\\InprocServer32"), server);
  ICounter* counter = nullptr;
  ASSERT_EQ(CoCreateInstance(kCounterClsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ICounter),
                             reinterpret_cast<void**>(&counter)),
            S_OK);
  counter->Release();
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"WinsimTest.Counter", &clsid), S_OK);

  // No result is forced this time, so the entry point really runs and the keys are deleted.
  ToolRun run = RunRegsvr32("/u " + server, registryFile);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "DllUnregisterServer in " + server + " succeeded.\n");
  EXPECT_FALSE(ClassesKeyExists(clsidKey));
  // The type library has its own branch of the registry, so its removal is checked apart from the
  // class key.
  EXPECT_FALSE(ClassesKeyExists("TypeLib\\" + GuidString(kLibid)));
  // The process is detached from the file before the file is deleted.
  winsim::control::SetRegistryFile("");
  std::remove(registryFile.c_str());
}

}  // namespace
