// The exception report under Windows: guarded handlers that raise, the log in the real local application
// data folder, its limit and a log held by another program; prints the log, exits 1 when a check fails.
#include <winapi.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "quillpost/qpExceptionReport.h"
#include "vcl/SysUtils.h"

namespace {

std::wstring LogPath() {
  wchar_t base[MAX_PATH] = L"";
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base))) return {};
  return std::wstring(base) + L"\\Quillpost\\exceptions.log";
}

std::string ReadLog() {
  const HANDLE file = CreateFileW(LogPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  if (!ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) read = 0;
  CloseHandle(file);
  text.resize(read);
  return text;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

struct Odd {};

}  // namespace

int main() {
  bool ok = true;
  DeleteFileW(LogPath().c_str());  // a log of an earlier run
  quillpost::Guarded("OnAddinInitialize", [] { throw vcl::EOleError("Caf\xE9 is closed"); });
  quillpost::Guarded("SendSelectedAgain", [] { throw std::runtime_error("two\nlines"); });
  quillpost::Guarded("OnAddinFinalize", [] { throw Odd{}; });
  const std::string first = ReadLog();
  std::printf("log %ls\n%s", LogPath().c_str(), first.c_str());
  ok = ok && Count(first, "\r\n\r\n") == 3;

  // The limit: about 2.5 MiB of reports go through a log that must stay within it.
  std::size_t largest = 0;
  const std::string filler(4000, 'y');
  for (int i = 0; i < 640; ++i) {
    quillpost::Guarded("OnAddinStartupComplete",
                       [&] { throw std::runtime_error(std::to_string(i) + filler); });
    largest = std::max(largest, ReadLog().size());
  }
  const std::string capped = ReadLog();
  const std::string lastHead = "  Message: 639" + filler + "\r\n";
  std::printf("largest %zu, reports kept %zu, ends with the last %d, starts with a report %d\n", largest,
              Count(capped, "\r\n\r\n"), capped.find(lastHead) != std::string::npos,
              capped.rfind("20", 0) == 0);
  ok = ok && largest <= quillpost::kExceptionLogLimit && capped.find(lastHead) != std::string::npos &&
       capped.rfind("20", 0) == 0 && Count(capped, "\r\n\r\n") > 100;

  if (capped.rfind("20", 0) != 0) std::printf("the log begins: %.60s\n", capped.c_str());

  // A log another program holds without sharing is left as it is (read-only would not do: Wine may run as
  // root, who writes read-only files).
  const HANDLE held =
      CreateFileW(LogPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  quillpost::Guarded("OnAddinBeginShutdown", [] { throw vcl::Exception("dropped"); });
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  const bool unchanged = held != INVALID_HANDLE_VALUE && ReadLog() == capped;
  std::printf("held log unchanged %d\n", unchanged);
  ok = ok && unchanged;
  return ok ? 0 : 1;
}
