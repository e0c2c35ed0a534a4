// The Word Count example: its word count over the kinds of white space a body holds, its sentence, and its
// own COM identity: registered beside the add-in both load, and removing it leaves the add-in registered.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "WordCount.h"

namespace {

namespace fs = std::filesystem;

// The rows cover empty and blank text, leading and trailing space, and runs of separators, which
// count as one gap.
TEST(WordCountTest, CountsRunsBetweenWhiteSpaceOfEveryKind) {
  struct Row {
    std::u16string text;
    int words;
  };
  // In the fifth row the blank lines add no words: Hello, Bob, the, report, is, attached and Ann
  // make 7. In the last row the zero-width space joins its neighbours into one word, the hyphen is
  // a word, and so is the surrogate pair, giving 3.
  const Row rows[] = {
      {u"", 0},
      {u" \t\r\n\v\f", 0},
      {u"one", 1},
      {u"  lead and trail  ", 3},
      {u"Hello Bob,\r\n\r\nthe report is attached.\r\n\r\nAnn", 7},
      {u"no\u00A0break\u202Fnarrow", 3},
      {u"thin\u2009hair\u200Aem\u2003line\u2028para\u2029next\u0085end", 7},
      {u"\u6771\u4EAC\u3000\u5927\u962A", 2},
      // Not white space: a zero-width space, punctuation, and a character outside the basic plane.
      {u"zero\u200Bwidth - \U0001F600", 3},
  };
  for (const Row& row : rows) {
    // Narrows each UTF-16 unit to a char, which garbles non-ASCII text; it serves just as a label
    // on failures.
    SCOPED_TRACE(std::string(row.text.begin(), row.text.end()));
    EXPECT_EQ(wordcount::CountWords(row.text), row.words);
  }
}

// The singular is used for 1, while 0 takes the plural; an empty subject is replaced by a
// placeholder.
TEST(WordCountTest, SaysTheCountForTheSubject) {
  EXPECT_EQ(wordcount::WordCountText(u"Quarterly report", 7), u"\"Quarterly report\" has 7 words.");
  EXPECT_EQ(wordcount::WordCountText(u"Hi", 1), u"\"Hi\" has 1 word.");
  EXPECT_EQ(wordcount::WordCountText(u"", 0), u"\"(no subject)\" has 0 words.");
}

// Gives an empty string when the file cannot be opened.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the built tools as separate processes that share one registry file in a temporary folder.
// That file carries the registration from one command to the next.
class WordCountBesideTheAddInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("QP_BIN_DIR");
    ASSERT_NE(bin, nullptr) << "QP_BIN_DIR names the folder of oehost";
    bin_ = bin;
    // The process id keeps test processes running at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("wordcount_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  int Run(const std::string& command) {
    // The braces make the redirection cover a whole list of commands joined by semicolons. Output
    // is truncated on each run, so Output() shows the latest Run.
    const std::string line = "export WINSIM_REGISTRY='" + Registry().string() + "'; { " + command +
                             "; } </dev/null >'" + (dir_ / "out.txt").string() + "' 2>&1";
    const int status = std::system(line.c_str());
    // A shell ended by a signal has no exit code and gives -1, which no expected 0 can match.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int Regsvr32(const std::string& options, const std::string& library) {
    // The options stay unquoted so that "/u /s" reaches regsvr32 as two arguments.
    return Run("'" + (bin_ / "regsvr32").string() + "' " + options + " '" + (bin_ / library).string() + "'");
  }
  int Host(const std::string& script) {
    // The stream is a temporary, closed at the end of the statement, so the script is on disk
    // before oehost starts.
    std::ofstream(dir_ / "script.oeh") << script;
    return Run("'" + (bin_ / "oehost").string() + "' --script '" + (dir_ / "script.oeh").string() + "'");
  }
  std::string Output() const { return ReadFile(dir_ / "out.txt"); }
  fs::path Registry() const { return dir_ / "registry.reg"; }

  fs::path bin_, dir_;
};

TEST_F(WordCountBesideTheAddInTest, BothLoadAndRemovingTheExampleKeepsTheAddIn) {
  ASSERT_EQ(Regsvr32("/s", "QuillpostOE.so"), 0) << Output();
  ASSERT_EQ(Regsvr32("/s", "QuillpostWordCount.so"), 0) << Output();
  EXPECT_EQ(Host("start\nwait 500\nexpect plugins 2\nexpect menu \"Tools/Word count\" disabled\n"), 0)
      << Output();

  // Unregistering follows a host run that saw both plug-ins, so the later absence is due to this
  // step.
  ASSERT_EQ(Regsvr32("/u /s", "QuillpostWordCount.so"), 0) << Output();
  // Nothing of the example is left; the add-in's class and its plug-in list value are.
  ASSERT_EQ(
      Run("'" + (bin_ / "reg").string() + "' query HKCR /s; '" + (bin_ / "reg").string() + "' query HKCU /s"),
      0);
  // Both hives were queried in one Run, since a second one would have overwritten the first
  // listing.
  const std::string registry = Output();
  EXPECT_EQ(registry.find("WordCount"), std::string::npos) << registry;
  EXPECT_NE(registry.find("{82856651-DD6C-4B34-87DF-35143F8ACD67}\\InprocServer32"), std::string::npos)
      << registry;
  EXPECT_NE(
      registry.find("Quillpost (QuillpostOE.QuillpostOEClass)    REG_SZ    QuillpostOE.QuillpostOEClass"),
      std::string::npos)
      << registry;
  // A new host process reads the same registry file and must now find one plug-in and no menu
  // item.
  EXPECT_EQ(Host("start\nwait 500\nexpect plugins 1\nexpect menu \"Tools/Word count\" absent\n"), 0)
      << Output();
}

}  // namespace
