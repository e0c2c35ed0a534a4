// TzebOEEvents: the owner rule, the raise operations' arguments, raising in component order, the shared
// Cancel flag and guarded handlers.
#include <functional>

#include "RuntimeFixture.h"
#include "vcl/Classes.h"
#include "vcl/Streaming.h"
#include "zeb/EventsComponent.h"
#include "zeb/Ownership.h"

namespace runtime_test {
namespace {

// A handler object for the events of one component: records "<name>: <event> <arguments>" and raises as
// asked.
class TListener : public vcl::TObject {
  VCL_CLASS(TListener, vcl::TObject)
 public:
  explicit TListener(std::string name) : name_(std::move(name)) {}
  void Notify(vcl::TObject* Sender) { Record("notify " + Name(Sender)); }
  // Turns the flag over, also when it raises afterwards.
  void Send(vcl::TObject* Sender, bool& Cancel) {
    // Kept for the record, which tells what the handler was given. The flag itself is turned
    // before Record has a chance to throw.
    const bool was = Cancel;
    Cancel = !Cancel;
    Record(std::string("send ") + Name(Sender) + ", cancel was " + (was ? "true" : "false"));
  }
  void NewInspector(vcl::TObject* Sender, zeb::TzebOEInspector* Inspector) {
    Record("new inspector " + Name(Sender) + ", " + Name(Inspector));
  }
  // Read each time an event is recorded, so a test can change it between two events.
  Raise raise = Raise::Nothing;

