// The explorer: the main window's handle, the current folder, the three events with their error report
// and the events components, and the IOleWindow face.
#include "ModelFixture.h"
#include "zeb/EventsComponent.h"

namespace model_test {
namespace {

// The Inbox with id 2 is the whole store at the start, so a folder made during a test is one the
// tree has not been built with.
class ExplorerTest : public ModelTest {
 protected:
  void BuildStore() override { Store().CreateFolder(0, u"Inbox", sim::FolderKind::Inbox, 2); }
};

TEST_F(ExplorerTest, WindowHandleIsZeroWheneverOEAPICannotTell) {
  const HWND main = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x4242));
  simulator->SetMainWindow(main);
  StartModel();
  EXPECT_EQ(explorer->WindowHandle(), 0x4242);
  HWND answered = nullptr;
  EXPECT_EQ(explorer->GetWindow(&answered), S_OK);
  EXPECT_EQ(answered, main);
  // With this fault set the main object still exists but its call gives no handle, and that shows
  // as 0 rather than as an exception.
  simulator->GetFaults().AnswerNothing("IOEAPIObj.GetMainWindowHandle");
  EXPECT_EQ(explorer->WindowHandle(), 0);
  // A main object that is not connected raises inside; the explorer answers 0.
  simulator->GetFaults().FailCreation(oeapi::CLSID_OEAPIObj);
  app->OEAPIObj()->Disconnect();
  EXPECT_EQ(explorer->WindowHandle(), 0);
  // GetWindow reports S_OK even without a window. The variable still holds the handle from the
  // first call, so the null checked next proves that it was written over.
  EXPECT_EQ(explorer->GetWindow(&answered), S_OK);
  EXPECT_EQ(answered, nullptr);
  EXPECT_EQ(explorer->ContextSensitiveHelp(TRUE), E_NOTIMPL);
  EXPECT_EQ(explorer->ContextSensitiveHelp(FALSE), E_NOTIMPL);
  simulator->GetFaults().Clear();
}

TEST_F(ExplorerTest, IOleWindowIsTheOnlyInterface) {
  StartModel();
  qp::com::ComPtr<IOleWindow> window;
  EXPECT_EQ(explorer->QueryInterface(__uuidof(IOleWindow), window.put_void()), S_OK);
  // The interface is a base class of the explorer and its address may differ from the object's,
  // hence the cast before comparing.
  EXPECT_EQ(window.get(), static_cast<IOleWindow*>(explorer));
  qp::com::ComPtr<IDispatch> dispatch;
  EXPECT_EQ(explorer->QueryInterface(__uuidof(IDispatch), dispatch.put_void()), E_NOINTERFACE);
  EXPECT_EQ(dispatch, nullptr);
}

TEST_F(ExplorerTest, CurrentFolderIsLookedUpInTheTree) {
  StartModel();
  simulator->SelectFolder(2);
  EXPECT_EQ(explorer->CurrentFolder(), Folder(2));
  simulator->GetFaults().AnswerNothing("IOEFolderManager.GetFolder");  // the tree cannot take it in
  // The folder is created and selected while the fault is on. Once the fault is cleared its id is
  // still unknown to the tree, and the explorer answers null instead of adding it late.
  simulator->SelectFolder(Store().CreateFolder(0, u"After the build"));
  simulator->GetFaults().Clear();
  EXPECT_EQ(explorer->CurrentFolder(), nullptr);
  simulator->GetFaults().AnswerNothing("IOEAPIObj.GetCurrentFolderID");  // 0: the root
  EXPECT_EQ(explorer->CurrentFolder(), Folder(0));
  // OEAPI's answer of 0 is still in force here, so the null comes from the missing tree and not
  // from a changed id.
  app->SetFolders(nullptr);
  EXPECT_EQ(explorer->CurrentFolder(), nullptr);
}

// Both handlers write into one list, which makes the order between them visible. Each notes its
// call before it may throw, so a raising handler still counts as called.
struct Listener : vcl::TObject {
  void Own(vcl::TObject* sender) {
    calls.push_back(sender ? "own" : "own without sender");
    if (raise == 1) throw vcl::Exception("own handler failed");
    if (raise == 2) throw std::runtime_error("not ours");
  }
  void Component(vcl::TObject* sender) { calls.push_back(sender ? "component" : "component without sender"); }
  std::vector<std::string> calls;
  // 0 returns normally, 1 throws the library's own Exception, 2 throws a standard exception that
  // is not derived from it.
  int raise = 0;
};

TEST_F(ExplorerTest, EventsGoToTheOwnHandlerThenEveryEventsComponent) {
  using Setter = void (zeb::TzebOEExplorer::*)(const vcl::TNotifyEvent&);
  using ComponentSetter = void (zeb::TzebOEEvents::*)(const vcl::TNotifyEvent&);
  using Raise = void (zeb::TzebOEExplorer::*)();
  // Member pointers let one test body run over the three events. An event added to the table gets
  // all the checks below.
  struct Op {
    const char* name;
    Raise raise;
    Setter own;
    ComponentSetter component;
  };
  const Op ops[] = {
      {"TzebOEExplorer.DoExplorerActivate", &zeb::TzebOEExplorer::DoExplorerActivate,
       &zeb::TzebOEExplorer::SetOnExplorerActivate, &zeb::TzebOEEvents::SetOnExplorerActivate},
      {"TzebOEExplorer.DoExplorerDeactivate", &zeb::TzebOEExplorer::DoExplorerDeactivate,
       &zeb::TzebOEExplorer::SetOnExplorerDeactivate, &zeb::TzebOEEvents::SetOnExplorerDeactivate},
      {"TzebOEExplorer.DoSelectionChange", &zeb::TzebOEExplorer::DoSelectionChange,
       &zeb::TzebOEExplorer::SetOnSelectionChange, &zeb::TzebOEEvents::SetOnSelectionChange},
  };
  StartModel();
  Record();
  zeb::TzebOEExplorer* const target = explorer;
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    // Nothing assigned: only the two trace texts.
    Traces().clear();
    (target->*op.raise)();
    EXPECT_EQ(Traces(), (std::vector<std::string>{std::string("+ ") + op.name, std::string("- ") + op.name}));

    // A new listener for each event starts with no calls. At the end of the pass the own handler
    // is cleared and the components are freed, because they were given this local object's
    // address.
    Listener listener;
    (target->*op.own)(vcl::TNotifyEvent(&listener, &Listener::Own));
    // Two components, so that reaching just the first one would fail the test.
    for (int i = 0; i < 2; ++i) {
      auto* events = vcl::CreateComponent<zeb::TzebOEEvents>(module.get());
      (events->*op.component)(vcl::TNotifyEvent(&listener, &Listener::Component));
    }
    listener.raise = 1;
    dialogs.clear();
    (target->*op.raise)();
    // The own handler has raised by now, yet both components were called after it, and its error
    // was reported once.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"own", "component", "component"}));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_NE(dialogs[0].find("own handler failed"), std::string::npos);

    // Anything else passes on, and the components hear nothing.
    listener.calls.clear();
    listener.raise = 2;
    EXPECT_THROW((target->*op.raise)(), std::runtime_error);
    EXPECT_EQ(listener.calls, std::vector<std::string>{"own"});
    (target->*op.own)(nullptr);
    while (module->ComponentCount() > 0) module->Components(0)->Free();
  }
}

}  // namespace
}  // namespace model_test
