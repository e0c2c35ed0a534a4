// Tests of the reg tool: its output, exit codes and error texts, run as a separate process on a shared file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Drives the reg command-line program through the shell and compares its exit code and printed
// text exactly. SetUp gives each test a registry file of its own, and Run starts a new process for
// every command with WINSIM_REGISTRY naming that file, so the file is the only state that links
// one command to the next. Tests therefore create their keys with add commands first and then
// query, delete or export them. QP_BIN_DIR has to be set in the environment before the tests
// start.
class RegToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("QP_BIN_DIR");
    // Being fatal, this check leaves SetUp before a null pointer can reach the std::string
    // constructor on the next line.
    ASSERT_NE(bin, nullptr) << "QP_BIN_DIR names the folder of the reg tool";
    tool_ = std::string(bin) + "/reg";
    // The process id keeps test programs that run side by side apart, and the test name does the
    // same for the tests of one program.
    file_ = (std::filesystem::temp_directory_path() /
             ("winsim-regtool-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".reg"))
                .string();
    // Process ids are reused, so a file left by a run that died could otherwise supply keys to
    // this test.
    std::filesystem::remove(file_);
  }
  void TearDown() override { std::filesystem::remove(file_); }

  struct Result {
    // Holds -1 when the pipe could not be opened or the tool ended without a normal exit, for
    // example by a signal.
    int exitCode;
    std::string output;  // stdout, then stderr
  };
  // `arguments` are words split at blanks, with '...' around a word that holds blanks; each reaches the
  // tool unchanged (backslashes included).
  Result Run(const std::string& arguments, const std::string& input = "") {
    // Single quotes make the shell pass backslashes, braces and blanks through literally, so
    // neither path may contain a single quote.
    std::string command = "WINSIM_REGISTRY='" + file_ + "' '" + tool_ + "'";
    std::string word;
    bool quoted = false, any = false;
    // The added blank ends the last word, so the branch that emits words handles it without a
    // second copy after the loop.
    for (char c : arguments + " ") {
      if (c == '\'') {
        quoted = !quoted;
        // Remembers that a quote was seen, so '' still yields an empty argument while a run of
        // blanks yields none.
        any = true;
      } else if (c == ' ' && !quoted) {
        // For example, query 'a b' /s becomes 'query' 'a b' '/s' in the shell command.
        if (any || !word.empty()) command += " '" + word + "'";
        word.clear();
        any = false;
      } else {
        word += c;
      }
    }
    command += " 2>&1";
    // The input serves as printf's format string: "n\\n" in a test is n\n to printf, which sends
    // the letter and a newline. A percent sign would be taken as a format directive.
    if (!input.empty()) command = "printf '" + input + "' | " + command;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {-1, ""};
    std::string output;
    char chunk[256];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
    // pclose waits for the shell to finish and returns a wait status, which must be decoded before
    // it can be compared with an exit code.
    int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
  }

  std::string tool_, file_;
};

constexpr char kNotFound[] = "ERROR: The system was unable to find the specified registry key or value.\n";
constexpr char kDone[] = "The operation completed successfully.\n";

TEST_F(RegToolTest, QueryWithSubkeysListsEveryKeyAndValue) {
  const char* adds[] = {
      "add 'HKCU\\Software\\Zebworks\\Quillpost for Outlook Express' /v StartMode /t REG_DWORD /d 1 /f",
      "add HKEY_CURRENT_USER\\Software\\Zebworks /ve /d Zebworks /f",
      "add HKCU\\Software\\Zebworks\\Empty /f",
      "add HKCU\\Software\\Zebworks\\Empty\\Deeper /v Path /d 'C:\\Program Files' /f",
  };
  for (const char* add : adds) {
    SCOPED_TRACE(add);
    EXPECT_EQ(Run(add).output, kDone);
  }
  // With /s the walk goes depth first and sorts subkeys by name: Empty was added after the
  // Quillpost key but is listed before it, and Deeper follows its parent. A key without values
  // prints only its path.
  Result r = Run("query HKCU\\Software\\Zebworks /s");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output,
            "\n"
            "HKEY_CURRENT_USER\\Software\\Zebworks\n"
            "    (Default)    REG_SZ    Zebworks\n"
            "\n"
            "HKEY_CURRENT_USER\\Software\\Zebworks\\Empty\n"
            "\n"
            "HKEY_CURRENT_USER\\Software\\Zebworks\\Empty\\Deeper\n"
            "    Path    REG_SZ    C:\\Program Files\n"
            "\n"
            "HKEY_CURRENT_USER\\Software\\Zebworks\\Quillpost for Outlook Express\n"
            "    StartMode    REG_DWORD    0x1\n"
            "\n");

  // Lookup ignores case, while the heading repeats the path as typed with only the root name
  // expanded. Without /s the direct subkeys appear as bare paths, so Deeper is absent.
  r = Run("query hkcu\\software\\zebworks");
  EXPECT_EQ(r.output,
            "\n"
            "HKEY_CURRENT_USER\\software\\zebworks\n"
            "    (Default)    REG_SZ    Zebworks\n"
            "\n"
            "HKEY_CURRENT_USER\\software\\zebworks\\Empty\n"
            "HKEY_CURRENT_USER\\software\\zebworks\\Quillpost for Outlook Express\n");
  r = Run("query 'HKCU\\Software\\Zebworks\\Quillpost for Outlook Express' /v startmode");
  EXPECT_EQ(r.output,
            "\nHKEY_CURRENT_USER\\Software\\Zebworks\\Quillpost for Outlook Express\n"
            "    StartMode    REG_DWORD    0x1\n\n");
}

