// The fault sweep: the demo's story run in process once clean, then once per OEAPI, registry and file call
// it makes with that one call failing. Every run must return, leave nothing open or alive, and keep the
// user's mail and registry sound. Two tellings of the story: the add-in driven through the harness (its
// invariants checked after every step), and the library as the host loads it (registered, found in the
// plug-in list, created through COM) running the demo script.
#include <winapi.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "addin_harness.h"
#include "oeapi/Contract.h"
#include "qp/com/com.h"
#include "quillpost/QuillpostOE_IMPL.h"
#include "sim/Simulator.h"
#include "sim/host/Host.h"
#include "sim/host/ScriptRunner.h"
#include "vcl/SysUtils.h"
#include "winsim/control.h"

namespace {

using winsim::control::CallKind;

enum class Kind : std::size_t { Oeapi, Registry, Files };
constexpr std::array<const char*, 3> kKindNames = {"OEAPI", "registry", "files"};
constexpr const char* kImagePath = "C:\\Program Files\\Outlook Express\\msimn.exe";
constexpr int kInbox = 2;
constexpr int kQuarterlyReport = 1;

struct Fault {
  Kind kind;
  std::size_t n;  // the n-th call of its kind fails
};

struct RunResult {
  std::array<std::size_t, 3> calls{};  // made, per kind
  std::size_t injected = 0;
  std::vector<std::string> problems;
  std::set<std::string> registryKeys;  // "[HKEY_...\path]" lines of the registry at the end
  bool collected = false;
};

// The key lines of a registry dump.
std::set<std::string> KeysOf(const std::string& dump) {
  std::set<std::string> keys;
  std::size_t at = 0;
  while (at < dump.size()) {
    std::size_t end = dump.find('\n', at);
    if (end == std::string::npos) end = dump.size();
    std::string line = dump.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') keys.insert(line);
    at = end + 1;
  }
  return keys;
}

std::map<int, sim::Message> Messages(const sim::Store& store) {
  std::map<int, sim::Message> messages;
  for (const auto& [id, folder] : store.Folders())
    for (int msgId : folder.messages) messages.emplace(msgId, store.FindMessage(msgId).ToMessage());
  return messages;
}

// One run of a story with at most one fault; what every story checks around its own checks.
class Story {
 public:
  using Problem = std::function<void(const std::string&)>;
  virtual ~Story() = default;

  RunResult Run(std::optional<Fault> fault) {
    RunResult result;
    Problem problem = [&](const std::string& text) { result.problems.push_back(text); };
    try {
      Tell(fault, result, problem);
    } catch (const std::exception& e) {
      problem(std::string("an exception escaped: ") + e.what());
    } catch (...) {
      problem("an exception escaped");
    }
    if (!result.collected) Collect(fault, result, problem);
    return result;
  }

 protected:
  // What winsim counted and holds at the end of the run.
  static void Collect(std::optional<Fault> fault, RunResult& result, const Problem& problem) {
    result.collected = true;
    result.calls[static_cast<std::size_t>(Kind::Registry)] = winsim::control::CallCount(CallKind::Registry);
    result.calls[static_cast<std::size_t>(Kind::Files)] = winsim::control::CallCount(CallKind::Files);
    result.injected += winsim::control::InjectedCallFailures();
    if (const auto open = winsim::control::OpenFileCount())
      problem(std::to_string(open) + " files left open");
    if (const auto open = winsim::control::OpenRegistryKeyCount())
      problem(std::to_string(open) + " registry keys left open");
    result.registryKeys = KeysOf(winsim::control::DumpRegistry());
    if (fault && result.injected != 1)
      problem("the fault was injected " + std::to_string(result.injected) + " times");
  }

