// The re-send command in the simulated host, in process: what it does to the store under every fault OEAPI
// can show, the record a user's window takes over, a handler that raises, and the start-up timer.
#include <winapi.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quillpost/QuillpostOE_IMPL.h"
#include "quillpost/qpClasses.h"
#include "quillpost/uConsts.h"
#include "sim/Simulator.h"
#include "sim/host/HostWindows.h"
#include "winsim/control.h"
#include "zeb/Trace.h"

namespace {

constexpr int kInbox = 2;
constexpr int kProjects = 7;
constexpr int kKickOff = 5;  // marked, in Projects
constexpr int kLunch = 2;
constexpr const char* kCommandPath = "Message/Quillpost...     Ctrl+S";

std::vector<std::string>& Traces() {
  static std::vector<std::string> traces;
  return traces;
}
void RecordTrace(std::string_view text) {
  Traces().emplace_back(text);
}

class ResendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    winsim::control::SetRegistryFile("");
    Traces().clear();
    zeb::SetTraceRecorder(&RecordTrace);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  }
  void TearDown() override {
    StopHost();
    zeb::SetTraceRecorder(nullptr);
    CoUninitialize();
    winsim::control::Reset();
  }

  // The host with the sample store and the add-in; its content appears after contentDelay, and runFor
  // milliseconds pass (by default until the content is there).
  void StartHost(DWORD contentDelay = sim::HostWindows::kDefaultContentDelay, DWORD runFor = 0) {
    simulator_ = std::make_unique<sim::Simulator>();
    simulator_->LoadStore(std::string(QP_SIM_SAMPLES) + "/store.json");
    simulator_->RegisterClassObjects();
    windows_ = std::make_unique<sim::HostWindows>(
        *simulator_, [](const std::string&) {}, contentDelay);
    windows_->Create("Outlook Express");
    simulator_->SetMainWindow(windows_->MainWindow());
    module_ = vcl::Create<quillpost::TAddInModule>(nullptr);
    module_->DoInitOEAPI();
    windows_->Show();
    Run(runFor ? runFor : contentDelay + 200);
  }
  // The registry stays, as it does between two starts of the host.
  void StopHost() {
    module_.reset();
    windows_.reset();
    simulator_.reset();
  }
  void Run(DWORD ms) {
    winsim::control::RunFor(ms);
    if (windows_) windows_->SyncMessageWindows();
  }
  void Select(int folderId, std::vector<int> msgIds) {
    simulator_->SelectFolder(folderId);
    simulator_->SelectMessages(msgIds);
    Run(10);
  }
  // The command from the menu, and the copy's window (0 when none opened).
  long RunCommand() {
    const std::set<long> before = WindowIds();
    EXPECT_TRUE(simulator_->ClickMenuItem(kCommandPath));
    Run(200);
    for (long id : WindowIds())
      if (!before.count(id)) return id;
    return 0;
  }
  std::set<long> WindowIds() const {
    std::set<long> ids;
    for (const auto& w : simulator_->MessageWindows()) ids.insert(w.msgWndId);
    return ids;
  }
  // The messages of the current folder.
  size_t Listed() const { return simulator_->MessageList().size(); }
  std::vector<winsim::control::MessageBoxRecord> Dialogs() const { return winsim::control::MessageBoxes(); }

  std::unique_ptr<sim::Simulator> simulator_;
  std::unique_ptr<sim::HostWindows> windows_;
  vcl::TOwned<quillpost::TAddInModule> module_;
};

