// The interactive host without a terminal: completion, the change report, help and quit.
#include <gtest/gtest.h>
#include <winapi.h>
#include <winsim/control.h>

#include <sstream>
#include <string>
#include <vector>

#include "sim/Text.h"
#include "sim/host/Host.h"
#include "sim/host/Script.h"
#include "sim/host/ScriptRunner.h"
#include "sim/interactive/Changes.h"
#include "sim/interactive/Completion.h"
#include "sim/interactive/Session.h"

namespace {

using Words = std::vector<std::string>;

// The sample store, the host started and its content shown; lines go through a session.
class InteractiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    sim::HostOptions options;
    options.echo = &hostLines_;
    host_ = std::make_unique<sim::Host>(options);
    host_->GetSimulator().LoadStore(std::string(QP_SIM_SAMPLES) + "/store.json");
    // The stream the host echoes to is also given to the session; what the session prints goes to
    // out_, which the tests read.
    session_ = std::make_unique<sim::interactive::Session>(*host_, hostLines_, out_);
    session_->Begin();
  }
  void TearDown() override {
    // The session was given a reference to the host, so it must be gone before the host.
    session_.reset();
    host_.reset();
    CoUninitialize();
    winsim::control::Reset();
  }
  // What one line printed.
  std::string Type(const std::string& line) {
    // Emptied first, so that the result is the output of this line alone. Every line typed also
    // advances the session's line number, which its messages show.
    out_.str("");
    session_->Run(line);
    return out_.str();
  }
  // Asks for completions of the line without running it.
  Words Candidates(const std::string& line) { return session_->Complete(line).candidates; }

  std::ostringstream hostLines_, out_;
  std::unique_ptr<sim::Host> host_;
  std::unique_ptr<sim::interactive::Session> session_;
};

// Expected lists are complete and in order. The rows show the rules: case does not matter ("SELECT
// F"), a name with a space comes in quotes even if none was typed, and sorting ignores both case
// and quotes, so "folder" stands between Drafts and Inbox.
TEST_F(InteractiveTest, CompletesCommandWordsFoldersAndSubjectsWhereTheTableAllowsThem) {
  struct Row {
    const char* line;
    Words candidates;
  };
  const Row table[] = {
      {"", {}},  // filled below: every first word
      {"sel", {"select"}},
      {"SELECT F", {"folder"}},
      {"select ", {"folder", "message", "messages", "none"}},
      {"select folder Se", {"\"Sent Items\""}},
      {"select folder \"sent i", {"\"Sent Items\""}},
      {"select folder ar", {"Archive"}},
      {"select message Q", {"\"Quarterly report\""}},
      {"select messages \"Draft reply\" re", {"\"Re: Lunch on Friday?\""}},
      {"move folder Archive to r", {"root"}},
      {"focus ", {"list", "main", "tree", "window"}},
      {"answer dialog ", {"Abort", "Cancel", "Ignore", "No", "OK", "Retry", "Yes"}},
      {"show w", {"window", "windows"}},
      {"receive Hello in D", {"\"Deleted Items\"", "Drafts"}},
      {"receive Hello from x ", {"body", "in", "to"}},
      {"expect n", {"no", "not"}},
      {"expect no f", {"folder"}},  // not focus: it cannot be turned around
      {"expect window 1 ", {"body", "cc", "subject", "to"}},
      {"expect message count 2 in ",
       {"Archive", "\"Deleted Items\"", "Drafts", "folder", "Inbox", "Outbox", "Projects", "\"Sent Items\""}},
      {"wait 10 ", {"ms"}},
      {"frob ", {}},
      {"select folder Nowhere", {}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.line);
    Words got = Candidates(row.line);
    // The empty line offers every command, so six words are looked for and the comparison with the
    // row's empty list is skipped.
    if (std::string(row.line).empty()) {
      for (const char* first : {"start", "select", "expect", "help", "quit", "exit"})
        EXPECT_NE(std::find(got.begin(), got.end(), first), got.end()) << first;
      continue;
    }
    EXPECT_EQ(got, row.candidates);
  }
  // The start is where the replaced word begins. "select folder " has 14 characters, so an opening
  // quote at index 14 is replaced together with the word; with nothing typed yet it is the end of
  // the line.
  EXPECT_EQ(session_->Complete("select folder \"Sent I").start, 14u);
  EXPECT_EQ(session_->Complete("select folder ").start, 14u);
}