  // Arms a registry or file fault; winsim counts from its last reset.
  static void Arm(std::optional<Fault> fault) {
    if (fault && fault->kind != Kind::Oeapi)
      winsim::control::FailCall(fault->kind == Kind::Registry ? CallKind::Registry : CallKind::Files,
                                fault->n);
  }
  static void ArmOeapi(std::optional<Fault> fault, sim::Simulator& simulator) {
    if (fault && fault->kind == Kind::Oeapi) simulator.GetFaults().FailOperation(fault->n);
  }
  static void CountOeapi(sim::Simulator& simulator, RunResult& result) {
    result.calls[static_cast<std::size_t>(Kind::Oeapi)] = simulator.GetFaults().OperationCount();
    result.injected += simulator.GetFaults().InjectedFailures();
  }

 private:
  virtual void Tell(std::optional<Fault> fault, RunResult& result, const Problem& problem) = 0;
};

// The story through the harness: first start with the about box, the command from the menu (closed
// unsent), from the toolbar button (edited and sent) and by Ctrl+S (closed unsent), shutdown.
class HarnessStory : public Story {
  void Tell(std::optional<Fault> fault, RunResult& result, const Problem& problem) override {
    qp::harness::AddinHarness h;
    winsim::control::SetProcessImagePath(kImagePath);
    winsim::control::ClearCallCounts();
    Arm(fault);
    ArmOeapi(fault, h.Sim());
    winsim::control::QueueMessageBoxAnswer(IDOK);
    try {
      h.Start();
    } catch (const vcl::Exception&) {
      // The host's init event takes what the add-in's start raises, and the host goes on.
    }
    h.SelectFolder(kInbox);
    h.SelectMessages({kQuarterlyReport});
    const long first = h.Command(qp::harness::Via::Menu);
    const bool clean = !fault;
    if (clean && (!first || winsim::control::MessageBoxes().size() != 1))
      problem("the clean run has no about box or no copy");
    h.Close(first);
    h.SelectMessages({kQuarterlyReport});
    const long second = h.Command(qp::harness::Via::Button);
    h.Edit(second, u"Quarterly report", u"Again");
    if (!h.Send(second) && clean) problem("the clean run did not send the copy");
    h.SelectMessages({kQuarterlyReport});
    const long third = h.Command(qp::harness::Via::Key);
    if (clean && !third) problem("Ctrl+S opened no copy in the clean run");
    h.Close(third);
    h.Stop();
    CountOeapi(h.Sim(), result);
    for (const std::string& line : h.Problems()) problem(line);
    // The harness resets winsim when it goes: its counts are taken now.
    Collect(fault, result, problem);
  }
};

// The story as the demo script tells it, with the library registered as regsvr32 does and loaded by the
// host from its plug-in list.
class ScriptStory : public Story {
 public:
  ScriptStory() : script_(sim::LoadScriptFile(QP_DEMO_SCRIPT)) {
    root_ =
        std::filesystem::temp_directory_path() / ("qp-fault-sweep-" + std::to_string(std::random_device{}()));
  }
  ~ScriptStory() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  // Harm done after the script, before the checks: for the checks' own test.
  std::function<void(sim::Host&)> harm;

 private:
  void Tell(std::optional<Fault> fault, RunResult& result, const Problem& problem) override {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    winsim::control::Reset();
    winsim::control::SetRegistryFile("");
    winsim::control::SetFileSystemRoot(root_.string());
    winsim::control::SetProcessImagePath(kImagePath);
    if (FAILED(CoInitialize(nullptr))) problem("CoInitialize failed");
    struct Uninitialize {
      ~Uninitialize() { CoUninitialize(); }
    } uninitialize;
    Arm(fault);
    // The test holds the library for all runs: loading it anew each time costs more than the runs
    // themselves under the sanitizers.
    static const HMODULE library = LoadLibraryA(QP_PLUGIN_PATH);
    if (!library) return problem("cannot load " + std::string(QP_PLUGIN_PATH));
    using Register = HRESULT(STDAPICALLTYPE*)();
    auto registerServer =
        reinterpret_cast<Register>(reinterpret_cast<void*>(GetProcAddress(library, "DllRegisterServer")));
    const HRESULT registered = registerServer ? registerServer() : E_NOINTERFACE;
    if (!fault && registered != S_OK) problem("DllRegisterServer failed");

    sim::Host host;
    sim::Simulator& simulator = host.GetSimulator();
    simulator.LoadStore(std::string(QP_SIM_SAMPLES) + "/store.json");
    ArmOeapi(fault, simulator);
    const std::map<int, sim::Message> before = Messages(simulator.GetStore());
    const int status = sim::RunScript(host, script_);
    if (!fault && status != 0) problem("the clean run's expectations failed:\n" + host.Output());
    if (harm) harm(host);
    if (host.Running()) problem("the host still runs");
    if (simulator.InitObjectCount() || simulator.MainObjectCount() || simulator.HandedOutObjectCount())
      problem("host objects alive after shutdown: " + std::to_string(simulator.InitObjectCount()) +
              " init, " + std::to_string(simulator.MainObjectCount()) + " main, " +
              std::to_string(simulator.HandedOutObjectCount()) + " held");
    CheckStore(before, simulator, problem);
    CountOeapi(simulator, result);
  }

