// The host on real Windows: real time, the process image as Windows started it, and the message boxes of
// the host's thread answered (never left waiting for a user) and recorded.
#include "sim/host/HostPlatform.h"

#include <algorithm>
#include <cstdlib>
#include <deque>

namespace sim::hostplatform {
namespace {

constexpr int kMessageBoxTextId = 0xFFFF;  // the static control holding a message box's text

std::deque<int>& Answers() {
  static std::deque<int> answers;
  return answers;
}
std::vector<DialogRecord>& Records() {
  static std::vector<DialogRecord> records;
  return records;
}

std::string WindowText(HWND window) {
  char text[4096] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// The queued answer when the box has that button, else its first button in message-box order.
int AnswerFor(HWND box) {
  if (!Answers().empty()) {
    const int queued = Answers().front();
    Answers().pop_front();
    if (GetDlgItem(box, queued)) return queued;
  }
  for (int id : {IDOK, IDYES, IDABORT, IDRETRY, IDCANCEL, IDNO, IDIGNORE})
    if (GetDlgItem(box, id)) return id;
  return IDCANCEL;
}

// OEHOST_ANSWER_DELAY (milliseconds) holds each answer back that long, so that a dialog can be seen and
// its picture taken (scripts/screenshots); without it the answer is posted at once.
UINT AnswerDelay() {
  static const UINT delay = [] {
    const char* text = std::getenv("OEHOST_ANSWER_DELAY");
    const long ms = text ? std::strtol(text, nullptr, 10) : 0;
    return ms > 0 && ms <= 3600000 ? static_cast<UINT>(ms) : 0U;
  }();
  return delay;
}

void SendAnswer(HWND window, int answer) {
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, answer)));
}

// A held answer travels as its timer's id, above the ids a dialog's own timers use.
constexpr UINT_PTR kAnswerTimerBase = 0x51570000;

void CALLBACK AnswerHeld(HWND window, UINT, UINT_PTR id, DWORD) {
  KillTimer(window, id);
  SendAnswer(window, static_cast<int>(id - kAnswerTimerBase));
}

void PostAnswer(HWND window, int answer) {
  if (AnswerDelay() == 0 ||
      !SetTimer(window, kAnswerTimerBase + static_cast<UINT_PTR>(answer), AnswerDelay(), &AnswerHeld))
    SendAnswer(window, answer);
}

// A message box (dialog class "#32770") being activated on the host's thread is recorded and answered
// through its own message loop.
LRESULT CALLBACK DialogHook(int code, WPARAM wParam, LPARAM lParam);

HHOOK& HookHandle() {
  static HHOOK hook = nullptr;
  return hook;
}

// A dialog-framed top-level window of the host's thread (a plug-in's form) is answered as a message box is:
// recorded with its caption and its controls' texts, then sent the answer as its Enter or Esc key would.
// A form is answered once each time it is shown: at its first activation after that.
std::vector<HWND>& AnsweredForms() {
  static std::vector<HWND> forms;
  return forms;
}

bool IsForm(HWND window) {
  if (GetParent(window) && (GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) return false;
  if (!(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME)) return false;
  for (HWND answered : AnsweredForms())
    if (answered == window) return false;
  return true;
}

BOOL CALLBACK CollectText(HWND child, LPARAM texts) {
  const std::string text = WindowText(child);
  auto& out = *reinterpret_cast<std::string*>(texts);
  if (!text.empty()) out += (out.empty() ? "" : " | ") + text;
  return TRUE;
}

// Forgets the forms hidden or gone since (a handle may come back for another window).
void ForgetHiddenForms() {
  auto& answered = AnsweredForms();
  answered.erase(std::remove_if(answered.begin(), answered.end(),
                                [](HWND w) { return !IsWindow(w) || !IsWindowVisible(w); }),
                 answered.end());
}

void AnswerForm(HWND window) {
  AnsweredForms().push_back(window);
  DialogRecord record;
  record.caption = WindowText(window);
  EnumChildWindows(window, &CollectText, reinterpret_cast<LPARAM>(&record.text));
  record.answer = IDOK;
  if (!Answers().empty()) {
    record.answer = Answers().front();
    Answers().pop_front();
  }
  Records().push_back(record);
  PostAnswer(window, record.answer);
}

LRESULT CALLBACK DialogHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    ForgetHiddenForms();
    HWND window = reinterpret_cast<HWND>(wParam);
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    if (std::string(className) == "#32770" && GetDlgItem(window, kMessageBoxTextId)) {
      DialogRecord record;
      record.caption = WindowText(window);
      record.text = WindowText(GetDlgItem(window, kMessageBoxTextId));
      record.answer = AnswerFor(window);
      Records().push_back(record);
      PostAnswer(window, record.answer);
    } else if (IsForm(window)) {
      AnswerForm(window);
    }
  }
  return CallNextHookEx(HookHandle(), code, wParam, lParam);
}

// Installed when the program starts, on its main thread: the host's thread.
const bool hookInstalled = [] {
  HookHandle() = SetWindowsHookExA(WH_CBT, DialogHook, nullptr, GetCurrentThreadId());
  return HookHandle() != nullptr;
}();

}  // namespace

bool Emulated() {
  return false;
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (msg.message == WM_QUIT) return;
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void PassTime(DWORD ms) {
  DWORD start = GetTickCount();
  PumpMessages();
  while (GetTickCount() - start < ms) {
    Sleep(5);
    PumpMessages();
  }
}

bool SetProcessImagePath(const std::string&) {
  return false;
}
bool SetRegistryFile(const std::string&) {
  return false;
}
std::optional<std::string> RegistryLoadError() {
  return std::nullopt;
}
std::optional<std::string> RegistryText() {
  return std::nullopt;
}
bool DialogsRecorded() {
  return hookInstalled;
}
bool QueueDialogAnswer(int answer) {
  Answers().push_back(answer);
  return hookInstalled;
}
std::vector<DialogRecord> Dialogs() {
  return Records();
}

}  // namespace sim::hostplatform
