// The plug-in library in-process: COM registration and the OEAPI plug-in value, the four exports, the host
// check, and the plug-in object's lifecycle against the simulated OEAPI (test module of plugin/).
#include <winapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "oeapi/Contract.h"
#include "plugin/TestPluginControl.h"
#include "qp/com/com_ptr.h"
#include "qp/com/registry.h"
#include "qp/com/strings.h"
#include "sim/Simulator.h"
#include "winsim/control.h"

namespace {

using quillpost::testing::Raise;
using quillpost::testing::TestPluginControl;

// The same id as in kClsidKey, in binary form; the two must change together.
constexpr CLSID kClassId = {0x82856651, 0xDD6C, 0x4B34, {0x87, 0xDF, 0x35, 0x14, 0x3F, 0x8A, 0xCD, 0x67}};
constexpr IID kDTExtensibility2 = {
    0xB65AD801, 0xABAF, 0x11D0, {0xBB, 0x8B, 0x00, 0xA0, 0xC9, 0x0F, 0x27, 0x44}};
constexpr const char* kClsidKey = "CLSID\\{82856651-DD6C-4B34-87DF-35143F8ACD67}";
constexpr const char* kProgId = "QuillpostOE.QuillpostOEClass";
constexpr const char* kPluginsKey = "Software\\Nektra\\OEAPI\\Plugins";
// The part in front of the parenthesis is the module's own name, so a test that sets addinName
// gets a different value name.
constexpr const char* kValueName = "Quillpost Test (QuillpostOE.QuillpostOEClass)";

// The library, loaded once for the whole run (the emulation's reset unloads only what COM loaded).
struct Library {
  // The pointers start as null, so a missing library or export shows up as a null member, which
  // SetUp asserts on before a test can call through it.
  std::string path;
  HMODULE handle = nullptr;
  TestPluginControl* control = nullptr;
  HRESULT(STDAPICALLTYPE* getClassObject)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT(STDAPICALLTYPE* canUnloadNow)() = nullptr;
  HRESULT(STDAPICALLTYPE* registerServer)() = nullptr;
  HRESULT(STDAPICALLTYPE* unregisterServer)() = nullptr;
  HRESULT(STDAPICALLTYPE* install)(BOOL, LPCWSTR) = nullptr;
};

const Library& Plugin() {
  // A failed load is remembered too: the handle stays null, no export is looked up and SetUp fails
  // for every test.
  static const Library library = [] {
    Library l;
    const char* bin = std::getenv("QP_BIN_DIR");
    l.path = std::string(bin ? bin : ".") + "/QuillpostOETest.so";
    l.handle = LoadLibraryA(l.path.c_str());
    if (!l.handle) return l;
    // Going through void* allows the conversion from the generic function pointer to the real
    // signature without a compiler warning about incompatible function types.
    auto control = reinterpret_cast<quillpost::testing::TestPluginControlExport>(
        reinterpret_cast<void*>(GetProcAddress(l.handle, "QpTestPluginControl")));
    l.control = control ? control() : nullptr;
    // decltype takes the type from the member, so a signature is written once, in the struct.
    l.getClassObject = reinterpret_cast<decltype(l.getClassObject)>(
        reinterpret_cast<void*>(GetProcAddress(l.handle, "DllGetClassObject")));
    l.canUnloadNow = reinterpret_cast<decltype(l.canUnloadNow)>(
        reinterpret_cast<void*>(GetProcAddress(l.handle, "DllCanUnloadNow")));
    l.registerServer = reinterpret_cast<decltype(l.registerServer)>(
        reinterpret_cast<void*>(GetProcAddress(l.handle, "DllRegisterServer")));
    l.unregisterServer = reinterpret_cast<decltype(l.unregisterServer)>(
        reinterpret_cast<void*>(GetProcAddress(l.handle, "DllUnregisterServer")));
    l.install = reinterpret_cast<decltype(l.install)>(
        reinterpret_cast<void*>(GetProcAddress(l.handle, "DllInstall")));
    return l;
  }();
  return library;
}

// A missing key, a missing value and a value of another type all give nullopt, so comparing the
// result with a string also checks that the type is REG_SZ.
std::optional<std::string> ReadValue(HKEY root, const std::string& key, const std::string& name) {
  auto opened = qp::com::reg::TryOpenKey(root, key);
  auto value = opened ? qp::com::reg::TryGetValue(opened.get(), name) : std::nullopt;
  if (!value || value->type != REG_SZ) return std::nullopt;
  return qp::com::reg::StringOf(*value);
}

bool KeyExists(HKEY root, const std::string& key) {
  return static_cast<bool>(qp::com::reg::TryOpenKey(root, key));
}

// An absent key and a key without values both give an empty list. Where the difference matters, a
// test asks KeyExists as well.
std::vector<std::string> ValueNames(HKEY root, const std::string& key) {
  auto opened = qp::com::reg::TryOpenKey(root, key);
  return opened ? qp::com::reg::ValueNames<char>(opened.get()) : std::vector<std::string>{};
}

void WriteValue(HKEY root, const std::string& key, const std::string& name, const std::string& data) {
  HKEY created = nullptr;
  // A failed ASSERT leaves this helper alone; the calling test goes on and is marked as failed.
  ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &created, nullptr),
            ERROR_SUCCESS);
  // A REG_SZ value is stored with its terminating zero, hence the + 1.
  RegSetValueExA(created, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                 static_cast<DWORD>(data.size() + 1));
  RegCloseKey(created);
}

