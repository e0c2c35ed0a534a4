// The running application object against the simulated host: OEAPI's database and selection events kept
// in the model, the pending open after an insert on the platform's clock, the ordered shutdown, and
// start-up with each OEAPI call failing in turn.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "HostFixture.h"
#include "oeapi/Contract.h"
#include "qp/com/strings.h"
#include "zeb/Folders.h"
#include "zeb/MailItem.h"
#include "zeb/Menubars.h"
#include "zeb/Toolbars.h"

namespace runtime_test {
namespace {

using Lines = std::vector<std::string>;

// Drives a running add-in through the simulated host and checks what its model and its listeners
// hold after each change. A test starts the application, alters the store, the selection or the
// faults through the simulator, reads the recorded lines or the folder tree, and stops again.
// `TreeEvents` turns folder and item callbacks into text, so their order can be compared with a
// plain list. The tests with case tables run a whole start and stop per case, which keeps one
// case's listeners out of the next.
class ApplicationEventsTest : public HostTest {
 protected:
  // Records the folder and item events of the tree's top lists and of one folder's items.
  struct TreeEvents : vcl::TObject {
    void Add(vcl::TObject*, zeb::TzebOEFolder* f) { lines.push_back("add " + Name(f)); }
    void Change(vcl::TObject*, zeb::TzebOEFolder* f) { lines.push_back("change " + Name(f)); }
    void Remove(vcl::TObject*, zeb::TzebOEFolder* f) { lines.push_back("remove " + Name(f)); }
    void ItemChange(vcl::TObject*, zeb::TzebOEMailItem* i) {
      lines.push_back("item change " + std::to_string(i->MsgId()));
    }
    void ItemRemove(vcl::TObject*, zeb::TzebOEMailItem* i) {
      lines.push_back("item remove " + std::to_string(i->MsgId()));
    }
    static std::string Name(zeb::TzebOEFolder* f) { return qp::com::WideToAnsi(f->Name()); }
    // Subscribes to this one list; changes in lists deeper in the tree are not recorded. The
    // events are bound to this object, so it has to stay alive while the application runs.
    void Listen(zeb::TzebOEFolders* list) {
      list->SetOnFolderAdd(zeb::TzebOEFolderEvent(this, &TreeEvents::Add));
      list->SetOnFolderChange(zeb::TzebOEFolderEvent(this, &TreeEvents::Change));
      list->SetOnFolderRemove(zeb::TzebOEFolderEvent(this, &TreeEvents::Remove));
    }
    Lines lines;
  };
  // Looked up afresh on each call, so a deleted folder shows as null instead of leaving an old
  // pointer behind.
  zeb::TzebOEFolder* Folder(int id) const { return app->Folders()->FindById(id); }
  sim::Store& Store() { return simulator->GetStore(); }
};

TEST_F(ApplicationEventsTest, DatabaseChangesKeepTheTreeAndItemsInStep) {
  struct Case {
    const char* name;
    std::function<void()> change;
    Lines events;
    // Runs while the add-in is still up, as it reads the live tree.
    std::function<bool()> holds;
  };
  const Case cases[] = {
      {"message removed",
       [this] { simulator->DeleteMessage(2); },
       {"item remove 2"},
       [this] { return !Folder(2)->MailItems()->FindByMsgId(2); }},
      {"message changed",
       [this] {
         // The store is changed directly here, so the pending event is delivered by hand before
         // the checks run. The expected lines fix the order: the item's change comes before its
         // folder's.
         Store().SetMarked(1, true);
         simulator->DeliverPendingEvents();
       },
       {"item change 1", "change Inbox"},
       [this] { return Folder(2)->MailItems()->FindByMsgId(1) != nullptr; }},
      {"message content committed",
       [this] {
         Store().Commit(1);
         simulator->DeliverPendingEvents();
       },
       {"item change 1", "change Inbox"},
       [] { return true; }},
      {"folder created at the top",
       [this] { simulator->CreateFolder(0, u"Top"); },
       {},
       [this] { return app->Folders()->Items(1)->Folders()->Count() == 7; }},
      {"folder created below",
       [this] { simulator->CreateFolder(7, u"Below"); },
       {},
       [this] { return Folder(7)->Folders()->Count() == 2; }},
      {"folder renamed",
       [this] { simulator->RenameFolder(7, u"Plans"); },
       {},
       [this] { return Folder(7)->Name() == u"Plans"; }},
      {"folder moved",
       [this] { simulator->MoveFolder(8, 2); },
       {},
       [this] { return Folder(8)->ParentList() == Folder(2)->Folders(); }},
      {"folder deleted", [this] { simulator->DeleteFolder(8); }, {}, [this] { return Folder(8) == nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    // Lives until the end of the round, past Stop, so the shutdown cannot reach a listener that is
    // already gone.
    TreeEvents events;
    zeb::TzebOEItems* inbox = Folder(2)->MailItems();
    inbox->SetOnItemChange(zeb::TzebOEItemEvent(&events, &TreeEvents::ItemChange));
    inbox->SetOnItemRemove(zeb::TzebOEItemEvent(&events, &TreeEvents::ItemRemove));
    events.Listen(Folder(2)->ParentList());
    c.change();
    // An empty list in a row means that its events are not compared, not that none may come; such
    // a row is judged by `holds` alone.
    if (!c.events.empty()) {
      EXPECT_EQ(events.lines, c.events);
    }
    EXPECT_TRUE(c.holds());
    // No folder interface stays held after the event.
    EXPECT_FALSE(Folder(2)->HoldsFolderIntf());
    Stop();
    Restart();
  }
}

// The open is armed before the insert is delivered, and the simulated clock shows the wait. With
// an id pending the clock moves by 50 and the add-in makes one attempt to select the message; with
// none it moves by 0 and selects nothing. The row for folder 7 waits and tries as well, but no
// window opens.
TEST_F(ApplicationEventsTest, AMessageAddedWhileAnOpenIsPendingIsSelectedAndOpenedAfterFiftyMilliseconds) {
  struct Case {
    const char* name;
    int folder;    // where the new message goes (the main window shows the Inbox)
    bool pending;  // OpenAfterInsert names the new message
    bool opens;
  };
  const Case cases[] = {
      {"pending, in the folder shown", 2, true, true},
      {"pending, elsewhere: it cannot be selected", 7, true, false},
      {"nothing pending", 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    // Fixes the folder shown, so that a message put in folder 7 lies outside it.
    simulator->SelectFolder(2);
    sim::Message message;
    message.headers[sim::header::Subject] = u"Saved copy";
    const int id = Store().AddMessage(c.folder, message);
    if (c.pending) app->SetOpenAfterInsert(id);
    const DWORD before = winsim::control::CurrentTime();
    // Drops the calls of the start and of SelectFolder, so that the count of SetSelectedMessage
    // below covers the delivery alone.
    simulator->GetJournal().Clear();
    simulator->DeliverPendingEvents();
    EXPECT_EQ(winsim::control::CurrentTime() - before, c.pending ? 50u : 0u);
    // The pending id is used up even where the message could not be selected, so it cannot act on
    // a later insert.
    EXPECT_EQ(app->OpenAfterInsert(), 0);
    EXPECT_EQ(simulator->GetJournal().Filter("IOEAPIObj.SetSelectedMessage").size(), c.pending ? 1u : 0u);
    const auto windowsOpen = simulator->MessageWindows();
    EXPECT_EQ(windowsOpen.size(), c.opens ? 1u : 0u);
    if (c.opens) {
      EXPECT_EQ(windowsOpen[0].msgId, id);
      EXPECT_EQ(app->ActiveWindow(), windowsOpen[0].msgWndId);
    }
    Stop();
    Restart();
  }
}

TEST_F(ApplicationEventsTest, ASelectionChangeRefillsTheSelectionFromTheCurrentFolder) {
  Start();
  simulator->SelectFolder(2);
  // Changing the folder announces a selection too, so the log is emptied before the messages are
  // selected.
  log.clear();
  simulator->SelectMessages({3, 1});
  EXPECT_EQ(Heard(), Lines{"selection 2"});
  // Message 3 was named first in the selection and is found at Items(1).
  EXPECT_EQ(app->Explorer()->Selection()->Items(1)->MsgId(), 3);
  // A folder outside the tree leaves it empty and still announces.
  simulator->SelectFolder(Store().CreateFolder(0, u"Fresh"));
  log.clear();
  // Set before the folder is created, so the add-in gets no folder object for it either on the
  // creation or on the switch.
  simulator->GetFaults().AnswerNothing("IOEFolderManager.GetFolder");
  simulator->SelectFolder(simulator->CreateFolder(0, u"Hidden"));
  // Only the last line counts, since creating and entering the folder may announce other things
  // first.
  EXPECT_EQ(Heard().back(), "selection 0");
  Stop();
}

// Bars of every kind; the shutdown frees them, so each start needs new ones.
void AddEveryBar(zeb::TzebOECOMAddInModule* module) {
  // The module owns the five bars made here. With its two events components it then holds 5 + 2 =
  // 7.
  vcl::CreateComponent<zeb::TzebOEExplorerToolbar>(module)->Controls()->Add();
  auto* named = vcl::CreateComponent<zeb::TzebOEExplorerToolbar>(module);
  named->SetToolbarName(u"Standard");
  named->Controls()->Add();
  // One control inside another, so the start-up also has to build a nested level.
  vcl::CreateComponent<zeb::TzebOEExplorerMenubar>(module)->Controls()->Add()->Controls()->Add();
  vcl::CreateComponent<zeb::TzebOEInspectorToolbar>(module)->Controls()->Add();
  // No control is added to the bar itself: the new one goes below an entry the bar already has.
  vcl::CreateComponent<zeb::TzebOEInspectorMenubar>(module)->Controls()->Items(5)->Controls()->Add();
}

TEST_F(ApplicationEventsTest, ShutdownReleasesInOrderAndLeavesTheModuleWithoutBars) {
  AddEveryBar(module.get());
  Start();
  EXPECT_EQ(module->ComponentCount(), 7);
  EXPECT_EQ(app->Explorer()->Toolbars()->Count(), 2);
  EXPECT_NE(app->Explorer()->Menubar(), nullptr);
  // Two message windows stay open, so the shutdown has inspectors to let go of.
  Open(1);
  Open(0);
  zeb::SetTraceRecorder(&RecordHostTrace);
  simulator->GetJournal().Clear();
  log.clear();
  Stop();
  // The inspectors are dropped without raising a close event, because their windows are not
  // closing.
  for (const std::string& line : HostTraces())
    EXPECT_EQ(line.find("DoInspectorClose"), std::string::npos) << line;
  EXPECT_EQ(Heard(), Lines{});
  EXPECT_EQ(module->ComponentCount(), 2);  // the events components
  EXPECT_EQ(simulator->MainObjectCount(), 0u);
  Lines calls;
  // Keeps just the release calls, whose order matters: toolbars before menus.
  for (const std::string& line : simulator->GetJournal().Calls())
    if (line.find("Release") != std::string::npos) calls.push_back(line);
  EXPECT_EQ(calls, (Lines{"IOEAPIObj.ReleaseToolbars()", "IOEAPIObj.ReleaseMenus()"}));
  EXPECT_EQ(zeb::CurrentOEApplication(), nullptr);
  // The windows stay the host's; the add-in hears nothing of them any more.
  for (const sim::MsgWndView& w : simulator->MessageWindows()) simulator->CloseWindow(w.msgWndId);
  EXPECT_EQ(log, Lines{});
}

TEST_F(ApplicationEventsTest, AnOEAPICallThatAnswersNothingDuringStartLeavesAWorkingOrInertAddIn) {
  // Every operation a clean start calls.
  AddEveryBar(module.get());
  simulator->GetJournal().Clear();
  Start();
  // Collected before Stop, so operations called only by the shutdown stay out; the set removes
  // repeats.
  std::set<std::string> operations;
  // Cuts a line such as "IOEAPIObj.ReleaseMenus()" to "IOEAPIObj.ReleaseMenus", the form
  // AnswerNothing takes. A line with no dot before its bracket is left out.
  for (const std::string& line : simulator->GetJournal().Calls())
    if (line.find('.') < line.find('(')) operations.insert(line.substr(0, line.find('(')));
  Stop();
  // With an empty set the loop below would pass without trying anything.
  ASSERT_GT(operations.size(), 10u);
  for (const std::string& operation : operations) {
    SCOPED_TRACE(operation);
    simulator->GetFaults().Clear();
    simulator->GetFaults().AnswerNothing(operation);
    AddEveryBar(module.get());
    ASSERT_NO_THROW(Start());
    ASSERT_NE(app, nullptr);
    const LONG w = Open(0);
    simulator->SendWindow(w);
    // Sending may already have closed the window, so it is closed here only if it still exists.
    if (simulator->MessageWindow(w)) simulator->CloseWindow(w);
    EXPECT_NO_THROW(Stop());
    EXPECT_EQ(module->OEApplication(), nullptr);
  }
  // Objects that cannot be created: the main object or the folder manager leave the add-in inert there;
  // a new toolbar ends the start-up with the exception, before OnAddinStartupComplete.
  for (const CLSID* clsid :
       {&oeapi::CLSID_OEAPIObj, &oeapi::CLSID_OEFolderManager, &oeapi::CLSID_OEIdentity}) {
    simulator->GetFaults().Clear();
    simulator->GetFaults().FailCreation(*clsid);
    AddEveryBar(module.get());
    ASSERT_NO_THROW(Start());
    Open(1);
    EXPECT_NO_THROW(Stop());
  }
  simulator->GetFaults().Clear();
  simulator->GetFaults().FailCreation(oeapi::CLSID_OEToolbar);
  AddEveryBar(module.get());
  EXPECT_THROW(module->DoInitOEAPI(), vcl::EOleSysError);
  // The application object outlives the exception, which gives the Stop below something to shut
  // down.
  ASSERT_NE(module->OEApplication(), nullptr);
  EXPECT_EQ(module->OEApplication()->Explorer()->Toolbars()->Count(), 1);
  EXPECT_NO_THROW(Stop());
  // The failed toolbar went with the explorer; the four bars after it were never taken over.
  EXPECT_EQ(module->ComponentCount(), 6);
}

}  // namespace
}  // namespace runtime_test
