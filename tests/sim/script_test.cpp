// Tests of the oehost script parser: good lines and what they mean, bad lines and their messages.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/host/Script.h"

namespace {

// Feeds script text to sim::ParseScript and checks either the commands that come out or the exact
// error text. Good lines are compared through sim::Describe, which turns a parsed command back
// into one line, so a single string covers its kind, arguments, folder and window. Bad scripts
// must throw sim::ScriptError, whose message starts with the script's name and the line. A last
// group reads the tables of docs/oehost.md and holds them against the parser's own syntax lists,
// so a change of syntax needs the parser, these tables and the document changed together. A
// GoodLine pairs one input line with the description expected for it.
struct GoodLine {
  const char* line;
  const char* described;
};

TEST(ScriptParser, GoodLinesMeanWhatTheySay) {
  // Quotes change the meaning of a word. In select messages, 3 and #5 are ids while "12" in quotes
  // is a subject; journal limit 20 sets a limit, while journal "limit" is a text to look for.
  // Keywords match in any case, and key names come out in one spelling, so ctrl+shift+s is
  // described as Ctrl+Shift+S. echo keeps the blanks inside its text. Describe leaves out a number
  // that is 0: expect plugins 0 gives just "expect plugins", whereas expect list selected none
  // carries n=-1 and so stays distinct from item 0.
  const GoodLine table[] = {
      {"start", "start"},
      {"  shutdown  ", "shutdown"},
      {"wait 300", "wait n=300"},
      {"wait 50 ms", "wait n=50"},
      {"echo hello   world", "echo \"hello   world\""},
      {"echo \"quoted\"", "echo \"quoted\""},
      {"echo", "echo"},
      {"select folder Inbox", "select-folder folder=\"Inbox\""},
      {"SELECT FOLDER \"Sent Items\"", "select-folder folder=\"Sent Items\""},
      {"select message \"Hello there\"", "select-messages \"Hello there\""},
      {"select messages 3 #5 Hello", "select-messages #3 #5 \"Hello\""},
      {"select messages \"12\"", "select-messages \"12\""},
      {"select none", "select-messages"},
      {"select messages none", "select-messages"},
      {"focus list", "focus @list"},
      {"focus tree", "focus @tree"},
      {"focus main", "focus @main"},
      {"focus window 2", "focus @window 2"},
      {"activate window 1", "activate @window 1"},
      {"key Ctrl+S", "key Ctrl+S"},
      {"key ctrl+shift+s", "key Ctrl+Shift+S"},
      {"key Alt+F4", "key Alt+F4"},
      {"key Enter", "key Enter"},
      {"key Ctrl+S repeat 3", "key Ctrl+S n=3"},
      {"key S repeat 100000", "key S n=100000"},
      {"click menu Message/Quillpost...", "click-menu \"Message/Quillpost...\""},
      {"click menu \"File/Save As...\" in window 2", "click-menu \"File/Save As...\" @window 2"},
      {"click button Quillpost...", "click-button \"Quillpost...\""},
      {"click button Send in window 2", "click-button \"Send\" @window 2"},
      {"open", "open"},
      {"open message \"Hello\"", "open \"Hello\""},
      {"open message 7", "open #7"},
      {"compose", "compose"},
      {"edit window 1 subject \"New \\\"one\\\"\"", "edit \"New \"one\"\" field=subject @window 1"},
      {"edit window 3 body \"line 1\\nline 2\"", "edit \"line 1\nline 2\" field=body @window 3"},
      {"send window 1", "send @window 1"},
      {"close window 4", "close @window 4"},
      {"receive \"News\" from a@b.example body \"Hi\" in Inbox",
       "receive \"News\" folder=\"Inbox\" from=\"a@b.example\" body=\"Hi\""},
      {"receive Plain", "receive \"Plain\""},
      {"create folder Projects", "create-folder \"Projects\""},
      {"create folder \"Old mail\" in Projects", "create-folder \"Old mail\" folder=\"Projects\""},
      {"rename folder Projects to Work", "rename-folder \"Work\" folder=\"Projects\""},
      {"move folder Work to Inbox", "move-folder \"Inbox\" folder=\"Work\""},
      {"move folder Work to root", "move-folder \"\" folder=\"Work\""},
      {"delete folder Work", "delete-folder folder=\"Work\""},
      {"delete message \"Hello\"", "delete-message \"Hello\""},
      {"answer dialog OK", "answer-dialog n=1 \"OK\""},
      {"answer dialog no", "answer-dialog n=7 \"no\""},
      {"show", "show"},
      {"show menus", "show field=menus"},
      {"show window 2", "show @window 2"},
      {"journal", "journal"},
      {"journal IOEToolbar.", "journal \"IOEToolbar.\""},
      {"journal clear", "journal-clear"},
      {"journal limit 20", "journal-limit n=20"},
      {"journal \"limit\"", "journal \"limit\""},
      {"expect window count 1", "expect window-count n=1"},
      {"expect message \"Subject\" in folder Inbox", "expect message \"Subject\" folder=\"Inbox\""},
      {"expect no message \"Subject\" in Inbox", "expect not message \"Subject\" folder=\"Inbox\""},
      {"expect message count 3 in folder Inbox", "expect message-count n=3 folder=\"Inbox\""},
      {"expect folder Work", "expect folder folder=\"Work\""},
      {"expect no folder Work", "expect not folder folder=\"Work\""},
      {"expect menu Message/Quillpost... enabled", "expect menu \"Message/Quillpost...\" state=enabled"},
      {"expect button Send present in window 1", "expect button \"Send\" state=present @window 1"},
      {"expect dialog \"Some third-party tool\"", "expect dialog \"Some third-party tool\""},
      {"expect no dialog text with blanks", "expect not dialog \"text with blanks\""},
      {"expect dialog count 0", "expect dialog-count"},
      {"expect journal contains IOEAPIObj.ReleaseToolbars()",
       "expect journal-contains \"IOEAPIObj.ReleaseToolbars()\""},
      {"expect journal lacks HostMenu.", "expect not journal-contains \"HostMenu.\""},
      {"expect output contains host: key Ctrl+S reached message list",
       "expect output-contains \"host: key Ctrl+S reached message list\""},
      {"expect selected \"A\" 4", "expect selected \"A\" #4"},
      {"expect selected none", "expect selected"},
      {"expect focus list", "expect focus @list"},
      {"expect active window 1", "expect active @window 1"},
      {"expect content shown", "expect content"},
      {"expect no content", "expect not content"},
      {"expect list items 3", "expect list-items n=3"},
      {"expect list selected none", "expect list-selected n=-1"},
      {"expect list selected 2", "expect list-selected n=2"},
      {"expect plugins 0", "expect plugins"},
      {"expect sent \"Hello\"", "expect sent \"Hello\""},
      {"expect window 1 subject \"Re: x\"", "expect window-field \"Re: x\" field=subject @window 1"},
  };
  // The trace names the row in any failure message, since the whole table shares one set of
  // checks.
  for (const auto& row : table) {
    SCOPED_TRACE(row.line);
    sim::Script script = sim::ParseScript(row.line, "t.oeh");
    // Fatal, because the next lines read commands[0], which doesn't exist if the parser returned
    // nothing.
    ASSERT_EQ(script.commands.size(), 1u);
    EXPECT_EQ(sim::Describe(script.commands[0]), row.described);
    EXPECT_EQ(script.commands[0].line, 1);
  }
}

TEST(ScriptParser, CommentsAndBlankLinesAreSkippedAndLinesKeepTheirNumbers) {
  sim::Script script =
      sim::ParseScript("# a comment\n\n   # indented comment\r\nstart\r\n\nwait 10\n", "s.oeh");
  ASSERT_EQ(script.commands.size(), 2u);
  EXPECT_EQ(script.commands[0].line, 4);
  // The stored source has lost the \r of its line ending.
  EXPECT_EQ(script.commands[0].source, "start");
  EXPECT_EQ(script.commands[1].line, 6);
  EXPECT_EQ(script.name, "s.oeh");
}

TEST(ScriptParser, KeyChordsCarryTheirKeyAndModifiers) {
  sim::KeyChord chord = sim::ParseKeyChord("Ctrl+Shift+S");
  // The keys are Windows virtual-key codes: 0x53 is S, 0x79 is F10 and 0x2E is Delete. A letter's
  // code is that of its capital, and Shift is carried in its own flag.
  EXPECT_EQ(chord.vk, 0x53u);
  EXPECT_TRUE(chord.ctrl);
  EXPECT_TRUE(chord.shift);
  EXPECT_FALSE(chord.alt);
  EXPECT_EQ(sim::ParseKeyChord("F10").vk, 0x79u);
  EXPECT_EQ(sim::ParseKeyChord("delete").vk, 0x2Eu);
}

// The script may span several lines; the message is the complete text of the exception, with its
// "t.oeh:" and line number in front.
struct BadLine {
  const char* script;
  const char* message;
};

TEST(ScriptParser, BadLinesAreRefusedWithTheLineAndAReadableMessage) {
  const BadLine table[] = {
      {"frobnicate", "t.oeh:1: unknown command \"frobnicate\""},
      {"start\n\nwait", "t.oeh:3: missing the time to wait in milliseconds"},
      {"wait soon", "t.oeh:1: expected the time to wait in milliseconds (a whole number), found \"soon\""},
      {"wait 10 minutes", "t.oeh:1: unexpected \"minutes\" at the end of the line"},
      {"echo \"open", "t.oeh:1: unterminated quoted text"},
      {"echo \"a\"b", "t.oeh:1: a blank must follow the closing quote"},
      {"\"start\"", "t.oeh:1: a line must start with a command, not with quoted text"},
      {"select",
       "t.oeh:1: expected \"folder\", \"message\", \"messages\" or \"none\" after select, found the end "
       "of the line"},
      {"select all",
       "t.oeh:1: expected \"folder\", \"message\", \"messages\" or \"none\" after select, found \"all\""},
      {"select folder", "t.oeh:1: missing the folder's name"},
      {"select messages", "t.oeh:1: missing the messages to select (subjects, ids or none)"},
      {"focus desktop", "t.oeh:1: expected main, list, tree or window N, found \"desktop\""},
      {"activate list", "t.oeh:1: expected main or window N, found \"list\""},
      {"focus window", "t.oeh:1: missing the window's number"},
      {"focus window 0", "t.oeh:1: window numbers start at 1"},
      {"key Hyper+S", "t.oeh:1: unknown modifier \"Hyper\" in key \"Hyper+S\" (Ctrl, Shift, Alt)"},
      {"key Ctrl+Ctrl+S", "t.oeh:1: modifier \"Ctrl\" given twice in key \"Ctrl+Ctrl+S\""},
      {"key Ctrl+Banana", "t.oeh:1: unknown key \"Banana\" in \"Ctrl+Banana\""},
      {"key S repeat 999999999", "t.oeh:1: at most 100000 auto-repeats in one key command, not 999999999"},
      {"key S repeat 100001", "t.oeh:1: at most 100000 auto-repeats in one key command, not 100001"},
      {"journal limit 0", "t.oeh:1: the journal keeps 1 to 100000000 lines, not 0"},
      {"journal limit", "t.oeh:1: missing the number of journal lines to keep"},
      {"click Quillpost", "t.oeh:1: expected \"menu\" or \"button\" after click, found \"Quillpost\""},
      {"click button Send in list", "t.oeh:1: expected main or window N, found \"list\""},
      {"edit window 1 colour red", "t.oeh:1: unknown field \"colour\" (subject, body, to or cc)"},
      {"edit window 1 subject", "t.oeh:1: missing the new text"},
      {"send", "t.oeh:1: expected \"window\" and the window's number, found the end of the line"},
      {"receive \"x\" via post", "t.oeh:1: expected from, to, body or in, found \"via\""},
      {"rename folder A B", "t.oeh:1: expected \"to\" and the new name, found \"B\""},
      {"delete everything", "t.oeh:1: expected \"folder\" or \"message\" after delete, found \"everything\""},
      {"answer dialog Maybe",
       "t.oeh:1: unknown answer \"Maybe\" (OK, Cancel, Yes, No, Retry, Abort, Ignore)"},
      {"show everything",
       "t.oeh:1: unknown part \"everything\" to show (menus, toolbars, folders, messages, windows, dialogs, "
       "window N)"},
      {"expect",
       "t.oeh:1: unknown expectation, found the end of the line (window, message, folder, menu, button, "
       "dialog, journal, output, selected, focus, active, content, list, plugins, sent)"},
      {"expect window count", "t.oeh:1: missing the number of windows"},
      {"expect no window count 1", "t.oeh:1: \"no\" cannot be used with expect window count"},
      {"expect message \"x\" Inbox", "t.oeh:1: expected \"in\" and the folder, found \"Inbox\""},
      {"expect menu File/Open grey",
       "t.oeh:1: unknown state \"grey\" (enabled, disabled, present, absent, visible, "
       "hidden, checked, unchecked)"},
      {"expect journal has x", "t.oeh:1: expected \"contains\" or \"lacks\", found \"has\""},
      {"expect output contains", "t.oeh:1: missing the text to look for"},
      {"expect list 3", "t.oeh:1: expected \"items\" or \"selected\" after expect list, found \"3\""},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.script);
    // Caught by hand rather than with EXPECT_THROW because the text of the exception is needed.
    // ADD_FAILURE isn't fatal, so the rows after a wrongly accepted one still run.
    try {
      sim::ParseScript(row.script, "t.oeh");
      ADD_FAILURE() << "parsed without an error";
    } catch (const sim::ScriptError& e) {
      EXPECT_EQ(std::string(e.what()), row.message);
    }
  }
}