// The library and its control block live for the whole run, while registry, image path, message
// boxes and COM state are reset around each test. A test that needs the simulated OEAPI calls
// StartHost first; the others can do without a simulator.
class ServerPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    winsim::control::SetRegistryFile("");
    // The handle is checked on its own so that a library that fails to load is reported with its
    // path and not as a missing export.
    ASSERT_TRUE(Plugin().handle) << "cannot load " << Plugin().path;
    ASSERT_TRUE(Plugin().control && Plugin().getClassObject && Plugin().canUnloadNow &&
                Plugin().registerServer && Plugin().unregisterServer && Plugin().install);
    // The block belongs to the loaded library and keeps what the previous test left in it, so
    // settings, faults and log are put back to their defaults.
    control_ = Plugin().control;
    *control_ = TestPluginControl{};
    CoInitialize(nullptr);
  }
  void TearDown() override {
    // The simulator goes while COM is still initialized and before the emulation is reset, the
    // reverse of the order in which they were set up.
    simulator_.reset();
    CoUninitialize();
    winsim::control::Reset();
  }

  // The OEAPI of the simulated host, and the plug-in's COM registration so that it can be created by id.
  void StartHost(const std::string& imagePath = "C:\\Program Files\\Outlook Express\\msimn.exe") {
    // The path has to be set before a plug-in is created, because the object decides from it
    // whether to start anything.
    winsim::control::SetProcessImagePath(imagePath);
    simulator_ = std::make_unique<sim::Simulator>();
    simulator_->RegisterClassObjects();
    ASSERT_EQ(Plugin().registerServer(), S_OK);
    // Registration creates a temporary module that logs events of its own. Dropping them lets the
    // tests compare the complete list of what the plug-in object causes.
    control_->log.clear();
  }
  // A caller that passes result judges the code itself; without it anything but S_OK fails the
  // test. The returned pointer holds the reference from the creation, so resetting it releases the
  // object if no other interface was asked for.
  qp::com::ComPtr<IUnknown> CreatePlugin(HRESULT* result = nullptr) {
    qp::com::ComPtr<IUnknown> object;
    const HRESULT hr =
        CoCreateInstance(kClassId, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUnknown), object.put_void());
    if (result) {
      *result = hr;
    } else {
      EXPECT_EQ(hr, S_OK);
    }
    return object;
  }
  // Matches the start of the trace text, so a caller can leave off what varies at its end, such as
  // the thread id.
  bool Traced(const std::string& text) const {
    for (const std::string& line : control_->log)
      if (line.find("trace: " + text) == 0) return true;
    return false;
  }
  // Needs StartHost to have run, since simulator_ is null before that.
  std::vector<std::string> Journal(const std::string& part) { return simulator_->GetJournal().Filter(part); }

  TestPluginControl* control_ = nullptr;
  std::unique_ptr<sim::Simulator> simulator_;
};

TEST_F(ServerPluginTest, RegistrationWritesTheClassKeysAndOnePluginValue) {
  struct Case {
    bool allUsers;
    HKEY written, untouched;
  };
  // The two cases swap the roots, so each checks both that the value is written to one and that
  // the plug-in key does not even exist in the other.
  for (const Case& c : {Case{false, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE},
                        Case{true, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}}) {
    SCOPED_TRACE(c.allUsers ? "all users" : "current user");
    // Without this the value from the first case would still be in the root that the second
    // expects to be untouched.
    winsim::control::ClearRegistry();
    control_->registerForAllUsers = c.allUsers;
    control_->log.clear();
    ASSERT_EQ(Plugin().registerServer(), S_OK);

    // An empty name stands for a key's default value.
    const struct {
      std::string key, name, data;
    } rows[] = {
        {kClsidKey, "", "QuillpostOEClass Object"},
        {std::string(kClsidKey) + "\\InprocServer32", "", Plugin().path},
        {std::string(kClsidKey) + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {kProgId, "", "QuillpostOEClass Object"},
        {std::string(kProgId) + "\\Clsid", "", "{82856651-DD6C-4B34-87DF-35143F8ACD67}"},
        {std::string(kClsidKey) + "\\ProgID", "", kProgId},
        {std::string(kClsidKey) + "\\Version", "", "1.0"},
        {std::string(kClsidKey) + "\\TypeLib", "", "{64FA2B2C-FBFD-4139-A36E-DB9276C22903}"},
        {"TypeLib\\{64FA2B2C-FBFD-4139-A36E-DB9276C22903}\\1.0", "", "QuillpostOE Library"},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.key + " " + row.name);
      EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, row.key, row.name), row.data);
    }
    // Comparing the whole list proves that there is one value and no second one beside it.
    EXPECT_EQ(ValueNames(c.written, kPluginsKey), std::vector<std::string>{kValueName});
    EXPECT_EQ(ReadValue(c.written, kPluginsKey, kValueName), kProgId);
    EXPECT_FALSE(KeyExists(c.untouched, kPluginsKey));
    // Type library and class keys first, then the value, then the event.
    EXPECT_EQ(control_->Lines("registry: "),
              std::vector<std::string>{"registry: value present, class keys present, type library present"});
    // The temporary module: one OnCreate, one registration event, no runtime event.
    EXPECT_EQ(control_->Events(),
              (std::vector<std::string>{"OnCreate Quillpost Test", "OnAfterAddinRegister (no application)",
                                        "OnDestroy", "freed"}));
  }
}

