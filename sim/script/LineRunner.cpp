// Runs script lines one at a time, for the interactive host.
#include "Runner.h"
#include "sim/host/ScriptRunner.h"

namespace sim {

LineRunner::LineRunner(Host& host, std::string name) : host_(host) {
  script_.name = std::move(name);
  // The Runner keeps a reference to script_, not a copy, so script_ must outlive runner_.
  runner_ = std::make_unique<script::Runner>(host, script_, false);
}

LineRunner::~LineRunner() = default;

std::optional<Command> LineRunner::RunLine(const std::string& line) {
  // Blank, comment and refused lines count too, so messages number the lines as they were entered.
  ++line_;
  std::optional<Command> command;
  try {
    command = ParseCommand(line, line_);
  } catch (const ScriptError& e) {
    host_.Print(std::string("line ") + std::to_string(line_) + ": " + e.what(), false);
    return std::nullopt;
  }
  // After quit a parsed command is still returned, but not run.
  if (command && !runner_->Quitting()) runner_->Step(*command);
  return command;
}

bool LineRunner::Quitting() const {
  return runner_->Quitting();
}

int LineRunner::Finish() {
  // A host still running is shut down before the counts are reported.
  if (host_.Running()) {
    host_.Print("(shutting down)", false);
    host_.Shutdown();
  }
  return runner_->Finish();
}

}  // namespace sim
