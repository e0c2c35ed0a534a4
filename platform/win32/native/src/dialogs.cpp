// winsim: message boxes that never block: each is recorded, answered by the test's responder and logged.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "codepage.h"
#include "dialogs_internal.h"
#include "winsim/control.h"
#include "winsim/user.h"

namespace {

// Answers message boxes without showing them and keeps a record of each. MessageBoxA and
// MessageBoxW convert their text to UTF-8 and go through Show to Answer, which takes the next
// queued answer, or asks the responder, or picks the first button. Answer then writes a log line
// and stores the record. The queue, responder and records share one mutex, which is released while
// the responder runs.
struct DialogState {
  std::mutex mutex;
  std::vector<winsim::control::MessageBoxRecord> records;
  std::deque<int> queued;
  winsim::control::MessageBoxResponder responder;
};

DialogState& State() {
  static DialogState* state = new DialogState;  // never destroyed: usable until the process ends
  return *state;
}

const bool kResetRegistered = [] {
  winsim::control::AddResetHandler([] {
    std::lock_guard lock(State().mutex);
    State().records.clear();
    State().queued.clear();
    State().responder = nullptr;
  });
  return true;
}();

int FirstButton(UINT type) {
  // The low four bits select the button set and higher bits hold icons and options: MB_YESNO |
  // MB_ICONWARNING is 0x34, which leaves 4 and gives IDYES.
  switch (type & 0xF) {
    case MB_OKCANCEL:
      return IDOK;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
      return IDYES;
    case MB_RETRYCANCEL:
      return IDRETRY;
    case 6:  // MB_CANCELTRYCONTINUE
      return IDCANCEL;
    default:
      return IDOK;
  }
}

const char* AnswerName(int id) {
  // The position in the table is the button id, from IDOK at 1 to IDNO at 7. Ids outside it yield
  // null and are logged as numbers.
  static const char* const kNames[] = {"0",       "IDOK",     "IDCANCEL", "IDABORT",
                                       "IDRETRY", "IDIGNORE", "IDYES",    "IDNO"};
  return id >= 0 && id <= 7 ? kNames[id] : nullptr;
}

// Keeps a log entry on one line and its quoted fields unambiguous: a line feed becomes the two
// characters \n, and a quote gains a backslash.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

namespace winsim::dialogs {

int Answer(winsim::control::MessageBoxRecord record) {
  const UINT type = record.type;
  winsim::control::MessageBoxResponder responder;
  {
    std::lock_guard lock(State().mutex);
    // A queued answer takes precedence over the responder. If the queued value is 0, the responder
    // has not been copied, so the first button is used.
    if (!State().queued.empty()) {
      record.answer = State().queued.front();
      State().queued.pop_front();
    } else {
      responder = State().responder;
    }
  }
  // The responder runs unlocked: it may itself inspect the records or show another box.
  if (record.answer == 0) record.answer = responder ? responder(record) : FirstButton(type);
  // The longer of the two forms needs 25 characters, well within the buffer.
  char line[64];
  const char* name = AnswerName(record.answer);
  if (record.dialog)
    std::snprintf(line, sizeof line, "\" answer=");
  else
    std::snprintf(line, sizeof line, "\" type=0x%08x answer=", static_cast<unsigned>(type));
  winsim::control::AppendDialogLog((record.dialog ? "Dialog caption=\"" : "MessageBox caption=\"") +
                                   Escape(record.caption) + "\" text=\"" + Escape(record.text) + line +
                                   (name ? name : std::to_string(record.answer)));
  // Copied out first, because the record is moved into the list below.
  int answer = record.answer;
  std::lock_guard lock(State().mutex);
  // Stored after the responder has run, so a responder that reads the records sees earlier boxes
  // but not the one it is answering.
  State().records.push_back(std::move(record));
  return answer;
}

}  // namespace winsim::dialogs

namespace {

int Show(HWND owner, std::string text, std::string caption, UINT type) {
  return winsim::dialogs::Answer({owner, std::move(caption), std::move(text), type, 0, nullptr});
}

}  // namespace

extern "C" {

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  // A null text counts as empty, while a null caption becomes "Error", as on Windows.
  return Show(hWnd, winsim::cp::AnsiToUtf8(lpText ? lpText : ""),
              winsim::cp::AnsiToUtf8(lpCaption ? lpCaption : "Error"), uType);
}

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  return Show(hWnd, winsim::cp::WideToUtf8(lpText ? lpText : u""),
              winsim::cp::WideToUtf8(lpCaption ? lpCaption : u"Error"), uType);
}

}  // extern "C"

namespace winsim::control {

// Answers are used in the order they were queued, one for each box.
void QueueMessageBoxAnswer(int answer) {
  std::lock_guard lock(State().mutex);
  State().queued.push_back(answer);
}

void SetMessageBoxResponder(MessageBoxResponder responder) {
  std::lock_guard lock(State().mutex);
  State().responder = std::move(responder);
}

std::vector<MessageBoxRecord> MessageBoxes() {
  std::lock_guard lock(State().mutex);
  return State().records;
}

// Forgets just the records; queued answers and the responder stay, whereas a reset clears all
// three.
void ClearMessageBoxes() {
  std::lock_guard lock(State().mutex);
  State().records.clear();
}

void AppendDialogLog(const std::string& line) {
  const char* path = std::getenv("WINSIM_DIALOG_LOG");
  // Logging is off unless the variable names a file.
  if (!path || !*path) return;
  // Opened for appending and closed again on each call, so earlier entries survive and the line is
  // handed to the system before the box returns.
  std::FILE* log = std::fopen(path, "a");
  if (!log) {
    std::fprintf(stderr, "winsim: cannot open the dialog log '%s'\n", path);
    return;
  }
  std::fprintf(log, "%s\n", line.c_str());
  std::fclose(log);
}

}  // namespace winsim::control