// The section names of the registry's text form: which keys exist, and below which root.
std::vector<std::string> Sections() {
  std::vector<std::string> sections;
  const std::string dump = winsim::control::DumpRegistry();
  // The search starts at the line break, so the length up to the bracket includes it: for a break
  // at 0 and "[K]" behind it, "]" is at 3 and three characters from 1 give "[K]".
  for (size_t at = dump.find("\n["); at != std::string::npos; at = dump.find("\n[", at + 1))
    sections.push_back(dump.substr(at + 1, dump.find(']', at) - at));
  return sections;
}

TEST_F(ServerPluginTest, InstallForTheUserWritesOnlyBelowTheCurrentUser) {
  const std::vector<std::string> ourKeys = {kClsidKey, kProgId,
                                            "TypeLib\\{64FA2B2C-FBFD-4139-A36E-DB9276C22903}",
                                            "Interface\\{10FE3AD9-CF10-4367-9282-446DE8609F69}"};
  struct Case {
    const char16_t* commandLine;
    HRESULT installed;
    const char* classesRoot;  // where the class keys land; nullptr: nowhere
  };
  // "user" is accepted in either case and puts the classes below the current user; a null command
  // line and "All" put them at the machine's root. "users" shows that the whole word has to match,
  // and it must leave no key behind.
  const Case cases[] = {
      {u"user", S_OK, "[HKEY_CURRENT_USER\\Software\\Classes\\"},
      {u"USER", S_OK, "[HKEY_CURRENT_USER\\Software\\Classes\\"},
      {nullptr, S_OK, "[HKEY_CLASSES_ROOT\\"},
      {u"", S_OK, "[HKEY_CLASSES_ROOT\\"},
      {u"All", S_OK, "[HKEY_CLASSES_ROOT\\"},
      {u"users", E_INVALIDARG, nullptr},
  };
  for (const Case& c : cases) {
    const std::string name = c.commandLine ? qp::com::WideToAnsi(c.commandLine) : "(null)";
    SCOPED_TRACE(name);
    winsim::control::ClearRegistry();
    // A value of another plug-in is there from the start, to show that the removal below leaves it
    // alone.
    WriteValue(HKEY_CURRENT_USER, kPluginsKey, "Other (Other.Plugin)", "Other.Plugin");
    ASSERT_EQ(Plugin().install(TRUE, reinterpret_cast<LPCWSTR>(c.commandLine)), c.installed);

    const std::vector<std::string> sections = Sections();
    for (const std::string& key : ourKeys) {
      SCOPED_TRACE(key);
      // The search is for the key's text within the section names, so it finds the key below any
      // root. For a refused command line this proves that nothing was written anywhere.
      const bool anywhere = std::any_of(sections.begin(), sections.end(), [&](const std::string& s) {
        return s.find(key) != std::string::npos;
      });
      EXPECT_EQ(anywhere, c.classesRoot != nullptr);
      if (!c.classesRoot) continue;
      // This comparison is exact, so the key must be in the expected place, not just in some
      // place.
      EXPECT_NE(std::find(sections.begin(), sections.end(), c.classesRoot + key + "]"), sections.end());
      // Either way COM finds the class through HKEY_CLASSES_ROOT.
      EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, key));
    }
    if (!c.classesRoot) continue;
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, std::string(kClsidKey) + "\\InprocServer32", ""), Plugin().path);
    // The plug-in value goes to the current user even when the classes go to the machine's root:
    // its place follows registerForAllUsers, which is false here.
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kPluginsKey, kValueName), kProgId);
    CLSID found{};
    // The lookup follows the ProgID's Clsid key, so it shows that the entries fit together and not
    // just that they exist.
    EXPECT_EQ(CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(u"QuillpostOE.QuillpostOEClass"), &found), S_OK);
    EXPECT_EQ(found, kClassId);
    qp::com::ComPtr<ITypeLib> library;
    EXPECT_EQ(LoadRegTypeLib({0x64FA2B2C, 0xFBFD, 0x4139, {0xA3, 0x6E, 0xDB, 0x92, 0x76, 0xC2, 0x29, 0x03}},
                             1, 0, 0, library.put()),
              S_OK);
    // Releases the loaded type library before its registration is removed.
    library.reset();

    const std::vector<std::string> before = Sections();
    // The removal gets the same command line as the installation because it selects the root to
    // clean.
    ASSERT_EQ(Plugin().install(FALSE, reinterpret_cast<LPCWSTR>(c.commandLine)), S_OK);
    for (const std::string& section : Sections()) {
      SCOPED_TRACE(section);
      for (const std::string& key : ourKeys) EXPECT_EQ(section.find(key), std::string::npos);
    }
    EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, kPluginsKey), std::vector<std::string>{"Other (Other.Plugin)"});
    // The loop above would also pass if there had been nothing to remove; the smaller count shows
    // that sections really went away.
    EXPECT_LT(Sections().size(), before.size());
  }
}

// Where a standard user may not write the machine's keys, only the registration for the user succeeds.
TEST_F(ServerPluginTest, WithoutRightsOnTheMachineOnlyTheUserInstallSucceeds) {
  // The machine's classes are stored below this key, so the ordinary registration cannot create
  // them, while the current user's part of the registry stays writable.
  winsim::control::RefuseRegistryKey(
      HKEY_LOCAL_MACHINE, "Software",
      winsim::control::RegistryRefusal::Create | winsim::control::RegistryRefusal::Write);
  EXPECT_EQ(Plugin().registerServer(), E_FAIL);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClsidKey));
  EXPECT_EQ(Plugin().install(TRUE, reinterpret_cast<LPCWSTR>(u"user")), S_OK);
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kClsidKey));
  // The check through HKEY_CLASSES_ROOT sees both places; this one shows that the class came from
  // the user's part.
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, std::string("Software\\Classes\\") + kClsidKey));
  EXPECT_EQ(Plugin().install(FALSE, reinterpret_cast<LPCWSTR>(u"user")), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClsidKey));
}

