// Tests of the plug-in loader: both registry roots, failing ProgIDs skipped, init and shutdown in order.
#include <gtest/gtest.h>
#include <winapi.h>
#include <winsim/control.h>

#include <string>
#include <vector>

#include "oeapi/Contract.h"
#include "qp/com/com.h"
#include "sim/Simulator.h"
#include "sim/host/PluginLoader.h"

// An interface without methods of its own. It exists to give the fake plug-ins a distinct
// interface id, which the declaration below ties to the type so that __uuidof can find it.
struct IFakePlugin : public IUnknown {};
__CRT_UUID_DECL(IFakePlugin, 0x5a1e00ff, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0xff)

namespace {

// The loader creates the plug-ins through COM, so a test holds no pointer to them and reads this
// shared list instead. SetUp empties it, or entries would carry over from one test to the next.
std::vector<std::string> events;  // what the fake plug-ins saw, in order

// A plug-in as OEAPI sees one: created by ProgID, it creates OEAPI's init object and listens to it.
template <int N>
class FakePlugin final : public qp::com::ComObject<FakePlugin<N>, IFakePlugin> {
 public:
  // The creation is recorded before the init object is requested, so "created" appears even if a
  // later step throws. CoCreateInstance works here only because the simulator has registered its
  // class objects beforehand.
  FakePlugin() {
    name_ = std::string(1, static_cast<char>('A' + N));
    events.push_back(name_ + " created");
    qp::com::ThrowIfFailed(CoCreateInstance(oeapi::CLSID_OEAPIInit, nullptr, CLSCTX_INPROC_SERVER,
                                            __uuidof(IUnknown), init_.put_void()));
    std::string name = name_;
    // The handler captures a copy of the name instead of this, so the sink never reaches into the
    // plug-in. An id other than OnInitOEAPI is recorded as a shutdown.
    sink_ = qp::com::Make<qp::com::EventSink>(oeapi::DIID_IOEAPIInitEvents, [name](DISPID id, auto) {
      events.push_back(name + (id == oeapi::dispids::OEAPIInit::OnInitOEAPI ? " init" : " shutdown"));
    });
    connection_.Connect(init_.get(), oeapi::DIID_IOEAPIInitEvents, sink_.get());
  }