// The first cell of each row of a table of docs/oehost.md whose header starts with `heading`.
std::vector<std::string> DocumentedRows(const std::string& heading) {
  // The document is found relative to the samples directory, two levels up. If the file can't be
  // opened, the first getline fails and the result is empty, which the caller's size check
  // reports.
  std::ifstream file(std::string(QP_SIM_SAMPLES) + "/../../docs/oehost.md");
  std::vector<std::string> cells;
  std::string line;
  bool inTable = false;
  while (std::getline(file, line)) {
    // rfind with position 0 looks only at the start of the line, so this is a prefix test. The
    // blanks and bars around the heading make it match a whole cell, not a longer heading that
    // starts with the same word.
    if (line.rfind("| " + heading + " |", 0) == 0) {
      inTable = true;
      // The separator line also starts with a bar; unless it is consumed here, it would be taken
      // for the first row.
      std::getline(file, line);  // the |---| line
      continue;
    }
    if (!inTable) continue;
    // The table ends at the first line without a leading bar. Reading stops there, so a later
    // table with the same heading isn't mixed in.
    if (line.empty() || line[0] != '|') break;
    std::string cell;
    // Starts at 2 to pass the opening bar and the blank after it.
    for (std::size_t i = 2; i < line.size(); ++i) {
      // Markdown writes a bar inside a cell as \|. It is turned back into a plain bar and doesn't
      // end the cell: "| `a\|b` | text" yields "`a|b`". The extra step of i passes the bar so that
      // the next round doesn't see it.
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
        cell += '|';
        ++i;
      } else if (line[i] == '|') {
        break;
      } else {
        cell += line[i];
      }
    }
    // Cuts the padding before the closing bar. For a cell of blanks only, find_last_not_of returns
    // npos, and npos + 1 wraps to 0, which gives an empty cell.
    cells.push_back(cell.substr(0, cell.find_last_not_of(' ') + 1));
  }
  return cells;
}

