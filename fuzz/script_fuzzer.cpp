// Fuzzer of the oehost script parser: any bytes either parse or raise ScriptError, parsing is
// deterministic, and the parsed commands' own lines, alone or as one script, parse to the same commands.
#include <cstdio>
#include <cstdlib>

#include "sim/host/Script.h"

namespace {

// Aborting is what makes the fuzzer count the input as a crash and keep it; callers rely on no
// return, so nothing after a call runs.
[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s\n%s\n", what, text.c_str());
  std::abort();
}

// Commands are compared through their Describe text, so a difference that Describe does not show
// passes unnoticed.
std::vector<std::string> Descriptions(const sim::Script& script) {
  std::vector<std::string> out;
  for (const sim::Command& c : script.commands) out.push_back(sim::Describe(c));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Stays empty when the first parse throws; error then holds the message for the second parse to
  // match.
  std::optional<sim::Script> script;
  std::string error;
  try {
    script.emplace(sim::ParseScript(text, "fuzz.oeh"));
  } catch (const sim::ScriptError& e) {
    error = e.what();
    // Searching back from position 0 can match only at the start, so this is a prefix test.
    if (error.rfind("fuzz.oeh:", 0) != 0) Fail("an error that names no script and line", error);
  }
  // The same text gives the same outcome a second time.
  try {
    const sim::Script again = sim::ParseScript(text, "fuzz.oeh");
    if (!script || Descriptions(again) != Descriptions(*script)) Fail("a second parse differs", text);
  } catch (const sim::ScriptError& e) {
    if (script || error != e.what()) Fail("a second parse fails differently", text);
  }
  // Rejected input ends here, once its error has proved repeatable; below, script holds a value.
  if (!script) return 0;

  const std::vector<std::string> described = Descriptions(*script);
  std::string lines;
  for (std::size_t i = 0; i < script->commands.size(); ++i) {
    const sim::Command& c = script->commands[i];
    if (c.line < 1 || c.source.empty() || !c.row) Fail("a command without its line", c.source);
    if (i > 0 && c.line <= script->commands[i - 1].line) Fail("commands out of line order", text);
    std::optional<sim::Command> alone;
    try {
      alone = sim::ParseCommand(c.source, c.line);
    } catch (const sim::ScriptError& e) {
      Fail("a parsed command's line does not parse alone", c.source + "\n" + e.what());
    }
    if (!alone || sim::Describe(*alone) != described[i])
      Fail("a command's line alone parses otherwise", c.source);
    lines += c.source + "\n";
  }
  try {
    if (Descriptions(sim::ParseScript(lines, "lines.oeh")) != described)
      Fail("the commands' lines as a script parse otherwise", lines);
  } catch (const sim::ScriptError& e) {
    Fail("the commands' lines as a script do not parse", lines + e.what());
  }
  return 0;
}
