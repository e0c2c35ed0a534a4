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

class SessionCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("QP_BIN_DIR");
    ASSERT_NE(bin, nullptr) << "QP_BIN_DIR names the folder of oehost";
    how_.oehost = fs::path(bin) / "oehost";
    how_.store = fs::path(QP_SIM_SAMPLES) / "store.json";
    how_.dir = fs::temp_directory_path() / ("session_check_test_" + std::to_string(::getpid()));
    fs::create_directories(how_.dir);
    view_ = scenarios::Discover([&](const std::string& script) { return Run(script); });
  }
  void TearDown() override { fs::remove_all(how_.dir); }

  // No plug-in: a registry file of its own, fresh for every run.
  Outcome Run(const std::string& script) {
    fs::remove(how_.dir / "r.reg");
    return scenarios::RunOehost(how_, how_.dir / "r.reg", script, "run");
  }

  scenarios::OehostRun how_;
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
