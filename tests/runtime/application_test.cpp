// TzebOEApplication through the module, against the simulated OEAPI: connecting, the lifecycle events in
// order, the ordered release, and what is left when OEAPI's objects cannot be had.
#include <memory>

#include "RuntimeFixture.h"
#include "oeapi/Contract.h"
#include "sim/Simulator.h"
#include "vcl/Classes.h"
#include "zeb/Application.h"
#include "zeb/EventsComponent.h"

namespace runtime_test {
namespace {

// Starts and stops the module's application object against the simulated OEAPI and checks what
// exists at each stage. Tests call DoInitOEAPI, look at the application and at the simulator's
// count of main objects, then either call DoShutdownOEAPI or free the module, which shuts down by
// itself. Handlers write into the shared Sequence(), while the simulator's journal keeps the OEAPI
// calls. The simulator has to be registered before a start and has to outlive the module, whose
// shutdown still calls it.
class RuntimeApplicationTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    CoInitialize(nullptr);
    simulator = std::make_unique<sim::Simulator>();
    simulator->RegisterClassObjects();
    module = vcl::CreateNew<TRecordingModule>(nullptr);
    // Tests that do not call RecordEvents keep this handler, which adds "handler" to the sequence
    // on each start.
    module->SetOnAddinInitialize(vcl::TNotifyEvent(this->module.get(), &TRecordingModule::Lifecycle));
  }
  void TearDown() override {
    // The module goes first because freeing it while it runs still calls into the simulator. It
    // must also go before `listeners_` and `hooks_`, which are declared after it and would
    // otherwise be destroyed earlier than the module that raises into them.
    module.reset();
    simulator.reset();
    CoUninitialize();
    RuntimeTest::TearDown();
  }

  // Records each lifecycle event by name, with what the application object holds at that moment.
  void RecordEvents() {
    // Builds one handler per event name. A bare name means that both the application and its main
    // object existed; without an application the line reads "OnAddinFinalize without application,
    // no main object". The expected bare names therefore prove that both are still held in the
    // last event.
    auto record = [](const char* name) {
      return [name](vcl::TObject* sender) {
        const zeb::TzebOEApplication* app = static_cast<zeb::TzebOECOMAddInModule*>(sender)->OEApplication();
        Sequence().push_back(std::string(name) + (app ? "" : " without application") +
                             (app && app->OEAPIObj() ? "" : ", no main object"));
      };
    };
    hooks_ = {record("OnAddinInitialize"), record("OnAddinStartupComplete"), record("OnAddinBeginShutdown"),
              record("OnAddinFinalize")};
    module->SetOnAddinInitialize(vcl::TNotifyEvent(&listeners_[0], &Hook::Call));
    module->SetOnAddinStartupComplete(vcl::TNotifyEvent(&listeners_[1], &Hook::Call));
    module->SetOnAddinBeginShutdown(vcl::TNotifyEvent(&listeners_[2], &Hook::Call));
    module->SetOnAddinFinalize(vcl::TNotifyEvent(&listeners_[3], &Hook::Call));
    // Takes the addresses once `hooks_` is filled. The vector must not be resized after this, or
    // the pointers would dangle.
    for (int i = 0; i < 4; ++i) listeners_[i].fn = &hooks_[i];
  }

  // Lets a std::function serve as an event handler, which needs an object and a member function.
  // `fn` is borrowed from `hooks_` and must be set before the first event.
  struct Hook : vcl::TObject {
    void Call(vcl::TObject* sender) { (*fn)(sender); }
    std::function<void(vcl::TObject*)>* fn = nullptr;
  };

  std::unique_ptr<sim::Simulator> simulator;
  vcl::TOwned<TRecordingModule> module;
  std::vector<std::function<void(vcl::TObject*)>> hooks_;
  Hook listeners_[4];
};