TEST_F(ServerPluginTest, RegisteringTwiceLeavesOneValue) {
  ASSERT_EQ(Plugin().registerServer(), S_OK);
  ASSERT_EQ(Plugin().registerServer(), S_OK);
  // The second call finds the value of the same name and must overwrite it instead of adding
  // another.
  EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, kPluginsKey), std::vector<std::string>{kValueName});
}

TEST_F(ServerPluginTest, UnregistrationRemovesOnlyItsValueAndTheClassKeys) {
  WriteValue(HKEY_CURRENT_USER, kPluginsKey, "Other (Other.Plugin)", "Other.Plugin");
  ASSERT_EQ(Plugin().registerServer(), S_OK);
  // Without this the registration's OnCreate and its event would stand in front of those of the
  // unregistration.
  control_->log.clear();
  ASSERT_EQ(Plugin().unregisterServer(), S_OK);

  EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, kPluginsKey), std::vector<std::string>{"Other (Other.Plugin)"});
  for (const std::string& key : {std::string(kClsidKey), std::string(kProgId),
                                 std::string("TypeLib\\{64FA2B2C-FBFD-4139-A36E-DB9276C22903}"),
                                 std::string("Interface\\{10FE3AD9-CF10-4367-9282-446DE8609F69}")}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key));
  }
  EXPECT_EQ(control_->Events(),
            (std::vector<std::string>{"OnCreate Quillpost Test", "OnBeforeAddinUnregister (no application)",
                                      "OnDestroy", "freed"}));
  // The type library goes first; the event comes before the value and the class keys are removed.
  EXPECT_EQ(control_->Lines("registry: "),
            std::vector<std::string>{"registry: value present, class keys present, type library absent"});

  // The key stays when it is empty, and a second unregistration changes nothing.
  ASSERT_EQ(Plugin().registerServer(), S_OK);
  // Clearing also removes the other plug-in's value. The next unregistration therefore leaves the
  // key without values, which the test needs to show that an empty key is kept.
  winsim::control::ClearRegistry();
  ASSERT_EQ(Plugin().registerServer(), S_OK);
  ASSERT_EQ(Plugin().unregisterServer(), S_OK);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kPluginsKey));
  EXPECT_TRUE(ValueNames(HKEY_CURRENT_USER, kPluginsKey).empty());
  // There is nothing left to remove, and missing entries still count as success.
  EXPECT_EQ(Plugin().unregisterServer(), S_OK);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kPluginsKey));
}

TEST_F(ServerPluginTest, ARefusedClassKeyFailsTheUnregistrationAfterTheOthersWentAway) {
  ASSERT_EQ(Plugin().registerServer(), S_OK);
  // Reading is still allowed, so the key can be seen but not deleted.
  winsim::control::RefuseRegistryKey(HKEY_CLASSES_ROOT, kProgId, winsim::control::RegistryRefusal::Write);
  // The refusal does not stop the remaining steps: the CLSID key and the plug-in value are gone
  // although the result is a failure.
  EXPECT_EQ(Plugin().unregisterServer(), E_FAIL);
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kProgId));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClsidKey));
  EXPECT_TRUE(ValueNames(HKEY_CURRENT_USER, kPluginsKey).empty());
}

TEST_F(ServerPluginTest, UnregistrationRemovesTheValueOfTheCurrentName) {
  ASSERT_EQ(Plugin().registerServer(), S_OK);
  // The temporary module of the unregistration takes this name, looks for a value called "Renamed
  // (...)" and finds none. That is no error, and the value written under the earlier name remains.
  control_->addinName = "Renamed";
  ASSERT_EQ(Plugin().unregisterServer(), S_OK);
  EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, kPluginsKey), std::vector<std::string>{kValueName});
}

// A plug-in key that cannot be opened or created is tolerated. It differs from a key that opens
// but refuses the value, which makes the registration fail in the next test.
TEST_F(ServerPluginTest, RefusedPluginKeyStillRegisters) {
  struct Case {
    bool allUsers;
    HKEY root;
  };
  for (const Case& c : {Case{false, HKEY_CURRENT_USER}, Case{true, HKEY_LOCAL_MACHINE}}) {
    SCOPED_TRACE(c.allUsers ? "all users" : "current user");
    winsim::control::ClearRegistry();
    winsim::control::ClearRegistryRefusals();
    // Not all of Software: the machine's classes live below HKEY_LOCAL_MACHINE\Software too.
    winsim::control::RefuseRegistryKey(c.root, "Software\\Nektra", winsim::control::RegistryRefusal::All);
    control_->registerForAllUsers = c.allUsers;
    control_->log.clear();
    EXPECT_EQ(Plugin().registerServer(), S_OK);
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, kClsidKey, ""), "QuillpostOEClass Object");
    EXPECT_TRUE(ValueNames(c.root, kPluginsKey).empty());
    // Index 1 is the event right after OnCreate, so the handler is called even though no value was
    // written.
    EXPECT_EQ(control_->Events().at(1), "OnAfterAddinRegister (no application)");
    EXPECT_EQ(control_->Lines("registry: "),
              std::vector<std::string>{"registry: value absent, class keys present, type library present"});
    EXPECT_TRUE(winsim::control::MessageBoxes().empty());
  }
}

