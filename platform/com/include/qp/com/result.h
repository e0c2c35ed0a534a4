// Error handling at and inside the COM boundary: ComError, failure macros, one logging hook.
#pragma once

#include <winapi.h>

#include <new>
#include <source_location>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace qp::com {

// An HRESULT failure carried as a C++ exception.
class ComError : public std::runtime_error {
 public:
  explicit ComError(HRESULT code);
  ComError(HRESULT code, const std::string& message);

  HRESULT Code() const noexcept { return code_; }

 private:
  HRESULT code_;
};

// What the failure macros and ThrowIfFailed report: the failing status, the expression text (or null)
// and where it happened.
struct FailureInfo {
  HRESULT code;
  const char* expression;
  const char* file;
  int line;
};

// The one logging hook. The default discards; tests and hosts may install a recorder.
// Returns the previous logger. nullptr restores the default.
using FailureLogger = void (*)(const FailureInfo&);
FailureLogger SetFailureLogger(FailureLogger logger) noexcept;

// Formats a status as "0x80004005".
std::string FormatHResult(HRESULT code);

namespace details {
void ReportFailure(HRESULT code, const char* expression, const char* file, int line) noexcept;
[[noreturn]] void ThrowFailure(HRESULT code, const char* expression, const char* file, int line);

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

// Throws ComError when hr failed; reports it to the logger first.
inline void ThrowIfFailed(HRESULT hr, std::source_location where = std::source_location::current()) {
  if (FAILED(hr)) details::ThrowFailure(hr, nullptr, where.file_name(), static_cast<int>(where.line()));
}

// Runs fn at the COM boundary: a returned HRESULT passes through (void counts as S_OK); ComError gives its
// code, std::bad_alloc E_OUTOFMEMORY, anything else `fallback`. Nothing escapes.
template <class F>
HRESULT ComBoundary(F&& fn, HRESULT fallback = E_UNEXPECTED) noexcept {
  try {
    return details::CallForHResult(fn);
  } catch (const ComError& e) {
    details::ReportFailure(e.Code(), e.what(), nullptr, 0);
    return e.Code();
  } catch (const std::bad_alloc&) {
    details::ReportFailure(E_OUTOFMEMORY, "std::bad_alloc", nullptr, 0);
    return E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    details::ReportFailure(fallback, e.what(), nullptr, 0);
    return fallback;
  } catch (...) {
    details::ReportFailure(fallback, "unknown exception", nullptr, 0);
    return fallback;
  }
}

// Like ComBoundary, but every exception (ComError and std::bad_alloc too) becomes `code`, for entry points
// whose callers expect one status for any failure. The exception is still reported to the logger.
template <class F>
HRESULT ComBoundaryAll(F&& fn, HRESULT code) noexcept {
  try {
    return details::CallForHResult(fn);
  } catch (const std::exception& e) {
    details::ReportFailure(code, e.what(), nullptr, 0);
  } catch (...) {
    details::ReportFailure(code, "unknown exception", nullptr, 0);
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

// Returns E_POINTER from the enclosing function when an out pointer is null.
#define QP_RETURN_IF_NULL(ptr)                                                \
  do {                                                                        \
    if ((ptr) == nullptr) {                                                   \
      ::qp::com::details::ReportFailure(E_POINTER, #ptr, __FILE__, __LINE__); \
      return E_POINTER;                                                       \
    }                                                                         \
  } while (false)
