// Runs the oehost program: every sample script must pass; failing and bad scripts give their exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Outcome of one run of the program. exitCode keeps -1 when the process started by std::system did
// not exit normally, so such a run can't be taken for the codes 0, 1 and 2 that the tests expect.
struct RunResult {
  int exitCode = -1;
  std::string out, err;
};

// Gives an empty string for a file that can't be opened and reports no error, so a missing output
// file looks the same as empty output.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives each test its own scratch folder for the script, the captured output and the registry
// file. The file names in it are fixed, so a second call of Run or Script within a test overwrites
// what the first one left.
class OehostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("QP_BIN_DIR");
    // A fatal assertion leaves SetUp at once, so no path is built from a null pointer, and gtest
    // then skips the test body.
    ASSERT_NE(bin, nullptr) << "QP_BIN_DIR names the folder of oehost";
    oehost_ = fs::path(bin) / "oehost";
    ASSERT_TRUE(fs::exists(oehost_)) << oehost_ << " is not built";
    // The process id and the test name together keep test processes that run side by side out of
    // each other's folders.
    dir_ = fs::temp_directory_path() / ("oehost_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A registry of its own, so that no plug-in registered elsewhere is loaded; no terminal on standard input,
  // so that a run without a script does not turn interactive.
  RunResult Run(const std::string& args) {
    // The shell parses this line: the single quotes keep paths with spaces whole, while args goes
    // in bare, so callers must quote the paths they pass. The variable set in front applies to
    // this one command.
    std::string command = "WINSIM_REGISTRY='" + (dir_ / "registry.reg").string() + "' '" + oehost_.string() +
                          "' " + args + " </dev/null >'" + (dir_ / "out.txt").string() + "' 2>'" +
                          (dir_ / "err.txt").string() + "'";
    int status = std::system(command.c_str());
    RunResult result;
    // std::system returns a wait status, not the exit code: on Linux, exit code 2 arrives as 512
    // and has to be unpacked.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(dir_ / "out.txt");
    result.err = ReadFile(dir_ / "err.txt");
    return result;
  }
  // The temporary stream is destroyed at the end of its statement, which flushes and closes the
  // file before Run can start a program that reads it. Only the text of the latest call is kept.
  fs::path Script(const std::string& text) {
    fs::path path = dir_ / "script.oeh";
    std::ofstream(path) << text;
    return path;
  }
  static std::string Samples() { return QP_SIM_SAMPLES; }

  fs::path oehost_, dir_;
};

TEST_F(OehostTest, EverySampleScriptPasses) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(Samples())) {
    if (entry.path().extension() != ".oeh") continue;
    ++count;
    SCOPED_TRACE(entry.path().string());
    // A sample that names a plug-in library ("# plug-in: NAME") gets it registered; the others get none.
    fs::remove(dir_ / "registry.reg");
    const std::string text = ReadFile(entry.path());
    if (const size_t at = text.find("# plug-in: "); at != std::string::npos) {
      // The marker is 11 characters long. With the marker at 0 and the line end at 20, the name is
      // the 9 characters from position 11. If no line end follows, the length becomes huge and
      // substr stops at the end of the text.
      const std::string name = text.substr(at + 11, text.find('\n', at) - at - 11);
      const fs::path bin = oehost_.parent_path();
      // Registers into the same file that Run names in WINSIM_REGISTRY; with another file the
      // program would not see the plug-in.
      ASSERT_EQ(std::system(("WINSIM_REGISTRY='" + (dir_ / "registry.reg").string() + "' '" +
                             (bin / "regsvr32").string() + "' /s '" + (bin / (name + ".so")).string() + "'")
                                .c_str()),
                0)
          << name;
    }
    RunResult r = Run("--store '" + Samples() + "/store.json' --script '" + entry.path().string() + "'");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The leading space matters: without it, "10 failures" would match too.
    EXPECT_NE(r.out.find(" 0 failures"), std::string::npos) << r.out;
  }
  // Without a lower bound, a folder holding no sample scripts would pass with nothing run.
  EXPECT_GE(count, 5);
}

TEST_F(OehostTest, AFailingExpectationGivesExitCodeOneAndSaysWhatWasFound) {
  RunResult r = Run("--script '" +
                    Script("start\nwait 300\nexpect window count 1\nexpect content shown\n").string() + "'");
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  // One search string spans three output lines, so it also checks that the expected and found
  // values directly follow the failed line.
  EXPECT_NE(r.out.find("line 3: FAILED: expect window count 1\n  expected: 1 message window\n"
                       "  found:    0 message windows\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("line 4: ok: expect content shown"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2 expectations, 1 failure"), std::string::npos) << r.out;
}

TEST_F(OehostTest, AStepThatCannotBeDoneFailsTheRunAndTheRunGoesOn) {
  RunResult r =
      Run("--script '" + Script("start\nselect folder Nowhere\nexpect folder Inbox\n").string() + "'");
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("line 2: cannot select folder Nowhere: no folder \"Nowhere\""), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("line 3: ok: expect folder Inbox"), std::string::npos) << r.out;
}