TEST_F(ServerPluginTest, AnExceptionLeavingRegistrationFailsIt) {
  using winsim::control::RegistryRefusal;
  struct Case {
    const char* name;
    HKEY refusedRoot;
    const char* refusedKey;
    RegistryRefusal refusal;
    Raise raise;
    bool classKeysStay;
  };
  // The rows fail at successively later steps: at the class keys, at the plug-in value with the
  // class keys already there, and in the handler with both written. What stays behind shows how
  // far the registration came, as nothing is rolled back.
  const Case cases[] = {
      {"class keys refused", HKEY_CLASSES_ROOT, "CLSID", RegistryRefusal::Create, Raise::Nothing, false},
      {"plug-in value refused", HKEY_CURRENT_USER, kPluginsKey, RegistryRefusal::Write, Raise::Nothing, true},
      {"handler raises a non-Exception", nullptr, "", RegistryRefusal::None, Raise::OtherObject, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    winsim::control::ClearRegistry();
    winsim::control::ClearRegistryRefusals();
    // This must precede the refusal, which would block the preparation too. It also makes the
    // plug-in key exist, so in the second case opening succeeds and setting the value is what
    // fails.
    WriteValue(HKEY_CURRENT_USER, kPluginsKey, "Other (Other.Plugin)", "Other.Plugin");
    if (c.refusedRoot) winsim::control::RefuseRegistryKey(c.refusedRoot, c.refusedKey, c.refusal);
    control_->raiseInAfterRegister = c.raise;
    control_->log.clear();
    EXPECT_EQ(Plugin().registerServer(), E_FAIL);
    EXPECT_EQ(KeyExists(HKEY_CLASSES_ROOT, kClsidKey), c.classKeysStay);
    // The value is expected just where the handler was reached, because it is written before the
    // event.
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kPluginsKey, kValueName).has_value(), c.raise != Raise::Nothing);
    // The temporary module is freed also when a step raised.
    if (c.classKeysStay) {
      EXPECT_EQ(control_->Events().back(), "freed");
    }
  }
  // The unregistration's handler raising something else fails it too.
  winsim::control::ClearRegistryRefusals();
  // The first fault is switched off so that the failure below can come from the unregistration's
  // handler alone.
  control_->raiseInAfterRegister = Raise::Nothing;
  control_->raiseInBeforeUnregister = Raise::OtherObject;
  EXPECT_EQ(Plugin().unregisterServer(), E_FAIL);
}

TEST_F(ServerPluginTest, AHandlerExceptionIsReportedAndRegistrationGoesOn) {
  control_->raiseInAfterRegister = Raise::Exception;
  EXPECT_EQ(Plugin().registerServer(), S_OK);
  const auto boxes = winsim::control::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error");
  // The text joins the add-in's name with the message of the exception that RaiseAs built from the
  // handler's name.
  EXPECT_EQ(boxes[0].text,
            "Quillpost Test error: the add-in has fired an exception.\r\nOnAfterAddinRegister failed");

  winsim::control::ClearMessageBoxes();
  control_->raiseInBeforeUnregister = Raise::Exception;
  // With the error marked as handled no box is shown, and the remaining steps still run, so the
  // value is gone at the end.
  control_->handleErrors = true;
  EXPECT_EQ(Plugin().unregisterServer(), S_OK);
  EXPECT_TRUE(winsim::control::MessageBoxes().empty());
  EXPECT_TRUE(ValueNames(HKEY_CURRENT_USER, kPluginsKey).empty());
}

