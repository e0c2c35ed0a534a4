// End to end: a tiny in-process server built on qp::com, registered with regsvr32 and created by ProgID.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "qp/com/com.h"
#include "tiny.h"
#include "winsim/control.h"

using namespace qp::com;
namespace fs = std::filesystem;

namespace {

using CanUnloadNowFn = HRESULT (*)();
using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

// Registers the server with regsvr32 in a process of its own, then creates and uses its object
// through the COM runtime in this one. The two processes meet in a registry file named by
// WINSIM_REGISTRY, which SetUp sets before either touches the registry. Each test registers first
// and then calls CreateByProgId, which makes the runtime load the library; Export relies on that,
// as it looks up a loaded module and loads nothing.
class ComTinyServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("QP_BIN_DIR");
    // Fatal, because a null pointer must not reach the assignment to a path below.
    ASSERT_NE(bin, nullptr) << "QP_BIN_DIR names the build's bin folder";
    binDir_ = bin;
    library_ = (binDir_ / QP_COM_TINY_SERVER_FILE).string();
    ASSERT_TRUE(fs::exists(library_)) << library_;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test's name keep tests that run side by side in separate registries.
    registryFile_ =
        fs::temp_directory_path() / ("qp-com-" + std::to_string(::getpid()) + "-" + info->name() + ".reg");
    // A run that was cut short may have left a file of the same name, and its rows would make the
    // server look registered.
    fs::remove(registryFile_);
    ::setenv("WINSIM_REGISTRY", registryFile_.c_str(), 1);  // for regsvr32 and for this process
    winsim::control::Reset();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    // The tests keep their COM pointers in locals, which are gone by now, so no reference is
    // released after COM has shut down.
    CoUninitialize();
    winsim::control::Reset();
    ::unsetenv("WINSIM_REGISTRY");
    winsim::control::Reset();
    fs::remove(registryFile_);
  }

  // Returns the tool's exit code, 0 for success. The options go in front of the library, as in
  // "./regsvr32 /s /u ./file".
  int Regsvr32(const std::string& options) {
    // From the bin folder with a relative library path: the tool reads an argument starting with '/' as an
    // option.
    const std::string command = "cd \"" + binDir_.string() + "\" && ./regsvr32 " + options + " ./" +
                                fs::path(library_).filename().string();
    const int status = std::system(command.c_str());
    // system() gives a wait status, not an exit code, so the code has to be taken out of it. A
    // shell that did not exit normally gives -1, which a comparison with 0 also refuses.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The server's own exports, through the module the COM runtime loaded.
  template <class Fn>
  Fn Export(const char* name) {
    // Takes no reference on the module. The check is not fatal, because a fatal one needs a
    // function returning void; a missing module gives null and the callers stop on it.
    HMODULE module = GetModuleHandleA(library_.c_str());
    EXPECT_NE(module, nullptr) << "the COM runtime has loaded the server";
    // Through void*: FARPROC's own type differs from the export's.
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
  }

  // Goes the way of a client that knows just the name: ProgID to CLSID, then an instance from the
  // registered library. On failure the result is an empty pointer, so callers assert it before
  // use.
  ComPtr<ITiny> CreateByProgId() {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(tiny::kProgIdW, &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, tiny::kClsid));
    ComPtr<ITiny> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITiny), object.put_void()),
              S_OK);
    return object;
  }

  fs::path binDir_;
  std::string library_;
  fs::path registryFile_;
};