TEST_F(RegToolTest, MissingKeysAndValuesAndBadArguments) {
  ASSERT_EQ(Run("add HKLM\\Software\\A /v B /d C /f").exitCode, 0);
  const struct {
    const char* arguments;
    int exitCode;
    std::string output;
  } cases[] = {
      {"query HKLM\\Software\\Missing", 1, kNotFound},
      {"query HKLM\\Software\\A /v Missing", 1, kNotFound},
      {"delete HKLM\\Software\\A /v Missing /f", 1, kNotFound},
      {"delete HKLM\\Software\\Missing /f", 1, kNotFound},
      {"export HKLM\\Software\\Missing out.reg /y", 1, kNotFound},
      {"query HKXX\\Software", 1, "ERROR: Invalid key name.\nType \"REG QUERY /?\" for usage.\n"},
      {"query HKLM\\Software /v", 1, "ERROR: Invalid syntax.\nType \"REG QUERY /?\" for usage.\n"},
      {"query HKLM\\Software /v a /ve", 1, "ERROR: Invalid syntax.\nType \"REG QUERY /?\" for usage.\n"},
      {"add HKLM\\Software\\A /v N /t REG_DWORD /d twelve /f", 1,
       "ERROR: Invalid data for REG_DWORD: 'twelve'.\n"},
      {"frobnicate", 1, "ERROR: Invalid syntax.\nType \"REG /?\" for usage.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    Result r = Run(c.arguments);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.output, c.output);
  }
  EXPECT_EQ(Run("query HKLM\\Software\\A /v B").exitCode, 0);  // nothing above changed it
}

TEST_F(RegToolTest, DeleteAsksUnlessForcedAndRemovesTheSubtree) {
  ASSERT_EQ(Run("add HKCU\\Software\\Tree\\Leaf /v X /d 1 /f").exitCode, 0);
  // The typed answer is not echoed into the pipe, so the cancel message follows the prompt's
  // question mark and blank on the same line.
  Result r = Run("delete HKCU\\Software\\Tree", "n\\n");
  EXPECT_EQ(r.output,
            "Permanently delete the registry key HKEY_CURRENT_USER\\Software\\Tree (Yes/No)? "
            "The operation was canceled by the user.\n");
  EXPECT_EQ(Run("query HKCU\\Software\\Tree\\Leaf").exitCode, 0);
  r = Run("delete HKCU\\Software\\Tree", "yes\\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Run("query HKCU\\Software\\Tree").output, kNotFound);
  // Only the named key and what lies below it go; the parent stays.
  EXPECT_EQ(Run("query HKCU\\Software").exitCode, 0);
}

TEST_F(RegToolTest, ExportWritesTheSubtreeInTheTextForm) {
  ASSERT_EQ(
      Run("add HKCR\\QuillpostOE.QuillpostOEClass\\Clsid /ve /d {82856651-DD6C-4B34-87DF-35143F8ACD67} /f")
          .exitCode,
      0);
  // The export goes to a second file that TearDown does not know about, which is why the test
  // removes it itself.
  std::string out = file_ + ".export";
  EXPECT_EQ(Run("export HKCR\\QuillpostOE.QuillpostOEClass '" + out + "' /y").output, kDone);
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CLASSES_ROOT\\QuillpostOE.QuillpostOEClass]\n\n"
            "[HKEY_CLASSES_ROOT\\QuillpostOE.QuillpostOEClass\\Clsid]\n"
            "@=\"{82856651-DD6C-4B34-87DF-35143F8ACD67}\"\n\n");
  std::filesystem::remove(out);
}

// Two processes changing the same file at once: every change survives.
TEST_F(RegToolTest, ConcurrentWritersLoseNothing) {
  std::string loop;
  for (const char* writer : {"a", "b"}) {
    // The backslash before $i keeps the outer shell from expanding it inside the double quotes.
    // The inner sh then sees the loop variable and writes a1 to a12 and b1 to b12; without the
    // backslash the number would be lost and all adds of a writer would hit one value.
    loop += "(for i in 1 2 3 4 5 6 7 8 9 10 11 12; do WINSIM_REGISTRY='" + file_ + "' '" + tool_ +
            "' add 'HKCU\\Software\\Race' /v " + writer + "\\$i /d x /f >/dev/null || exit 1; done) & ";
  }
  // The final wait holds the shell until both background loops have ended, so the query below
  // reads the finished file.
  ASSERT_EQ(std::system(("sh -c \"" + loop + "wait\"").c_str()), 0);
  Result r = Run("query HKCU\\Software\\Race");
  size_t lines = 0;
  for (char c : r.output) lines += c == '\n';
  EXPECT_EQ(lines, 2u + 24u + 1u) << r.output;  // blank, key, 24 values, blank
}

}  // namespace
