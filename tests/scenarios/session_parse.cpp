// Reads oehost's printed blocks (folders, message lists, menus, toolbars) back into data.
#include <string_view>

#include "session.h"

namespace scenarios {
namespace {

// The lines of a block: those after the heading line that are indented.
std::vector<std::string_view> BlockAfter(std::string_view out, size_t headingEnd) {
  // The views point into out and copy nothing, so the printed text must outlive them. The block
  // ends at the first line without two leading spaces, which includes an empty line, and a
  // headingEnd at or past the end of out gives an empty result.
  std::vector<std::string_view> lines;
  size_t at = headingEnd;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string_view::npos) end = out.size();
    std::string_view line = out.substr(at, end - at);
    if (!line.starts_with("  ")) break;
    lines.push_back(line);
    // Steps over the newline. A last line without one has end equal to out.size(), so at lands one
    // past it and the loop ends.
    at = end + 1;
  }
  return lines;
}

// A line of nothing but spaces counts its whole length. A caller's substr(Indent(line)) is then
// empty, where npos would make it throw.
size_t Indent(std::string_view line) {
  size_t n = line.find_first_not_of(' ');
  return n == std::string_view::npos ? line.size() : n;
}

// One folder line: "Name [kind] (N messages)  <- current".
void SplitFolderLine(std::string_view text, std::string& name, int& count, std::string* kind = nullptr) {
  // The marker is 12 characters long: two spaces, "<-", a space and "current". It has to go before
  // the kind is looked for, since that test wants "]" at the very end of the text.
  if (text.ends_with("  <- current")) text.remove_suffix(12);
  count = 0;
  // The search runs from the right, so a name with its own parenthesis survives: "Work (old)
  // [mail] (3 messages)" loses just the last group. atoi stops at the space after the digits and
  // yields 3.
  if (size_t open = text.rfind(" ("); open != std::string_view::npos) {
    count = std::atoi(std::string(text.substr(open + 2)).c_str());
    text = text.substr(0, open);
  }
  if (text.ends_with("]"))
    if (size_t open = text.rfind(" ["); open != std::string_view::npos) {
      // For "Inbox [mail]" open is 5 and the size 12, so 12 - 5 - 3 = 4 characters are taken from
      // position 7: "mail".
      if (kind) *kind = std::string(text.substr(open + 2, text.size() - open - 3));
      text = text.substr(0, open);
    }
  name = std::string(text);
}