TEST_F(ComTinyServerTest, RegisteredWithRegsvr32ItIsCreatedByProgId) {
  ASSERT_EQ(Regsvr32("/s"), 0);
  ComPtr<ITiny> tinyObject = CreateByProgId();
  ASSERT_TRUE(tinyObject);
  LONG sum = 0;
  EXPECT_EQ(tinyObject->Add(2, 40, &sum), S_OK);
  EXPECT_EQ(sum, 42);

  // The registration rows as the class table describes them.
  const std::string clsidKey = "CLSID\\" + GuidString(tiny::kClsid);
  struct Row {
    std::string key, valueName, data;
  };
  // regsvr32 got a relative path, yet InprocServer32 has to hold the full one, since COM loads the
  // server from any working directory.
  const Row rows[] = {{clsidKey, "", tiny::kDescription},
                      {clsidKey + "\\InprocServer32", "", fs::canonical(library_).string()},
                      {clsidKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
                      {tiny::kProgId, "", tiny::kDescription},
                      {std::string(tiny::kProgId) + "\\Clsid", "", GuidString(tiny::kClsid)},
                      {clsidKey + "\\ProgID", "", tiny::kProgId},
                      {clsidKey + "\\Version", "", "1.0"},
                      {clsidKey + "\\TypeLib", "", GuidString(tiny::kLibid)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key + " " + row.valueName);
    UniqueHKey key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, row.key.c_str(), 0, KEY_READ, key.put()), ERROR_SUCCESS);
    char data[512] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    // An empty valueName stands for the key's default value, which is asked for with a null name.
    // Data longer than the buffer fails the query instead of being cut.
    ASSERT_EQ(RegQueryValueExA(key.get(), row.valueName.empty() ? nullptr : row.valueName.c_str(), nullptr,
                               &type, reinterpret_cast<BYTE*>(data), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::string(data), row.data);
  }

  ASSERT_EQ(Regsvr32("/s /u"), 0);
  CLSID clsid{};
  // Both ways to the class have to be gone, the ProgID here and the CLSID key below.
  EXPECT_TRUE(FAILED(CLSIDFromProgID(tiny::kProgIdW, &clsid)));
  UniqueHKey gone;
  EXPECT_NE(RegOpenKeyExA(HKEY_CLASSES_ROOT, clsidKey.c_str(), 0, KEY_READ, gone.put()), ERROR_SUCCESS);
}

TEST_F(ComTinyServerTest, CanUnloadNowWaitsForObjectsAndLocks) {
  ASSERT_EQ(Regsvr32("/s"), 0);
  ComPtr<ITiny> tinyObject = CreateByProgId();
  ASSERT_TRUE(tinyObject);
  auto canUnloadNow = Export<CanUnloadNowFn>("DllCanUnloadNow");
  ASSERT_NE(canUnloadNow, nullptr);
  EXPECT_EQ(canUnloadNow(), S_FALSE) << "an object lives";
  tinyObject.reset();
  // S_OK merely permits unloading. Nothing here acts on it, so the library stays loaded and the
  // function pointer can be called again below.
  EXPECT_EQ(canUnloadNow(), S_OK);

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(tiny::kClsid, CLSCTX_INPROC_SERVER, nullptr, __uuidof(IClassFactory),
                             factory.put_void()),
            S_OK);
  EXPECT_EQ(canUnloadNow(), S_FALSE) << "a factory reference is held";
  // The lock belongs to the module and not to the factory that took it: it outlasts the reset
  // below, and a factory fetched afresh can undo it.
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  factory.reset();
  EXPECT_EQ(canUnloadNow(), S_FALSE) << "a lock is held";
  ASSERT_EQ(CoGetClassObject(tiny::kClsid, CLSCTX_INPROC_SERVER, nullptr, __uuidof(IClassFactory),
                             factory.put_void()),
            S_OK);
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  factory.reset();
  // Object, factory and lock are all back to zero; a count missed in any of the steps above would
  // still show S_FALSE.
  EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST_F(ComTinyServerTest, AnUnknownClassIsNotAvailable) {
  ASSERT_EQ(Regsvr32("/s"), 0);
  ComPtr<ITiny> tinyObject = CreateByProgId();  // loads the library
  auto getClassObject = Export<GetClassObjectFn>("DllGetClassObject");
  ASSERT_NE(getClassObject, nullptr);
  const CLSID unknown = {0x5A0C30FF, 0x4444, 0x4555, {0x86, 0x66, 0x77, 0x77, 0x88, 0x88, 0x99, 0xFF}};
  // Starts out non-null so that the check below proves the server cleared it on failure.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(getClassObject(unknown, __uuidof(IClassFactory), &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<void*>(0x1);
  // The class is known this time, but its class object is a factory and has no ITiny, so the error
  // is about the interface.
  EXPECT_EQ(getClassObject(tiny::kClsid, __uuidof(ITiny), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);

  ComPtr<IUnknown> none;
  // Through the runtime the search ends earlier: the registry has no such CLSID, so the error is
  // the runtime's and not the server's CLASS_E_CLASSNOTAVAILABLE.
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUnknown), none.put_void()),
            REGDB_E_CLASSNOTREG);
}

