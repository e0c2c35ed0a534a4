// Runs random user sessions against oehost, one per seed, and checks the invariants after each run.
// random_session --oehost BIN --store FILE (--seed N | --seeds A-B) [--jobs N] [--steps N] [--wrap CMD]
// [--print]
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

#include "session.h"

namespace {

namespace fs = std::filesystem;
using scenarios::HostView;
using scenarios::Outcome;

// A seed's plug-in: none, the add-in, or the command-bar test plug-in; each sees other menus.
const char* const kPlugins[] = {"", "QuillpostOE", "QuillpostOEBars"};
// Turns each seed into a generated user session, plays it in a separate oehost process and reports
// the seeds whose outcome breaks a check. Runner first registers the plug-ins and discovers what
// the host shows with each of them, and session generation depends on those views. The worker
// threads then take seeds from one atomic counter and share the Runner, so Prepare must finish
// before they start. The exit code is 2 for bad options or a failed preparation, 1 if a seed
// failed and 0 otherwise.
constexpr int kPluginCount = 3;

struct Options {
  fs::path oehost, store;
  // The default range is empty on purpose: first is greater than last, so ParseOptions refuses a
  // command line that names no seed.
  uint64_t first = 1, last = 0;
  int jobs = 1, steps = 40;
  std::string wrap;  // a command oehost runs under, such as valgrind and its options
  bool print = false;
};

// The result goes into shell commands, where the quotes keep a path with spaces together as one
// word.
std::string Sq(const fs::path& path) {
  return "'" + path.string() + "'";
}

// Holds what all runs have in common. After Prepare the workers only read its members, and each
// run works on a registry file named after itself, which is what lets several threads call Run at
// once. The options are kept by reference and must outlive the Runner.
class Runner {
 public:
  Runner(const Options& options, fs::path dir)
      : options_(options), how_{options.oehost, options.store, dir, options.wrap} {}

  // Registers each plug-in once into a registry file of its own that every run copies.
  bool Prepare() {
    // The regsvr32 tool and the plug-in libraries are expected in the same directory as oehost.
    const fs::path bin = options_.oehost.parent_path();
    // Starts at 1 because entry 0 stands for no plug-in and has nothing to register.
    for (int i = 1; i < kPluginCount; ++i) {
      const std::string command = "WINSIM_REGISTRY=" + Sq(Registry(i)) + " " + Sq(bin / "regsvr32") + " /s " +
                                  Sq(fs::absolute(bin / (std::string(kPlugins[i]) + ".so"))) + " >/dev/null";
      if (std::system(command.c_str()) != 0) {
        std::cerr << "random_session: could not register " << kPlugins[i] << "\n";
        return false;
      }
    }
    for (int i = 0; i < kPluginCount; ++i) {
      // Never under --wrap: discovering only looks.
      views_[i] = scenarios::Discover(
          [&](const std::string& script) { return Run(i, script, "discover" + std::to_string(i), false); });
      // A host without folders gives no usable view to generate sessions from, so the whole
      // program stops here.
      if (views_[i].folders.empty()) {
        std::cerr << "random_session: oehost showed no folders\n";
        return false;
      }
    }
    return true;
  }

  // The remainder picks the plug-in, so neighbouring seeds alternate between them: seed 7 gives 7
  // % 3 = 1, which is QuillpostOE. The worker and ReplayHint must use the same rule.
  const HostView& View(uint64_t seed) const { return views_[seed % kPluginCount]; }

  // The name must be unique among runs going on at the same time, because it names the registry
  // file and is passed on to RunOehost.
  Outcome Run(int plugin, const std::string& script, const std::string& name, bool wrapped = true) {
    const fs::path registry = how_.dir / (name + ".reg");
    // Clears a leftover of the same name. copy_file throws if its target exists, and a run without
    // a plug-in must start with no registry file at all.
    fs::remove(registry);
    if (plugin) fs::copy_file(Registry(plugin), registry);
    // A local copy, so that dropping the wrapper for one run does not change it for the others.
    scenarios::OehostRun how = how_;
    if (!wrapped) how.wrap.clear();
    Outcome o = scenarios::RunOehost(how, registry, script, name);
    fs::remove(registry);
    return o;
  }

  std::string ReplayHint(uint64_t seed) const {
    const int plugin = static_cast<int>(seed % kPluginCount);
    std::string hint = "replay: random_session --oehost " + Sq(options_.oehost) + " --store " +
                       Sq(options_.store) + " --seed " + std::to_string(seed) + " --print >s.oeh && ";
    // Plug-in 0 needs no registration step, so its hint goes straight from writing the script to
    // running it.
    if (plugin)
      hint += "WINSIM_REGISTRY=r.reg " + Sq(options_.oehost.parent_path() / "regsvr32") + " /s " +
              Sq(fs::absolute(options_.oehost.parent_path() / (std::string(kPlugins[plugin]) + ".so"))) +
              " && ";
    return hint + "WINSIM_REGISTRY=r.reg " + Sq(options_.oehost) + " --store " + Sq(options_.store) +
           " --script s.oeh";
  }

