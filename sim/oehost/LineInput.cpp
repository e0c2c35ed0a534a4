// Plain line input: the prompt, one line, no editing.
#include <istream>
#include <ostream>

#include "LineInput.h"

namespace oehost {
namespace {

// Prompts, then reads one line with getline, which drops the newline; a failed read, as at the end
// of the input, gives nullopt.
class PlainInput : public LineInput {
 public:
  PlainInput(std::istream& in, std::ostream& out, bool echo) : in_(in), out_(out), echo_(echo) {}

  std::optional<std::string> Read(const std::string& prompt) override {
    out_ << prompt << std::flush;
    std::string line;
    if (!std::getline(in_, line)) {
      out_ << "\n" << std::flush;
      return std::nullopt;
    }
    // Input with CRLF line ends can leave a carriage return behind: "wait 5\r" becomes "wait 5".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (echo_) out_ << line << "\n" << std::flush;
    return line;
  }

 private:
  std::istream& in_;
  std::ostream& out_;
  bool echo_;
};

}  // namespace

std::unique_ptr<LineInput> OpenPlainInput(std::istream& in, std::ostream& out, bool echo) {
  return std::make_unique<PlainInput>(in, out, echo);
}

}  // namespace oehost
