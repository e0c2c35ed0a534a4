// Tests of the host's windows: the delayed content, the list view's answers, focus and keys.
#include <gtest/gtest.h>
#include <winapi.h>
#include <winsim/control.h>

#include <sstream>
#include <string>

#include "sim/host/Host.h"
#include "sim/host/Script.h"
#include "sim/host/ScriptRunner.h"

namespace {

// Holds one host over a small store with three messages in the Inbox and one empty folder. A test
// calls MakeHost() first and then starts the host, directly or by a script's start command.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    // A fatal failure here keeps the test's body from running.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  }
  void TearDown() override {
    // The host goes first, while COM is still initialized and its windows still exist.
    host_.reset();
    CoUninitialize();
    winsim::control::Reset();
  }
  // The reference stays valid until the next MakeHost() or TearDown(). The process name decides
  // which mail program the host poses as.
  sim::Host& MakeHost(const std::string& process = "msimn.exe") {
    sim::HostOptions options;
    options.processName = process;
    // The host writes to this stream as long as it lives, so the stream is declared before it.
    options.echo = &printed_;
    host_ = std::make_unique<sim::Host>(options);
    sim::Store store;
    inbox_ = store.CreateFolder(sim::Store::kRootId, u"Inbox", sim::FolderKind::Inbox);
    empty_ = store.CreateFolder(sim::Store::kRootId, u"Empty");
    for (const char16_t* subject : {u"one", u"two", u"three"}) {
      sim::Message m;
      m.headers[sim::header::Subject] = subject;
      m.parts.push_back({});
      ids_.push_back(store.AddMessage(inbox_, m));
    }
    // The store is moved away; after this the tests know its contents by the ids they kept.
    host_->GetSimulator().SetStore(std::move(store));
    return *host_;
  }
  // Returns 0 when the expectations held and 1 when some failed. Passing false leaves the host
  // running, so that a later Run() can go on from the same state.
  int Run(const std::string& text, bool shutdownAtEnd = true) {
    return sim::RunScript(*host_, sim::ParseScript(text, "t.oeh"), shutdownAtEnd);
  }

  // FindWindowExA takes a null parent to mean top-level windows. The guard stops that, so a nested
  // lookup whose outer window is absent gives null instead of a wrong match.
  static HWND Child(HWND parent, const char* cls) {
    return parent ? FindWindowExA(parent, nullptr, cls, nullptr) : nullptr;
  }

  std::ostringstream printed_;
  std::unique_ptr<sim::Host> host_;
  int inbox_ = 0, empty_ = 0;
  std::vector<int> ids_;
};

TEST_F(HostTest, TheContentWindowAppearsAfterTheDelay) {
  sim::Host& host = MakeHost();
  host.Start();
  HWND main = FindWindowA("Outlook Express Browser Class", nullptr);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main, host.Windows().MainWindow());
  EXPECT_EQ(host.GetSimulator().MainWindow(), main);
  char caption[64] = {};
  GetWindowTextA(main, caption, sizeof caption);
  EXPECT_STREQ(caption, "Outlook Express");
  EXPECT_EQ(GetActiveWindow(), main);

  // Nothing after 290 ms and the view after 310 ms: this puts the delay between the two. Other
  // tests wait 300 ms and rely on the list being there by then.
  host.Wait(290);
  EXPECT_EQ(Child(main, "Outlook Express Message View"), nullptr);
  host.Wait(20);
  HWND view = Child(main, "Outlook Express Message View");
  ASSERT_NE(view, nullptr);
  HWND list = Child(Child(view, "Outlook Express Message List"), "ATL:SysListView32");
  EXPECT_NE(list, nullptr);
  EXPECT_EQ(list, host.Windows().ListView());
  EXPECT_NE(Child(main, "SysTreeView32"), nullptr);
  EXPECT_NE(host.Output().find("host: content window shown"), std::string::npos);
}

TEST_F(HostTest, WindowsMailHasItsOwnCaption) {
  MakeHost("WinMail.exe").Start();
  char caption[64] = {};
  GetWindowTextA(host_->Windows().MainWindow(), caption, sizeof caption);
  EXPECT_STREQ(caption, "Windows Mail");
}