TEST_F(ResendTest, TheRecordsStartEmptyAndAreFoundInListOrder) {
  quillpost::TQuillpostMailPropertyList list;
  EXPECT_TRUE(list.OwnsObjects());
  quillpost::TQuillpostMailProperty* first = list.Add();
  EXPECT_TRUE(first->AwaitingWindow);
  EXPECT_EQ(first->MsgWndId, 0);
  EXPECT_EQ(first->MsgId, 0);
  EXPECT_EQ(first->FolderId, 0);
  quillpost::TQuillpostMailProperty* second = list.Add();
  quillpost::TQuillpostMailProperty* third = list.Add();
  second->MsgWndId = 7;
  third->MsgWndId = 7;
  EXPECT_EQ(list.FindByMsgWndId(7), second);
  EXPECT_EQ(list.FindByMsgWndId(0), first);
  EXPECT_EQ(list.FindByMsgWndId(8), nullptr);
  list.Remove(second);
  EXPECT_EQ(list.FindByMsgWndId(7), third);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

// The run the faults are tried on: the command on a marked message of its own folder, then the copy's
// window closed unsent.
TEST_F(ResendTest, NoFaultOfOEAPIEverLosesOrChangesTheOriginal) {
  auto runOnce = [this](const std::string& fault) {
    StartHost();
    const sim::Message original = simulator_->GetStore().FindMessage(kKickOff).ToMessage();
    Select(kProjects, {kKickOff});
    if (!fault.empty()) simulator_->GetFaults().AnswerNothing(fault);
    simulator_->GetJournal().Clear();
    if (const long window = RunCommand()) simulator_->CloseWindow(window);
    Run(100);
    const sim::StoredMessage stored = simulator_->GetStore().FindMessage(kKickOff);
    EXPECT_TRUE(stored);
    if (stored) {
      // Only the mark may change, and only to off.
      const sim::Message after = stored.ToMessage();
      sim::Message expected = original;
      expected.marked = after.marked;
      EXPECT_EQ(after, expected);
      EXPECT_TRUE(after.marked == original.marked || !after.marked);
    }
    std::vector<std::string> calls = simulator_->GetJournal().Calls();
    StopHost();
    return calls;
  };
  const std::vector<std::string> calls = runOnce("");
  std::set<std::string> operations;
  for (const std::string& call : calls) operations.insert(call.substr(0, call.find('(')));
  // The run did what the faults are to interrupt.
  for (const char* expected : {"IOEMessage.CloneToFolder", "IOEMessage.SetState", "IOEMessage.Commit",
                               "IOEMessage.GetID", "IOEMessage.SetMarkOff", "IOEAPIObj.OpenSelectedMessage",
                               "IOEFolderManager.GetFolder", "IOEFolder.DeleteMessage"})
    EXPECT_TRUE(operations.count(expected)) << expected;
  for (const std::string& operation : operations) {
    SCOPED_TRACE(operation);
    runOnce(operation);
  }
}

TEST_F(ResendTest, CloseUnsentDeletesTheCopyAndSendKeepsIt) {
  StartHost();
  Select(kInbox, {1});
  const long closed = RunCommand();
  ASSERT_NE(closed, 0);
  EXPECT_EQ(Listed(), 4u);
  simulator_->CloseWindow(closed);
  Run(100);
  EXPECT_EQ(Listed(), 3u);
  EXPECT_EQ(module_->Properties->Count(), 0);

  Select(kInbox, {1});
  const long sent = RunCommand();
  ASSERT_NE(sent, 0);
  const int copyId = simulator_->MessageWindow(sent)->msgId;
  EXPECT_EQ(simulator_->GetStore().FindMessage(copyId).State() & 8, 8);
  EXPECT_TRUE(simulator_->SendWindow(sent));
  Run(100);
  EXPECT_TRUE(simulator_->GetStore().FindMessage(copyId));
  EXPECT_EQ(module_->Properties->Count(), 0);
  EXPECT_TRUE(simulator_->GetStore().FindMessage(1));
}

// Nothing tells which message a window shows: the first window after the command is taken as the copy's.
TEST_F(ResendTest, AWindowOpenedBeforeTheCopysTakesOverItsRecord) {
  StartHost();
  Select(kInbox, {1});
  // As Ctrl+S does: the copy's window opens only once the host reports the copy added.
  module_->SendSelectedAgain();
  const long users = simulator_->OpenMessage(kLunch);
  windows_->SyncMessageWindows();
  ASSERT_NE(users, 0);
  ASSERT_EQ(module_->Properties->Count(), 1);
  EXPECT_EQ(module_->PendingProperty, nullptr);
  EXPECT_EQ(module_->Properties->Items(0)->MsgWndId, users);
  Run(200);
  EXPECT_EQ(Listed(), 4u);
  simulator_->CloseWindow(users);
  Run(100);
  EXPECT_EQ(Listed(), 3u);
  EXPECT_TRUE(simulator_->GetStore().FindMessage(kLunch));
  EXPECT_TRUE(simulator_->GetStore().FindMessage(1));
}

TEST_F(ResendTest, TheListShowingWhatTheAddinWasNeverToldGetsTheErrorBox) {
  StartHost();
  simulator_->SelectFolder(kInbox);
  Run(10);
  const int late = simulator_->ReceiveMessage(kInbox, sim::Message{});
  Run(10);
  const size_t before = Dialogs().size();
  // Nothing shown and nothing selected: not a word.
  module_->SendSelectedAgain();
  EXPECT_EQ(Dialogs().size(), before);
  simulator_->SelectMessages({late});
  Run(10);
  module_->SendSelectedAgain();
  ASSERT_EQ(Dialogs().size(), before + 1);
  const auto box = Dialogs().back();
  EXPECT_EQ(box.owner, windows_->MainWindow());
  EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONERROR | MB_OK));
  EXPECT_EQ(box.caption, "Quillpost for Outlook Express");
  EXPECT_EQ(box.text,
            "Some third-party tool or add-on prevents the \"Quillpost for Outlook Express\" from running "
            "correctly!");
  EXPECT_EQ(Listed(), 4u);
  EXPECT_EQ(module_->Properties->Count(), 0);
}

