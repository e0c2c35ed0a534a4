// The invariants a random session must hold; a new invariant is one more entry of kInvariants.
#include <cstdlib>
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

// The number after `prefix` at the start of `line`, and the rest of the line after it; false when the line
// does not start so.
bool NumberAfter(std::string_view line, std::string_view prefix, int& number,
                 std::string_view* rest = nullptr) {
  if (!line.starts_with(prefix) || line.size() == prefix.size()) return false;
  size_t end = prefix.size();
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  if (end == prefix.size()) return false;
  number = std::atoi(std::string(line.substr(prefix.size(), end - prefix.size())).c_str());
  if (rest) *rest = line.substr(end);
  return true;
}

// What the run printed of the add-in's copies: the copies the plug-in made, the windows and what they
// show, and every way the plug-in removed or moved a message, with the problems seen on the way.
struct CopyTrail {
  std::set<int> copies, sent, deleted, shown;
  std::set<int> openWindows;
  std::set<int> awaiting;  // copies made since the last wait, not yet in a window
  Problems problems;
};

CopyTrail FollowCopies(std::string_view out) {
  CopyTrail t;
  std::map<int, int> windowMessage;
  int closedUnsent = 0;        // windows the current command closed unsent
  std::vector<int> deletions;  // by the plug-in during the current command
  std::string command;
  // The host reports a close after the plug-in heard of it: deletions are judged at the command's end.
  auto judge = [&] {
    for (int n : deletions) {
      const std::string what =
          "the plug-in deleted message #" + std::to_string(n) + " at \"" + command + "\"";
      if (!t.copies.count(n))
        t.problems.push_back(what + ": it is no copy of its own");
      else if (t.sent.count(n))
        t.problems.push_back(what + ": the copy was sent");
      else if (closedUnsent == 0)
        t.problems.push_back(what + ": no window closed unsent then");
      else
        --closedUnsent;
      t.deleted.insert(n);
    }
    deletions.clear();
  };
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string_view::npos) end = out.size();
    const std::string_view line = out.substr(at, end - at);
    at = end + 1;
    int n = 0, m = 0;
    std::string_view rest;
    if (line.starts_with("> ")) {
      judge();
      command = std::string(line.substr(2));
      closedUnsent = 0;
      if (command.starts_with("wait")) t.awaiting.clear();
    } else if (NumberAfter(line, "host: window ", n, &rest)) {
      if (NumberAfter(rest, " shows message #", m)) {
        windowMessage[n] = m;
        t.openWindows.insert(n);
        t.shown.insert(m);
        t.awaiting.erase(m);
      } else if (rest == " shows a new message") {
        t.openWindows.insert(n);
      } else if (rest == " closed") {
        t.openWindows.erase(n);
        ++closedUnsent;
      } else if (rest == " sent") {
        t.openWindows.erase(n);
        if (t.copies.count(windowMessage[n])) t.sent.insert(windowMessage[n]);
      }
    } else if (NumberAfter(line, "host: plug-in copied message #", n, &rest) &&
               NumberAfter(rest, " to #", m)) {
      t.copies.insert(m);
      t.awaiting.insert(m);
    } else if (NumberAfter(line, "host: plug-in moved message #", n)) {
      t.problems.push_back("the plug-in moved message #" + std::to_string(n) + " (at \"" + command + "\")");
    } else if (NumberAfter(line, "host: plug-in deleted message #", n)) {
      deletions.push_back(n);
    }
  }
  judge();
  return t;
}

// The plug-in deletes only its own copies, one for each window closed unsent, never a sent one; it moves
// no message.
void CopiesGoOnlyWithAWindowClosedUnsent(const Session&, const Outcome& o, Problems& problems) {
  const CopyTrail t = FollowCopies(o.out);
  problems.insert(problems.end(), t.problems.begin(), t.problems.end());
}

