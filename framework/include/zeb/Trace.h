// The trace sink: framework methods pass their entry and exit texts here. It discards them unless a
// recorder is installed (tests check orders with one).
#pragma once

#include <string_view>

namespace zeb {

using TraceRecorder = void (*)(std::string_view text);

void Trace(std::string_view text);
// Installs a recorder (nullptr: discard again); returns the previous one.
TraceRecorder SetTraceRecorder(TraceRecorder recorder) noexcept;

// Passes "+ <name>" now and "- <name>" when the scope ends normally.
class TraceScope {
 public:
  explicit TraceScope(std::string_view name);
  ~TraceScope();
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

 private:
  std::string_view name_;
  int exceptions_;
};

}  // namespace zeb
