// The host's main window, its content windows and folder tree, the list view's answers and host keys.
#include "sim/host/HostWindows.h"

#include <winapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "sim/Keys.h"

namespace sim {
namespace {

// Show starts this timer on the main window. Handle answers its first tick by building the content
// windows, so they appear contentDelay_ milliseconds after the frame.
constexpr UINT_PTR kContentTimer = 1;

// RegisterClasses and the destructor both walk this list, so a class added here is registered and
// unregistered alike.
const char* const kWindowClasses[] = {HostWindows::kMainClass, HostWindows::kMessageViewClass,
                                      HostWindows::kMessageListClass, HostWindows::kListViewClass,
                                      HostWindows::kTreeViewClass};

// A window class is looked up by name and instance, so registering, creating and unregistering
// must all use this same handle.
HINSTANCE ThisInstance() {
  return reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr));
}

// KeyReached skips these keys, so Ctrl+Shift+X gives one log line for the chord and none for Ctrl
// or Shift on their own.
bool IsModifierKey(WPARAM vk) {
  switch (vk) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
      return true;
    default:
      return false;
  }
}

// The high bit means held down; the low bit is only the toggle state. GetKeyState gives the state
// as of the message being handled, so it matches the key in that message.
bool Down(int vk) {
  return (GetKeyState(vk) & 0x8000) != 0;
}

// Runs inside Walled's catch blocks. Building the text or calling the log may itself throw, and an
// exception leaving a noexcept function would end the process.
void LogProcFailure(const HostLog& log, const char* what) noexcept {
  try {
    if (log) log(std::string("host: error in a window procedure: ") + what);
  } catch (...) {
    // Nothing more can be told.
  }
}

// A window procedure lets nothing unwind through the window manager (emulated or real): a failure is
// logged and the message counts as handled.
template <class F>
LRESULT Walled(const HostLog& log, F&& handle) noexcept {
  try {
    // A handler without a result answers 0; any other handler's own result is passed on.
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      handle();
      return 0;
    } else {
      return handle();
    }
  } catch (const std::exception& e) {
    LogProcFailure(log, e.what());
  } catch (...) {
    LogProcFailure(log, "unknown exception");
  }
  return 0;
}

}  // namespace

// MessageWindowProc runs on windows whose user data the host does not own, so it finds its host
// here. The host that last created its main window or subclassed a message window is the one
// served.
HostWindows* HostWindows::current_ = nullptr;

// The hooks capture this, so the object must stay at its address while ui_ can call them. ui_ also
// takes simulator_ and log_, which must be constructed before it.
HostWindows::HostWindows(Simulator& simulator, HostLog log, DWORD contentDelay)
    : simulator_(simulator),
      log_(std::move(log)),
      contentDelay_(contentDelay),
      ui_(simulator_, log_,
          HostUi::Hooks{[this](HWND hwnd, UINT, WPARAM vk, LPARAM flags) { ContentKey(hwnd, vk, flags); },
                        [this] { SyncMessageWindows(); }}) {}

namespace {
// Where real controls are made, the list view and the folder tree are theirs, not the host's classes.
bool HostClass(const char* name) {
  // The std::string makes the comparisons below go by content; two char pointers would be compared
  // by address.
  const std::string n = name;
  return !HostUi::Real() || (n != HostWindows::kListViewClass && n != HostWindows::kTreeViewClass);
}
}  // namespace

// The windows go first because Windows refuses to unregister a class that still has windows.
// current_ is cleared only if it still names this host, since a later one may have taken it over.
HostWindows::~HostWindows() {
  Destroy();
  if (classesRegistered_) {
    for (const char* name : kWindowClasses)
      if (HostClass(name)) UnregisterClassA(name, ThisInstance());
  }
  if (current_ == this) current_ = nullptr;
}

