// The class library's exception classes and text helpers (Format, IntToStr, LowerCase, Trim, GUIDToString).
#pragma once

#include <winapi.h>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qp/com/result.h"

namespace vcl {

// The base exception class; handlers of the framework catch exactly this. The message is ANSI (Windows-1252).
class Exception : public std::exception {
 public:
  Exception() = default;
  explicit Exception(std::string message, int helpContext = 0)
      : message_(std::move(message)), helpContext_(helpContext) {}

  const std::string& Message() const noexcept { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }
  int HelpContext() const noexcept { return helpContext_; }
  void SetHelpContext(int helpContext) noexcept { helpContext_ = helpContext; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
  int helpContext_ = 0;
};

#define VCL_EXCEPTION_CLASS(Name, Base) \
  class Name : public Base {            \
   public:                              \
    using Base::Base;                   \
  }

VCL_EXCEPTION_CLASS(EOleError, Exception);
VCL_EXCEPTION_CLASS(EAssertionFailed, Exception);
VCL_EXCEPTION_CLASS(EInvalidCast, Exception);
VCL_EXCEPTION_CLASS(EListError, Exception);
VCL_EXCEPTION_CLASS(EConvertError, Exception);
VCL_EXCEPTION_CLASS(ERegistryException, Exception);
VCL_EXCEPTION_CLASS(EComponentError, Exception);
VCL_EXCEPTION_CLASS(EInvalidOperation, Exception);
VCL_EXCEPTION_CLASS(EResNotFound, Exception);
VCL_EXCEPTION_CLASS(EFilerError, Exception);
VCL_EXCEPTION_CLASS(EReadError, EFilerError);
VCL_EXCEPTION_CLASS(EWriteError, EFilerError);

#undef VCL_EXCEPTION_CLASS

// An OLE error with the failing status code and where it was raised; at the COM boundary the status is
// the call's result (when it is a failure).
class EOleSysError : public EOleError, public qp::com::FailureCarrier {
 public:
  EOleSysError(std::string message, HRESULT errorCode, int helpContext = 0,
               const char* file = __builtin_FILE(), int line = __builtin_LINE())
      : EOleError(std::move(message), helpContext), errorCode_(errorCode), file_(file), line_(line) {}

  HRESULT ErrorCode() const noexcept { return errorCode_; }
  void SetErrorCode(HRESULT errorCode) noexcept { errorCode_ = errorCode; }
  qp::com::FailureInfo Failure() const noexcept override {
    return {errorCode_, Message().c_str(), file_, line_};
  }

 private:
  HRESULT errorCode_;
  const char* file_;
  int line_;
};

// One argument of Format: an integer or a text.
class TFormatArg {
 public:
  enum class Kind { Signed, Unsigned, Text };

  template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
      TFormatArg(T value)  // NOLINT(google-explicit-constructor): built from Format's arguments
      : kind_(std::is_signed_v<T> ? Kind::Signed : Kind::Unsigned), bits_(sizeof(T) * 8) {
    if constexpr (std::is_signed_v<T>)
      signed_ = value;
    else
      unsigned_ = value;
  }
  template <class T>
  requires std::is_enum_v<T> TFormatArg(T value)
      : TFormatArg(static_cast<std::underlying_type_t<T>>(value)) {}
  TFormatArg(std::string_view text) : kind_(Kind::Text), text_(text) {}
  TFormatArg(const std::string& text) : kind_(Kind::Text), text_(text) {}
  TFormatArg(const char* text) : kind_(Kind::Text), text_(text ? text : "") {}
  TFormatArg(char c) : kind_(Kind::Text), text_(1, c) {}

  Kind ArgKind() const noexcept { return kind_; }
  int Bits() const noexcept { return bits_; }
  long long Signed() const noexcept { return signed_; }
  unsigned long long Unsigned() const noexcept { return unsigned_; }
  std::string_view Text() const noexcept { return text_; }

 private:
  Kind kind_;
  int bits_ = 0;
  long long signed_ = 0;
  unsigned long long unsigned_ = 0;
  std::string text_;
};

// Format over an argument list (the form Format's template uses).
std::string FormatArgs(std::string_view format, const std::vector<TFormatArg>& args);

// Delphi's Format: %s, %d, %u, %x (upper-case hex), %%; "[index:][-][width][.precision]" with * taking an
// integer argument. A wrong argument kind raises EConvertError "Format '%s' invalid or incompatible with
// argument", a missing one "No argument for format '%s'".
template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
  return FormatArgs(format, std::vector<TFormatArg>{TFormatArg(args)...});
}

// Raises EListError "List index out of bounds (<index>)", the one message of every indexed list.
[[noreturn]] void ListIndexError(int index);

std::string IntToStr(long long value);
// Decimal, optionally signed, or hexadecimal with a $ (or 0x) prefix; blanks around are refused.
// EConvertError "'%s' is not a valid integer value".
int StrToInt(std::string_view text);
std::string LowerCase(std::string_view text);           // A-Z only
std::string UpperCase(std::string_view text);           // a-z only
bool SameText(std::string_view a, std::string_view b);  // ASCII letters compared without case
std::string Trim(
    std::string_view text);  // drops characters up to the blank (control characters too) at both ends
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal digits.
std::string GUIDToString(const GUID& guid);

}  // namespace vcl