 private:
  // Senders and inspectors of these tests are components named after their role.
  static std::string Name(const void* object) {
    // A null object prints as "nil". Any other pointer must really be a TComponent, as the objects
    // in Raisers are, because the cast is unchecked.
    return object ? static_cast<const vcl::TComponent*>(object)->Name() : "nil";
  }
  void Record(const std::string& what) {
    // Written before raising, so the line is in the sequence even when the handler then throws.
    Sequence().push_back(name_ + ": " + what);
    RaiseAs(raise, name_ + " failed");
  }
  std::string name_;
};

// Six events share Notify, so a recorded line shows the sender but not which event fired; the
// tests name the operation in their trace. The component keeps a pointer to the listener, which
// must be alive whenever an event is raised.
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

// Stand-ins for the objects that raise: components named after their role (the handlers print the name).
struct Raisers {
  Raisers() {
    explorer->SetName("explorer");
    inspector->SetName("inspector");
    inspectors->SetName("inspectors");
  }
  vcl::TOwned<vcl::TComponent> explorer = vcl::Create<vcl::TComponent>(nullptr);
  vcl::TOwned<vcl::TComponent> inspector = vcl::Create<vcl::TComponent>(nullptr);
  vcl::TOwned<vcl::TComponent> inspectors = vcl::Create<vcl::TComponent>(nullptr);
  // Gives a plain component the type the raise operation asks for. The pointer may only be handed
  // through: nothing may use it as an inspector, and TListener::Name turns it back into a
  // component to print "inspector".
  zeb::TzebOEInspector* Inspector() const { return reinterpret_cast<zeb::TzebOEInspector*>(inspector.get()); }
};

// Every raise operation as a host object calls it, with what its handler must be given.
struct RaiseCase {
  const char* name;
  std::function<void(zeb::TzebOEEvents&, const Raisers&)> raise;
  // The text expected after the listener's name and colon.
  const char* handled;
};
// DoInspectorSend is not among these rows because it also takes the Cancel flag; the tests call it
// separately.
const RaiseCase kRaises[] = {
    {"DoExplorerActivate", [](auto& e, auto& r) { e.DoExplorerActivate(r.explorer.get()); },
     "notify explorer"},
    {"DoExplorerDeactivate", [](auto& e, auto& r) { e.DoExplorerDeactivate(r.explorer.get()); },
     "notify explorer"},
    {"DoSelectionChange", [](auto& e, auto& r) { e.DoSelectionChange(r.explorer.get()); }, "notify explorer"},
    {"DoInspectorActivate", [](auto& e, auto& r) { e.DoInspectorActivate(r.inspector.get()); },
     "notify inspector"},
    {"DoInspectorClose", [](auto& e, auto& r) { e.DoInspectorClose(r.inspector.get()); }, "notify inspector"},
    {"DoInspectorDeactivate", [](auto& e, auto& r) { e.DoInspectorDeactivate(r.inspector.get()); },
     "notify inspector"},
    {"DoNewInspector", [](auto& e, auto& r) { e.DoNewInspector(r.inspectors.get(), r.Inspector()); },
     "new inspector inspectors, inspector"},
};

// A class derived from the events component: the refusal names it, not its base.
class TMyEvents : public zeb::TzebOEEvents {
  // Gives the derived class its own class name, which the refusal message is expected to show.
  VCL_CLASS(TMyEvents, zeb::TzebOEEvents)
 public:
  explicit TMyEvents(vcl::TComponent* owner) : zeb::TzebOEEvents(owner) {}
};

using RuntimeEventsTest = RuntimeTest;

// Tries each way of creating the component with each unsuitable owner. Five paths and three owners
// make 15 pairs, less the one that cannot run without an owner, so 14 are tried. Each must throw
// and leave the owner's list alone. An add-in module then accepts both the base and the derived
// class.
TEST_F(RuntimeEventsTest, RefusesEveryOwnerButAnAddinModule) {
  vcl::TOwned<vcl::TComponent> component = vcl::Create<vcl::TComponent>(nullptr);
  vcl::TOwned<vcl::TDataModule> dataModule = vcl::CreateNew<vcl::TDataModule>(nullptr);
  // The owners hold a component already: the refused one must leave their list as it was.
  vcl::TComponent* kept = vcl::CreateComponent<vcl::TComponent>(component.get());
  vcl::TComponent* keptInModule = vcl::CreateComponent<vcl::TComponent>(dataModule.get());
  using Create = vcl::TComponent* (*)(vcl::TComponent*);
  struct Path {
    const char* name;
    Create create;
    const char* componentClass;
    // CreateComponent returns a plain pointer whose object belongs to the owner, so the row
    // without an owner is skipped for it.
    bool needsOwner;
  };
  // The paths that return an owning pointer release it, so that all of them fit one function type.
  const Path paths[] = {
      {"vcl::Create",
       [](vcl::TComponent* o) -> vcl::TComponent* { return vcl::Create<zeb::TzebOEEvents>(o).release(); },
       "TzebOEEvents", false},
      {"the virtual constructor",
       [](vcl::TComponent* o) { return zeb::TzebOEEvents::StaticClass().Create(o).release(); },
       "TzebOEEvents", false},
      {"CreateComponent",
       [](vcl::TComponent* o) -> vcl::TComponent* { return vcl::CreateComponent<zeb::TzebOEEvents>(o); },
       "TzebOEEvents", true},
      {"a derived class",
       [](vcl::TComponent* o) -> vcl::TComponent* { return vcl::Create<TMyEvents>(o).release(); },
       "TMyEvents", false},
      {"a derived class by its virtual constructor",
       [](vcl::TComponent* o) { return TMyEvents::StaticClass().Create(o).release(); }, "TMyEvents", false},
  };
  struct Case {
    vcl::TComponent* owner;
    const char* ownerClass;
    // What the owner must still hold after the refusal; not read where there is no owner.
    vcl::TComponent* onlyComponent;
  };
  const Case cases[] = {
      {nullptr, "nil", nullptr},
      {component.get(), "TComponent", kept},
      {dataModule.get(), "TDataModule", keptInModule},
  };
  for (const Path& path : paths) {
    for (const Case& c : cases) {
      if (!c.owner && path.needsOwner) continue;
      // For the derived class and a data module this gives "The TMyEvents class can not be
      // contained in the TDataModule class."; with no owner the last name is "nil".
      const std::string message = std::string("The ") + path.componentClass +
                                  " class can not be contained in the " + c.ownerClass + " class.";
      SCOPED_TRACE(std::string(path.name) + ": " + message);
      // Caught by hand instead of with EXPECT_THROW, so that the message, the code and the help
      // context can be compared.
      try {
        vcl::TComponent* made = path.create(c.owner);
        ADD_FAILURE() << "no exception";
        // Reached only if no exception came. An object without an owner has to be freed here,
        // while an owned one is left to its owner.
        if (!c.owner) vcl::TObjectDeleter()(made);
      } catch (const vcl::EOleSysError& e) {
        EXPECT_EQ(e.Message(), message);
        EXPECT_EQ(e.ErrorCode(), 30721);
        EXPECT_EQ(e.HelpContext(), 0);
      }
      if (c.owner) {
        // An assertion, because the next line reads entry 0. A count of 2 would mean that the
        // refused component had stayed in the list.
        ASSERT_EQ(c.owner->ComponentCount(), 1);
        EXPECT_EQ(c.owner->Components(0), c.onlyComponent);
      }
    }
  }
  auto module = vcl::CreateNew<TRecordingModule>(nullptr);
  auto* events = vcl::CreateComponent<zeb::TzebOEEvents>(module.get());
  auto* derived = vcl::CreateComponent<TMyEvents>(module.get());
  EXPECT_EQ(events->Module(), module.get());
  EXPECT_EQ(derived->Module(), module.get());
  EXPECT_EQ(module->ComponentCount(), 2);
}

TEST_F(RuntimeEventsTest, RaiseOperationsPassTheirArgumentsThrough) {
  auto module = vcl::CreateNew<TRecordingModule>(nullptr);
  auto* events = vcl::CreateComponent<zeb::TzebOEEvents>(module.get());
  TListener listener("handler");
  Bind(*events, listener);
  const Raisers raisers;
  for (const RaiseCase& c : kRaises) {
    SCOPED_TRACE(c.name);
    // Emptied per row, so that each operation must produce exactly one line.
    Sequence().clear();
    c.raise(*events, raisers);
    EXPECT_EQ(Sequence(), std::vector<std::string>{std::string("handler: ") + c.handled});
  }
  bool cancel = false;
  Sequence().clear();
  events->DoInspectorSend(raisers.inspector.get(), cancel);
  EXPECT_EQ(Sequence(), std::vector<std::string>{"handler: send inspector, cancel was false"});
  // The handler turned false into true, and the change comes back to the caller because the flag
  // is passed by reference.
  EXPECT_TRUE(cancel);
}

TEST_F(RuntimeEventsTest, RaiseEventsReachesEveryEventsComponentInComponentOrder) {
  auto module = vcl::CreateNew<TRecordingModule>(nullptr);
  // Created in this order; the module's list is moved about afterwards so that creation order and
  // component order differ.
  auto* second = vcl::CreateComponent<zeb::TzebOEEvents>(module.get());
  vcl::CreateComponent<vcl::TComponent>(module.get());  // not an events component: skipped
  auto* first = vcl::CreateComponent<TMyEvents>(module.get());
  // Taking the component out and putting it back moves it to the end. The list goes from second,
  // plain, first to plain, first, second.
  module->RemoveComponent(second);
  module->InsertComponent(second);
  TListener one("first"), two("second");
  Bind(*first, one);
  Bind(*second, two);
  const Raisers raisers;
  const struct {
    const char* name;
    // These capture the module and the raisers by reference; both live longer than the table.
    std::function<void()> raise;
    const char* handled;
  } rows[] = {
      {"DoExplorerActivate",
       [&] { zeb::RaiseEvents(*module, &zeb::TzebOEEvents::DoExplorerActivate, raisers.explorer.get()); },
       "notify explorer"},
      {"DoInspectorClose",
       [&] { zeb::RaiseEvents(*module, &zeb::TzebOEEvents::DoInspectorClose, raisers.inspector.get()); },
       "notify inspector"},
      {"DoNewInspector",
       [&] {
         zeb::RaiseEvents(*module, &zeb::TzebOEEvents::DoNewInspector, raisers.inspectors.get(),
                          raisers.Inspector());
       },
       "new inspector inspectors, inspector"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Sequence().clear();
    row.raise();
    // Exactly two lines: the plain component adds none, and the order is that of the list rather
    // than that of creation.
    EXPECT_EQ(Sequence(), (std::vector<std::string>{std::string("first: ") + row.handled,
                                                    std::string("second: ") + row.handled}));
  }
  // The send flag goes through every component in turn.
  bool cancel = false;
  Sequence().clear();
  // One flag is shared by the whole round. The first handler gets false and leaves true, the
  // second gets true and leaves false, so it ends as it began.
  zeb::RaiseEvents(*module, &zeb::TzebOEEvents::DoInspectorSend, raisers.inspector.get(), cancel);
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"first: send inspector, cancel was false",
                                                  "second: send inspector, cancel was true"}));
  EXPECT_FALSE(cancel);
}

