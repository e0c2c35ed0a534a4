// Real mouse clicks for the Wine suite: click_at.exe [wait MS | window TITLE | gone TITLE | X Y]... waits,
// waits for a top-level window titled TITLE to show or to go, or clicks the left button at screen point X, Y
// (SendInput, as a user's hand does).
#include <winapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A slow Wine still shows a window well within this; a window that never comes is a failure, not a hang.
constexpr DWORD kWindowTimeoutMs = 30000;

bool WaitForWindow(const char* title, bool shown) {
  for (DWORD waited = 0; waited < kWindowTimeoutMs; waited += 50) {
    HWND window = FindWindowA(nullptr, title);
    if ((window && IsWindowVisible(window)) == shown) return true;
    Sleep(50);
  }
  std::fprintf(stderr, "no window \"%s\" %s within %lu ms\n", title, shown ? "showed" : "went",
               static_cast<unsigned long>(kWindowTimeoutMs));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "wait" && i + 1 < argc) {
      Sleep(static_cast<DWORD>(std::atoi(argv[++i])));
      continue;
    }
    if ((word == "window" || word == "gone") && i + 1 < argc) {
      if (!WaitForWindow(argv[++i], word == "window")) return 1;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "usage: click_at [wait MS | window TITLE | gone TITLE | X Y]...\n");
      return 2;
    }
    const int x = std::atoi(argv[i]), y = std::atoi(argv[++i]);
    SetCursorPos(x, y);
    Sleep(100);
    INPUT clicks[2] = {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    if (SendInput(2, clicks, sizeof(INPUT)) != 2) {
      std::fprintf(stderr, "SendInput refused the click at %d, %d\n", x, y);
      return 1;
    }
    Sleep(300);
  }
  return 0;
}