// Returns the position behind the heading's line, or npos when no line starts with the heading. A
// heading that carries its own newline guarantees the inner find succeeds; otherwise npos + 1
// would wrap to 0.
size_t HeadingEnd(std::string_view out, std::string_view heading, size_t from) {
  size_t at = from;
  while ((at = out.find(heading, at)) != std::string_view::npos) {
    if (at == 0 || out[at - 1] == '\n') return out.find('\n', at) + 1;
    // A match in the middle of a line, such as quoted text, is no heading, so the search goes on
    // behind it.
    at += heading.size();
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<HostView::FolderEntry> ParseFolders(const std::string& out, size_t from) {
  std::vector<HostView::FolderEntry> folders;
  size_t start = HeadingEnd(out, "Folders:\n", from);
  if (start == std::string::npos) return folders;
  for (std::string_view line : BlockAfter(out, start)) {
    HostView::FolderEntry f;
    int count = 0;
    // Two spaces of indent give depth 0, four give 1, six give 2.
    f.depth = static_cast<int>(Indent(line) / 2) - 1;
    SplitFolderLine(line.substr(Indent(line)), f.name, count, &f.kind);
    // Lines at depth 0 are parsed but left out; the list starts with their children.
    if (f.depth > 0) folders.push_back(f);
  }
  return folders;
}

int CountFolderMessages(const std::string& out, size_t from) {
  size_t start = HeadingEnd(out, "Folders:\n", from);
  // -1 tells a missing block apart from one that holds no messages, which gives 0. Lines at depth
  // 0 count here, unlike in ParseFolders.
  if (start == std::string::npos) return -1;
  int total = 0;
  for (std::string_view line : BlockAfter(out, start)) {
    std::string name;
    int count = 0;
    SplitFolderLine(line.substr(Indent(line)), name, count);
    total += count;
  }
  return total;
}

std::map<std::string, std::vector<ListedMessage>> ParseMessageLists(const std::string& out, size_t from,
                                                                    size_t to) {
  std::map<std::string, std::vector<ListedMessage>> lists;
  const std::string heading = "Messages in \"";
  size_t at = from;
  // The limit applies to where a heading starts; a block that begins before it is read to its end.
  while ((at = out.find(heading, at)) != std::string::npos && at < to) {
    const size_t nameEnd = out.find("\" (* selected):\n", at);
    if (nameEnd == std::string::npos) break;
    // operator[] creates the entry before a line is read, so a folder without messages appears
    // with an empty list. A folder printed twice gets both blocks appended to one list.
    std::vector<ListedMessage>& list = lists[out.substr(at + heading.size(), nameEnd - at - heading.size())];
    for (std::string_view line : BlockAfter(out, out.find('\n', nameEnd) + 1)) {
      const size_t hash = line.find('#');
      if (hash == std::string_view::npos) continue;
      ListedMessage m;
      // For "  * #12 Hello" atoi stops at the space, giving id 12, and the text after that space
      // is "Hello".
      m.id = std::atoi(std::string(line.substr(hash + 1)).c_str());
      const size_t space = line.find(' ', hash);
      m.text = space == std::string_view::npos ? "" : std::string(line.substr(space + 1));
      list.push_back(m);
    }
    at = nameEnd;
  }
  return lists;
}

std::vector<std::string> ParseMenus(const std::string& out, const std::string& heading) {
  std::vector<std::string> paths;
  size_t start = HeadingEnd(out, heading, 0);
  if (start == std::string::npos) return paths;
  std::vector<std::string> stack;
  for (std::string_view line : BlockAfter(out, start)) {
    // BlockAfter lets through lines with at least two leading spaces, so this unsigned subtraction
    // cannot go below 0.
    const size_t level = Indent(line) / 2 - 1;
    std::string_view text = line.substr(Indent(line));
    if (text.starts_with("----")) continue;
    std::string caption;
    if (text.starts_with('"')) {
      const size_t close = text.find('"', 1);
      // For "Open" in quotes the closing quote is at 5, so 4 characters are taken. Without a
      // closing quote the count is too large and substr clamps it to the rest of the line.
      caption = std::string(text.substr(1, close == std::string_view::npos ? text.size() : close - 1));
    } else {
      caption = std::string(text);
    }
    // Cutting the stack to the level drops the previous sibling and all below it. "File" at level
    // 0 and "Open" at level 1 give "File/Open"; a following "Edit" at level 0 then replaces both.
    stack.resize(level);
    stack.push_back(caption);
    // A top-level caption serves as a prefix and gets no path of its own.
    if (level == 0) continue;
    std::string path;
    for (const std::string& part : stack) path += (path.empty() ? "" : "/") + part;
    paths.push_back(path);
  }
  return paths;
}

std::vector<std::string> ParseButtons(const std::string& out, const std::string& heading) {
  std::vector<std::string> captions;
  size_t start = HeadingEnd(out, heading, 0);
  if (start == std::string::npos) return captions;
  for (std::string_view line : BlockAfter(out, start)) {
    std::string_view text = line.substr(Indent(line));
    // Lines that do not start with a bracket are passed over, and a line contributes its first
    // bracketed text.
    if (!text.starts_with('[')) continue;
    const size_t close = text.find(']');
    if (close != std::string_view::npos) captions.emplace_back(text.substr(1, close - 1));
  }
  return captions;
}

}  // namespace scenarios
