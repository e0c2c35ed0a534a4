// The interactive host on a pseudo-terminal, as a user meets it: scripts/try's prompt, Tab completion,
// help, history and Ctrl+D; and oehost without a script on a terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A program on a new pseudo-terminal; everything it does is bounded by one deadline, and a program still
// running at the end is killed with its process group.
class Terminal {
 public:
  static constexpr std::chrono::seconds kDeadline{30};

  Terminal(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
           const std::vector<std::string>& unset = {}) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 160;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      for (const std::string& name : unset) unsetenv(name.c_str());
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0 && !exited_) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool Started() const { return pid_ > 0 && master_ >= 0; }
  // Keys go in once the line editor has the terminal: typed ahead, the line discipline takes them, and
  // there a Ctrl+D is no key but the end of a line.
  void Type(const std::string& keys) {
    ASSERT_TRUE(AwaitEditor()) << "the terminal never left canonical mode\n" << Recent();
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads until `text` has appeared after what earlier calls consumed; true when it did in time.
  bool Until(const std::string& text) {
    for (;;) {
      if (std::size_t at = screen_.find(text, consumed_); at != std::string::npos) {
        consumed_ = at + text.size();
        return true;
      }
      if (!ReadSome()) return false;
    }
  }
  // What came since the last text Until found, and a little before, for failure messages.
  std::string Recent() const { return screen_.substr(consumed_ > 2000 ? consumed_ - 2000 : 0); }

  // The exit code once the program ended, -1 when it did not in time.
  int ExitCode() {
    while (ReadSome()) {
    }
    int status = 0;
    while (Clock::now() < deadline_) {
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      poll(nullptr, 0, 20);
    }
    return -1;
  }

 private:
  bool AwaitEditor() {
    for (;;) {
      termios mode{};
      if (tcgetattr(master_, &mode) == 0 && !(mode.c_lflag & ICANON)) return true;
      if (!ReadSome()) return false;
    }
  }
  // False at the deadline or when the terminal closed.
  bool ReadSome() {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::min<long long>(left, 200))) <= 0) return Clock::now() < deadline_;
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return errno == EINTR || errno == EAGAIN;
    screen_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string screen_;
  std::size_t consumed_ = 0;
  Clock::time_point deadline_ = Clock::now() + kDeadline;
};

class TerminalSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("QP_BIN_DIR");
    ASSERT_NE(bin, nullptr) << "QP_BIN_DIR names the folder of oehost";
    bin_ = bin;
    dir_ = fs::temp_directory_path() / ("terminal_session_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path bin_, dir_;
};

#define EXPECT_SHOWN(terminal, text) \
  EXPECT_TRUE((terminal).Until(text)) << "waiting for: " << (text) << "\n" << (terminal).Recent()

TEST_F(TerminalSessionTest, TryGivesAPromptWithCompletionHelpAndHistoryAndCtrlDEndsIt) {
  Terminal t({"bash", std::string(QP_SOURCE_DIR) + "/scripts/try"},
             {{"QP_BUILD_DIR", bin_.parent_path().string()},
              {"QP_NO_BUILD", "1"},
              {"HOME", (dir_ / "home").string()},
              {"TMPDIR", dir_.string()},
              {"TERM", "vt100"}});
  ASSERT_TRUE(t.Started());
  ASSERT_TRUE(t.Until("plug-in QuillpostOE.QuillpostOEClass loaded")) << t.Recent();
  ASSERT_TRUE(t.Until("oehost> ")) << t.Recent();

  t.Type("help folder\r");
  EXPECT_SHOWN(t, "rename folder F to NAME");
  EXPECT_SHOWN(t, "oehost> ");

  // What Tab put into the line shows in what the line did (the terminal draws it with cursor moves).
  t.Type("select folder Proj\t\r");
  EXPECT_SHOWN(t, "host: folder \"Projects\" selected");
  EXPECT_SHOWN(t, "+     Projects (1 message)  <- current");
  EXPECT_SHOWN(t, "oehost> ");

  // Two folders begin with D: a Tab lists them, one more letter and a Tab choose.
  t.Type("select folder D\t");
  EXPECT_SHOWN(t, "\"Deleted Items\"  Drafts");
  t.Type("r\t\r");
  EXPECT_SHOWN(t, "host: folder \"Drafts\" selected");
  EXPECT_SHOWN(t, "oehost> ");

  t.Type("select folder inb\t\r");
  EXPECT_SHOWN(t, "host: folder \"Inbox\" selected");
  EXPECT_SHOWN(t, "oehost> ");
  t.Type("select message qu\t\r");
  EXPECT_SHOWN(t, "+   * #1 \"Quarterly report\"");
  EXPECT_SHOWN(t, "oehost> ");

  t.Type("\x04");
  EXPECT_SHOWN(t, "host: shut down");
  EXPECT_SHOWN(t, "oehost: interactive: 0 expectations, 0 failures");
  EXPECT_EQ(t.ExitCode(), 0) << t.Recent();

  std::ifstream history(dir_ / "home" / ".oehost_history");
  std::ostringstream text;
  text << history.rdbuf();
  EXPECT_NE(text.str().find("Projects"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("Quarterly"), std::string::npos) << text.str();
  // The scratch registry went with the session.
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().extension(), "") << entry.path() << " was left behind";
}

TEST_F(TerminalSessionTest, OehostWithoutAScriptOnATerminalTakesLinesUntilQuit) {
  Terminal t({(bin_ / "oehost").string(), "--store", std::string(QP_SOURCE_DIR) + "/sim/samples/store.json"},
             {{"WINSIM_REGISTRY", (dir_ / "registry.reg").string()}, {"TERM", "vt100"}}, {"HOME"});
  ASSERT_TRUE(t.Started());
  ASSERT_TRUE(t.Until("oehost> ")) << t.Recent();
  t.Type("expect folder Inbox\r");
  EXPECT_SHOWN(t, "line 1: ok: expect folder Inbox");
  EXPECT_SHOWN(t, "oehost> ");
  t.Type("expect folder Nowhere\r");
  EXPECT_SHOWN(t, "line 2: FAILED: expect folder Nowhere");
  EXPECT_SHOWN(t, "oehost> ");
  t.Type("quit\r");
  EXPECT_SHOWN(t, "oehost: interactive: 2 expectations, 1 failure");
  EXPECT_EQ(t.ExitCode(), 1) << t.Recent();
}

}  // namespace
