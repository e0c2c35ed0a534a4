// Real mouse clicks for the Wine suite: click_at.exe [wait MS | X Y]... waits or clicks the left button at
// screen point X, Y (SendInput, as a user's hand does).
#include <winapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "wait" && i + 1 < argc) {
      Sleep(static_cast<DWORD>(std::atoi(argv[++i])));
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "usage: click_at [wait MS | X Y]...\n");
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