// The handler hands the exception on and ends normally; the host and the add-in go on.
TEST_F(ResendTest, AGuardedHandlerThatRaisesIsReportedAndTheAddinGoesOn) {
  StartHost();
  const struct {
    const char* handler;
    void (*call)(quillpost::TAddInModule&);
  } cases[] = {
      {"zebOEEventsInspectorSend",
       [](quillpost::TAddInModule& m) {
         bool cancel = false;
         m.zebOEEventsInspectorSend(&m, cancel);
         EXPECT_FALSE(cancel);
       }},
      {"zebOEEventsInspectorClose", [](quillpost::TAddInModule& m) { m.zebOEEventsInspectorClose(nullptr); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handler);
    Traces().clear();
    EXPECT_NO_THROW(c.call(*module_));
    bool reported = false;
    for (const std::string& line : Traces())
      reported |= line.rfind(std::string("! ") + c.handler + ": ", 0) == 0 &&
                  line.find(": Invalid class typecast") != std::string::npos;
    EXPECT_TRUE(reported);
  }
  // Unguarded: the timer's own handling takes it.
  EXPECT_THROW(module_->OnAfterStartupCompleteTimer(module_.get()), vcl::EInvalidCast);
  Select(kInbox, {1});
  EXPECT_NE(RunCommand(), 0);
}

// The about box waits for the main window's content, however late, and comes on the first start only.
TEST_F(ResendTest, TheAboutBoxComesOnceAfterTheContentOnTheFirstStartOnly) {
  constexpr DWORD kLate = 1500;
  for (const bool firstStart : {true, false}) {
    SCOPED_TRACE(firstStart ? "first start" : "second start");
    winsim::control::ClearMessageBoxes();
    StartHost(kLate, kLate - 100);
    // Ticking all along while the content is missing.
    EXPECT_TRUE(module_->StartupTimer->Running());
    EXPECT_EQ(module_->StartupTimer->Interval(), 100u);
    EXPECT_TRUE(Dialogs().empty());
    Run(300);
    EXPECT_FALSE(module_->StartupTimer->Running());
    Run(1000);
    ASSERT_EQ(Dialogs().size(), firstStart ? 1u : 0u);
    if (firstStart) {
      EXPECT_EQ(Dialogs()[0].caption, "Quillpost for Outlook Express");
      EXPECT_NE(Dialogs()[0].dialog, nullptr);
    }
    StopHost();
  }
}

}  // namespace
