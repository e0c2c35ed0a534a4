// Where the interactive host reads its lines: a line editor on a terminal, plain lines otherwise.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sim/interactive/Completion.h"

namespace oehost {

class LineInput {
 public:
  virtual ~LineInput() = default;
  // The next line without its line break; nullopt at the end of the input (Ctrl+D).
  virtual std::optional<std::string> Read(const std::string& prompt) = 0;
};

using Completer = std::function<sim::interactive::Completion(std::string_view beforeCursor)>;

bool StandardInputIsTerminal();
// Line editing, history (kept in `historyFile` unless it is empty) and completion on the terminal;
// nullptr where the platform has no line editor.
std::unique_ptr<LineInput> OpenLineEditor(Completer completer, const std::string& historyFile);
// Plain lines; `echo` writes each line read after its prompt, for input that is not typed.
std::unique_ptr<LineInput> OpenPlainInput(std::istream& in, std::ostream& out, bool echo);

}  // namespace oehost
