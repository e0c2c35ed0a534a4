// The host's state drawn as real controls where the platform has them (Windows): menu bars, toolbars, the
// folder tree, the message list and the message windows' fields. The emulation keeps the host's own
// windows; there this draws nothing.
#pragma once

#include <winapi.h>

#include <functional>
#include <memory>

#include "sim/Simulator.h"
#include "sim/host/HostLog.h"

namespace sim {

class HostUi {
 public:
  struct Hooks {
    // A key reaching the list view or the folder tree: the host logs it and does its own keys there.
    std::function<void(HWND window, UINT msg, WPARAM vk, LPARAM flags)> key;
    // After a real control's command ran (a window may have opened).
    std::function<void()> acted;
  };

  HostUi(Simulator& simulator, HostLog log, Hooks hooks);
  ~HostUi();
  HostUi(const HostUi&) = delete;
  HostUi& operator=(const HostUi&) = delete;

  // Whether this platform makes real controls; when not, the host registers its own list and tree classes.
  static bool Real();

  void AttachMain(HWND main);
  // The list view (class "ATL:SysListView32") and the folder tree as real controls; nullptr when not Real.
  HWND CreateListView(HWND parent);
  HWND CreateTreeView(HWND parent);
  // The main window's content is there: `view` and `frame` hold the list, laid out with the tree.
  void ContentCreated(HWND tree, HWND view, HWND frame, HWND list);
  void AttachMessageWindow(HWND window, long msgWndId);
  void Detach();  // before the windows go

  // Brings every control up to the simulator's state (cheap when nothing changed).
  void Refresh();
  // A message to one of the host's windows (main, content or message window); true when it was answered.
  bool Message(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