// The same sharing without RaiseEvents: the caller passes one variable to both components, and
// neither resets it. A null sender is passed on and printed as "nil".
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
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"first: send nil, cancel was false",
                                                  "second: send nil, cancel was true"}));
  EXPECT_FALSE(cancel);
}

TEST_F(RuntimeEventsTest, ARaisingHandlerIsReportedAndTheOthersStillRun) {
  auto module = vcl::CreateNew<TRecordingModule>(nullptr);
  // The reported text opens with this name, as the dialog line below shows.
  module->SetAddinName("Quillpost");
  auto* first = vcl::CreateComponent<zeb::TzebOEEvents>(module.get());
  auto* second = vcl::CreateComponent<zeb::TzebOEEvents>(module.get());
  TListener one("first"), two("second");
  Bind(*first, one);
  Bind(*second, two);
  // Only the first listener raises, so the second shows whether the failure stays contained.
  one.raise = Raise::Exception;
  const Raisers raisers;
  for (const RaiseCase& c : kRaises) {
    SCOPED_TRACE(c.name);
    Sequence().clear();
    c.raise(*first, raisers);
    c.raise(*second, raisers);
    // For DoExplorerActivate the three lines are "first: notify explorer", the dialog, and
    // "second: notify explorer". The report is made before the first call returns, which puts it
    // at index 1.
    EXPECT_EQ(Sequence().size(), 3u);
    EXPECT_EQ(Sequence()[1], "dialog: Quillpost error: the add-in has fired an exception.\r\nfirst failed");
  }
  bool cancel = false;
  Sequence().clear();
  first->DoInspectorSend(nullptr, cancel);
  second->DoInspectorSend(nullptr, cancel);
  // The first handler set the flag before it raised, and catching the exception does not undo
  // that, so the second one is given true.
  EXPECT_EQ(Sequence().back(), "second: send nil, cancel was true");
  // Anything else is not the component's to catch.
  one.raise = Raise::OtherObject;
  EXPECT_THROW(first->DoExplorerActivate(nullptr), std::runtime_error);
  // Unassigned events raise nothing.
  Sequence().clear();
  // The listener is still set to raise, so a call that reached it by mistake would throw here as
  // well as leave a line.
  first->SetOnExplorerActivate(nullptr);
  first->DoExplorerActivate(nullptr);
  EXPECT_TRUE(Sequence().empty());
}

