// ComError, the failure logger and the reporting behind the failure macros.
#include "qp/com/result.h"

#include <atomic>
#include <cstdio>
#include <new>

namespace qp::com {
namespace {
// Turns failures into log reports, exceptions and HRESULTs. ThrowFailure reports to the current
// logger and then throws a ComError; ReportCaught and ReportUnknown go the other way, reporting a
// caught exception and returning the code for it. All reports go through one atomic logger
// pointer, which starts with this function that ignores them.
void DiscardFailure(const FailureInfo&) {}
std::atomic<FailureLogger> gLogger{&DiscardFailure};
}  // namespace

std::string FormatHResult(HRESULT code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(static_cast<ULONG>(code)));
  return text;
}

ComError::ComError(HRESULT code, const std::string& message, const char* file, int line)
    : std::runtime_error(message.empty() ? "COM error " + FormatHResult(code)
                                         : message + " (" + FormatHResult(code) + ")"),
      code_(code),
      file_(file),
      line_(line) {}
ComError::ComError(HRESULT code, const char* expression, const char* file, int line)
    : std::runtime_error(std::string(expression) + " (" + FormatHResult(code) + ")"),
      code_(code),
      expression_(expression),
      file_(file),
      line_(line) {}

FailureInfo ComError::Failure() const noexcept {
  // The text may point into this exception, so a logger that keeps it longer must copy it.
  return FailureInfo{code_, expression_ ? expression_ : what(), file_, line_};
}

FailureLogger SetFailureLogger(FailureLogger logger) noexcept {
  // Null restores the discarding logger, so gLogger is never null and can be called without a
  // check. The previous logger is returned for restoring later.
  return gLogger.exchange(logger ? logger : &DiscardFailure);
}

namespace details {
void ReportFailure(HRESULT code, const char* expression, const char* file, int line) noexcept {
  gLogger.load()(FailureInfo{code, expression, file, line});
}

void ThrowFailure(HRESULT code, const char* expression, const char* file, int line) {
  ReportFailure(code, expression, file, line);
  // The argument type selects the constructor: a null expression must not reach the one that
  // builds a string from it, so the empty message is passed instead.
  if (expression) throw ComError(code, expression, file, line);
  throw ComError(code, std::string(), file, line);
}

HRESULT ReportCaught(const std::exception& e, HRESULT fallback) noexcept {
  if (const auto* carrier = dynamic_cast<const FailureCarrier*>(&e)) {
    FailureInfo info = carrier->Failure();
    // An exception can carry a success code; returning that would make the failed call look
    // successful.
    if (!FAILED(info.code)) info.code = fallback;
    gLogger.load()(info);
    return info.code;
  }
  // Tested separately so that running out of memory keeps its own code instead of the caller's
  // fallback.
  if (dynamic_cast<const std::bad_alloc*>(&e)) {
    ReportFailure(E_OUTOFMEMORY, "std::bad_alloc", nullptr, 0);
    return E_OUTOFMEMORY;
  }
  ReportFailure(fallback, e.what(), nullptr, 0);
  return fallback;
}

HRESULT ReportUnknown(HRESULT fallback) noexcept {
  ReportFailure(fallback, "unknown exception", nullptr, 0);
  return fallback;
}
}  // namespace details

}  // namespace qp::com