TEST_F(RuntimeApplicationTest, InitConnectsAndStartsShutdownReleasesInOrder) {
  RecordEvents();
  vcl::CreateComponent<zeb::TzebOEEvents>(module.get());  // passed over by the start-up
  module->DoInitOEAPI();
  zeb::TzebOEApplication* app = module->OEApplication();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(zeb::CurrentOEApplication(), app);
  EXPECT_EQ(app->Module(), module.get());
  EXPECT_NE(app->OEAPIObj(), nullptr);
  EXPECT_NE(app->FolderManager(), nullptr);
  EXPECT_EQ(simulator->MainObjectCount(), 1u);
  // The one component is the events component created above; the application does not join the
  // module's list.
  EXPECT_EQ(module->ComponentCount(), 1);

  // The journal and the traces are emptied here, so they show the shutdown alone, while the
  // sequence keeps running and covers all four events.
  simulator->GetJournal().Clear();
  Traces().clear();
  module->DoShutdownOEAPI();
  EXPECT_EQ(module->OEApplication(), nullptr);
  EXPECT_EQ(zeb::CurrentOEApplication(), nullptr);
  EXPECT_EQ(simulator->MainObjectCount(), 0u);
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"OnAddinInitialize", "OnAddinStartupComplete",
                                                  "OnAddinBeginShutdown", "OnAddinFinalize"}));
  EXPECT_EQ(simulator->GetJournal().Calls(),
            (std::vector<std::string>{"IOEAPIObj.ReleaseToolbars()", "IOEAPIObj.ReleaseMenus()"}));
  EXPECT_EQ(Traces(), (std::vector<std::string>{"+ TzebOECOMAddInModule.DoShutdownOEAPI",
                                                "- TzebOECOMAddInModule.DoShutdownOEAPI"}));
}

// The two objects are obtained independently: failing one leaves the other in place, and the
// application object exists in both rows.
TEST_F(RuntimeApplicationTest, AnObjectOEAPICannotGiveStaysNil) {
  struct Case {
    const char* name;
    const CLSID* failing;
    bool mainObject, folderManager;
  };
  const Case cases[] = {
      {"main object", &oeapi::CLSID_OEAPIObj, false, true},
      {"folder manager", &oeapi::CLSID_OEFolderManager, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simulator->GetFaults().Clear();
    simulator->GetFaults().FailCreation(*c.failing);
    simulator->GetJournal().Clear();
    module->DoInitOEAPI();
    ASSERT_NE(module->OEApplication(), nullptr);
    EXPECT_EQ(module->OEApplication()->OEAPIObj() != nullptr, c.mainObject);
    EXPECT_EQ(module->OEApplication()->FolderManager() != nullptr, c.folderManager);
    module->DoShutdownOEAPI();
    // The filter text is a common prefix of ReleaseToolbars and ReleaseMenus, hence 2. Without a
    // main object there is nothing to call them on, hence 0.
    EXPECT_EQ(simulator->GetJournal().Filter("IOEAPIObj.Release").size(), c.mainObject ? 2u : 0u);
  }
}

TEST_F(RuntimeApplicationTest, ASecondInitKeepsTheRunningApplication) {
  module->DoInitOEAPI();
  zeb::TzebOEApplication* first = module->OEApplication();
  module->DoInitOEAPI();
  EXPECT_EQ(module->OEApplication(), first);
  EXPECT_EQ(simulator->MainObjectCount(), 1u);
  // A single entry shows that the second call did not raise OnAddinInitialize again.
  EXPECT_EQ(Sequence(), std::vector<std::string>{"handler"});
}

TEST_F(RuntimeApplicationTest, FreeingARunningModuleStopsItsApplicationFirst) {
  RecordEvents();
  module->DoInitOEAPI();
  // Drops the two start-up events, leaving those raised by freeing the module.
  Sequence().clear();
  module.reset();
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"OnAddinBeginShutdown", "OnAddinFinalize"}));
  EXPECT_EQ(simulator->MainObjectCount(), 0u);
  EXPECT_EQ(simulator->GetJournal().Filter("IOEAPIObj.Release").size(), 2u);
  EXPECT_EQ(zeb::CurrentOEApplication(), nullptr);
}

TEST_F(RuntimeApplicationTest, AStopThatRaisesStillFreesTheApplication) {
  module->SetOnAddinFinalize(vcl::TNotifyEvent(module.get(), &TRecordingModule::Lifecycle));
  module->DoInitOEAPI();
  // Set after the start because OnAddinInitialize is bound to the same handler and would raise
  // there already.
  module->raise = Raise::OtherObject;
  EXPECT_THROW(module->DoShutdownOEAPI(), std::runtime_error);
  // The module lets go of the application even though the exception passed through its shutdown.
  EXPECT_EQ(module->OEApplication(), nullptr);
  EXPECT_EQ(simulator->MainObjectCount(), 0u);
  // Freeing a module whose stop raises: nothing escapes the destruction.
  module->raise = Raise::Nothing;
  module->DoInitOEAPI();
  // Again set only once the application runs, so that the raise falls in the stop made by the
  // destruction.
  module->raise = Raise::OtherObject;
  EXPECT_NO_THROW(module.reset());
  EXPECT_EQ(simulator->MainObjectCount(), 0u);
}

}  // namespace
}  // namespace runtime_test
