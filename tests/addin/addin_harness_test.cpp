// The add-in harness's invariant checker: quiet on the command's own work, and loud on each kind of harm done
// behind its back.
#include <winapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "addin_harness.h"
#include "oeapi/Contract.h"
#include "qp/com/com.h"
#include "quillpost/QuillpostOE_IMPL.h"
#include "zeb/Application.h"

namespace {

using qp::harness::AddinHarness;
using qp::harness::Via;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr int kInbox = 2;
constexpr int kProjects = 7;
constexpr int kKickOff = 5;  // marked, in Projects

// One string lets a single HasSubstr search every reported problem, and it serves as the failure
// text as well.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(AddinHarnessTest, TheCommandsOwnWorkByEveryWayIsNoProblem) {
  for (const Via via : {Via::Menu, Via::Button, Via::Key}) {
    SCOPED_TRACE(static_cast<int>(via));
    // Each way of giving the command gets a fresh harness, so copies and problems of one pass
    // cannot colour the next.
    AddinHarness h;
    h.Start();
    h.SelectFolder(kProjects);
    h.SelectMessages({kKickOff});
    const long closed = h.Command(via);
    ASSERT_NE(closed, 0);
    ASSERT_EQ(h.Copies().size(), 1u);
    // Closing the window unsent must take its copy away, which is why the one copy counted above
    // is gone below.
    EXPECT_TRUE(h.Close(closed));
    EXPECT_THAT(h.Copies(), IsEmpty());
    h.SelectFolder(kInbox);
    h.SelectMessages({1});
    const long sent = h.Command(via);
    ASSERT_NE(sent, 0);
    EXPECT_TRUE(h.Edit(sent, u"Again", u"changed"));
    EXPECT_TRUE(h.Send(sent));
    // The sent copy is the user's now.
    EXPECT_THAT(h.Copies(), IsEmpty());
    // From here the user's own mail and folders change, but through harness actions, which the
    // checker must accept. The cases of the next test alter the store directly instead.
    h.Receive(kInbox);
    h.DeleteMessage(2);
    EXPECT_NE(h.CreateFolder(kInbox, u"New"), 0);
    h.DeleteFolder(kProjects);
    // Stop comes before the problems are read, so that those found at shutdown count too.
    h.Stop();
    EXPECT_THAT(h.Problems(), IsEmpty()) << Joined(h.Problems());
  }
}

// Each case does harm the add-in might do, the way the add-in would (no harness action), and names the
// problem the checker must report.
TEST(AddinHarnessTest, EachKindOfHarmIsReported) {
  const struct {
    const char* name;
    std::function<void(AddinHarness&)> harm;
    const char* problem;
  } cases[] = {
      {"original deleted", [](AddinHarness& h) { h.Sim().GetStore().RemoveMessage(kKickOff); },
       "message #5 of the user is gone"},
      {"original changed", [](AddinHarness& h) { h.Sim().GetStore().SetState(1, 8); },
       "message #1 of the user changed: state 0 became 8"},
      {"text changed",
       [](AddinHarness& h) {
         // The message is taken out, edited and put back under the same id with only its subject
         // altered, so the report must blame the headers.
         sim::Message m = h.Sim().GetStore().FindMessage(1).ToMessage();
         m.headers[sim::header::Subject] += u" (edited)";
         h.Sim().GetStore().ReplaceContent(1, m);
       },
       "message #1 of the user changed: its headers changed"},
      {"mark turned on", [](AddinHarness& h) { h.Sim().GetStore().SetMarked(1, true); },
       "message #1 of the user changed: its mark was turned on"},
      {"record leaked",
       [](AddinHarness& h) {
         // A record that no longer awaits a window and names one that was never opened looks like
         // one left behind after its window closed.
         quillpost::TQuillpostMailProperty* entry = h.Module()->Properties->Add();
         entry->AwaitingWindow = false;
         entry->MsgWndId = 4242;
       },
       "outlived its window 4242"},
      {"record never bound", [](AddinHarness& h) { h.Module()->Properties->Add(); },
       "awaits a window but is not the pending one"},
      {"copy deleted with no window closed",
       [](AddinHarness& h) {
         h.SelectFolder(kInbox);
         h.SelectMessages({1});
         h.Command(Via::Menu);
         // The copy is removed while its window is still open, so no unsent close accounts for the
         // loss.
         h.Sim().GetStore().RemoveMessage(h.Copies().at(0));
       },
       "was deleted though no window closed unsent"},
      {"foreign registry key",
       [](AddinHarness&) {
         HKEY key = nullptr;
         // The key is a sibling of the add-in's own, under the same parent. A failing ASSERT here
         // leaves only the lambda, and the loop goes on.
         ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Zebworks\\Other", 0, nullptr, 0, KEY_WRITE,
                                   nullptr, &key, nullptr),
                   ERROR_SUCCESS);
         RegCloseKey(key);
       },
       "registry key added outside ours: HKEY_CURRENT_USER\\Software\\Zebworks\\Other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AddinHarness h;
    h.Start();
    // The checker must be quiet before the harm, or a problem found afterwards would prove
    // nothing.
    ASSERT_THAT(h.Problems(), IsEmpty()) << Joined(h.Problems());
    c.harm(h);
    h.Run(10);
    // Only a part of the text is looked for, because one harm may break several invariants and be
    // reported more than once.
    EXPECT_THAT(Joined(h.Problems()), HasSubstr(c.problem));
  }
}

TEST(AddinHarnessTest, OurOwnKeysMayChange) {
  AddinHarness h;
  h.Start();
  HKEY key = nullptr;
  // The new key lies below the add-in's own key, so the rule that reports a foreign key must let
  // it pass.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Zebworks\\Quillpost for Outlook Express\\Below", 0,
                            nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Closed at once, so that only the key's creation is being tested and not an open handle.
  RegCloseKey(key);
  h.Run(10);
  EXPECT_THAT(h.Problems(), IsEmpty()) << Joined(h.Problems());
}

TEST(AddinHarnessTest, AnOEAPIObjectHeldPastShutdownIsReported) {
  AddinHarness h;
  h.Start();
  qp::com::ComPtr<oeapi::IOEFolder> folder;
  h.Module()->OEApplication()->FolderManager()->GetFolder(kInbox, folder);
  ASSERT_TRUE(folder);
  // The folder pointer is still held here, and that single reference is the 1 in the expected
  // report.
  h.Stop();
  EXPECT_THAT(Joined(h.Problems()), HasSubstr("1 OEAPI object(s) still held after shutdown"));
  // Released only after the check, while the harness still exists.
  folder.reset();
}

TEST(AddinHarnessTest, ARegistryKeyLeftOpenIsReported) {
  AddinHarness h;
  h.Start();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Zebworks\\Quillpost for Outlook Express", 0,
                            nullptr, 0, KEY_READ, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The handle stays open across the shutdown on purpose; it is closed only once the report has
  // been checked.
  h.Stop();
  EXPECT_THAT(Joined(h.Problems()), HasSubstr("open registry keys: "));
  RegCloseKey(key);
}

}  // namespace