void HostWindows::RegisterClasses() {
  if (classesRegistered_) return;
  for (const char* name : kWindowClasses) {
    if (!HostClass(name)) continue;
    WNDCLASSA wc{};
    wc.lpfnWndProc = &HostWindows::WindowProc;
    wc.hInstance = ThisInstance();
    wc.lpszClassName = name;
    // A class left behind by an earlier host of this process is reused (same procedure).
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      throw std::runtime_error(std::string("cannot register the window class \"") + name + "\"");
  }
  // Set only after the whole list went through. If one class throws, the next attempt starts again
  // and accepts those already registered.
  classesRegistered_ = true;
}

// With a main window already there, the call does nothing and the caption stays as it was.
void HostWindows::Create(const std::string& caption) {
  if (main_) return;
  RegisterClasses();
  current_ = this;
  // The last argument reaches WindowProc in WM_NCCREATE and ties the window to this object.
  // Messages sent during this call come before main_ is assigned, so Handle's tests against main_
  // fail for them.
  main_ = CreateWindowExA(0, kMainClass, caption.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                          CW_USEDEFAULT, CW_USEDEFAULT, 800, 600, nullptr, nullptr, ThisInstance(), this);
  if (!main_) throw std::runtime_error("cannot create the main window");
  ui_.AttachMain(main_);
}

void HostWindows::Show() {
  if (!main_) return;
  ShowWindow(main_, SW_SHOW);
  SetActiveWindow(main_);
  // Setting a timer with the same id replaces it, so a second Show before the content exists
  // restarts the wait.
  if (!ContentShown()) SetTimer(main_, kContentTimer, contentDelay_, nullptr);
}

HWND HostWindows::MakeChild(const char* className, HWND parent) {
  HWND child = CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, parent, nullptr,
                               ThisInstance(), this);
  if (!child) throw std::runtime_error(std::string("cannot create the window \"") + className + "\"");
  return child;
}

// Parents are made before children: tree and message view in the main window, the list frame in
// the message view, the list view in the frame. Where ui_ gives no real control, a window of the
// host's own class takes its place.
void HostWindows::CreateContent() {
  if (ContentShown() || !main_) return;
  treeView_ = ui_.CreateTreeView(main_);
  if (!treeView_) treeView_ = MakeChild(kTreeViewClass, main_);
  messageView_ = MakeChild(kMessageViewClass, main_);
  messageList_ = MakeChild(kMessageListClass, messageView_);
  listView_ = ui_.CreateListView(messageList_);
  if (!listView_) listView_ = MakeChild(kListViewClass, messageList_);
  ui_.ContentCreated(treeView_, messageView_, messageList_, listView_);
  if (log_) log_("host: content window shown");
}

// The order matters: ui_ detaches while the windows still exist, then the simulator's windows get
// their own procedures back, and the main window goes last. DestroyWindow takes the children with
// it, so their handles need only be cleared.
void HostWindows::Destroy() {
  ui_.Detach();
  for (auto& [window, proc] : subclassed_) {
    // A message window may have been closed since it was subclassed, so its handle is checked
    // before use.
    if (IsWindow(window)) SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  }
  subclassed_.clear();
  if (main_ && IsWindow(main_)) {
    KillTimer(main_, kContentTimer);
    DestroyWindow(main_);
  }
  main_ = messageView_ = messageList_ = listView_ = treeView_ = nullptr;
}

// Takes in message windows not seen before. A window's number is its place in messageWindows_;
// nothing here removes an entry, so a closed window keeps its number and the others do not shift.
void HostWindows::SyncMessageWindows() {
  for (const MsgWndView& view : simulator_.MessageWindows()) {
    HWND window = reinterpret_cast<HWND>(static_cast<std::intptr_t>(view.msgWndId));
    if (std::find(messageWindows_.begin(), messageWindows_.end(), window) != messageWindows_.end()) continue;
    messageWindows_.push_back(window);
    if (log_)
      log_("host: window " + std::to_string(messageWindows_.size()) + " shows " +
           (view.msgId ? "message #" + std::to_string(view.msgId) : std::string("a new message")));
    // Only to see the keys that reach the window; the window stays the simulator's.
    if (IsWindow(window)) {
      current_ = this;
      auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
          window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostWindows::MessageWindowProc)));
      // The saved procedure is what MessageWindowProc forwards to and what Destroy puts back.
      if (old) subclassed_[window] = old;
    }
  }
  for (const MsgWndView& view : simulator_.MessageWindows())
    ui_.AttachMessageWindow(reinterpret_cast<HWND>(static_cast<std::intptr_t>(view.msgWndId)), view.msgWndId);
  ui_.Refresh();
}

