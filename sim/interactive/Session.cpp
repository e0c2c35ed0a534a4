// Runs typed lines against the host and reports each one's changes.
#include "sim/interactive/Session.h"

#include <ostream>

#include "sim/interactive/Changes.h"

namespace sim::interactive {

// Keeps references only, so the host, the line buffer and the output must all outlive the session.
Session::Session(Host& host, std::ostringstream& hostLines, std::ostream& out)
    : host_(host), hostLines_(hostLines), out_(out), runner_(host, "interactive") {}

void Session::Flush() {
  out_ << hostLines_.str();
  hostLines_.str("");
  out_.flush();
}

void Session::Begin() {
  host_.Start();
  host_.Wait(1000);
  host_.Print("(the host started and a second passed; help lists the commands, quit or Ctrl+D ends)", false);
  Flush();
  out_ << ShowHost(host_);
  out_.flush();
}

bool Session::Run(const std::string& line) {
  // Taken before the command runs, since the report is the difference between this snapshot and a
  // second one.
  const std::string before = Snapshot(host_);
  // Emptied so that printed reflects only what this line produced.
  hostLines_.str("");
  auto command = runner_.RunLine(line);
  const bool printed = !hostLines_.str().empty();
  Flush();
  // No command means no comparison, and the session goes on.
  if (!command) return true;
  const std::vector<std::string> changes = ChangedLines(before, Snapshot(host_), kChangeLimit);
  for (const std::string& l : changes) out_ << l << "\n";
  // Shown only when the command left no other trace.
  if (changes.empty() && !printed && !runner_.Quitting()) out_ << "(nothing changed)\n";
  out_.flush();
  return !runner_.Quitting();
}

int Session::End() {
  const int code = runner_.Finish();
  // Passes on lines still buffered once Finish returns.
  Flush();
  return code;
}

}  // namespace sim::interactive