TEST_F(HostTest, TheListViewAnswersFromTheHostsFolderAndSelection) {
  sim::Host& host = MakeHost();
  host.Start();
  host.Wait(300);
  HWND list = host.Windows().ListView();
  ASSERT_NE(list, nullptr);
  // LVM_GETNEXTITEM looks after the given index, so -1 starts at the first row. It returns -1 when
  // there is no further match.
  auto next = [&](int from, UINT flags) {
    return static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, from, flags));
  };

  host.GetSimulator().SelectFolder(inbox_);
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(next(-1, LVNI_SELECTED), -1);
  EXPECT_EQ(next(-1, LVNI_ALL), 0);
  EXPECT_EQ(next(2, LVNI_ALL), -1);

  // Messages are selected by id but the list answers with rows. The second and third message are
  // rows 1 and 2, so the walk goes from -1 to 1, to 2 and back to -1.
  host.GetSimulator().SelectMessages({ids_[1], ids_[2]});
  EXPECT_EQ(next(-1, LVNI_SELECTED), 1);
  EXPECT_EQ(next(1, LVNI_SELECTED), 2);
  EXPECT_EQ(next(2, LVNI_SELECTED), -1);

  // Changing the folder drops the selection as well as the rows.
  host.GetSimulator().SelectFolder(empty_);
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_EQ(next(-1, LVNI_SELECTED), -1);
}

TEST_F(HostTest, KeysGoThroughTheKeyboardHooksToTheFocusedWindow) {
  MakeHost();
  // The host is left running because the second half sends another key to it with a hook
  // installed.
  EXPECT_EQ(Run("start\nwait 300\nselect folder Inbox\nfocus list\nkey Ctrl+S\nfocus tree\nkey Ctrl+S\n"
                "expect focus tree\n",
                false),
            0)
      << host_->Output();
  EXPECT_NE(host_->Output().find("host: key Ctrl+S reached message list"), std::string::npos)
      << host_->Output();
  EXPECT_NE(host_->Output().find("host: key Ctrl+S reached folder tree"), std::string::npos)
      << host_->Output();

  // A keyboard hook that swallows the key keeps it from the host.
  static int seen = 0;
  seen = 0;
  HHOOK hook = SetWindowsHookExA(
      WH_KEYBOARD,
      [](int code, WPARAM vk, LPARAM flags) -> LRESULT {
        // Bit 31 of the flags is set when a key is released, so a press counts once. Returning 1
        // swallows the S; everything else, the Ctrl key included, is passed on.
        if (code == HC_ACTION && vk == 'S' && !(flags & (1L << 31))) {
          ++seen;
          return 1;
        }
        return CallNextHookEx(nullptr, code, vk, flags);
      },
      nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  // The first half has already printed the same words, so the search must start after that output.
  std::size_t before = host_->Output().size();
  EXPECT_EQ(Run("focus list\nkey Ctrl+S\n"), 0);
  UnhookWindowsHookEx(hook);
  // Shows that the key did reach the hook; without this, a key that was never sent would pass the
  // next check too.
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(host_->Output().find("host: key Ctrl+S reached", before), std::string::npos) << host_->Output();
}

// With nothing selected the first Down takes row 0, "one"; the second moves to row 1, "two", which
// Enter then opens. The script checks both the host's selection and the list's row.
TEST_F(HostTest, ArrowKeysMoveTheHostsSelectionAndEnterOpensIt) {
  MakeHost();
  EXPECT_EQ(Run("start\nwait 300\nselect folder Inbox\nfocus list\nkey Down\nexpect selected one\nkey Down\n"
                "expect selected two\nexpect list selected 1\nkey Enter\nexpect window count 1\n"
                "expect window 1 subject two\n"),
            0)
      << host_->Output();
}

TEST_F(HostTest, AFailedExpectationNamesItsLineAndWhatWasFound) {
  MakeHost();
  EXPECT_EQ(Run("start\n\nexpect window count 2\nexpect no content\nexpect output contains FAILED\n"), 1);
  std::string printed = printed_.str();
  EXPECT_NE(printed.find("line 3: FAILED: expect window count 2\n  expected: 2 message windows\n"
                         "  found:    0 message windows\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("line 4: ok: expect no content"), std::string::npos) << printed;
  // The results themselves are not output the script can expect.
  EXPECT_NE(printed.find("line 5: FAILED: expect output contains FAILED"), std::string::npos) << printed;
  EXPECT_NE(printed.find("3 expectations, 2 failures"), std::string::npos) << printed;
}

}  // namespace