  // No message the user had is lost or changed but for the mark the command takes off; every message the
  // host sent is still there.
  static void CheckStore(const std::map<int, sim::Message>& before, sim::Simulator& simulator,
                         const Problem& problem) {
    const std::map<int, sim::Message> after = Messages(simulator.GetStore());
    for (const auto& [id, original] : before) {
      auto found = after.find(id);
      if (found == after.end()) {
        problem("message " + std::to_string(id) + " was deleted");
        continue;
      }
      sim::Message expected = original;
      expected.marked = found->second.marked;
      if (!(found->second == expected) || (found->second.marked && !original.marked))
        problem("message " + std::to_string(id) + " was changed");
    }
    for (int id : simulator.SentMessages())
      if (!after.count(id)) problem("sent message " + std::to_string(id) + " was deleted");
  }

  sim::Script script_;
  std::filesystem::path root_;
};

// The clean run twice (the sweep goes by position, so both must make the same calls), then one run per
// call. Prints the sweep's size; every problem is a failure of its own.
void Sweep(const char* name, Story& story) {
  const RunResult clean = story.Run(std::nullopt);
  for (const std::string& p : clean.problems) ADD_FAILURE() << "clean run: " << p;
  ASSERT_TRUE(clean.problems.empty());
  const RunResult again = story.Run(std::nullopt);
  ASSERT_EQ(again.calls, clean.calls);
  for (std::size_t kind = 0; kind < clean.calls.size(); ++kind)
    EXPECT_GT(clean.calls[kind], 0u) << kKindNames[kind];

  std::size_t runs = 0, injected = 0, problems = 0;
  for (std::size_t kind = 0; kind < clean.calls.size(); ++kind) {
    for (std::size_t n = 1; n <= clean.calls[kind]; ++n) {
      RunResult run = story.Run(Fault{static_cast<Kind>(kind), n});
      ++runs;
      injected += run.injected;
      // Nothing of ours outside the keys a clean run leaves.
      for (const std::string& key : run.registryKeys)
        if (!clean.registryKeys.count(key)) run.problems.push_back("registry key left outside ours: " + key);
      problems += run.problems.size();
      for (const std::string& p : run.problems)
        ADD_FAILURE() << kKindNames[kind] << " call " << n << " failing: " << p;
    }
  }
  std::printf(
      "fault sweep (%s): %zu runs (OEAPI %zu, registry %zu, files %zu), %zu faults injected, %zu problems\n",
      name, runs, clean.calls[0], clean.calls[1], clean.calls[2], injected, problems);
  EXPECT_EQ(injected, runs);
}

TEST(FaultSweepTest, EveryCallOfTheHarnessStoryFailingOnceKeepsTheInvariants) {
  HarnessStory story;
  Sweep("harness", story);
}

TEST(FaultSweepTest, EveryCallOfTheDemoScriptFailingOnceLeavesTheHostAndTheMailSound) {
  ScriptStory story;
  Sweep("demo script", story);
}

// Each check of the script story sees the harm it is there for.
TEST(FaultSweepTest, TheScriptStorysChecksSeeWhatTheyAreFor) {
  static qp::com::ComPtr<IUnknown> kept;
  const struct {
    const char* expected;
    std::function<void(sim::Host&)> harm;
  } rows[] = {
      // Deleting moves a message to Deleted Items; deleting it there takes it away.
      {"message 2 was changed", [](sim::Host& host) { host.GetSimulator().DeleteMessage(2); }},
      {"message 3 was deleted",
       [](sim::Host& host) {
         host.GetSimulator().DeleteMessage(3);
         host.GetSimulator().DeleteMessage(3);
       }},
      {"registry keys left open",
       [](sim::Host&) {
         HKEY key = nullptr;
         RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key);
       }},
      {"files left open",
       [](sim::Host&) {
         CreateFileA("C:\\left-open.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
       }},
      {"host objects alive",
       [](sim::Host&) {
         CoCreateInstance(oeapi::CLSID_OEAPIObj, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUnknown),
                          kept.put_void());
       }},
      {"an exception escaped", [](sim::Host&) { throw std::runtime_error("harm"); }},
  };
  ScriptStory story;
  const RunResult clean = story.Run(std::nullopt);
  ASSERT_TRUE(clean.problems.empty());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    story.harm = row.harm;
    const RunResult run = story.Run(std::nullopt);
    kept = nullptr;
    bool seen = false;
    for (const std::string& p : run.problems) seen |= p.find(row.expected) != std::string::npos;
    EXPECT_TRUE(seen);
  }
}