// Numbers start at 1, so 2 reads messageWindows_[1]. A number out of range, or one whose window
// the simulator no longer knows, gives null.
HWND HostWindows::MessageWindow(int number) const {
  if (number < 1 || number > static_cast<int>(messageWindows_.size())) return nullptr;
  HWND window = messageWindows_[number - 1];
  long id = static_cast<long>(reinterpret_cast<std::intptr_t>(window));
  return simulator_.MessageWindow(id) ? window : nullptr;
}

// 0 means not a message window, which lets NameOf use the result directly as a condition.
int HostWindows::NumberOf(HWND window) const {
  auto it = std::find(messageWindows_.begin(), messageWindows_.end(), window);
  return it == messageWindows_.end() ? 0 : static_cast<int>(it - messageWindows_.begin()) + 1;
}

std::string HostWindows::NameOf(HWND window) const {
  if (!window) return "no window";
  if (window == main_) return "main window";
  if (window == listView_) return "message list";
  if (window == treeView_) return "folder tree";
  if (window == messageView_) return "message view";
  if (window == messageList_) return "message list frame";
  if (int n = NumberOf(window)) return "window " + std::to_string(n);
  // A child of a message window counts as that window.
  for (HWND up = GetParent(window); up; up = GetParent(up)) {
    if (int n = NumberOf(up)) return "window " + std::to_string(n);
  }
  char text[32];
  // The prefix takes 9 characters, and even 16 hex digits with the closing zero make 26, within
  // the 32 bytes.
  std::snprintf(text, sizeof text, "window 0x%lx",
                static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(window)));
  return text;
}

LRESULT CALLBACK HostWindows::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Windows can send messages before WM_NCCREATE; with no pointer stored yet, they get the default
  // handling below.
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<HostWindows*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return Walled(self->log_, [&] { return self->Handle(hwnd, msg, wParam, lParam); });
}

LRESULT CALLBACK HostWindows::MessageWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  HostWindows* self = current_;
  WNDPROC original = nullptr;
  if (self) {
    if (auto it = self->subclassed_.find(hwnd); it != self->subclassed_.end()) original = it->second;
  }
  if (!original) return DefWindowProcA(hwnd, msg, wParam, lParam);
  // Seeing the key is only for the log: the window gets it even when logging fails.
  if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN)
    Walled(self->log_, [&] { self->KeyReached(hwnd, wParam, lParam); });
  LRESULT answer = 0;
  // Stays false if ui_ throws, so the message still goes on to the window's own procedure.
  bool answered = false;
  Walled(self->log_, [&] { answered = self->ui_.Message(hwnd, msg, wParam, lParam, answer); });
  if (answered) return answer;
  // This is the last message a window gets. The entry is dropped so that a later window with the
  // same handle value is not taken for this one; the local copy of the procedure still serves the
  // call below.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    self->subclassed_.erase(hwnd);
  }
  return Walled(self->log_, [&] { return CallWindowProcA(original, hwnd, msg, wParam, lParam); });
}

