// Random user sessions for oehost: what the host showed of its store, the generator and the checker.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace scenarios {

// One message as `show messages` lists it: its id and the rest of its line (subject, sender, state).
struct ListedMessage {
  int id = 0;
  std::string text;
};

// What a run of oehost showed: folder names (tree order, with depth), menu paths and button captions.
struct HostView {
  struct FolderEntry {
    std::string name;
    int depth = 0;     // 1: a top folder under "Local Folders"
    std::string kind;  // "inbox", "deleted items", ...; empty for the user's own folders
  };
  std::vector<FolderEntry> folders;
  std::map<std::string, std::vector<ListedMessage>> messages;  // by folder name
  std::vector<std::string> mainMenus, mainButtons, windowMenus, windowButtons;
};

// Parsers of oehost's printed blocks.
std::vector<HostView::FolderEntry> ParseFolders(const std::string& out, size_t from = 0);
int CountFolderMessages(const std::string& out, size_t from);  // sum of "(N messages)" of one Folders: block
std::map<std::string, std::vector<ListedMessage>> ParseMessageLists(const std::string& out, size_t from,
                                                                    size_t to);
std::vector<std::string> ParseMenus(const std::string& out, const std::string& heading);
std::vector<std::string> ParseButtons(const std::string& out, const std::string& heading);

// A generated session: the script, and what the script itself may remove.
struct Session {
  std::string script;
  std::set<int> deletedByScript;  // messages named by `delete message` or inside a deleted folder
  std::set<int> sentIfDraft;      // drafts the script opened; sending one takes it out of its folder
  bool sends = false;
};

inline constexpr const char* kBeforeMark = "@@ before the session";
inline constexpr const char* kSessionMark = "@@ the session";
inline constexpr const char* kAfterMark = "@@ after the session";

Session Generate(const HostView& view, uint64_t seed, int steps);

// The outcome of one run and the invariants it must hold; each failed one is one line of the result.
struct Outcome {
  int exitCode = -1;  // -1: ended by a signal
  std::string out, err;
};
std::vector<std::string> Check(const Session& session, const Outcome& outcome);

// Runs `oehost --store STORE --script (the script)` with WINSIM_REGISTRY=REGISTRY, under WRAP (a command and
// its options) when given; DIR/NAME.oeh, .out and .err exist only while it runs.
struct OehostRun {
  std::filesystem::path oehost, store, dir;
  std::string wrap;
};
Outcome RunOehost(const OehostRun& how, const std::filesystem::path& registry, const std::string& script,
                  const std::string& name);

// What exists, from oehost's output: folders, menus and buttons, each folder's messages and a window's.
HostView Discover(const std::function<Outcome(const std::string& script)>& run);

}  // namespace scenarios
