// winsim desktop: keyboard input (key events into the focused thread's queue) and key state.
#include <iterator>

#include "window_internal.h"

using namespace winsim::desktop;

namespace {

// Turns key presses and releases into queued key messages and keeps two views of the keyboard. The
// exported calls and the control helpers all end in Inject, which updates the desktop-wide
// asyncKeys at once and then queues an InputEvent for the thread of the focused window, or of the
// active one if none has the focus. That thread's own key table, read by GetKeyState, changes
// later, when Retrieve removes the event and passes it to the same ApplyKeyEvent. The shared state
// is used under the desktop mutex.
struct ScanCode {
  BYTE code;
  bool extended;
};

// Scan codes of set 1 (what an AT keyboard sends), for the keys the emulation knows.
ScanCode ScanCodeOf(UINT vk) {
  static const char* const kLetters =
      "\x1E\x30\x2E\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32\x31\x18\x19\x10\x13\x1F"
      "\x14\x16\x2F\x11\x2D\x15\x2C";
  // The table is indexed by distance from 'A', so 'C' reads entry 2.
  if (vk >= 'A' && vk <= 'Z') return {static_cast<BYTE>(kLetters[vk - 'A']), false};
  // The digits 1 to 9 have consecutive codes: '5' gives 0x02 + 4 = 0x06. '0' follows '9' on the
  // keyboard and so has its own case below.
  if (vk >= '1' && vk <= '9') return {static_cast<BYTE>(0x02 + (vk - '1')), false};
  // F1 to F10 are consecutive too, so F5 gives 0x3B + 4 = 0x3F; F11 and F12 lie outside that run.
  if (vk >= VK_F1 && vk <= VK_F10) return {static_cast<BYTE>(0x3B + (vk - VK_F1)), false};
  switch (vk) {
    case '0':
      return {0x0B, false};
    case VK_ESCAPE:
      return {0x01, false};
    case VK_BACK:
      return {0x0E, false};
    case VK_TAB:
      return {0x0F, false};
    case VK_RETURN:
      return {0x1C, false};
    case VK_LCONTROL:
      return {0x1D, false};
    // Same code as the left key; only the extended flag tells the two apart.
    case VK_RCONTROL:
      return {0x1D, true};
    case VK_LSHIFT:
      return {0x2A, false};
    case VK_RSHIFT:
      return {0x36, false};
    case VK_LMENU:
      return {0x38, false};
    case VK_RMENU:
      return {0x38, true};
    case VK_SPACE:
      return {0x39, false};
    case VK_CAPITAL:
      return {0x3A, false};
    case VK_F11:
      return {0x57, false};
    case VK_F12:
      return {0x58, false};
    case VK_HOME:
      return {0x47, true};
    case VK_UP:
      return {0x48, true};
    case VK_PRIOR:
      return {0x49, true};
    case VK_LEFT:
      return {0x4B, true};
    case VK_RIGHT:
      return {0x4D, true};
    case VK_END:
      return {0x4F, true};
    case VK_DOWN:
      return {0x50, true};
    case VK_NEXT:
      return {0x51, true};
    case VK_INSERT:
      return {0x52, true};
    case VK_DELETE:
      return {0x53, true};
    case VK_LWIN:
      return {0x5B, true};
    case VK_RWIN:
      return {0x5C, true};
    case VK_APPS:
      return {0x5D, true};
    default:
      // An unknown key still produces a message, with scan code 0 unless the caller supplied one.
      return {0x00, false};
  }
}

UINT GenericOf(UINT vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
    default:
      return vk;
  }
}

// The left/right key behind a generic modifier code.
UINT SidedKeyOf(UINT vk, bool extended, BYTE scan) {
  switch (vk) {
    case VK_SHIFT:
      // Neither Shift key is extended, so the scan code has to decide; Ctrl and Alt are decided by
      // the extended flag.
      return scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL:
      return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU:
      return extended ? VK_RMENU : VK_LMENU;
    default:
      return vk;
  }
}

// In a key table bit 0x80 means held down and bit 0x01 is the toggle state, as for Caps Lock.
bool Down(const BYTE* keys, UINT vk) {
  return (keys[vk] & 0x80) != 0;
}

void Inject(UINT vk, bool up, bool extended, BYTE scan) {
  if (vk == 0 || vk > 0xFE) return;
  vk = SidedKeyOf(vk, extended, scan);
  UINT generic = GenericOf(vk);
  Desktop& d = State();
  Lock lock(d.mutex);
  // Read before the state changes: it tells a repeat from a fresh press and later sets bit 30 of
  // lParam.
  bool wasDown = Down(d.asyncKeys, vk);
  ApplyKeyEvent(d.asyncKeys, vk, up, wasDown);
  if (!up) d.pressedSinceQuery[vk] = d.pressedSinceQuery[generic] = true;

  // Read after the update, so pressing Alt already counts as Alt down, while releasing the last
  // Alt does not; the release therefore has its own clause in the test for sys.
  bool altDown = Down(d.asyncKeys, VK_MENU);
  bool ctrlDown = Down(d.asyncKeys, VK_CONTROL);
  // The stored handle is looked up again, as it may name a window that no longer exists.
  HWND target = Find(d, d.focus) ? d.focus : nullptr;
  bool noFocus = !target;
  if (noFocus) target = Find(d, d.active) ? d.active : nullptr;
  if (!target) return;  // the key goes nowhere; only the physical state changed
  bool sys =
      noFocus || (altDown && !ctrlDown) || generic == VK_F10 || (generic == VK_MENU && up && !ctrlDown);

  ScanCode sc = ScanCodeOf(vk);
  // The low word is the repeat count, always 1, and the scan code starts at bit 16, the caller's
  // taking precedence. Pressing Enter gives 0x001C0001; releasing it adds bits 30 and 31, giving
  // 0xC01C0001.
  LPARAM flags = 1 | (static_cast<LPARAM>(scan ? scan : sc.code) << 16);
  if (sc.extended || extended) flags |= 1L << 24;
  // Bit 29 says Alt was held; it stays clear when the message is a system one only for want of a
  // focused window.
  if (sys && altDown && !noFocus) flags |= 1L << 29;
  if (wasDown || up) flags |= 1L << 30;
  if (up) flags |= 1L << 31;

  InputEvent event;
  event.msg.hwnd = target;
  event.msg.message = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
  // The message carries the generic code, such as VK_SHIFT; the left or right key stays in
  // event.vk for the key table.
  event.msg.wParam = generic;
  event.msg.lParam = static_cast<LPARAM>(static_cast<DWORD>(flags));
  event.msg.time = static_cast<DWORD>(d.clock);
  event.vk = vk;
  event.up = up;
  // The serial lets Retrieve find this event again after hooks have run without the lock.
  event.serial = d.nextInputSerial++;
  Thread(d, Find(d, target)->thread).input.push_back(event);
  d.queueChanged.notify_all();
}

}  // namespace