TEST_F(ServerPluginTest, GetClassObjectServesOnlyItsClass) {
  // The pointer starts with a non-null value, its own address, so the checks for null prove that
  // the failing call cleared it. COM requires that of an out parameter.
  IUnknown* raw = reinterpret_cast<IUnknown*>(&raw);
  const CLSID other = {0x12345678, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(Plugin().getClassObject(other, __uuidof(IClassFactory), reinterpret_cast<void**>(&raw)),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(raw, nullptr);
  raw = reinterpret_cast<IUnknown*>(&raw);
  // The class id is right this time and the interface is wrong, so the refusal has another code.
  EXPECT_EQ(Plugin().getClassObject(kClassId, __uuidof(IDispatch), reinterpret_cast<void**>(&raw)),
            E_NOINTERFACE);
  EXPECT_EQ(raw, nullptr);
  qp::com::ComPtr<IClassFactory> factory;
  EXPECT_EQ(Plugin().getClassObject(kClassId, __uuidof(IClassFactory), factory.put_void()), S_OK);
  EXPECT_TRUE(factory);
}

TEST_F(ServerPluginTest, CanUnloadNowFollowsObjectsLocksAndFactories) {
  // Under this host name the object starts nothing, so the test can create one without a
  // simulator.
  winsim::control::SetProcessImagePath("C:\\Program Files\\Microsoft Office\\outlook.exe");
  EXPECT_EQ(Plugin().canUnloadNow(), S_OK);
  qp::com::ComPtr<IClassFactory> factory;
  ASSERT_EQ(Plugin().getClassObject(kClassId, __uuidof(IClassFactory), factory.put_void()), S_OK);
  // The factory that was handed out keeps the library in use although no object exists yet.
  EXPECT_EQ(Plugin().canUnloadNow(), S_FALSE);

  qp::com::ComPtr<IUnknown> object;
  ASSERT_EQ(factory->CreateInstance(nullptr, __uuidof(IUnknown), object.put_void()), S_OK);
  // The lock must outlast the factory it was taken through, since the factory is released in the
  // next step.
  factory->LockServer(TRUE);
  factory.reset();
  EXPECT_EQ(Plugin().canUnloadNow(), S_FALSE);  // the object and the lock
  object.reset();
  EXPECT_EQ(Plugin().canUnloadNow(), S_FALSE);  // the lock
  // The lock is taken back through a second factory, so it has to be counted for the library and
  // not per factory object.
  ASSERT_EQ(Plugin().getClassObject(kClassId, __uuidof(IClassFactory), factory.put_void()), S_OK);
  factory->LockServer(FALSE);
  factory.reset();
  EXPECT_EQ(Plugin().canUnloadNow(), S_OK);
}

// End to end: the host check decides whether the object starts anything (the names themselves are a
// table on IsSupportedHost in supported_host_test.cpp).
TEST_F(ServerPluginTest, OnlyTheMailClientsStartTheAddin) {
  struct Case {
    std::string imagePath;
    bool supported;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Windows Mail\\WinMail.exe", true},
      {"C:\\Program Files\\Microsoft Office\\outlook.exe", false},
      // Longer than the 262 characters of a fixed buffer: still read whole.
      {"C:\\" + std::string(300, 'x') + "\\msimn.exe", true},
  };
  for (const Case& c : cases) {
    // The path with 300 filler characters would make the failure message unreadable, so it is cut
    // to 40.
    SCOPED_TRACE(c.imagePath.substr(0, 40));
    StartHost(c.imagePath);
    const bool windowsMail = c.imagePath.find("WinMail") != std::string::npos;
    auto object = CreatePlugin();
    ASSERT_TRUE(object);
    // The init object is what a supported client creates at once; its count separates a waiting
    // plug-in from an inert one before any notification is sent.
    EXPECT_EQ(simulator_->InitObjectCount(), c.supported ? 1u : 0u);
    // Fired in the unsupported case as well, to show that nothing reacts to it.
    simulator_->FireInit();
    if (c.supported) {
      EXPECT_EQ(control_->Events(),
                (std::vector<std::string>{
                    "OnCreate Quillpost Test",
                    std::string("OnAddinInitialize (main object connected, folder manager "
                                "connected") +
                        (windowsMail ? ", Windows Mail)" : ")"),
                    "OnAddinStartupComplete (main object connected, folder manager connected" +
                        std::string(windowsMail ? ", Windows Mail)" : ")")}));
    } else {
      // Inert: no module, no OEAPI object.
      EXPECT_TRUE(control_->Events().empty());
      EXPECT_EQ(simulator_->MainObjectCount(), 0u);
      EXPECT_TRUE(simulator_->GetJournal().Filter("CoCreateInstance").empty());
    }
    object.reset();
    EXPECT_EQ(simulator_->InitObjectCount(), 0u);
    EXPECT_EQ(simulator_->MainObjectCount(), 0u);
    EXPECT_TRUE(Traced("- TzebOEAddin.Destroy"));
    // Releasing the object must leave no reference behind in the library, in both cases.
    EXPECT_EQ(Plugin().canUnloadNow(), S_OK);
    // Repeats what TearDown and SetUp do between tests, so that the next case starts afresh and
    // TearDown finds COM initialized after the last.
    simulator_.reset();
    winsim::control::Reset();
    winsim::control::SetRegistryFile("");
    *control_ = TestPluginControl{};
    CoInitialize(nullptr);
  }
}

TEST_F(ServerPluginTest, TheObjectAnswersItsInterfacesFromTheTypeLibrary) {
  winsim::control::SetProcessImagePath("C:\\Program Files\\Microsoft Office\\outlook.exe");
  ASSERT_EQ(Plugin().registerServer(), S_OK);
  auto object = CreatePlugin();
  ASSERT_TRUE(object);
  const IID quillpostClass = {0x10FE3AD9, 0xCF10, 0x4367, {0x92, 0x82, 0x44, 0x6D, 0xE8, 0x60, 0x9F, 0x69}};
  struct Case {
    const char* name;
    IID iid;
  };
  for (const Case& c :
       {Case{"IQuillpostOEClass", quillpostClass}, Case{"IDTExtensibility2", kDTExtensibility2},
        Case{"IDispatch", __uuidof(IDispatch)}}) {
    SCOPED_TRACE(c.name);
    qp::com::ComPtr<IDispatch> dispatch;
    // All three are dual interfaces, which begin with the slots of IDispatch, so one pointer type
    // can hold each of them.
    ASSERT_EQ(object->QueryInterface(c.iid, dispatch.put_void()), S_OK);
    // Every dual interface answers IDispatch from the coclass's default interface.
    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    qp::com::ComPtr<ITypeInfo> info;
    ASSERT_EQ(dispatch->GetTypeInfo(0, 0, info.put()), S_OK);
    BSTR name = nullptr;
    // Index -1 asks for the name of the type itself and not of a member. The string belongs to the
    // caller, who has to free it with SysFreeString.
    ASSERT_EQ(info->GetDocumentation(-1, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name)), u"IQuillpostOEClass");
    SysFreeString(name);
  }
  qp::com::ComPtr<IUnknown> none;
  // An interface that the object does not implement must be refused, so the successes above are
  // not just a blanket yes.
  EXPECT_EQ(object->QueryInterface(__uuidof(IClassFactory), none.put_void()), E_NOINTERFACE);
}

TEST_F(ServerPluginTest, TheFiveConnectionMethodsChangeNothing) {
  StartHost();
  auto object = CreatePlugin();
  qp::com::ComPtr<IDispatch> extensibility;
  ASSERT_EQ(object->QueryInterface(kDTExtensibility2, extensibility.put_void()), S_OK);
  // The five methods follow IDispatch's slots; call them through the vtable as a host would.
  struct Vtable {
    // IUnknown has three slots and IDispatch four, so seven entries come before OnConnection. The
    // order of the members below is the binary layout and must not change.
    void* unknownAndDispatch[7];
    HRESULT(STDMETHODCALLTYPE* OnConnection)(IDispatch*, IDispatch*, int, IDispatch*, SAFEARRAY**);
    HRESULT(STDMETHODCALLTYPE* OnDisconnection)(IDispatch*, int, SAFEARRAY**);
    HRESULT(STDMETHODCALLTYPE* OnAddInsUpdate)(IDispatch*, SAFEARRAY**);
    HRESULT(STDMETHODCALLTYPE* OnStartupComplete)(IDispatch*, SAFEARRAY**);
    HRESULT(STDMETHODCALLTYPE* OnBeginShutdown)(IDispatch*, SAFEARRAY**);
  };
  // The first word of a COM object is the pointer to its function table.
  const Vtable* vtable = *reinterpret_cast<Vtable* const*>(extensibility.get());
  IDispatch* self = extensibility.get();
  // self is captured by reference, so assigning it later makes the same lambda work on the second
  // object. The table is not fetched again, as both objects have the same class.
  auto callAll = [&](const char* state) {
    SCOPED_TRACE(state);
    const auto before = control_->Events();
    // The counts are taken before the calls and compared after them, so the lambda fits every
    // state without knowing the right numbers.
    const size_t inits = simulator_->InitObjectCount(), mains = simulator_->MainObjectCount();
    EXPECT_EQ(vtable->OnConnection(self, nullptr, 1, nullptr, nullptr), S_OK);
    EXPECT_EQ(vtable->OnDisconnection(self, 0, nullptr), S_OK);
    EXPECT_EQ(vtable->OnAddInsUpdate(self, nullptr), S_OK);
    EXPECT_EQ(vtable->OnStartupComplete(self, nullptr), S_OK);
    EXPECT_EQ(vtable->OnBeginShutdown(self, nullptr), S_OK);
    EXPECT_EQ(control_->Events(), before);
    EXPECT_EQ(simulator_->InitObjectCount(), inits);
    EXPECT_EQ(simulator_->MainObjectCount(), mains);
  };
  callAll("waiting for OEAPI");
  simulator_->FireInit();
  callAll("running");
  simulator_->FireShutdown();
  callAll("shut down");
  // Both references have to go before the first object is freed, and that happens here before the
  // host name changes.
  extensibility.reset();
  object.reset();

  winsim::control::SetProcessImagePath("C:\\Program Files\\Microsoft Office\\outlook.exe");
  // The class registration made by StartHost is still in place, so the inert object can be created
  // by id without another registration.
  object = CreatePlugin();
  ASSERT_EQ(object->QueryInterface(kDTExtensibility2, extensibility.put_void()), S_OK);
  self = extensibility.get();
  callAll("inert");
}

TEST_F(ServerPluginTest, LifecycleRunsInOrderAndTheObjectFreesEverything) {
  StartHost();
  auto object = CreatePlugin();
  // The trace ends with the id of the thread that made the call, which is the test's own thread.
  EXPECT_TRUE(Traced("+ TzebOEAddin.Initialize " + std::to_string(GetCurrentThreadId())));
  simulator_->FireInit();
  simulator_->FireShutdown();
  EXPECT_EQ(simulator_->MainObjectCount(), 0u);
  // The shutdown releases the main object but keeps the init object, which can announce another
  // start and stays until the plug-in object is released.
  EXPECT_EQ(simulator_->InitObjectCount(), 1u);
  // The module goes first: while it is freed the init object is still connected, and a notification of
  // OEAPI would still arrive.
  std::optional<size_t> initObjectsWhenFreed;
  // The callback refers to a local variable, so it is removed right after the release that calls
  // it. An optional distinguishes a callback that did not run from a count of 0.
  control_->onFreed = [&] { initObjectsWhenFreed = simulator_->InitObjectCount(); };
  object.reset();
  control_->onFreed = nullptr;
  ASSERT_TRUE(initObjectsWhenFreed.has_value()) << "the module was not freed";
  EXPECT_EQ(*initObjectsWhenFreed, 1u);
  EXPECT_EQ(simulator_->InitObjectCount(), 0u);
  const std::string connected = " (main object connected, folder manager connected)";
  EXPECT_EQ(control_->Events(), (std::vector<std::string>{
                                    "OnCreate Quillpost Test", "OnAddinInitialize" + connected,
                                    "OnAddinStartupComplete" + connected, "OnAddinBeginShutdown" + connected,
                                    "OnAddinFinalize" + connected, "OnDestroy", "freed"}));
  // Two entries in this order: toolbars are released before menus, and freeing the object after
  // the shutdown does not release them again.
  EXPECT_EQ(Journal("IOEAPIObj.Release"),
            (std::vector<std::string>{"IOEAPIObj.ReleaseToolbars()", "IOEAPIObj.ReleaseMenus()"}));
  EXPECT_TRUE(Traced("+ TzebOEAddin.Destroy " + std::to_string(GetCurrentThreadId())));
}

TEST_F(ServerPluginTest, ReleasingTheRunningObjectStopsTheApplicationFirst) {
  StartHost();
  auto object = CreatePlugin();
  simulator_->FireInit();
  EXPECT_EQ(simulator_->MainObjectCount(), 1u);
  // Leaves just the events that the release itself causes. No shutdown notification is fired here,
  // so the object has to run those two steps on its own before it frees the module.
  control_->log.clear();
  object.reset();
  const std::string connected = " (main object connected, folder manager connected)";
  EXPECT_EQ(control_->Events(),
            (std::vector<std::string>{"OnAddinBeginShutdown" + connected, "OnAddinFinalize" + connected,
                                      "OnDestroy", "freed"}));
  EXPECT_EQ(Journal("IOEAPIObj.Release").size(), 2u);
  EXPECT_EQ(simulator_->MainObjectCount(), 0u);
  EXPECT_EQ(simulator_->InitObjectCount(), 0u);
  EXPECT_EQ(Plugin().canUnloadNow(), S_OK);
}

TEST_F(ServerPluginTest, ASecondInitWhileRunningIsIgnored) {
  StartHost();
  auto object = CreatePlugin();
  simulator_->FireInit();
  simulator_->FireInit();
  // Still one main object, and the journal confirms that no second creation was even tried.
  EXPECT_EQ(simulator_->MainObjectCount(), 1u);
  EXPECT_EQ(Journal("CoCreateInstance(OEAPIObj)").size(), 1u);
  EXPECT_TRUE(Traced("TzebOECOMAddInModule.DoInitOEAPI: already running"));
  // After a shutdown a further init starts a new application object.
  simulator_->FireShutdown();
  simulator_->FireInit();
  EXPECT_EQ(simulator_->MainObjectCount(), 1u);
  // The journal keeps the earlier creation, so the restart brings it to two while one object is
  // alive.
  EXPECT_EQ(Journal("CoCreateInstance(OEAPIObj)").size(), 2u);
  const auto events = control_->Events();
  // The module is kept across the restart, so the same log holds the initialization of both runs.
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const std::string& e) { return e.rfind("OnAddinInitialize", 0) == 0; }),
            2);
  object.reset();
  EXPECT_EQ(simulator_->MainObjectCount(), 0u);
}

