// The fault sweep: the demo's whole story (registration, first start with the about box, the command from
// the menu, the toolbar and Ctrl+S, a copy closed unsent and one sent, shutdown) run in process once clean,
// then once per OEAPI, registry and file call it makes with that one call failing. Every run must return,
// leave nothing open or alive, and keep the user's mail and registry sound.
#include <winapi.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sim/Simulator.h"
#include "sim/host/Host.h"
#include "sim/host/ScriptRunner.h"
#include "winsim/control.h"

namespace {

using winsim::control::CallKind;

enum class Kind : std::size_t { Oeapi, Registry, Files };
constexpr std::array<const char*, 3> kKindNames = {"OEAPI", "registry", "files"};
constexpr const char* kImagePath = "C:\\Program Files\\Outlook Express\\msimn.exe";

struct Fault {
  Kind kind;
  std::size_t n;  // the n-th call of its kind fails
};

struct RunResult {
  std::array<std::size_t, 3> calls{};  // made, per kind
  std::size_t injected = 0;
  std::vector<std::string> problems;
  std::set<std::string> registryKeys;  // "[HKEY_...\path]" lines of the registry at the end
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

class Scenario {
 public:
  Scenario() : script_(sim::LoadScriptFile(QP_DEMO_SCRIPT)) {
    root_ =
        std::filesystem::temp_directory_path() / ("qp-fault-sweep-" + std::to_string(std::random_device{}()));
  }
  ~Scenario() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  RunResult Run(std::optional<Fault> fault) {
    RunResult result;
    auto problem = [&](const std::string& text) { result.problems.push_back(text); };
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    winsim::control::Reset();
    winsim::control::SetRegistryFile("");
    winsim::control::SetFileSystemRoot(root_.string());
    winsim::control::SetProcessImagePath(kImagePath);
    if (FAILED(CoInitialize(nullptr))) problem("CoInitialize failed");
    if (fault && fault->kind != Kind::Oeapi)
      winsim::control::FailCall(fault->kind == Kind::Registry ? CallKind::Registry : CallKind::Files,
                                fault->n);
    try {
      RunStory(fault, result, problem);
    } catch (const std::exception& e) {
      problem(std::string("an exception escaped: ") + e.what());
    } catch (...) {
      problem("an exception escaped");
    }
    CoUninitialize();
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
    return result;
  }

 private:
  template <class Problem>
  void RunStory(std::optional<Fault> fault, RunResult& result, Problem&& problem) {
    // Registered as regsvr32 leaves it. The test holds the library for all runs: loading it anew each time
    // costs more than the runs themselves under the sanitizers.
    static const HMODULE library = LoadLibraryA(QP_PLUGIN_PATH);
    if (!library) return problem("cannot load " + std::string(QP_PLUGIN_PATH));
    using Register = HRESULT(STDAPICALLTYPE*)();
    auto registerServer =
        reinterpret_cast<Register>(reinterpret_cast<void*>(GetProcAddress(library, "DllRegisterServer")));
    const HRESULT registered = registerServer ? registerServer() : E_NOINTERFACE;
    if (!fault && registered != S_OK) problem("DllRegisterServer failed");
    {
      sim::Host host;
      sim::Simulator& simulator = host.GetSimulator();
      simulator.LoadStore(std::string(QP_SIM_SAMPLES) + "/store.json");
      if (fault && fault->kind == Kind::Oeapi) simulator.GetFaults().FailOperation(fault->n);
      const std::map<int, sim::Message> before = Messages(simulator.GetStore());
      const int status = sim::RunScript(host, script_);
      if (!fault && status != 0) problem("the clean run's expectations failed:\n" + host.Output());
      if (host.Running()) problem("the host still runs");
      if (simulator.InitObjectCount() || simulator.MainObjectCount())
        problem("host objects alive after shutdown: " + std::to_string(simulator.InitObjectCount()) +
                " init, " + std::to_string(simulator.MainObjectCount()) + " main");
      CheckStore(before, simulator, problem);
      result.calls[static_cast<std::size_t>(Kind::Oeapi)] = simulator.GetFaults().OperationCount();
      result.injected += simulator.GetFaults().InjectedFailures();
    }
  }

  // No message the user had is lost or changed but for the mark the command takes off; every message the
  // host sent is still there.
  template <class Problem>
  static void CheckStore(const std::map<int, sim::Message>& before, sim::Simulator& simulator,
                         Problem&& problem) {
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

TEST(FaultSweepTest, EveryCallOfTheStoryFailingOnceLeavesTheHostAndTheMailSound) {
  Scenario scenario;
  const RunResult clean = scenario.Run(std::nullopt);
  for (const std::string& p : clean.problems) ADD_FAILURE() << "clean run: " << p;
  ASSERT_TRUE(clean.problems.empty());
  // The sweep is by position: a second clean run makes the same calls.
  const RunResult again = scenario.Run(std::nullopt);
  ASSERT_EQ(again.calls, clean.calls);
  for (std::size_t kind = 0; kind < clean.calls.size(); ++kind)
    EXPECT_GT(clean.calls[kind], 0u) << kKindNames[kind];

  std::size_t runs = 0, injected = 0, problems = 0;
  for (std::size_t kind = 0; kind < clean.calls.size(); ++kind) {
    for (std::size_t n = 1; n <= clean.calls[kind]; ++n) {
      const Fault fault{static_cast<Kind>(kind), n};
      RunResult run = scenario.Run(fault);
      ++runs;
      injected += run.injected;
      for (const std::string& key : run.registryKeys)
        if (!clean.registryKeys.count(key)) run.problems.push_back("registry key left outside ours: " + key);
      problems += run.problems.size();
      for (const std::string& p : run.problems)
        ADD_FAILURE() << kKindNames[kind] << " call " << n << " failing: " << p;
    }
  }
  std::printf(
      "fault sweep: %zu runs (OEAPI %zu, registry %zu, files %zu), %zu faults injected, %zu problems\n", runs,
      clean.calls[0], clean.calls[1], clean.calls[2], injected, problems);
  EXPECT_EQ(injected, runs);
}

}  // namespace