// A completed name must read back as the very folder or subject: quoted where it would read otherwise.
TEST_F(InteractiveTest, ACompletedNameReadsBackAsThatFolderOrMessage) {
  // The backslashes are escaped for C++ and again for the command: the last but one name is typed
  // as a\\b, and the quotes around hi are typed as \".
  for (const char* name : {"none", "7", "#8", "Say \\\"hi\\\"", "a\\\\b", "root"})
    Type(std::string("create folder \"") + name + "\"");
  for (const sim::FolderView& folder : host_->GetSimulator().FolderTree()) {
    // Entries at depth 0 are passed over; what lies below them is checked.
    if (folder.depth == 0) continue;
    const std::string name = sim::ToUtf8(folder.name);
    SCOPED_TRACE(name);
    // One letter may bring several candidates, as S does for Sent Items and the name beginning
    // with Say. It is enough that one of them leads back to this folder.
    Words got = Candidates("select folder " + name.substr(0, 1));
    ASSERT_FALSE(got.empty());
    bool found = false;
    for (const std::string& word : got) {
      auto command = sim::ParseCommand("select folder " + word, 1);
      ASSERT_TRUE(command.has_value());
      // Resolves the parsed word as a script would and compares ids, so a candidate that looks
      // right but names another folder does not count.
      found = found || sim::FindFolder(host_->GetSimulator(), command->folder) == folder.id;
    }
    EXPECT_TRUE(found) << "no candidate names it";
  }
  // Unquoted, "none" would select nothing and "7" message #7.
  for (const char* subject : {"none", "7", "#8", "Re: \\\"x\\\""})
    Type(std::string("receive \"") + subject + "\"");
  for (const sim::MessageView& message : host_->GetSimulator().MessageList()) {
    const std::string subject = sim::ToUtf8(message.subject);
    SCOPED_TRACE(subject);
    Words got = Candidates("select message " + subject.substr(0, 1));
    bool found = false;
    for (const std::string& word : got) {
      auto command = sim::ParseCommand("select message " + word, 1);
      ASSERT_TRUE(command.has_value());
      // An id of 0 means that the word was read as a subject and not as a number; an unquoted 7
      // would have come back as id 7. Exactly one message must have been named.
      found = found || (command->messages.size() == 1 && command->messages[0].id == 0 &&
                        command->messages[0].subject == subject);
    }
    EXPECT_TRUE(found) << "no candidate names it";
  }
}

// The order of the lines matters twice: each report is the difference from the state the line
// before left, and the numbers in the messages count the lines typed so far.
TEST_F(InteractiveTest, EachLinePrintsItsOutputAndWhatItChanged) {
  std::string out = Type("select message \"Quarterly report\"");
  EXPECT_NE(out.find("host: 1 message selected\n"), std::string::npos) << out;
  // A changed line appears as it was with "-" and as it is with "+". The heading above it did not
  // change and gets two spaces instead.
  EXPECT_NE(out.find("  Messages in \"Inbox\" (* selected):\n"
                     "-     #1 \"Quarterly report\" from \"Ann Smith <ann@example.com>\"\n"
                     "+   * #1 \"Quarterly report\" from \"Ann Smith <ann@example.com>\"\n"),
            std::string::npos)
      << out;

  out = Type("open");
  EXPECT_NE(out.find("host: opened window 1"), std::string::npos) << out;
  // The placeholder for an empty section counts as a line, so it is reported as gone when the
  // first window opens.
  EXPECT_NE(out.find("  Message windows:\n-   (none)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n+   window 1: read, message #1, subject \"Quarterly report\""), std::string::npos)
      << out;

  out = Type("edit window 1 body \"changed\"");
  EXPECT_NE(out.find("+   body \"changed\""), std::string::npos) << out;

  EXPECT_EQ(Type("wait 10"), "(nothing changed)\n");
  EXPECT_EQ(Type("# a comment"), "");
  EXPECT_EQ(Type("select folder Nowhere"), "line 6: cannot select folder Nowhere: no folder \"Nowhere\"\n");
  EXPECT_EQ(Type("frob"), "line 7: unknown command \"frob\"\n");
  EXPECT_EQ(Type("expect window count 1"), "line 8: ok: expect window count 1\n");

  // A section that goes goes with its lines, under no heading of what stays.
  out = Type("close window 1");
  EXPECT_NE(out.find("- Window 1:\n-   body \"changed\"\n"), std::string::npos) << out;
  // The dialogs' section stays and comes before the closed window, so it must not appear as the
  // heading of the lines that went.
  EXPECT_EQ(out.find("Dialogs shown"), std::string::npos) << out;
}