TEST_F(ServerPluginTest, AFailingInitializeFailsTheCreation) {
  StartHost();
  // Needs StartHost first, as the faults belong to the simulator. The plug-in object creates this
  // OEAPI object during its own creation.
  simulator_->GetFaults().FailCreation(oeapi::CLSID_OEAPIInit, E_OUTOFMEMORY);
  HRESULT hr = S_OK;
  auto object = CreatePlugin(&hr);
  // The code given to the simulator is not passed through; the caller sees E_UNEXPECTED, and the
  // box carries the message.
  EXPECT_EQ(hr, E_UNEXPECTED);
  EXPECT_FALSE(object);
  const auto boxes = winsim::control::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "DAX Error");
  EXPECT_FALSE(boxes[0].text.empty());
  // The module already existed when the creation failed, so it has to be destroyed and freed on
  // the way out.
  EXPECT_EQ(control_->Events(), (std::vector<std::string>{"OnCreate Quillpost Test", "OnDestroy", "freed"}));
  EXPECT_EQ(Plugin().canUnloadNow(), S_OK);
}

// Failing to create these two is tolerated, unlike the init object: the lifecycle runs in full and
// the handlers see them as missing.
TEST_F(ServerPluginTest, MissingOEAPIObjectsAreSkipped) {
  StartHost();
  simulator_->GetFaults().FailCreation(oeapi::CLSID_OEAPIObj);
  simulator_->GetFaults().FailCreation(oeapi::CLSID_OEFolderManager);
  auto object = CreatePlugin();
  simulator_->FireInit();
  simulator_->FireShutdown();
  const std::string missing = " (main object missing, folder manager missing)";
  // The list ends with OnAddinFinalize because the plug-in object is still held at this point, so
  // its module is not destroyed yet.
  EXPECT_EQ(control_->Events(),
            (std::vector<std::string>{"OnCreate Quillpost Test", "OnAddinInitialize" + missing,
                                      "OnAddinStartupComplete" + missing, "OnAddinBeginShutdown" + missing,
                                      "OnAddinFinalize" + missing}));
  // Without a main object there is nothing to call the release methods on.
  EXPECT_TRUE(Journal("IOEAPIObj.Release").empty());
}

TEST_F(ServerPluginTest, AnInitHandlerExceptionIsReportedAndStartupGoesOn) {
  StartHost();
  control_->raiseInAddinInitialize = Raise::Exception;
  auto object = CreatePlugin();
  simulator_->FireInit();
  const auto events = control_->Events();
  // Creation, the handler that raises, the error event and the completed startup make four. The
  // raising handler is counted because it logs before it throws.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2], "OnError OnAddinInitialize failed");
  EXPECT_EQ(events[3].rfind("OnAddinStartupComplete", 0), 0u);
  // handleErrors is false by default, so the error is also shown, once.
  ASSERT_EQ(winsim::control::MessageBoxes().size(), 1u);
}

}  // namespace