TEST_F(ComTinyServerTest, ItsEventsReachAClientSink) {
  ASSERT_EQ(Regsvr32("/s"), 0);
  ComPtr<ITiny> tinyObject = CreateByProgId();
  ASSERT_TRUE(tinyObject);
  std::vector<std::pair<DISPID, std::vector<std::u16string>>> received;
  // The arguments are copied as text, because the span is a view of values that belong to the
  // caller of the event.
  ComPtr<EventSink> sink = Make<EventSink>(tiny::kEvents, [&](DISPID id, std::span<const VARIANT> args) {
    std::vector<std::u16string> texts;
    for (const VARIANT& v : args) texts.push_back(VariantToU16(v));
    received.emplace_back(id, texts);
  });
  {
    // The block bounds the subscription: the connection is advised here and ends with the closing
    // brace.
    EventConnection connection(tinyObject.get(), tiny::kEvents, sink->Identity());
    EXPECT_EQ(tinyObject->Ping(7), S_OK);
  }
  EXPECT_EQ(tinyObject->Ping(8), S_OK);  // after Unadvise: not delivered
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].first, tiny::kDispidPinged);
  // The sink sees the arguments in the order given to Fire; the number 7 is text because
  // VariantToU16 converted it.
  EXPECT_EQ(received[0].second, (std::vector<std::u16string>{u"7", u"pong"}));
}