// Run() returns false to say that the session is over, but the host runs on until End(). End()
// prints the totals, shuts the host down and returns 0 as no expectation failed.
TEST_F(InteractiveTest, QuitEndsTheSessionAndShutsTheHostDown) {
  EXPECT_TRUE(session_->Run("expect folder Inbox"));
  EXPECT_FALSE(session_->Run("exit"));
  EXPECT_TRUE(host_->Running());
  out_.str("");
  EXPECT_EQ(session_->End(), 0);
  EXPECT_FALSE(host_->Running());
  EXPECT_NE(out_.str().find("oehost: interactive: 1 expectation, 0 failures"), std::string::npos)
      << out_.str();
}

// Headings are told by indentation. A changed line brings along the unchanged lines it stands
// under, once for a group, and nothing else of the text.
TEST(InteractiveChanges, KeepOnlyTheChangedLinesUnderTheirHeadings) {
  const std::string before =
      "Menus:\n  File\n    \"Open\"\n  Message\n    \"New\"\n    \"Send\" disabled\nFocus: main\n";
  struct Row {
    const char* name;
    std::string after;
    std::size_t limit;
    Words lines;
  };
  // In the third row, 12 is the length of "Focus: main" with its line break, which is cut off to
  // put a menu before it. There the gone line comes first, then the new ones at the same place. In
  // the last row the limit of 2 covers a heading and one change, while the 7 counts changes alone:
  // six lines gone and one new.
  const Row table[] = {
      {"nothing", before, 40, {}},
      {"one entry",
       "Menus:\n  File\n    \"Open\"\n  Message\n    \"New\"\n    \"Send\"\nFocus: main\n",
       40,
       {"  Menus:", "    Message", "-     \"Send\" disabled", "+     \"Send\""}},
      {"an added menu and a top line",
       before.substr(0, before.size() - 12) + "  Tools\n    \"Options\"\nFocus: list\n",
       40,
       {"- Focus: main", "  Menus:", "+   Tools", "+     \"Options\"", "+ Focus: list"}},
      {"cut at the limit",
       "Menus:\nFocus: list\n",
       2,
       {"  Menus:", "-   File", "  ... (7 lines changed in all: show prints everything)"}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(sim::interactive::ChangedLines(before, row.after, row.limit), row.lines);
  }
}

// The headings of a gone line come from the old text. In the first case its heading went too and
// is marked "-"; in the second both headings are still there and are printed unmarked.
TEST(InteractiveChanges, AGoneLineSitsUnderWhatHeadedItBefore) {
  EXPECT_EQ(sim::interactive::ChangedLines("Dialogs shown:\n  (none)\nWindow 1:\n  body \"x\"\n",
                                           "Dialogs shown:\n  (none)\n", 40),
            (Words{"- Window 1:", "-   body \"x\""}));
  EXPECT_EQ(sim::interactive::ChangedLines("Folders:\n  Inbox\n    Old\nFocus: list\n",
                                           "Folders:\n  Inbox\nFocus: list\n", 40),
            (Words{"  Folders:", "    Inbox", "-     Old"}));
}

// A folder of thousands of messages replaced by another: reported as gone and new, cut at the limit.
TEST(InteractiveChanges, MoreDifferencesThanTheSearchFollowsAreAllGoneAndAllNew) {
  std::string before = "Messages:\n", after = "Messages:\n";
  // The numbers agree but no old line equals a new one, so 3000 lines are gone and 3000 are new,
  // 6000 in all. The first and last lines are the same in both texts and are not counted.
  for (int i = 0; i < 3000; ++i) {
    before += "  #" + std::to_string(i) + " old\n";
    after += "  #" + std::to_string(i) + " new\n";
  }
  before += "Focus: list\n";
  after += "Focus: list\n";
  EXPECT_EQ(sim::interactive::ChangedLines(before, after, 3),
            (Words{"  Messages:", "-   #0 old", "-   #1 old",
                   "  ... (6000 lines changed in all: show prints everything)"}));
}

// The result is what may be put into the line at once when several candidates are left. A quote or
// space they share belongs to it.
TEST(InteractiveCompletion, TheCommonBeginningNeverSplitsACharacter) {
  EXPECT_EQ(sim::interactive::CommonPrefix({"\"Sent Items\"", "\"Sent Mail\""}), "\"Sent ");
  // The escape \x84 ends at the r because r is no hex digit. A letter from a to f in that place
  // would become part of the number.
  EXPECT_EQ(sim::interactive::CommonPrefix({"\xC3\x84rger", "\xC3\x84rmel"}), "\xC3\x84r");
  // Just the byte C3 is shared, half a character in UTF-8, so it is dropped and nothing remains.
  EXPECT_EQ(sim::interactive::CommonPrefix({"\xC3\x84", "\xC3\x96"}), "");  // Ä and Ö share a first byte
  EXPECT_EQ(sim::interactive::CommonPrefix({}), "");
}

// Words are matched without regard to case and by their beginnings, anywhere in a row, and a row
// must match all words given.
TEST(Help, ListsTheTableOrTheRowsWithTheWordsGiven) {
  std::string all = sim::HelpText({});
  // Ties the help to the syntax table: an entry added there must show up in the full list as a row
  // of its own, indented by four spaces.
  for (const sim::SyntaxEntry& entry : sim::CommandSyntax())
    EXPECT_NE(all.find("    " + entry.syntax + "\n"), std::string::npos) << entry.syntax;

  std::string folder = sim::HelpText({"FOLDER"});
  EXPECT_NE(folder.find("    rename folder F to NAME\n"), std::string::npos) << folder;
  // The sign takes the place of two of the four leading spaces, so the rows still line up.
  EXPECT_NE(folder.find("  \u00ac expect folder F\n"), std::string::npos) << folder;
  EXPECT_EQ(folder.find("start"), std::string::npos) << folder;

  std::string two = sim::HelpText({"expect", "message"});
  EXPECT_NE(two.find("expect message count N in [folder] F"), std::string::npos) << two;
  // The row for deleting a message has just one of the two words, so it is left out.
  EXPECT_EQ(two.find("delete message"), std::string::npos) << two;

  std::string begun = sim::HelpText({"sel"});
  EXPECT_NE(begun.find("    select folder F\n"), std::string::npos) << begun;
  // "sel" also begins "selected", which is the second word of this row.
  EXPECT_NE(begun.find("    expect selected M M ... / expect selected none\n"), std::string::npos) << begun;
  EXPECT_EQ(begun.find("delete"), std::string::npos) << begun;

  // With no match the whole answer is this one sentence, not an empty text.
  EXPECT_EQ(sim::HelpText({"frob"}), "No command or expectation with \"frob\" (help lists the commands)\n");
}

// A quit inside a script must stop it there without counting as a failure: the echo after it
// neither runs nor is printed.
TEST(Quit, EndsAScriptThereAndTheHostShutsDown) {
  winsim::control::Reset();
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  {
    // Declared before the host, which writes to it until it is destroyed. The surrounding block
    // ends the host before COM is uninitialized.
    std::ostringstream printed;
    sim::HostOptions options;
    options.echo = &printed;
    sim::Host host(options);
    EXPECT_EQ(sim::RunScript(host, sim::ParseScript("start\nhelp quit\nquit\necho after\n", "t.oeh")), 0);
    EXPECT_EQ(printed.str().find("after"), std::string::npos) << printed.str();
    // The help row, the echoed command and the notice must follow each other directly, so this
    // also checks that help printed just the one row at its end.
    EXPECT_NE(printed.str().find("    quit / exit\n> quit\n(quit: shutting down)"), std::string::npos)
        << printed.str();
    EXPECT_FALSE(host.Running());
  }
  CoUninitialize();
  winsim::control::Reset();
}

}  // namespace