LRESULT HostWindows::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT answer = 0;
  // ui_ sees each message first, and what it answers never reaches the switch.
  if (ui_.Message(hwnd, msg, wParam, lParam, answer)) return answer;
  switch (msg) {
    case WM_TIMER:
      if (hwnd == main_ && wParam == kContentTimer) {
        // A Windows timer repeats until killed. Stopping it before CreateContent means a failure
        // there is logged once and not at every tick.
        KillTimer(main_, kContentTimer);
        CreateContent();
        return 0;
      }
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      ContentKey(hwnd, wParam, lParam);
      // WM_SYSKEYDOWN goes on to DefWindowProcA, which handles Alt combinations. Alt+F4 thus
      // becomes WM_CLOSE, which the main window ignores.
      if (msg == WM_KEYDOWN) return 0;
      break;
    case WM_CLOSE:
      // The host closes only through its shutdown.
      if (hwnd == main_) return 0;
      break;
    case WM_DESTROY:
      if (hwnd == main_) KillTimer(main_, kContentTimer);
      break;
    default:
      if (hwnd == listView_ && (msg == LVM_GETITEMCOUNT || msg == LVM_GETNEXTITEM))
        return ListViewMessage(msg, wParam, lParam);
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The list view shows the current folder's messages and the host's own selection.
LRESULT HostWindows::ListViewMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  std::vector<MessageView> items = simulator_.MessageList();
  int count = static_cast<int>(items.size());
  if (msg == LVM_GETITEMCOUNT) return count;
  // The search starts after this index, and -1 starts at the top. With only item 2 of 4 selected,
  // -1 finds 2, and starting from 2 gives -1.
  int start = static_cast<int>(wParam);
  unsigned flags = LOWORD(lParam);
  for (int i = std::max(start + 1, 0); i < count; ++i) {
    // Focused is treated as selected. With neither flag, the next index is the answer.
    if ((flags & (LVNI_SELECTED | LVNI_FOCUSED)) == 0 || items[i].selected) return i;
  }
  return -1;
}

void HostWindows::KeyReached(HWND hwnd, WPARAM vk, LPARAM flags) {
  if (IsModifierKey(vk) || !log_) return;
  std::string chord =
      KeyChordText(static_cast<unsigned>(vk), Down(VK_CONTROL), Down(VK_SHIFT), Down(VK_MENU));
  // Bit 30 of a key message tells that the key was already down before it, as when it is held.
  bool repeat = (flags & (1L << 30)) != 0;
  log_("host: key " + chord + (repeat ? " (repeat)" : "") + " reached " + NameOf(hwnd));
}

void HostWindows::ContentKey(HWND hwnd, WPARAM vk, LPARAM flags) {
  KeyReached(hwnd, vk, flags);
  // Repeats are logged but not acted on, so holding Enter opens the selection once and holding an
  // arrow moves one step.
  if (hwnd == listView_ && !(flags & (1L << 30))) HostKey(hwnd, vk);
}

// What the host itself does with a key in the message list.
void HostWindows::HostKey(HWND, WPARAM vk) {
  if (Down(VK_CONTROL) || Down(VK_MENU)) return;
  std::vector<MessageView> items = simulator_.MessageList();
  if (vk == VK_RETURN) {
    if (simulator_.SelectedMessages().empty()) return;
    long id = simulator_.OpenSelectedMessage();
    // Must come before the log line, since NumberOf knows the new window only after it has been
    // added.
    SyncMessageWindows();
    if (id && log_)
      log_("host: opened window " +
           std::to_string(NumberOf(reinterpret_cast<HWND>(static_cast<std::intptr_t>(id)))));
  } else if ((vk == VK_DOWN || vk == VK_UP) && !items.empty()) {
    // With several items selected, Down goes on from the last and Up from the first. With 1 and 3
    // of five selected, Down gives 4 and Up gives 0.
    int at = -1;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      if (items[i].selected) {
        at = i;
        if (vk == VK_UP) break;
      }
    }
    // Clamped to the list's ends. With nothing selected, at is -1 and either key picks item 0.
    int next = vk == VK_DOWN ? std::min(at + 1, static_cast<int>(items.size()) - 1) : std::max(at - 1, 0);
    simulator_.SelectMessages({items[next].id});
  }
}

}  // namespace sim