TEST_F(OehostTest, ABadScriptOrStoreIsExitCodeTwoWithTheLine) {
  fs::path script = Script("start\nwait a moment\n");
  RunResult r = Run("--script '" + script.string() + "'");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find(script.string() +
                       ":2: expected the time to wait in milliseconds (a whole number), found \"a\""),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "") << "nothing runs before the whole script has parsed";

  // This is well-formed JSON with a number as the folder name, so it is the content that must be
  // refused, not the syntax.
  std::ofstream(dir_ / "bad.json") << "{ \"folders\": [ { \"name\": 5 } ] }";
  r = Run("--store '" + (dir_ / "bad.json").string() + "'");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("bad.json"), std::string::npos) << r.err;

  EXPECT_EQ(Run("--frobnicate").exitCode, 2);
}

// Small scripts against the sample store: what a user meets in the folder names, the journal and the keys.
TEST_F(OehostTest, ScriptsThatNameFoldersLimitTheJournalOrHoldAKeyDoWhatTheySay) {
  struct Row {
    const char* script;
    int exitCode;
    const char* printed;  // in the output, or for exit code 2 in the error
  };
  // Row one matches folder paths regardless of case. Row two needs that for Ä and ä as well, which
  // ASCII-only folding would miss, and the host echoes the path as the script spelled it. Row
  // three records five journal lines: two are kept and counted in the heading, three are reported
  // as dropped. Row four is refused for its repeat count, so it gives exit code 2.
  const Row rows[] = {
      {"start\nselect folder \"Local Folders/Projects/Archive\"\nexpect folder \"local "
       "folders/projects/ARCHIVE\"\n",
       0, "host: folder \"Local Folders/Projects/Archive\" selected"},
      {"start\ncreate folder \"Ärger\" in Projects\nselect folder \"projects/ärger\"\nexpect folder ÄRGER\n",
       0, "host: folder \"projects/ärger\" selected"},
      {"journal limit 2\nstart\nselect folder Inbox\nselect folder Drafts\njournal\n", 0,
       "Journal (2):\n  (3 older lines dropped: journal limit 2)\n  event "
       "IOEAPIObj.OnFolderSelectionChanged(6)\n"
       "  event IOEAPIObj.OnMessageSelectionChanged()\n"},
      {"start\nkey S repeat 999999999\n", 2,
       ":2: at most 100000 auto-repeats in one key command, not 999999999"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    RunResult r =
        Run("--store '" + Samples() + "/store.json' --script '" + Script(row.script).string() + "'");
    EXPECT_EQ(r.exitCode, row.exitCode) << r.out << r.err;
    EXPECT_NE((row.exitCode == 2 ? r.err : r.out).find(row.printed), std::string::npos) << r.out << r.err;
  }
}

// A real in-process server registered with regsvr32 and listed with reg, as a user would do it.
TEST_F(OehostTest, LoadsARegisteredLibraryFromThePluginListAndSkipsABrokenEntry) {
  fs::path bin = oehost_.parent_path();
  fs::path server = bin / "libqp_com_tiny_server.so";
  // Skips rather than fails where these programs were not built.
  if (!fs::exists(server) || !fs::exists(bin / "regsvr32") || !fs::exists(bin / "reg"))
    GTEST_SKIP() << "needs regsvr32, reg and the tiny test server of tests/com in " << bin;
  std::string env = "WINSIM_REGISTRY='" + (dir_ / "registry.reg").string() + "' ";
  ASSERT_EQ(std::system((env + "'" + (bin / "regsvr32").string() + "' /s '" + server.string() + "'").c_str()),
            0);
  ASSERT_EQ(std::system((env + "'" + (bin / "reg").string() +
                         "' add 'HKLM\\Software\\Nektra\\OEAPI\\Plugins' /v Tiny /d QuillpostTest.Tiny /f "
                         ">/dev/null")
                            .c_str()),
            0);
  // No library is registered under Not.There, so this entry must fail to load while the other one
  // still does, which leaves the one plug-in the script expects.
  ASSERT_EQ(std::system((env + "'" + (bin / "reg").string() +
                         "' add 'HKCU\\Software\\Nektra\\OEAPI\\Plugins' /v Gone /d Not.There /f >/dev/null")
                            .c_str()),
            0);
  // The release message is expected only after the shutdown command, since the script checks
  // output printed up to that point.
  RunResult r = Run("--script '" +
                    Script("start\nexpect plugins 1\nshutdown\n"
                           "expect output contains host: plug-in QuillpostTest.Tiny released\n")
                        .string() +
                    "'");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  std::size_t gone =
      r.out.find("host: plug-in Not.There (HKEY_CURRENT_USER \"Gone\") not loaded: 0x800401F3");
  std::size_t tiny = r.out.find("host: plug-in QuillpostTest.Tiny loaded (HKEY_LOCAL_MACHINE \"Tiny\")");
  EXPECT_NE(gone, std::string::npos) << r.out;
  EXPECT_NE(tiny, std::string::npos) << r.out;
  // Compares positions in the output. npos is the largest value, so a missing tiny line would
  // satisfy this check alone; the two checks before it rule that out.
  EXPECT_LT(gone, tiny) << "the user's list comes first";
}

TEST_F(OehostTest, WithoutAScriptTheHostStartsShowsAndShutsDown) {
  // With no store named, the host still shows an empty Inbox, and it finds no plug-ins because
  // this test registers none.
  RunResult r = Run("--as winmail");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("== Windows Mail (winmail.exe): running, content shown, 0 plug-ins =="),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("    Inbox [inbox] (0 messages)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("host: shut down"), std::string::npos) << r.out;
}

}  // namespace
