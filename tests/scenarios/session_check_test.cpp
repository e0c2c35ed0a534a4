// The random sessions' checker against real oehost runs: it passes a clean session and names each broken
// invariant, so a seed cannot pass by a checker that looks at nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "session.h"

namespace {

namespace fs = std::filesystem;
using scenarios::Outcome;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SessionCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("QP_BIN_DIR");
    ASSERT_NE(bin, nullptr) << "QP_BIN_DIR names the folder of oehost";
    oehost_ = fs::path(bin) / "oehost";
    dir_ = fs::temp_directory_path() / ("session_check_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    Outcome folders = Run("start\nwait 400\nshow folders\nshutdown\n");
    view_.folders = scenarios::ParseFolders(folders.out);
    std::string script = "start\nwait 400\n";
    for (const auto& f : view_.folders) script += "select folder \"" + f.name + "\"\nshow messages\n";
    Outcome messages = Run(script + "shutdown\n");
    view_.messages = scenarios::ParseMessageLists(messages.out, 0, messages.out.size());
  }
  void TearDown() override { fs::remove_all(dir_); }

  Outcome Run(const std::string& script) {
    std::ofstream(dir_ / "s.oeh") << script;
    fs::remove(dir_ / "r.reg");
    const std::string command = "WINSIM_REGISTRY='" + (dir_ / "r.reg").string() + "' '" + oehost_.string() +
                                "' --store '" QP_SIM_SAMPLES "/store.json' --script '" +
                                (dir_ / "s.oeh").string() + "' >'" + (dir_ / "out").string() + "' 2>'" +
                                (dir_ / "err").string() + "'";
    const int status = std::system(command.c_str());
    Outcome o;
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = ReadFile(dir_ / "out");
    o.err = ReadFile(dir_ / "err");
    return o;
  }

  fs::path oehost_, dir_;
  scenarios::HostView view_;
};

bool Names(const std::vector<std::string>& problems, const std::string& text) {
  for (const std::string& p : problems)
    if (p.find(text) != std::string::npos) return true;
  return false;
}

TEST_F(SessionCheckTest, TheSampleStoreIsSeenAndASeedAlwaysWritesTheSameSession) {
  ASSERT_EQ(view_.folders.size(), 7u);
  EXPECT_EQ(view_.folders[6].name, "Archive");
  EXPECT_EQ(view_.folders[6].depth, 2);
  EXPECT_EQ(view_.messages["Inbox"].size(), 3u);
  EXPECT_EQ(scenarios::Generate(view_, 42, 30).script, scenarios::Generate(view_, 42, 30).script);
  EXPECT_NE(scenarios::Generate(view_, 42, 30).script, scenarios::Generate(view_, 43, 30).script);
}

TEST_F(SessionCheckTest, ACleanSessionPassesAndEachBrokenInvariantIsNamed) {
  const scenarios::Session session = scenarios::Generate(view_, 7, 30);
  const Outcome clean = Run(session.script);
  ASSERT_EQ(scenarios::Check(session, clean), std::vector<std::string>{}) << clean.out;

  // A message deleted behind the script's back: the session's own steps plus one delete it does not know.
  int victim = 0;
  for (const auto& [folder, list] : view_.messages)
    for (const scenarios::ListedMessage& m : list)
      if (!session.deletedByScript.count(m.id) && !session.sentIfDraft.count(m.id) &&
          folder != "Deleted Items")
        victim = m.id;
  ASSERT_NE(victim, 0);
  std::string script = session.script;
  const std::string after = std::string("echo \"") + scenarios::kAfterMark + "\"\n";
  script.insert(script.find(after), "delete message #" + std::to_string(victim) + "\n");
  const std::vector<std::string> lost = scenarios::Check(session, Run(script));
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
    Outcome spoilt = clean;
    row.spoil(spoilt);
    EXPECT_TRUE(Names(scenarios::Check(session, spoilt), row.named))
        << ::testing::PrintToString(scenarios::Check(session, spoilt));
  }
}

}  // namespace
