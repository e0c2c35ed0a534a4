// The random sessions' checker against real oehost runs: it passes a clean session and names each broken
// invariant, so a seed cannot pass by a checker that looks at nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "session.h"

namespace {

namespace fs = std::filesystem;
using scenarios::Outcome;

// Checks the checker in both directions against output of a real oehost on the sample store: an
// untouched run must yield no problem, and each harmed one must yield a problem naming the harm.
// The fixture discovers the store into view_, from which the first two tests generate their
// sessions; the third writes its own script by hand, because it needs the add-in registered. Most
// harms are edits to the saved output of one clean run, so they need no further run of the host
// and differ from it in a single respect.
class SessionCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing variable ends SetUp here, before a path is built from a null pointer; googletest
    // then skips the test body.
    const char* bin = std::getenv("QP_BIN_DIR");
    ASSERT_NE(bin, nullptr) << "QP_BIN_DIR names the folder of oehost";
    how_.oehost = fs::path(bin) / "oehost";
    how_.store = fs::path(QP_SIM_SAMPLES) / "store.json";
    // The process id keeps test processes that run at the same time out of each other's files.
    how_.dir = fs::temp_directory_path() / ("session_check_test_" + std::to_string(::getpid()));
    fs::create_directories(how_.dir);
    // Comes last, since Discover calls Run, which needs how_ filled in and its directory made.
    view_ = scenarios::Discover([&](const std::string& script) { return Run(script); });
  }
  // Also runs when SetUp stopped early; how_.dir is then still empty and remove_all finds nothing
  // to remove.
  void TearDown() override { fs::remove_all(how_.dir); }

  // No plug-in: a registry file of its own, fresh for every run.
  Outcome Run(const std::string& script) {
    // On the first run there is no such file yet; remove then returns false and does not throw.
    fs::remove(how_.dir / "r.reg");
    return scenarios::RunOehost(how_, how_.dir / "r.reg", script, "run");
  }

  scenarios::OehostRun how_;
  scenarios::HostView view_;
};

// A part of a line is enough, as problem lines also carry ids and commands around the text looked
// for.
bool Names(const std::vector<std::string>& problems, const std::string& text) {
  for (const std::string& p : problems)
    if (p.find(text) != std::string::npos) return true;
  return false;
}

TEST_F(SessionCheckTest, TheSampleStoreIsSeenAndASeedAlwaysWritesTheSameSession) {
  // Fatal on a mismatch, because the next lines index folders[6].
  ASSERT_EQ(view_.folders.size(), 7u);
  EXPECT_EQ(view_.folders[6].name, "Archive");
  EXPECT_EQ(view_.folders[6].depth, 2);
  EXPECT_EQ(view_.messages["Inbox"].size(), 3u);
  EXPECT_EQ(scenarios::Generate(view_, 42, 30).script, scenarios::Generate(view_, 42, 30).script);
  // Guards against a generator that ignores its seed, which the comparison above would let
  // through.
  EXPECT_NE(scenarios::Generate(view_, 42, 30).script, scenarios::Generate(view_, 43, 30).script);
}

