// Compares two pictures of the host line by line (Myers' shortest edit script) and keeps the changes with
// the headings they sit under.
#include "sim/interactive/Changes.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>

#include "sim/host/ScriptRunner.h"

namespace sim::interactive {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

enum class Op { Keep, Remove, Add };
struct Edit {
  Op op;
  const std::string* line;
};

// Beyond this many differing lines the middle is reported as all gone and all new: the printed report
// is cut at its limit anyway, and the search's memory grows with the square of the differences.
constexpr long kMaxDifferences = 1000;

// Myers' greedy search over a[0, n) and b[0, m); false when they differ in more than kMaxDifferences lines.
bool ShortestEdit(const std::string* a, long n, const std::string* b, long m, std::vector<Edit>& out) {
  const long max = std::min(n + m, kMaxDifferences);
  std::vector<long> v(static_cast<std::size_t>(2 * max + 3), 0);
  const long offset = max + 1;
  auto at = [&](long k) -> long& { return v[static_cast<std::size_t>(k + offset)]; };
  std::vector<std::vector<long>> trace;  // trace[d][k + d]: how far diagonal k reached after d - 1 steps
  long found = -1;
  for (long d = 0; d <= max && found < 0; ++d) {
    trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
    for (long k = -d; k <= d; k += 2) {
      long x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
      long y = x - k;
      while (x < n && y < m && a[x] == b[y]) ++x, ++y;
      at(k) = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
  }
  if (found < 0) return false;
  std::vector<Edit> reversed;
  long x = n, y = m;
  for (long d = found; d > 0; --d) {
    const std::vector<long>& prev = trace[static_cast<std::size_t>(d)];
    auto before = [&](long k) { return prev[static_cast<std::size_t>(k + d)]; };
    long k = x - y;
    bool down = k == -d || (k != d && before(k - 1) < before(k + 1));
    long prevK = down ? k + 1 : k - 1;
    long prevX = before(prevK), prevY = prevX - prevK;
    while (x > prevX && y > prevY) reversed.push_back({Op::Keep, &a[--x]}), --y;
    if (down) {
      reversed.push_back({Op::Add, &b[--y]});
    } else {
      reversed.push_back({Op::Remove, &a[--x]});
    }
  }
  while (x > 0) reversed.push_back({Op::Keep, &a[--x]});
  out.insert(out.end(), reversed.rbegin(), reversed.rend());
  return true;
}

std::vector<Edit> EditScript(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::size_t head = 0, tail = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
    ++tail;
  std::vector<Edit> edits;
  for (std::size_t i = 0; i < head; ++i) edits.push_back({Op::Keep, &a[i]});
  const long n = static_cast<long>(a.size() - head - tail), m = static_cast<long>(b.size() - head - tail);
  if (!ShortestEdit(a.data() + head, n, b.data() + head, m, edits)) {
    for (long i = 0; i < n; ++i) edits.push_back({Op::Remove, &a[head + static_cast<std::size_t>(i)]});
    for (long i = 0; i < m; ++i) edits.push_back({Op::Add, &b[head + static_cast<std::size_t>(i)]});
  }
  for (std::size_t i = a.size() - tail; i < a.size(); ++i) edits.push_back({Op::Keep, &a[i]});
  return edits;
}

std::size_t Indent(const std::string& line) {
  std::size_t n = line.find_first_not_of(' ');
  return n == std::string::npos ? line.size() : n;
}

// For each line, the nearest line above it that is indented less (its heading); -1 for none.
std::vector<long> Parents(const std::vector<std::string>& lines) {
  std::vector<long> parents(lines.size(), -1);
  std::vector<std::size_t> open;  // lines that may still head what follows, indents rising
  for (std::size_t i = 0; i < lines.size(); ++i) {
    while (!open.empty() && Indent(lines[open.back()]) >= Indent(lines[i])) open.pop_back();
    if (!open.empty()) parents[i] = static_cast<long>(open.back());
    open.push_back(i);
  }
  return parents;
}

}  // namespace

std::string Snapshot(Host& host) {
  std::string text = ShowHost(host);
  for (const MsgWndView& view : host.GetSimulator().MessageWindows()) {
    int number = host.Windows().NumberOf(reinterpret_cast<HWND>(static_cast<std::intptr_t>(view.msgWndId)));
    std::vector<std::string> lines = Lines(ShowMessageWindow(host, number));
    if (lines.size() > 1) text += "Window " + std::to_string(number) + ":\n" + lines[1] + "\n";
  }
  return text;
}

std::vector<std::string> ChangedLines(const std::string& before, const std::string& after,
                                      std::size_t limit) {
  const std::vector<std::string> a = Lines(before), b = Lines(after);
  const std::vector<long> parentsA = Parents(a), parentsB = Parents(b);
  std::set<std::string> shown;  // headings and changed lines printed so far
  std::vector<std::string> out;
  std::size_t changed = 0;
  bool dropped = false;
  auto emit = [&](std::string line) {
    if (out.size() < limit) {
      out.push_back(std::move(line));
    } else {
      dropped = true;
    }
  };
  for (const Edit& e : EditScript(a, b)) {
    if (e.op == Op::Keep) continue;
    ++changed;
    // A line's headings come from its own side: a gone line sits under what was there.
    const std::vector<std::string>& side = e.op == Op::Add ? b : a;
    const std::vector<long>& parents = e.op == Op::Add ? parentsB : parentsA;
    std::vector<const std::string*> chain;
    for (long p = parents[static_cast<std::size_t>(e.line - side.data())]; p >= 0;
         p = parents[static_cast<std::size_t>(p)])
      chain.push_back(&side[static_cast<std::size_t>(p)]);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      if (shown.insert(**it).second) emit("  " + **it);
    shown.insert(*e.line);
    emit((e.op == Op::Add ? "+ " : "- ") + *e.line);
  }
  if (dropped)
    out.push_back("  ... (" + std::to_string(changed) + " lines changed in all: show prints everything)");
  return out;
}

}  // namespace sim::interactive
