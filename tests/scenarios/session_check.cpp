// The invariants a random session must hold; a new invariant is one more entry of kInvariants.
#include <string_view>

#include "session.h"

namespace scenarios {
namespace {

using Problems = std::vector<std::string>;
constexpr const char* kDeletedItems = "Deleted Items";

size_t MarkLine(const std::string& out, const char* mark) {
  const std::string line = std::string("\n") + mark + "\n";
  const size_t at = out.find(line);
  return at == std::string::npos ? std::string::npos : at + 1;
}

void ExitCodeIsZeroOrOne(const Session&, const Outcome& o, Problems& problems) {
  if (o.exitCode == -1)
    problems.push_back("oehost was ended by a signal");
  else if (o.exitCode != 0 && o.exitCode != 1)
    problems.push_back("oehost exited with " + std::to_string(o.exitCode) + " (0 or 1 expected)");
}

void NoSanitizerReport(const Session&, const Outcome& o, Problems& problems) {
  for (const char* sign : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "Sanitizer:"})
    if (o.err.find(sign) != std::string::npos)
      return problems.push_back(std::string("a sanitizer reported (") + sign + ")");
}

void ShutDownCleanly(const Session&, const Outcome& o, Problems& problems) {
  if (o.out.find("\nhost: shut down\n") == std::string::npos)
    problems.push_back("the host never printed \"host: shut down\"");
  if (o.out.find("\noehost: ") == std::string::npos || o.out.find(" expectations, ") == std::string::npos)
    problems.push_back("the run's summary line is missing");
}

// Every message of the user's at the start is still there, unchanged, unless the script removed it.
void NoMessageLost(const Session& s, const Outcome& o, Problems& problems) {
  const size_t before = MarkLine(o.out, kBeforeMark), during = MarkLine(o.out, kSessionMark),
               after = MarkLine(o.out, kAfterMark);
  if (before == std::string::npos || during == std::string::npos || after == std::string::npos)
    return problems.push_back("the session's marks are missing from the output");
  // A session that shut the host down cannot be looked at afterwards.
  if (o.out.find("\nhost: shut down\n", during) < after) return;
  struct Seen {
    std::string text, folder;
  };
  std::map<int, Seen> had, has;
  for (const auto& [folder, list] : ParseMessageLists(o.out, before, during))
    for (const ListedMessage& m : list) had[m.id] = {m.text, folder};
  for (const auto& [folder, list] : ParseMessageLists(o.out, after, o.out.size()))
    for (const ListedMessage& m : list) has[m.id] = {m.text, folder};
  // A folder the host could not select lists the current one again: count each message once.
  const int counted = CountFolderMessages(o.out, after);
  if (counted != static_cast<int>(has.size()))
    problems.push_back("the folder tree counts " + std::to_string(counted) + " messages, the folders list " +
                       std::to_string(has.size()));
  // Deleted Items by its kind: the script may have renamed it.
  std::string deletedItems = kDeletedItems;
  for (const auto& f : ParseFolders(o.out, after))
    if (f.kind == "deleted items") deletedItems = f.name;
  for (const auto& [id, seen] : had) {
    // Sending a draft the script opened takes it out of its folder as a sent message.
    if (s.deletedByScript.count(id) || (s.sends && s.sentIfDraft.count(id))) continue;
    const std::string name = "message #" + std::to_string(id) + " " + seen.text;
    auto it = has.find(id);
    if (it == has.end())
      problems.push_back(name + " was lost");
    else if (it->second.text != seen.text)
      problems.push_back(name + " changed to " + it->second.text);
    else if (it->second.folder == deletedItems && seen.folder != kDeletedItems)
      problems.push_back(name + " was moved to " + kDeletedItems);
  }
}

using Invariant = void (*)(const Session&, const Outcome&, Problems&);
constexpr Invariant kInvariants[] = {ExitCodeIsZeroOrOne, NoSanitizerReport, ShutDownCleanly, NoMessageLost};

}  // namespace

std::vector<std::string> Check(const Session& session, const Outcome& outcome) {
  Problems problems;
  for (Invariant invariant : kInvariants) invariant(session, outcome, problems);
  return problems;
}

}  // namespace scenarios
