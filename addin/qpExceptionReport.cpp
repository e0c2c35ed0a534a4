// The exception report: reads the exception in flight, traces it and appends it to the capped log file in
// the user's local application data folder.
#include "quillpost/qpExceptionReport.h"

#include <winapi.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define QP_HAVE_CXXABI 1
#endif

#include <qp/com/strings.h>
#include <qp/com/unique.h>

#include "quillpost/qpAbout.h"
#include "vcl/SysUtils.h"
#include "zeb/Trace.h"

namespace quillpost {
namespace {

constexpr std::string_view kBlockEnd = "\r\n\r\n";

struct Caught {
  std::string className;
  std::string message;  // ANSI, as the exceptions carry it
};

std::string Demangled(const char* name) {
  if (!name) return "unknown";
#ifdef QP_HAVE_CXXABI
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                       &std::free);
  if (status == 0 && readable) return readable.get();
#endif
  return name;
}

// The class of whatever is in flight, also of an object that is no std::exception.
std::string CurrentClassName() {
#ifdef QP_HAVE_CXXABI
  if (const std::type_info* type = abi::__cxa_current_exception_type()) return Demangled(type->name());
#endif
  return "unknown";
}

Caught CurrentException() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return {"none", "no exception is being handled"};
  try {
    std::rethrow_exception(current);
  } catch (const vcl::Exception& e) {
    return {Demangled(typeid(e).name()), e.Message()};
  } catch (const std::exception& e) {
    return {Demangled(typeid(e).name()), e.what()};
  } catch (...) {
    return {CurrentClassName(), {}};
  }
}

std::string Utf8(std::u16string_view wide) {
  if (wide.empty()) return {};
  const auto* text = reinterpret_cast<LPCWSTR>(wide.data());
  const int length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

// The message as UTF-8 lines, cut to kExceptionMessageLimit characters; `separator` goes between lines so
// that a report never holds an empty line (which ends a block).
std::string MessageText(const std::string& ansi, std::string_view separator) {
  // Two bytes at most make one character of any system code page: the rest need not be converted.
  const std::size_t enough = 2 * kExceptionMessageLimit + 2;
  std::u16string wide = qp::com::AnsiToWide(std::string_view(ansi).substr(0, enough));
  const bool cut = wide.size() > kExceptionMessageLimit || ansi.size() > enough;
  if (cut) {
    wide.resize(kExceptionMessageLimit);
    if (wide.back() >= 0xD800 && wide.back() <= 0xDBFF) wide.pop_back();  // no half of a pair
  }
  std::string out;
  std::size_t start = 0;
  while (start <= wide.size()) {
    std::size_t end = wide.find_first_of(u"\r\n", start);
    if (end == std::u16string::npos) end = wide.size();
    if (start > 0) out += separator;
    std::u16string line = wide.substr(start, end - start);
    for (char16_t& c : line)
      if (c < u' ' && c != u'\t') c = u' ';
    out += Utf8(line);
    if (end == wide.size()) break;
    start = end + (wide.compare(end, 2, u"\r\n") == 0 ? 2 : 1);
  }
  if (cut) out += " ...";
  return out;
}

std::string LocalTime() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  char text[32] = {};
  if (!local || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local) == 0) return "unknown time";
  return text;
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  DWORD written = 0;
  return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// Up to `count` bytes ending at the end of the file (the file pointer is left there).
std::string ReadTail(HANDLE file, DWORD size, DWORD count) {
  if (count > size) count = size;
  LONG high = -1;  // the distance back from the end, as 64 bits
  SetLastError(NO_ERROR);
  if (count && SetFilePointer(file, -static_cast<LONG>(count), &high, FILE_END) == INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR)
    return {};
  std::string tail(count, '\0');
  DWORD read = 0;
  if (count && !ReadFile(file, tail.data(), count, &read, nullptr)) return {};
  tail.resize(read);
  return tail;
}

// Appends `block` to the log; a log the block would take past the limit first keeps only the newest
// whole reports that leave the block room in half the limit. A file that fails is left as it is.
void AppendToLog(std::string_view block) {
  WCHAR base[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                              base)) ||
      !base[0])
    return;
  const std::u16string folder = qp::com::ToU16(base) + u"\\" + kExceptionLogFolder;
  CreateDirectoryW(qp::com::Ole(folder), nullptr);  // mostly there already; the open below decides
  const std::u16string path = folder + u"\\" + kExceptionLogName;
  qp::com::UniqueHFile file(CreateFileW(qp::com::Ole(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD high = 0;
  SetLastError(NO_ERROR);
  const DWORD size = GetFileSize(file.get(), &high);
  if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return;
  const bool huge = high != 0;

  if (!huge && size + block.size() + kBlockEnd.size() <= kExceptionLogLimit) {
    // A log cut short by an earlier failure still gets its report on a block of its own.
    const std::string last = ReadTail(file.get(), size, static_cast<DWORD>(kBlockEnd.size()));
    if (last.size() != std::min<std::size_t>(size, kBlockEnd.size())) return;
    const bool separate = size != 0 && last != kBlockEnd;
    if (separate && !WriteAll(file.get(), kBlockEnd)) return;
    WriteAll(file.get(), block);
    return;
  }

  // The tail reaches one separator further back, so that a report beginning exactly at the cut stays.
  const DWORD room = static_cast<DWORD>(kExceptionLogLimit / 2 - block.size());
  const DWORD want = room + static_cast<DWORD>(kBlockEnd.size());
  std::string kept = ReadTail(file.get(), huge ? want : size, want);
  if (huge || size > want) {
    const std::size_t cut = kept.find(kBlockEnd);
    kept.erase(0, cut == std::string::npos ? kept.size() : cut + kBlockEnd.size());
  }
  if (!kept.empty() && !kept.ends_with(kBlockEnd)) kept += kBlockEnd;
  file.reset();
  file.reset(CreateFileW(qp::com::Ole(path), GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  if (WriteAll(file.get(), kept)) WriteAll(file.get(), block);
}

}  // namespace

void ReportException(const char* handler) noexcept {
  try {
    const Caught caught = CurrentException();
    const std::string name = handler && *handler ? handler : "unknown handler";
    try {
      zeb::Trace("! " + name + ": " + caught.className + ": " + MessageText(caught.message, " "));
    } catch (...) {
      // A failing trace still leaves the log.
    }
    // The library's file cannot change under it: read once.
    static const std::string version = [] {
      try {
        return GetModuleVersionText();
      } catch (...) {
        return std::string("unknown");
      }
    }();
    const std::string block = LocalTime() + " " + name + "\r\n  Class: " + caught.className +
                              "\r\n  Message: " + MessageText(caught.message, "\r\n    ") +
                              "\r\n  Version: " + version + "\r\n" + std::string(kBlockEnd.substr(2));
    AppendToLog(block);
  } catch (...) {
    // Nothing may leave the report: the handler it serves must end normally.
  }
}

}  // namespace quillpost
