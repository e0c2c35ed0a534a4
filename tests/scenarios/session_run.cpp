// Runs oehost on a script and reads back what it printed; learns what the host's store and windows hold.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "session.h"

namespace scenarios {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The quotes keep spaces and other shell characters in the path literal.
std::string Sq(const fs::path& path) {
  return "'" + path.string() + "'";
}

}  // namespace

Outcome RunOehost(const OehostRun& how, const fs::path& registry, const std::string& script,
                  const std::string& name) {
  const fs::path base = how.dir / name;
  // The temporary stream closes at the end of this statement, so the script is completely on disk
  // before the host reads it.
  std::ofstream(base.string() + ".oeh") << script;
  // how.wrap goes in unquoted, so the shell splits it into words. The assignment stands in front
  // of it and therefore applies to the wrapper and whatever it starts.
  const std::string command = "WINSIM_REGISTRY=" + Sq(registry) + " " + how.wrap + " " + Sq(how.oehost) +
                              " --registry-changes --store " + Sq(how.store) + " --script " +
                              Sq(base.string() + ".oeh") + " >" + Sq(base.string() + ".out") + " 2>" +
                              Sq(base.string() + ".err");
  const int status = std::system(command.c_str());
  Outcome o;
  // -1 means that the status reports no normal exit, as when std::system itself fails.
  o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = ReadFile(base.string() + ".out");
  o.err = ReadFile(base.string() + ".err");
  // Both outputs are in memory by now, so the files can go.
  for (const char* ext : {".oeh", ".out", ".err"}) fs::remove(base.string() + ext);
  return o;
}

// Three runs, where the output of one builds the script of the next: the folder names lead to the
// message lists, and these supply the id of a message to open.
HostView Discover(const std::function<Outcome(const std::string& script)>& run) {
  HostView view;
  const Outcome first = run("start\nwait 400\nshow folders\nshow menus\nshow toolbars\nshutdown\n");
  view.folders = ParseFolders(first.out);
  view.mainMenus = ParseMenus(first.out, "Menus of the main window:\n");
  view.mainButtons = ParseButtons(first.out, "Toolbars of the main window:\n");
  std::string script = "start\nwait 400\n";
  for (const auto& f : view.folders) script += "select folder \"" + f.name + "\"\nshow messages\n";
  const Outcome second = run(script + "shutdown\n");
  view.messages = ParseMessageLists(second.out, 0, second.out.size());
  // The map is ordered by folder name, so the window comes from the first folder in that order
  // that holds a message. If none does, windowMenus and windowButtons stay empty.
  for (const auto& [folder, list] : view.messages) {
    if (list.empty()) continue;
    const Outcome third = run("start\nwait 400\nopen message #" + std::to_string(list.front().id) +
                              "\nshow window 1\nshutdown\n");
    view.windowMenus = ParseMenus(third.out, "Menus of window 1:\n");
    view.windowButtons = ParseButtons(third.out, "Toolbars of window 1:\n");
    break;
  }
  return view;
}

}  // namespace scenarios