// "¬ `a` / `b`" -> "a / b", negatable.
std::string Forms(std::string cell, bool* negatable) {
  // The sign is more than one byte in UTF-8, so its length is taken from the string, not assumed
  // to be 1.
  const std::string mark = "\u00ac ";
  *negatable = cell.rfind(mark, 0) == 0;
  if (*negatable) cell.erase(0, mark.size());
  std::string forms;
  // Collects the text between each pair of backticks and drops whatever stands between pairs. For
  // "`a` / `b`" the first pair is at 0 and 2 and gives "a"; the search goes on from 3, finds the
  // pair at 6 and 8, and the result is "a / b".
  for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
    std::size_t close = cell.find('`', open + 1);
    // A backtick without a partner ends the scan, and the forms found so far are returned.
    if (close == std::string::npos) break;
    forms += (forms.empty() ? "" : " / ") + cell.substr(open + 1, close - open - 1);
    // Moves past the closing backtick; otherwise the loop's next find would take it for an opening
    // one.
    open = close + 1;
  }
  return forms;
}

TEST(ScriptParser, TheDocumentationListsEveryCommandAndExpectationAsTheParserKnowsThem) {
  struct Table {
    const char* heading;
    std::vector<sim::SyntaxEntry> known;
  };
  // The first column's heading picks the table in the document. Rows are compared by position, so
  // the document must list entries in the same order as CommandSyntax and ExpectationSyntax.
  const Table tables[] = {{"Command", sim::CommandSyntax()}, {"Expectation", sim::ExpectationSyntax()}};
  for (const auto& table : tables) {
    SCOPED_TRACE(table.heading);
    std::vector<std::string> documented = DocumentedRows(table.heading);
    // Fatal, since the loop uses one index for both lists and would run past the shorter one.
    ASSERT_EQ(documented.size(), table.known.size());
    for (std::size_t i = 0; i < documented.size(); ++i) {
      SCOPED_TRACE(documented[i]);
      bool negatable = false;
      // Forms also sets negatable, so this line has to come before the check of the flag below.
      EXPECT_EQ(Forms(documented[i], &negatable), table.known[i].syntax);
      EXPECT_EQ(negatable, table.known[i].negatable);
    }
  }
}

TEST(ScriptParser, AMissingScriptFileIsAnError) {
  // A file that can't be read is reported with the same exception type as a bad line, so a caller
  // needs only one handler.
  EXPECT_THROW(sim::LoadScriptFile("/nonexistent/dir/none.oeh"), sim::ScriptError);
}

}  // namespace