namespace winsim::desktop {

// The toggle bit flips on a fresh press only, not on repeats or releases. A generic modifier is
// down while either side is: with both Shifts held, releasing the left one clears VK_LSHIFT but
// leaves VK_SHIFT down.
void ApplyKeyEvent(BYTE* keys, UINT vk, bool up, bool repeat) {
  UINT generic = GenericOf(vk);
  if (up) {
    keys[vk] &= static_cast<BYTE>(~0x80);
  } else {
    if (!repeat) {
      keys[vk] ^= 0x01;
      if (generic != vk) keys[generic] ^= 0x01;
    }
    keys[vk] |= 0x80;
  }
  if (generic != vk) {
    bool anyDown = false;
    for (UINT side : {generic == VK_SHIFT     ? VK_LSHIFT
                      : generic == VK_CONTROL ? VK_LCONTROL
                                              : VK_LMENU,
                      generic == VK_SHIFT     ? VK_RSHIFT
                      : generic == VK_CONTROL ? VK_RCONTROL
                                              : VK_RMENU})
      anyDown = anyDown || Down(keys, side);
    keys[generic] = static_cast<BYTE>((keys[generic] & 0x01) | (anyDown ? 0x80 : 0));
  }
}

}  // namespace winsim::desktop

// Answers from the thread's own table, which follows the key messages it has removed, not the
// physical keys. A held key sets 0xFF80, making the result negative.
WINSIM_API SHORT WINAPI GetKeyState(int nVirtKey) {
  Desktop& d = State();
  Lock lock(d.mutex);
  BYTE state = Thread(d, GetCurrentThreadId()).keys[nVirtKey & 0xFF];
  return static_cast<SHORT>(((state & 0x80) ? 0xFF80 : 0) | (state & 0x01));
}

WINSIM_API SHORT WINAPI GetAsyncKeyState(int vKey) {
  Desktop& d = State();
  Lock lock(d.mutex);
  int vk = vKey & 0xFF;
  SHORT result = static_cast<SHORT>((Down(d.asyncKeys, vk) ? 0x8000 : 0) | (d.pressedSinceQuery[vk] ? 1 : 0));
  // Reading clears the flag for this code only: asking about VK_SHIFT leaves the flag of VK_LSHIFT
  // set.
  d.pressedSinceQuery[vk] = false;
  return result;
}

WINSIM_API void WINAPI keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, ULONG_PTR) {
  Inject(bVk, (dwFlags & KEYEVENTF_KEYUP) != 0, (dwFlags & KEYEVENTF_EXTENDEDKEY) != 0, bScan);
}

WINSIM_API UINT WINAPI SendInput(UINT cInputs, LPINPUT pInputs, int cbSize) {
  if (!pInputs || cbSize != static_cast<int>(sizeof(INPUT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT done = 0;
  for (; done < cInputs; ++done) {
    const INPUT& input = pInputs[done];
    if (input.type != INPUT_KEYBOARD) continue;
    if (input.ki.dwFlags & (KEYEVENTF_UNICODE | KEYEVENTF_SCANCODE)) {
      SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
      // Earlier entries have already been injected, and the count returned tells the caller how
      // many were handled.
      break;
    }
    Inject(input.ki.wVk, (input.ki.dwFlags & KEYEVENTF_KEYUP) != 0,
           (input.ki.dwFlags & KEYEVENTF_EXTENDEDKEY) != 0, static_cast<BYTE>(input.ki.wScan));
  }
  return done;
}

namespace winsim::control {

void KeyDown(UINT vk) {
  Inject(vk, false, false, 0);
}
void KeyUp(UINT vk) {
  Inject(vk, true, false, 0);
}

// The key goes down repeats + 1 times and up once: with repeats 2 there are three key-down
// messages, the last two marked as repeats. Modifiers are released in the reverse order of
// pressing.
void HoldKey(UINT vk, int repeats, std::initializer_list<UINT> modifiers) {
  for (UINT m : modifiers) KeyDown(m);
  KeyDown(vk);
  for (int i = 0; i < repeats; ++i) KeyDown(vk);
  KeyUp(vk);
  for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) KeyUp(*it);
}

void PressKey(UINT vk, std::initializer_list<UINT> modifiers) {
  HoldKey(vk, 0, modifiers);
}

bool IsKeyDown(UINT vk) {
  Desktop& d = State();
  Lock lock(d.mutex);
  // The range test comes first so that a larger code does not index past the table.
  return vk <= 0xFF && Down(d.asyncKeys, vk);
}

}  // namespace winsim::control
