// ComError, the failure logger and the reporting behind the failure macros.
#include "qp/com/result.h"

#include <atomic>
#include <cstdio>

namespace qp::com {
namespace {
void DiscardFailure(const FailureInfo&) {}
std::atomic<FailureLogger> gLogger{&DiscardFailure};
}  // namespace

std::string FormatHResult(HRESULT code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(static_cast<ULONG>(code)));
  return text;
}

ComError::ComError(HRESULT code) : std::runtime_error("COM error " + FormatHResult(code)), code_(code) {}
ComError::ComError(HRESULT code, const std::string& message)
    : std::runtime_error(message + " (" + FormatHResult(code) + ")"), code_(code) {}

FailureLogger SetFailureLogger(FailureLogger logger) noexcept {
  return gLogger.exchange(logger ? logger : &DiscardFailure);
}

namespace details {
void ReportFailure(HRESULT code, const char* expression, const char* file, int line) noexcept {
  gLogger.load()(FailureInfo{code, expression, file, line});
}

void ThrowFailure(HRESULT code, const char* expression, const char* file, int line) {
  ReportFailure(code, expression, file, line);
  if (expression) throw ComError(code, expression);
  throw ComError(code);
}
}  // namespace details

}  // namespace qp::com