 private:
  // The destructor is private, so outside code can't delete a plug-in directly; the friend
  // declaration gives the base class access to it.
  friend class qp::com::ComObject<FakePlugin<N>, IFakePlugin>;
  ~FakePlugin() override {
    // Disconnecting comes first, while the sink and the init object are still held; the members
    // are destroyed only after this body has run.
    connection_.Disconnect();
    events.push_back(name_ + " released");
  }
  std::string name_;
  qp::com::ComPtr<IUnknown> init_;
  qp::com::ComPtr<qp::com::EventSink> sink_;
  qp::com::EventConnection connection_;
};

const CLSID kClassA = {0x5a1e0001, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
const CLSID kClassB = {0x5a1e0002, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x02}};

// Creates the key if it is not there. An empty name writes the key's default value. A failed
// ASSERT leaves only this helper, and the calling test goes on.
void SetString(HKEY root, const std::string& path, const std::string& name, const std::string& data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size includes the terminating zero, as REG_SZ data requires.
  ASSERT_EQ(RegSetValueExA(key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>(data.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

std::string GuidString(const CLSID& clsid) {
  // The text form of a GUID is 38 characters plus the terminator, so 40 is enough. The characters
  // are all ASCII, so narrowing them one by one loses nothing.
  OLECHAR text[40] = {};
  StringFromGUID2(clsid, text, 40);
  std::string out;
  for (const OLECHAR* p = text; *p; ++p) out += static_cast<char>(*p);
  return out;
}

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    events.clear();
    // The simulator's classes have to be registered before a plug-in is created, because the
    // constructor of FakePlugin asks COM for the init object.
    simulator_ = std::make_unique<sim::Simulator>();
    simulator_->RegisterClassObjects();
    Register(kClassA, "Fake.PluginA", &qp::com::CreateInstanceOf<FakePlugin<0>>);
    Register(kClassB, "Fake.PluginB", &qp::com::CreateInstanceOf<FakePlugin<1>>);
  }
  void TearDown() override {
    // The order runs against the dependencies: the loader goes before the simulator it refers to,
    // the class objects are revoked while COM is still initialized, and CoUninitialize follows
    // once the simulator is gone.
    loader_.reset();
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    simulator_.reset();
    CoUninitialize();
    winsim::control::Reset();
  }
  // Sets up both halves of a creation by ProgID: the class object under its CLSID, and the
  // registry key that leads from the ProgID to that CLSID. COM holds its own reference to the
  // factory until the cookie is revoked in TearDown.
  void Register(const CLSID& clsid, const std::string& progId, qp::com::CreateFunction create) {
    auto factory = qp::com::Make<qp::com::ClassFactory>(create);
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(clsid, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    cookies_.push_back(cookie);
    SetString(HKEY_CLASSES_ROOT, progId + "\\CLSID", "", GuidString(clsid));
  }
  // The loader is built at the first call and kept, so the Load, FireInit and Shutdown of one test
  // act on the same object. Its log lines collect in log_, one per line.
  sim::PluginLoader& Loader() {
    if (!loader_)
      loader_ = std::make_unique<sim::PluginLoader>(*simulator_,
                                                    [this](const std::string& l) { log_ += l + "\n"; });
    return *loader_;
  }

  std::unique_ptr<sim::Simulator> simulator_;
  std::unique_ptr<sim::PluginLoader> loader_;
  std::vector<DWORD> cookies_;
  std::string log_;
};

TEST_F(LoaderTest, ReadsTheUserListFirstThenTheMachineList) {
  // The machine entry is written first on purpose: the order checked below must come from the
  // reading, not from the writing.
  SetString(HKEY_LOCAL_MACHINE, sim::kPluginListKey, "Bee (Fake.PluginB)", "Fake.PluginB");
  SetString(HKEY_CURRENT_USER, sim::kPluginListKey, "Ay (Fake.PluginA)", "Fake.PluginA");
  auto list = sim::ReadPluginList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].root, "HKEY_CURRENT_USER");
  EXPECT_EQ(list[0].valueName, "Ay (Fake.PluginA)");
  EXPECT_EQ(list[0].progId, "Fake.PluginA");
  EXPECT_EQ(list[1].root, "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(list[1].progId, "Fake.PluginB");
}

TEST_F(LoaderTest, LoadsBothRootsFiresInitThenShutdownAndReleasesInOrder) {
  SetString(HKEY_CURRENT_USER, sim::kPluginListKey, "Ay", "Fake.PluginA");
  SetString(HKEY_LOCAL_MACHINE, sim::kPluginListKey, "Bee", "Fake.PluginB");
  EXPECT_EQ(Loader().Load(), 2u);
  EXPECT_EQ(Loader().Loaded(), (std::vector<std::string>{"Fake.PluginA", "Fake.PluginB"}));
  // Each plug-in created an init object of its own, hence two.
  EXPECT_EQ(simulator_->InitObjectCount(), 2u);
  Loader().FireInit();
  Loader().Shutdown();
  // The phases run across the plug-ins, not plug-in by plug-in: both hear of the shutdown before
  // the first one is released.
  EXPECT_EQ(events, (std::vector<std::string>{"A created", "B created", "A init", "B init", "A shutdown",
                                              "B shutdown", "A released", "B released"}));
  EXPECT_EQ(Loader().Count(), 0u);
  EXPECT_NE(log_.find("host: plug-in Fake.PluginA loaded (HKEY_CURRENT_USER \"Ay\")"), std::string::npos)
      << log_;
}

TEST_F(LoaderTest, AFailingProgIdIsLoggedAndSkipped) {
  SetString(HKEY_CURRENT_USER, sim::kPluginListKey, "Gone", "No.SuchProgId");
  SetString(HKEY_CURRENT_USER, sim::kPluginListKey, "Broken", "Fake.PluginB");
  SetString(HKEY_CURRENT_USER, sim::kPluginListKey, "Ay", "Fake.PluginA");
  // Fake.PluginB is registered and has a CLSID, so it fails only at creation, with E_OUTOFMEMORY,
  // logged as 0x8007000E. No.SuchProgId fails earlier, when its ProgID is looked up, with
  // 0x800401F3.
  winsim::control::FailComCreation(kClassB, E_OUTOFMEMORY);
  EXPECT_EQ(Loader().Load(), 1u);
  EXPECT_EQ(Loader().Loaded(), std::vector<std::string>{"Fake.PluginA"});
  EXPECT_NE(log_.find("host: plug-in No.SuchProgId (HKEY_CURRENT_USER \"Gone\") not loaded: 0x800401F3"),
            std::string::npos)
      << log_;
  EXPECT_NE(log_.find("host: plug-in Fake.PluginB (HKEY_CURRENT_USER \"Broken\") not loaded: 0x8007000E"),
            std::string::npos)
      << log_;
  Loader().FireInit();
  Loader().Shutdown();
  EXPECT_EQ(events, (std::vector<std::string>{"A created", "A init", "A shutdown", "A released"}));
}

TEST_F(LoaderTest, AProgIdListedForTheUserAndTheMachineIsLoadedOnce) {
  SetString(HKEY_CURRENT_USER, sim::kPluginListKey, "Ay", "Fake.PluginA");
  // The value name and the letter case differ, yet the entry counts as the same plug-in: the
  // ProgID decides, and case is ignored.
  SetString(HKEY_LOCAL_MACHINE, sim::kPluginListKey, "Ay for all", "fake.plugina");
  EXPECT_EQ(Loader().Load(), 1u);
  EXPECT_NE(log_.find("is loaded already; skipped"), std::string::npos) << log_;
  // FireInit was not called, and the list below shows no "A shutdown": the plug-in is just
  // released.
  Loader().Shutdown();
  EXPECT_EQ(events, (std::vector<std::string>{"A created", "A released"}));
}

TEST_F(LoaderTest, NoPluginKeyLoadsNothing) {
  EXPECT_TRUE(sim::ReadPluginList().empty());
  EXPECT_EQ(Loader().Load(), 0u);
  // With nothing loaded, FireInit and Shutdown may still be called and do nothing the plug-ins
  // could see.
  Loader().FireInit();
  Loader().Shutdown();
  EXPECT_TRUE(events.empty());
}

}  // namespace