TEST_F(ComTinyServerTest, IDispatchComesFromTheModulesTypeLibrary) {
  ASSERT_EQ(Regsvr32("/s"), 0);
  ComPtr<ITiny> tinyObject = CreateByProgId();
  ASSERT_TRUE(tinyObject);
  ComPtr<IDispatch> dispatch = tinyObject.query<IDispatch>();
  UINT count = 0;
  ASSERT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
  // A count of 1 means that type information exists, at index 0; that is why index 1 is refused
  // below.
  EXPECT_EQ(count, 1u);

  ComPtr<ITypeInfo> typeInfo;
  ASSERT_EQ(dispatch->GetTypeInfo(0, 0, typeInfo.put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(typeInfo->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualIID(attr->guid, __uuidof(ITiny)));
  // The attributes belong to the type info and have to be handed back to it while it is still
  // alive.
  typeInfo->ReleaseTypeAttr(attr);
  ComPtr<ITypeInfo> none;
  EXPECT_EQ(dispatch->GetTypeInfo(1, 0, none.put()), DISP_E_BADINDEX);

  struct Row {
    std::u16string name;
    HRESULT status;
    DISPID id;
  };
  const Row rows[] = {{u"Add", S_OK, tiny::kDispidAdd},
                      {u"ping", S_OK, tiny::kDispidPing},  // names are case-insensitive
                      {u"Nothing", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN}};
  for (const Row& row : rows) {
    SCOPED_TRACE(WideToAnsi(row.name));
    UniqueBstr name = ToBstr(row.name);
    LPOLESTR names[] = {name.get()};
    // 0 matches none of the expected ids, so a call that left the output alone would fail in each
    // row, the unknown name included.
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(GUID{}, names, 1, 0, &id), row.status);
    EXPECT_EQ(id, row.id);
  }
  // Invoke reaches the vtable method through the type description; arguments come last first.
  UniqueVariant first = MakeVariant(std::int32_t{3});
  UniqueVariant second = MakeVariant(std::int32_t{4});
  // Plain copies of the structs: first and second stay the owners and must outlive the call. With
  // the order reversed, Invoke calls Add(3, 4), and the sum comes back in result as 7.
  VARIANT args[] = {second.get(), first.get()};
  DISPPARAMS params{args, nullptr, 2, 0};
  UniqueVariant result;
  EXPECT_EQ(
      dispatch->Invoke(tiny::kDispidAdd, GUID{}, 0, DISPATCH_METHOD, &params, result.put(), nullptr, nullptr),
      S_OK);
  EXPECT_EQ(result.vt(), VT_I4);
  EXPECT_EQ(VariantToInt32(result.get()), 7);

  DISPPARAMS none2{nullptr, nullptr, 0, 0};
  // No member has the id 99.
  EXPECT_EQ(dispatch->Invoke(99, GUID{}, 0, DISPATCH_METHOD, &none2, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // The interface id is reserved in Invoke and has to be IID_NULL. Id 1 is Add, but the wrong
  // interface id is refused before its missing arguments matter.
  EXPECT_EQ(dispatch->Invoke(1, __uuidof(ITiny), 0, DISPATCH_METHOD, &none2, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
}

TEST_F(ComTinyServerTest, EachDualInterfaceAnswersFromItsOwnTypeDescription) {
  ASSERT_EQ(Regsvr32("/s"), 0);
  ComPtr<ITiny> tinyObject = CreateByProgId();
  ASSERT_TRUE(tinyObject);
  // Both interfaces derive from IDispatch, so the object has two sets of dispatch methods; the
  // checks below make sure this one answers for ITinyOther.
  ComPtr<ITinyOther> other = tinyObject.query<ITinyOther>();
  UniqueBstr name;
  ASSERT_EQ(other->Name(name.put()), S_OK);
  EXPECT_EQ(ToU16(name.get()), u"tiny");

  ComPtr<ITypeInfo> typeInfo;
  ASSERT_EQ(other->GetTypeInfo(0, 0, typeInfo.put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(typeInfo->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualIID(attr->guid, __uuidof(ITinyOther)));
  typeInfo->ReleaseTypeAttr(attr);

  UniqueBstr nameText = ToBstr(u"Name");
  UniqueBstr addText = ToBstr(u"Add");
  LPOLESTR nameArg[] = {nameText.get()};
  LPOLESTR addArg[] = {addText.get()};
  DISPID id = 0;
  EXPECT_EQ(other->GetIDsOfNames(GUID{}, nameArg, 1, 0, &id), S_OK);
  EXPECT_EQ(id, tiny::kDispidName);
  // Add exists on the same object but not in this interface's description, so the name stays
  // unknown.
  EXPECT_EQ(other->GetIDsOfNames(GUID{}, addArg, 1, 0, &id), DISP_E_UNKNOWNNAME);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  UniqueVariant result;
  // Name and Add share the id 1, so getting the text "tiny" proves that the call went to Name. The
  // BSTR* parameter comes back as the result.
  EXPECT_EQ(
      other->Invoke(tiny::kDispidName, GUID{}, 0, DISPATCH_METHOD, &none, result.put(), nullptr, nullptr),
      S_OK);
  EXPECT_EQ(VariantToU16(result.get()), u"tiny");
  // IDispatch itself is the first dual interface's.
  ComPtr<IDispatch> dispatch = other.query<IDispatch>();
  // The very name that ITinyOther refused is found here.
  EXPECT_EQ(dispatch->GetIDsOfNames(GUID{}, addArg, 1, 0, &id), S_OK);
  EXPECT_EQ(id, tiny::kDispidAdd);
}

}  // namespace
