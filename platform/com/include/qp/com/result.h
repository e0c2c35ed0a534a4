// Error handling at and inside the COM boundary: ComError, failure macros, one logging hook.
#pragma once

#include <winapi.h>

#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace qp::com {

// What the failure macros, ThrowIfFailed and ComBoundary report: the failing status, the expression text
// (or a message, or null) and where it happened (file null and line 0 when unknown).
struct FailureInfo {
  HRESULT code;
  const char* expression;
  const char* file;
  int line;
};

// An exception that knows its failure: ComError, and any class library exception that carries a status.
// ComBoundary answers its code (when that is a failure) and reports its info.
class FailureCarrier {
 public:
  virtual ~FailureCarrier() = default;
  virtual FailureInfo Failure() const noexcept = 0;
};

// An HRESULT failure carried as a C++ exception, with where it was thrown (the throwing line by default;
// the failure macros pass the failing expression's).
class ComError : public std::runtime_error, public FailureCarrier {
 public:
  // An empty message reads "COM error 0x80004005".
  explicit ComError(HRESULT code, const std::string& message = {}, const char* file = __builtin_FILE(),
                    int line = __builtin_LINE());
  // A failing expression; it must outlive the exception (a string literal, as the macros pass).
  ComError(HRESULT code, const char* expression, const char* file, int line);

  HRESULT Code() const noexcept { return code_; }
  // The expression when one was given, else the message.
  FailureInfo Failure() const noexcept override;

 private:
  HRESULT code_;
  const char* expression_ = nullptr;
  const char* file_;
  int line_;
};

// The one logging hook. The default discards; tests and hosts may install a recorder, which copies what it
// keeps: the texts may belong to the exception being reported. Returns the previous logger. nullptr
// restores the default.
using FailureLogger = void (*)(const FailureInfo&);
FailureLogger SetFailureLogger(FailureLogger logger) noexcept;

// Formats a status as "0x80004005".
std::string FormatHResult(HRESULT code);

namespace details {
void ReportFailure(HRESULT code, const char* expression, const char* file, int line) noexcept;
[[noreturn]] void ThrowFailure(HRESULT code, const char* expression, const char* file, int line);
// The status ComBoundary answers for a caught exception (reported first): a carrier's failing code, or
// `fallback` (also for a carrier whose code is not a failure: a failure never turns into success).
HRESULT ReportCaught(const std::exception& e, HRESULT fallback) noexcept;
HRESULT ReportUnknown(HRESULT fallback) noexcept;

// fn's HRESULT, or S_OK for a void fn.
template <class F>
HRESULT CallForHResult(F& fn) {
  if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
    fn();
    return S_OK;
  } else {
    return static_cast<HRESULT>(fn());
  }
}
}  // namespace details

// Throws ComError when hr failed; reports it to the logger first. The caller's file and line are reported.
inline void ThrowIfFailed(HRESULT hr, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (FAILED(hr)) details::ThrowFailure(hr, nullptr, file, line);
}

// Runs fn at the COM boundary: a returned HRESULT passes through (void counts as S_OK); an exception that
// carries a failure (ComError, the class library's OLE errors) gives its code and is reported with where it
// was thrown; std::bad_alloc gives E_OUTOFMEMORY, anything else `fallback`. Nothing escapes.
template <class F>
HRESULT ComBoundary(F&& fn, HRESULT fallback = E_UNEXPECTED) noexcept {
  try {
    return details::CallForHResult(fn);
  } catch (const std::exception& e) {
    return details::ReportCaught(e, fallback);
  } catch (...) {
    return details::ReportUnknown(fallback);
  }
}

// Like ComBoundary, but every exception (ComError and std::bad_alloc too) becomes `code`, for entry points
// whose callers expect one status for any failure. The exception is still reported to the logger, with
// where it was thrown when it knows.
template <class F>
HRESULT ComBoundaryAll(F&& fn, HRESULT code) noexcept {
  try {
    return details::CallForHResult(fn);
  } catch (const std::exception& e) {
    (void)details::ReportCaught(e, code);
  } catch (...) {
    (void)details::ReportUnknown(code);
  }
  return code;
}

}  // namespace qp::com

// Returns the failing HRESULT of expr from the enclosing function (which returns HRESULT).
#define QP_RETURN_IF_FAILED(expr)                                          \
  do {                                                                     \
    const HRESULT qpHr_ = (expr);                                          \
    if (FAILED(qpHr_)) {                                                   \
      ::qp::com::details::ReportFailure(qpHr_, #expr, __FILE__, __LINE__); \
      return qpHr_;                                                        \
    }                                                                      \
  } while (false)

// Throws ComError for a failing HRESULT of expr; the message names the expression.
#define QP_THROW_IF_FAILED(expr)                                                           \
  do {                                                                                     \
    const HRESULT qpHr_ = (expr);                                                          \
    if (FAILED(qpHr_)) ::qp::com::details::ThrowFailure(qpHr_, #expr, __FILE__, __LINE__); \
  } while (false)
