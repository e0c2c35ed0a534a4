// winsim: ShellExecute recorded and logged, never launching anything.
#include <mutex>
#include <vector>

#include "codepage.h"
#include "winsim/control.h"
#include "winsim/shellapi.h"

namespace {

// Stands in for launching programs: each call that names a file becomes a record in one
// process-wide list. Both entry points convert their strings to UTF-8 and pass a record to
// Execute, which logs it and stores it under the mutex. ShellExecutions hands out a copy of the
// list taken under that mutex, and the reset handler empties it.
struct ShellState {
  std::mutex mutex;
  std::vector<winsim::control::ShellExecuteRecord> records;
};

ShellState& State() {
  static ShellState* state = new ShellState;  // never destroyed: usable until the process ends
  return *state;
}

// The constant exists so that its initializer registers the handler during static initialization.
const bool kResetRegistered = [] {
  winsim::control::AddResetHandler([] {
    std::lock_guard lock(State().mutex);
    State().records.clear();
  });
  return true;
}();

// An empty file name fails before anything is logged or recorded; for ShellExecute, a result above
// 32 means success.
HINSTANCE Execute(winsim::control::ShellExecuteRecord record) {
  if (record.file.empty()) return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(SE_ERR_FNF));
  // Must precede the move below, which takes the strings out of the record.
  winsim::control::AppendDialogLog("ShellExecute verb=\"" + record.verb + "\" file=\"" + record.file +
                                   "\" show=" + std::to_string(record.show));
  std::lock_guard lock(State().mutex);
  State().records.push_back(std::move(record));
  return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(42));
}

// Null becomes empty, so a null lpFile ends as SE_ERR_FNF.
std::string Text(LPCSTR text) {
  return text ? winsim::cp::AnsiToUtf8(text) : std::string();
}
std::string Text(LPCWSTR text) {
  return text ? winsim::cp::WideToUtf8(text) : std::string();
}

}  // namespace

WINSIM_API HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                                          LPCSTR lpDirectory, INT nShowCmd) {
  return Execute({hwnd, Text(lpOperation), Text(lpFile), Text(lpParameters), Text(lpDirectory), nShowCmd});
}

WINSIM_API HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile,
                                          LPCWSTR lpParameters, LPCWSTR lpDirectory, INT nShowCmd) {
  return Execute({hwnd, Text(lpOperation), Text(lpFile), Text(lpParameters), Text(lpDirectory), nShowCmd});
}

namespace winsim::control {

std::vector<ShellExecuteRecord> ShellExecutions() {
  std::lock_guard lock(State().mutex);
  return State().records;
}

}  // namespace winsim::control
