// The interactive host: script lines typed one at a time, each followed by what it changed.
#pragma once

#include <iosfwd>
#include <sstream>
#include <string>

#include "sim/host/Host.h"
#include "sim/host/ScriptRunner.h"
#include "sim/interactive/Completion.h"

namespace sim::interactive {

class Session {
 public:
  static constexpr std::size_t kChangeLimit = 40;  // changed lines printed after one command

  // `hostLines` is the host's echo stream: the session writes it to `out` after each line.
  Session(Host& host, std::ostringstream& hostLines, std::ostream& out);

  // Starts the host, lets a second pass and prints `show`.
  void Begin();
  // Runs one line, prints its output and then what it changed. False once the line was quit or exit.
  bool Run(const std::string& line);
  // Shuts the host down; 0 when every expectation held.
  int End();

  Completion Complete(std::string_view beforeCursor) {
    return interactive::Complete(host_.GetSimulator(), beforeCursor);
  }

 private:
  void Flush();

  Host& host_;
  std::ostringstream& hostLines_;
  std::ostream& out_;
  LineRunner runner_;
};

}  // namespace sim::interactive
