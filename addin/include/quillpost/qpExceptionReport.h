// The exception report: what a guarded handler catches is traced and appended to the user's exception log,
// and the handler then ends normally. Nothing here throws or shows a dialog.
#pragma once

#include <cstddef>
#include <utility>

namespace quillpost {

// The log: "<local application data>\Quillpost\exceptions.log", UTF-8, one report per block of lines
// ended by an empty line.
inline constexpr const char16_t* kExceptionLogFolder = u"Quillpost";
inline constexpr const char16_t* kExceptionLogName = u"exceptions.log";
// The log never grows beyond this: a report that would pass it first drops the older half of the log.
inline constexpr std::size_t kExceptionLogLimit = 1024 * 1024;
// A longer exception message is cut, so one report cannot take the whole log.
inline constexpr std::size_t kExceptionMessageLimit = 4096;

// Reports the exception being handled (call it inside a catch block) as raised in `handler`: its class and
// message, the local time and the library's version. A log that cannot be written is left alone after the
// trace.
void ReportException(const char* handler) noexcept;

// Runs `body`; whatever it raises is reported for `handler` and goes no further.
template <class Body>
void Guarded(const char* handler, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    ReportException(handler);
  }
}

}  // namespace quillpost