TEST_F(RuntimeEventsTest, AStoredFormMayBindEveryEvent) {
  // The stored text names the class, so it has to be registered before the reader can create it.
  vcl::RegisterClasses<zeb::TzebOEEvents>();
  auto module = vcl::CreateNew<TRecordingModule>(nullptr);
  // The handler name Lifecycle is looked up on the module being read, which is the root of the
  // text. The nested object becomes a component owned by that module.
  vcl::ReadComponentText(
      "object RecordingModule: TRecordingModule\n"
      "  object zebOEEvents1: TzebOEEvents\n"
      "    OnExplorerActivate = Lifecycle\n"
      "    OnFolderSwitch = Lifecycle\n"
      "    OnSelectionChange = Lifecycle\n"
      "  end\n"
      "end\n",
      *module);
  // Guards the access to entry 0 and the cast that follows.
  ASSERT_EQ(module->ComponentCount(), 1);
  auto* events = static_cast<zeb::TzebOEEvents*>(module->Components(0));
  EXPECT_EQ(events->Module(), module.get());
  // Checked for being bound only; the event raised below is the selection change.
  EXPECT_TRUE(events->OnFolderSwitch().Assigned());
  events->DoSelectionChange(nullptr);
  // Lifecycle writes this text because the sender passed was null and not the module itself.
  EXPECT_EQ(Sequence(), std::vector<std::string>{"handler with another sender"});
}

}  // namespace
}  // namespace runtime_test
