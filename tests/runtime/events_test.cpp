// TzebOEEvents: the owner rule, raising in component order, the shared Cancel flag and guarded handlers.
#include <functional>

#include "RuntimeFixture.h"
#include "vcl/Classes.h"
#include "vcl/Streaming.h"
#include "zeb/EventsComponent.h"
#include "zeb/Ownership.h"

namespace runtime_test {
namespace {

// A handler object for the events of one component: records "<name>: <event>" and raises as asked.
class TListener : public vcl::TObject {
  VCL_CLASS(TListener, vcl::TObject)
 public:
  explicit TListener(std::string name) : name_(std::move(name)) {}
  void Notify(vcl::TObject*) { Record("notify"); }
  // Turns the flag over, also when it raises afterwards.
  void Send(vcl::TObject*, bool& cancel) {
    const bool was = cancel;
    cancel = !cancel;
    Record(std::string("send, cancel was ") + (was ? "true" : "false"));
  }
  void NewInspector(vcl::TObject*, zeb::TzebOEInspector*) { Record("new inspector"); }
  Raise raise = Raise::Nothing;

 private:
  void Record(const std::string& what) {
    Sequence().push_back(name_ + ": " + what);
    RaiseAs(raise, name_ + " failed");
  }
  std::string name_;
};

void Bind(zeb::TzebOEEvents& events, TListener& listener) {
  const vcl::TNotifyEvent notify(&listener, &TListener::Notify);
  events.SetOnExplorerActivate(notify);
  events.SetOnExplorerDeactivate(notify);
  events.SetOnSelectionChange(notify);
  events.SetOnInspectorActivate(notify);
  events.SetOnInspectorClose(notify);
  events.SetOnInspectorDeactivate(notify);
  events.SetOnInspectorSend(zeb::TzebOEInspectorSend(&listener, &TListener::Send));
  events.SetOnNewInspector(zeb::TzebOENewInspector(&listener, &TListener::NewInspector));
}

// Every raise operation, as a host object would call it.
const std::vector<std::pair<const char*, std::function<void(zeb::TzebOEEvents&)>>> kRaises = {
    {"DoExplorerActivate", [](zeb::TzebOEEvents& e) { e.DoExplorerActivate(nullptr); }},
    {"DoExplorerDeactivate", [](zeb::TzebOEEvents& e) { e.DoExplorerDeactivate(nullptr); }},
    {"DoSelectionChange", [](zeb::TzebOEEvents& e) { e.DoSelectionChange(nullptr); }},
    {"DoInspectorActivate", [](zeb::TzebOEEvents& e) { e.DoInspectorActivate(nullptr); }},
    {"DoInspectorClose", [](zeb::TzebOEEvents& e) { e.DoInspectorClose(nullptr); }},
    {"DoInspectorDeactivate", [](zeb::TzebOEEvents& e) { e.DoInspectorDeactivate(nullptr); }},
    {"DoNewInspector", [](zeb::TzebOEEvents& e) { e.DoNewInspector(nullptr, nullptr); }},
};

using RuntimeEventsTest = RuntimeTest;

TEST_F(RuntimeEventsTest, RefusesEveryOwnerButAnAddinModule) {
  vcl::TOwned<vcl::TComponent> component = vcl::Create<vcl::TComponent>(nullptr);
  vcl::TOwned<vcl::TDataModule> dataModule = vcl::CreateNew<vcl::TDataModule>(nullptr);
  struct Case {
    vcl::TComponent* owner;
    std::string message;
  };
  const Case cases[] = {
      {nullptr, "The TzebOEEvents class can not be contained in the nil class."},
      {component.get(), "The TzebOEEvents class can not be contained in the TComponent class."},
      {dataModule.get(), "The TzebOEEvents class can not be contained in the TDataModule class."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      vcl::CreateComponent<zeb::TzebOEEvents>(c.owner);
      ADD_FAILURE() << "no exception";
    } catch (const vcl::EOleSysError& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.ErrorCode(), 30721);
      EXPECT_EQ(e.HelpContext(), 0);
    }
    if (c.owner) {
      EXPECT_EQ(c.owner->ComponentCount(), 0);
    }
  }
  auto module = vcl::CreateNew<TRecordingModule>(nullptr);
  auto* events = vcl::CreateComponent<zeb::TzebOEEvents>(module.get());
  EXPECT_EQ(events->Module(), module.get());
  EXPECT_EQ(module->ComponentCount(), 1);
}

TEST_F(RuntimeEventsTest, EveryComponentRaisesInComponentOrder) {
  auto module = vcl::CreateNew<TRecordingModule>(nullptr);
  auto* first = vcl::CreateComponent<zeb::TzebOEEvents>(module.get());
  auto* second = vcl::CreateComponent<zeb::TzebOEEvents>(module.get());
  TListener one("first"), two("second");
  Bind(*first, one);
  Bind(*second, two);
  for (const auto& [name, raise] : kRaises) {
    SCOPED_TRACE(name);
    Sequence().clear();
    for (int index = 0; index < module->ComponentCount(); ++index)
      raise(*static_cast<zeb::TzebOEEvents*>(module->Components(index)));
    ASSERT_EQ(Sequence().size(), 2u);
    EXPECT_EQ(Sequence()[0].rfind("first: ", 0), 0u);
    EXPECT_EQ(Sequence()[1].rfind("second: ", 0), 0u);
  }
}

TEST_F(RuntimeEventsTest, TheSecondSendHandlerSeesTheFirstsCancel) {
  auto module = vcl::CreateNew<TRecordingModule>(nullptr);
  auto* first = vcl::CreateComponent<zeb::TzebOEEvents>(module.get());
  auto* second = vcl::CreateComponent<zeb::TzebOEEvents>(module.get());
  TListener one("first"), two("second");
  Bind(*first, one);
  Bind(*second, two);
  bool cancel = false;
  first->DoInspectorSend(nullptr, cancel);
  second->DoInspectorSend(nullptr, cancel);
  EXPECT_EQ(Sequence(),
            (std::vector<std::string>{"first: send, cancel was false", "second: send, cancel was true"}));
  EXPECT_FALSE(cancel);
}

TEST_F(RuntimeEventsTest, ARaisingHandlerIsReportedAndTheOthersStillRun) {
  auto module = vcl::CreateNew<TRecordingModule>(nullptr);
  module->SetAddinName("Quillpost");
  auto* first = vcl::CreateComponent<zeb::TzebOEEvents>(module.get());
  auto* second = vcl::CreateComponent<zeb::TzebOEEvents>(module.get());
  TListener one("first"), two("second");
  Bind(*first, one);
  Bind(*second, two);
  one.raise = Raise::Exception;
  for (const auto& [name, raise] : kRaises) {
    SCOPED_TRACE(name);
    Sequence().clear();
    raise(*first);
    raise(*second);
    EXPECT_EQ(Sequence().size(), 3u);
    EXPECT_EQ(Sequence()[1], "dialog: Quillpost error: the add-in has fired an exception.\r\nfirst failed");
  }
  bool cancel = false;
  Sequence().clear();
  first->DoInspectorSend(nullptr, cancel);
  second->DoInspectorSend(nullptr, cancel);
  EXPECT_EQ(Sequence().back(), "second: send, cancel was true");
  // Anything else is not the component's to catch.
  one.raise = Raise::OtherObject;
  EXPECT_THROW(first->DoExplorerActivate(nullptr), std::runtime_error);
  // Unassigned events raise nothing.
  Sequence().clear();
  first->SetOnExplorerActivate(nullptr);
  first->DoExplorerActivate(nullptr);
  EXPECT_TRUE(Sequence().empty());
}

TEST_F(RuntimeEventsTest, AStoredFormMayBindEveryEvent) {
  vcl::RegisterClasses<zeb::TzebOEEvents>();
  auto module = vcl::CreateNew<TRecordingModule>(nullptr);
  vcl::ReadComponentText(
      "object RecordingModule: TRecordingModule\n"
      "  object zebOEEvents1: TzebOEEvents\n"
      "    OnExplorerActivate = Lifecycle\n"
      "    OnFolderSwitch = Lifecycle\n"
      "    OnSelectionChange = Lifecycle\n"
      "  end\n"
      "end\n",
      *module);
  ASSERT_EQ(module->ComponentCount(), 1);
  auto* events = static_cast<zeb::TzebOEEvents*>(module->Components(0));
  EXPECT_EQ(events->Module(), module.get());
  EXPECT_TRUE(events->OnFolderSwitch().Assigned());
  events->DoSelectionChange(nullptr);
  EXPECT_EQ(Sequence(), std::vector<std::string>{"handler with another sender"});
}

}  // namespace
}  // namespace runtime_test
