// Runs a parsed oehost script against a host, and prints what the host shows.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sim/host/Host.h"
#include "sim/host/Script.h"

namespace sim {

// Runs every command in order; a failed expectation or a step that cannot be done is reported with its
// line and the run goes on. Returns 0 when everything held, 1 otherwise. A host still running at the end
// is shut down unless `shutdownAtEnd` is false.
int RunScript(Host& host, const Script& script, bool shutdownAtEnd = true);

namespace script {
class Runner;
}

// Runs lines one at a time as a user types them; the host stays as the last line left it.
class LineRunner {
 public:
  LineRunner(Host& host, std::string name);
  ~LineRunner();
  LineRunner(const LineRunner&) = delete;
  LineRunner& operator=(const LineRunner&) = delete;

  // Parses and runs one line; a line that does not parse is printed with its error and nothing runs.
  // Blank lines and comments do nothing. The line that parsed, nullopt otherwise.
  std::optional<Command> RunLine(const std::string& line);
  bool Quitting() const;
  // Shuts the host down when it runs and prints the summary: 0 when every expectation held.
  int Finish();

 private:
  Host& host_;
  Script script_;
  std::unique_ptr<script::Runner> runner_;
  int line_ = 0;
};

// What `show` prints: part "" (everything) | menus | toolbars | folders | messages | windows | dialogs.
std::string ShowHost(Host& host, const std::string& part = "");
// One message window (its number as the script counts): fields, menus and toolbars.
std::string ShowMessageWindow(Host& host, int number);

// Menu captions and button captions as the script names them: "&File" matches "File", "Quillpost..."
// matches "Quillpost...     Ctrl+S" (the accelerator after a tab or two blanks is left out), any case.
bool CaptionMatches(const std::u16string& caption, const std::string& name);

// Folders by name ("Inbox") or by path, from the top folder ("Local Folders/Projects/Archive") or below it
// ("Projects/Archive"), in any case (SameTextAnyCase); nullopt if none.
std::optional<int> FindFolder(Simulator& simulator, const std::string& nameOrPath);

}  // namespace sim