 private:
  fs::path Registry(int plugin) const { return how_.dir / ("plugin" + std::to_string(plugin) + ".reg"); }

  const Options& options_;
  scenarios::OehostRun how_;
  HostView views_[kPluginCount];
};

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but comes last fails its own test, falls through to the final
    // else and is refused.
    const bool hasValue = i + 1 < argc;
    if (arg == "--oehost" && hasValue) {
      o.oehost = argv[++i];
    } else if (arg == "--store" && hasValue) {
      o.store = argv[++i];
    } else if (arg == "--seed" && hasValue) {
      // A single seed is a range whose two ends are equal.
      o.first = o.last = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--seeds" && hasValue) {
      const std::string range = argv[++i];
      const size_t dash = range.find('-');
      if (dash == std::string::npos) return false;
      // strtoull stops at the first character that is not a digit. For "5-9" this call reads 5,
      // and the next one starts after the dash and reads 9.
      o.first = std::strtoull(range.c_str(), nullptr, 10);
      o.last = std::strtoull(range.c_str() + dash + 1, nullptr, 10);
    } else if (arg == "--jobs" && hasValue) {
      // atoi gives 0 for text that is not a number, and the lower bound turns that into one job.
      o.jobs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--steps" && hasValue) {
      o.steps = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--wrap" && hasValue) {
      o.wrap = argv[++i];
    } else if (arg == "--print") {
      o.print = true;
    } else {
      return false;
    }
  }
  return !o.oehost.empty() && !o.store.empty() && o.first <= o.last;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::cerr << "usage: random_session --oehost BIN --store FILE (--seed N | --seeds A-B) [--jobs N] "
                 "[--steps N] [--wrap CMD] [--print]\n";
    return 2;
  }
  // Made absolute before Runner uses it, since a bare file name has an empty parent path and the
  // other tools are located through that parent.
  options.oehost = fs::absolute(options.oehost);
  options.store = fs::absolute(options.store);
  // The process ID keeps the files of programs running side by side apart.
  const fs::path dir = fs::temp_directory_path() / ("random_session_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Runner runner(options, dir);
  if (!runner.Prepare()) return 2;

  const auto started = std::chrono::steady_clock::now();
  std::atomic<uint64_t> next{options.first};
  std::atomic<int> failed{0};
  std::mutex printing;
  auto work = [&] {
    // The atomic increment hands each seed to exactly one worker. A worker ends when the number it
    // draws lies past the last seed.
    for (uint64_t seed; (seed = next++) <= options.last;) {
      // The script depends on the discovered view as well as on the seed, which is why --print
      // also needs Prepare.
      const scenarios::Session session = scenarios::Generate(runner.View(seed), seed, options.steps);
      if (options.print) {
        std::cout << session.script;
        continue;
      }
      const Outcome outcome =
          runner.Run(static_cast<int>(seed % kPluginCount), session.script, "seed" + std::to_string(seed));
      const std::vector<std::string> problems = scenarios::Check(session, outcome);
      if (problems.empty()) continue;
      ++failed;
      // Held until the end of this iteration, so that one seed's report is not mixed with
      // another's. The sessions themselves run outside the lock.
      std::lock_guard lock(printing);
      std::cout << "=== seed " << seed << " FAILED (plug-in: "
                << (*kPlugins[seed % kPluginCount] ? kPlugins[seed % kPluginCount] : "none") << ")\n";
      for (const std::string& p : problems) std::cout << "  " << p << "\n";
      std::cout << "--- script\n"
                << session.script << "--- output\n"
                << outcome.out << "--- errors\n"
                << outcome.err << "--- " << runner.ReplayHint(seed) << "\n";
    }
  };
  std::vector<std::thread> workers;
  // Printing uses a single worker, so the scripts come out whole and in seed order.
  for (int i = 0; i < (options.print ? 1 : options.jobs); ++i) workers.emplace_back(work);
  for (std::thread& t : workers) t.join();
  // Only after the joins, because running sessions still use files in this directory.
  fs::remove_all(dir);
  if (options.print) return 0;

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << "random sessions: seeds " << options.first << "-" << options.last << ", " << options.steps
            << " steps each, " << failed << " failed, " << seconds << " s\n";
  return failed ? 1 : 0;
}