// A copy left in its folder at the end has a window open that may still hold its record, or awaits its
// window; a record that outlived its window would leave its copy behind with neither.
void NoRecordOutlivesItsWindow(const Session&, const Outcome& o, Problems& problems) {
  const size_t after = MarkLine(o.out, kAfterMark);
  if (after == std::string::npos || o.out.find("\nhost: shut down\n", MarkLine(o.out, kSessionMark)) < after)
    return;
  // The windows and copies as they were when the session ended.
  const CopyTrail t = FollowCopies(std::string_view(o.out).substr(0, after));
  std::string deletedItems = kDeletedItems;
  for (const auto& f : ParseFolders(o.out, after))
    if (f.kind == "deleted items") deletedItems = f.name;
  // A folder the host could not select lists the current one again: a set counts each copy once.
  std::set<int> left;
  for (const auto& [folder, list] : ParseMessageLists(o.out, after, o.out.size())) {
    if (folder == deletedItems) continue;  // the user deleted it: no longer the add-in's to delete
    for (const ListedMessage& m : list)
      if (t.copies.count(m.id) && !t.sent.count(m.id) && !t.awaiting.count(m.id)) left.insert(m.id);
  }
  if (left.size() > t.openWindows.size())
    problems.push_back(std::to_string(left.size()) + " copies left in their folders (first #" +
                       std::to_string(*left.begin()) + ") with " + std::to_string(t.openWindows.size()) +
                       " windows open");
}

// The host reports each key the run changed; only the add-in's own key and the keys on the way to it (with
// no values of their own) may be among them.
void RegistryOnlyOurKeys(const Session&, const Outcome& o, Problems& problems) {
  constexpr std::string_view kPrefix = "host: registry key ";
  constexpr std::string_view kOurs = "HKEY_CURRENT_USER\\Software\\Zebworks\\Quillpost for Outlook Express";
  size_t at = 0;
  while ((at = o.out.find(std::string("\n") + std::string(kPrefix), at)) != std::string::npos) {
    ++at;
    const size_t end = o.out.find('\n', at);
    const std::string line = o.out.substr(at, end - at);
    const std::string_view what = std::string_view(line).substr(kPrefix.size());  // "added (no values): KEY"
    const size_t colon = what.find(": ");
    if (colon == std::string_view::npos) continue;
    const std::string_view key = what.substr(colon + 2);
    const bool valueless = what.substr(0, colon).ends_with(" (no values)") && !what.starts_with("changed");
    const bool ours = key.starts_with(kOurs) && (key.size() == kOurs.size() || key[kOurs.size()] == '\\');
    const bool onTheWay =
        valueless && key.size() < kOurs.size() && kOurs.starts_with(key) && kOurs[key.size()] == '\\';
    if (!ours && !onTheWay) problems.push_back(line);
  }
}

// The host counts the OEAPI objects still held once every plug-in was released.
void HostObjectsReleasedAtShutdown(const Session&, const Outcome& o, Problems& problems) {
  const size_t at = o.out.find(" OEAPI objects still held after the plug-ins were released");
  if (at == std::string::npos) return;
  const size_t start = o.out.rfind('\n', at) + 1;
  problems.push_back(o.out.substr(start, o.out.find('\n', at) - start));
}

using Invariant = void (*)(const Session&, const Outcome&, Problems&);
constexpr Invariant kInvariants[] = {ExitCodeIsZeroOrOne,
                                     NoSanitizerReport,
                                     ShutDownCleanly,
                                     NoMessageLost,
                                     CopiesGoOnlyWithAWindowClosedUnsent,
                                     NoRecordOutlivesItsWindow,
                                     RegistryOnlyOurKeys,
                                     HostObjectsReleasedAtShutdown};

}  // namespace

std::vector<std::string> Check(const Session& session, const Outcome& outcome) {
  Problems problems;
  for (Invariant invariant : kInvariants) invariant(session, outcome, problems);
  return problems;
}

}  // namespace scenarios
