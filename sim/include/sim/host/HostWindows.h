// The host's own windows: the main window, its content (message view, message list, list view), the
// folder tree, and the numbering of the message windows the simulator opens.
#pragma once

#include <winapi.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/Simulator.h"
#include "sim/host/HostLog.h"
#include "sim/host/HostUi.h"

namespace sim {

class HostWindows {
 public:
  static constexpr const char* kMainClass = "Outlook Express Browser Class";
  static constexpr const char* kMessageViewClass = "Outlook Express Message View";
  static constexpr const char* kMessageListClass = "Outlook Express Message List";
  static constexpr const char* kListViewClass = "ATL:SysListView32";
  static constexpr const char* kTreeViewClass = "SysTreeView32";
  static constexpr DWORD kDefaultContentDelay = 300;

  HostWindows(Simulator& simulator, HostLog log, DWORD contentDelay = kDefaultContentDelay);
  ~HostWindows();  // destroys the windows it made and unregisters its classes
  HostWindows(const HostWindows&) = delete;
  HostWindows& operator=(const HostWindows&) = delete;

  // The main window, hidden, without content. Throws std::runtime_error when Windows refuses it.
  void Create(const std::string& caption);
  // Shows (and so activates) the main window and starts the timer after which the content appears.
  void Show();
  void Destroy();

  HWND MainWindow() const { return main_; }
  HWND ContentWindow() const { return messageView_; }
  HWND MessageList() const { return messageList_; }
  HWND ListView() const { return listView_; }
  HWND TreeView() const { return treeView_; }
  bool ContentShown() const { return listView_ != nullptr; }

  // Message windows: numbered from 1 in the order they first appear; numbers are never reused.
  void SyncMessageWindows();
  HWND MessageWindow(int number) const;  // nullptr when unknown or closed
  int NumberOf(HWND window) const;       // 0 when not a message window
  // "main window", "message list", "folder tree", "message view", "window 2", "no window", "window 0x..".
  std::string NameOf(HWND window) const;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK MessageWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT ListViewMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void KeyReached(HWND hwnd, WPARAM vk, LPARAM flags);
  void ContentKey(HWND hwnd, WPARAM vk, LPARAM flags);
  void HostKey(HWND hwnd, WPARAM vk);
  void CreateContent();
  HWND MakeChild(const char* className, HWND parent);
  void RegisterClasses();

  Simulator& simulator_;
  HostLog log_;
  DWORD contentDelay_;
  bool classesRegistered_ = false;
  HWND main_ = nullptr;
  HWND messageView_ = nullptr;
  HWND messageList_ = nullptr;
  HWND listView_ = nullptr;
  HWND treeView_ = nullptr;
  std::vector<HWND> messageWindows_;    // in order of appearance; index + 1 is the number
  std::map<HWND, WNDPROC> subclassed_;  // message windows and their own procedures
  static HostWindows* current_;         // the host the message windows' subclass reports to
  HostUi ui_;                           // the real controls, where the platform has them
};

}  // namespace sim