TEST_F(SessionCheckTest, ACleanSessionPassesAndEachBrokenInvariantIsNamed) {
  const scenarios::Session session = scenarios::Generate(view_, 7, 30);
  const Outcome clean = Run(session.script);
  // Fatal, since a problem already present in the clean run could be mistaken below for the one a
  // row provokes.
  ASSERT_EQ(scenarios::Check(session, clean), std::vector<std::string>{}) << clean.out;

  // A message deleted behind the script's back: the session's own steps plus one delete it does not know.
  int victim = 0;
  // Messages the session may itself delete or send are passed over: NoMessageLost excuses those,
  // so their loss would go unnamed. The last match wins, and 0 means there was none.
  for (const auto& [folder, list] : view_.messages)
    for (const scenarios::ListedMessage& m : list)
      if (!session.deletedByScript.count(m.id) && !session.sentIfDraft.count(m.id) &&
          folder != "Deleted Items")
        victim = m.id;
  ASSERT_NE(victim, 0);
  std::string script = session.script;
  const std::string after = std::string("echo \"") + scenarios::kAfterMark + "\"\n";
  // Placed right before the closing mark, the delete still belongs to the session and the listing
  // after the mark shows its effect.
  script.insert(script.find(after), "delete message #" + std::to_string(victim) + "\n");
  const std::vector<std::string> lost = scenarios::Check(session, Run(script));
  // The blank after the number keeps #1 from matching #12. Both "was lost" and "was moved to"
  // satisfy this.
  EXPECT_TRUE(Names(lost, "message #" + std::to_string(victim) + " ")) << ::testing::PrintToString(lost);

  struct Row {
    const char* what;
    void (*spoil)(Outcome&);
    const char* named;
  };
  const Row rows[] = {
      {"a script error", [](Outcome& o) { o.exitCode = 2; }, "exited with 2"},
      {"a crash", [](Outcome& o) { o.exitCode = -1; }, "signal"},
      {"a sanitizer report", [](Outcome& o) { o.err += "==1==ERROR: AddressSanitizer: heap-use-after-free"; },
       "sanitizer"},
      {"no shutdown", [](Outcome& o) { o.out.erase(o.out.find("host: shut down\n")); }, "host: shut down"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh copy for each row, so that one harm cannot answer for the next.
    Outcome spoilt = clean;
    row.spoil(spoilt);
    EXPECT_TRUE(Names(scenarios::Check(session, spoilt), row.named))
        << ::testing::PrintToString(scenarios::Check(session, spoilt));
  }
}

// The add-in's invariants, against a run of the add-in itself: the command by menu with its window closed,
// by button with its window sent.
TEST_F(SessionCheckTest, TheAddinsCleanRunPassesAndEachHarmToItsCopiesOrTheRegistryIsNamed) {
  // Kept apart from r.reg, which Run deletes.
  const fs::path registered = how_.dir / "addin.reg";
  const std::string command = "WINSIM_REGISTRY='" + registered.string() + "' '" +
                              (how_.oehost.parent_path() / "regsvr32").string() + "' /s '" +
                              (how_.oehost.parent_path() / "QuillpostOE.so").string() + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  scenarios::Session session;
  session.sends = true;
  // Window 1 is closed unsent, so its copy #6 must go; window 2 is sent, so its copy #7 must stay.
  // The folders listed after the last mark have to hold all the store's messages, because
  // NoMessageLost compares their number with the counts printed by "show folders".
  session.script =
      std::string("start\nwait 400\necho \"") + scenarios::kBeforeMark +
      "\"\nselect folder \"Inbox\"\nshow messages\necho \"" + scenarios::kSessionMark +
      "\"\nselect message #1\nclick menu \"Message/Quillpost...     Ctrl+S\"\nwait 200\nclose window 1\n"
      "select message #1\nclick button \"Quillpost...\"\nwait 200\nsend window 2\necho \"" +
      scenarios::kAfterMark +
      "\"\nselect folder \"Inbox\"\nshow messages\nselect folder \"Sent Items\"\nshow messages\n"
      "select folder \"Projects\"\nshow messages\nselect folder \"Archive\"\nshow messages\n"
      "show folders\nshutdown\n";
  // Discover's runs in SetUp used the same path, and without the option copy_file fails on an
  // existing target.
  fs::copy_file(registered, how_.dir / "r.reg", fs::copy_options::overwrite_existing);
  const Outcome clean = scenarios::RunOehost(how_, how_.dir / "r.reg", session.script, "addin");
  // Shows that the add-in really ran: without it there would be no copies and the copy invariants
  // would pass on nothing.
  ASSERT_NE(clean.out.find("host: plug-in deleted message #6\n"), std::string::npos) << clean.out;
  ASSERT_EQ(scenarios::Check(session, clean), std::vector<std::string>{}) << clean.out;

  // Each row puts a line into the output (before `at`, the first line that starts so) or takes one out.
  struct Row {
    const char* what;
    const char* at;
    const char* insert;
    const char* remove;
    const char* named;
  };
  // In the second row the deletion of #6 moves from the close to just before "> wait 200". It is
  // then judged with the click before it, during which no window closed. The sent-copy row adds a
  // close of window 2 as well, so that the sending of #7 is the one thing left to object to.
  const Row rows[] = {
      {"a user's message deleted", "host: window 1 closed", "host: plug-in deleted message #2\n", "",
       "deleted message #2 at \"close window 1\": it is no copy of its own"},
      {"a copy deleted with no window closed", "> wait 200", "host: plug-in deleted message #6\n",
       "host: plug-in deleted message #6\n", "no window closed unsent then"},
      {"a sent copy deleted", "> echo \"@@ after",
       "> close window 2\nhost: window 2 closed\nhost: plug-in deleted message #7\n", "",
       "the copy was sent"},
      {"a message moved", "host: window 1 closed", "host: plug-in moved message #1 to folder 5\n", "",
       "moved message #1"},
      {"a copy left with no window", "> select folder \"Sent Items\"",
       "    #6 \"Quarterly report\" from \"Ann Smith <ann@example.com>\"\n",
       "host: plug-in deleted message #6\n", "copies left in their folders (first #6) with 0 windows open"},
      {"a foreign key", "host: shut down", "host: registry key added: HKEY_CURRENT_USER\\Software\\Other\n",
       "", "Software\\Other"},
      {"values on the way to our key", "host: shut down",
       "host: registry key changed: HKEY_CURRENT_USER\\Software\\Zebworks\n", "",
       "changed: HKEY_CURRENT_USER\\Software\\Zebworks"},
      {"objects held", "host: shut down",
       "host: 2 OEAPI objects still held after the plug-ins were released\n", "",
       "2 OEAPI objects still held"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Outcome spoilt = clean;
    // Taken out before the insertion point is searched, as erasing shifts the positions behind it
    // and the inserted line may be the same text.
    if (*row.remove) {
      const size_t gone = spoilt.out.find(row.remove);
      ASSERT_NE(gone, std::string::npos);
      spoilt.out.erase(gone, std::string(row.remove).size());
    }
    // The newline in front ties the match to the start of a line; at + 1 then inserts after that
    // newline.
    size_t at = spoilt.out.find(std::string("\n") + row.at);
    ASSERT_NE(at, std::string::npos);
    spoilt.out.insert(at + 1, row.insert);
    const std::vector<std::string> problems = scenarios::Check(session, spoilt);
    EXPECT_TRUE(Names(problems, row.named)) << ::testing::PrintToString(problems) << "\n" << spoilt.out;
  }
}

}  // namespace