// What the sweep found, each as its own small story: no record of a copy outlives its window, and a copy
// goes only with its own window closed unsent.
TEST(FaultSweepTest, ACopysRecordGoesWithItsWindowWhateverOEAPIFailsToAnswer) {
  const struct {
    const char* name;
    void (*tell)(qp::harness::AddinHarness& h);
    std::size_t copiesLeft;
  } rows[] = {
      // The copy's window has no id: it can never be told closed, so its copy stays with the host.
      {"a window OEAPI cannot name",
       [](qp::harness::AddinHarness& h) {
         h.Sim().GetFaults().AnswerNothing("IOEMsgWnd.GetWindowHandle");
         const long window = h.Command(qp::harness::Via::Menu);
         EXPECT_NE(window, 0);
         EXPECT_EQ(h.Module()->Properties->Count(), 0);
         h.Sim().GetFaults().Clear();
         h.Close(window);
       },
       1},
      // The first copy's window never opens; the second command's window is the second copy's.
      {"a window that never opens",
       [](qp::harness::AddinHarness& h) {
         h.Sim().GetFaults().AnswerNothing("IOEAPIObj.OpenSelectedMessage");
         EXPECT_EQ(h.Command(qp::harness::Via::Menu), 0);
         h.Sim().GetFaults().Clear();
         h.SelectMessages({kQuarterlyReport});
         const long window = h.Command(qp::harness::Via::Button);
         ASSERT_NE(window, 0);
         EXPECT_EQ(h.Module()->Properties->Count(), 1);
         h.Close(window);
       },
       1},
      // OEAPI no longer describes the closing window: its copy goes all the same.
      {"a closing window OEAPI no longer describes",
       [](qp::harness::AddinHarness& h) {
         const long window = h.Command(qp::harness::Via::Key);
         ASSERT_NE(window, 0);
         h.Sim().GetFaults().AnswerNothing("IOEAPIObj.GetMsgWnd");
         h.Close(window);
       },
       0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    qp::harness::AddinHarness h;
    h.Start();
    h.SelectFolder(kInbox);
    h.SelectMessages({kQuarterlyReport});
    row.tell(h);
    EXPECT_EQ(h.Module()->Properties->Count(), 0);
    EXPECT_EQ(h.Copies().size(), row.copiesLeft);
    h.Stop();
    for (const std::string& p : h.Problems()) ADD_FAILURE() << p;
  }
}

}  // namespace
