// The trace sink.
#include "zeb/Trace.h"

#include <exception>
#include <string>

namespace zeb {
namespace {
TraceRecorder recorder = nullptr;
}

void Trace(std::string_view text) {
  if (recorder) recorder(text);
}

TraceRecorder SetTraceRecorder(TraceRecorder newRecorder) noexcept {
  TraceRecorder previous = recorder;
  recorder = newRecorder;
  return previous;
}

TraceScope::TraceScope(std::string_view name) : name_(name), exceptions_(std::uncaught_exceptions()) {
  if (recorder) recorder("+ " + std::string(name_));
}

// An exception leaving the scope skips the exit text, as it skips the code after the call.
TraceScope::~TraceScope() {
  if (recorder && std::uncaught_exceptions() == exceptions_) recorder("- " + std::string(name_));
}

}  // namespace zeb
