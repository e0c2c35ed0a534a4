// Compares two pictures of the host line by line (Myers' shortest edit script) and keeps the changes with
// the headings they sit under.
#include "sim/interactive/Changes.h"

#include <cstdint>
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

std::vector<Edit> EditScript(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const long n = static_cast<long>(a.size()), m = static_cast<long>(b.size()), max = n + m;
  const long offset = max + 1;
  std::vector<long> v(static_cast<std::size_t>(2 * max + 3), 0);
  std::vector<std::vector<long>> trace;
  long found = -1;
  for (long d = 0; d <= max && found < 0; ++d) {
    trace.push_back(v);
    for (long k = -d; k <= d; k += 2) {
      long x = (k == -d || (k != d && v[k - 1 + offset] < v[k + 1 + offset])) ? v[k + 1 + offset]
                                                                              : v[k - 1 + offset] + 1;
      long y = x - k;
      while (x < n && y < m && a[x] == b[y]) ++x, ++y;
      v[k + offset] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
  }
  // Walks back through the saved frontiers from the end to the start.
  std::vector<Edit> reversed;
  long x = n, y = m;
  for (long d = found; d > 0; --d) {
    const std::vector<long>& prev = trace[static_cast<std::size_t>(d)];
    long k = x - y;
    bool down = k == -d || (k != d && prev[k - 1 + offset] < prev[k + 1 + offset]);
    long prevK = down ? k + 1 : k - 1;
    long prevX = prev[prevK + offset], prevY = prevX - prevK;
    while (x > prevX && y > prevY) reversed.push_back({Op::Keep, &a[--x]}), --y;
    if (down) {
      reversed.push_back({Op::Add, &b[--y]});
    } else {
      reversed.push_back({Op::Remove, &a[--x]});
    }
  }
  while (x > 0) reversed.push_back({Op::Keep, &a[--x]});
  return {reversed.rbegin(), reversed.rend()};
}

std::size_t Indent(const std::string& line) {
  std::size_t n = line.find_first_not_of(' ');
  return n == std::string::npos ? line.size() : n;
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
  struct Heading {
    std::size_t indent;
    const std::string* line;
    bool printed;
  };
  std::vector<Heading> headings;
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
    std::size_t indent = Indent(*e.line);
    if (e.op != Op::Remove)
      while (!headings.empty() && headings.back().indent >= indent) headings.pop_back();
    if (e.op == Op::Keep) {
      headings.push_back({indent, e.line, false});
      continue;
    }
    ++changed;
    for (Heading& h : headings)
      if (!h.printed && h.indent < indent) {
        emit("  " + *h.line);
        h.printed = true;
      }
    emit((e.op == Op::Add ? "+ " : "- ") + *e.line);
    if (e.op == Op::Add) headings.push_back({indent, e.line, true});
  }
  if (dropped) {
    out.push_back("  ... (" + std::to_string(changed) + " lines changed in all: show prints everything)");
  }
  return out;
}

}  // namespace sim::interactive
