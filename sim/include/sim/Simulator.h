// The simulated OEAPI inside the simulated mail client: the API of the host program and of the tests.
#pragma once

#include <winapi.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/Faults.h"
#include "sim/Journal.h"
#include "sim/Store.h"

namespace sim {

class SimulatorState;  // the host's menus, toolbars, windows and OEAPI objects (sim/objects)

// What `show` prints.
struct MenuEntryView {
  long id = 0;
  std::u16string caption;  // empty for a separator
  bool separator = false;
  bool enabled = true, visible = true, checkable = false, checked = false;
  bool fromHost = false;  // one of the host's own entries
  std::vector<MenuEntryView> subItems;
};
struct MenuView {
  int index = 0;
  std::u16string caption;  // "File", "Edit", ...
  std::vector<MenuEntryView> entries;
};
struct ButtonView {
  long id = 0;
  std::u16string caption, tooltip;
  bool separator = false;
  bool enabled = true, visible = true, checkable = false, checked = false, popup = false;
  bool hasPicture = false;
  long pictureWidth = 0, pictureHeight = 0;  // 0 when the picture was not a readable bitmap
  std::vector<COLORREF> picture;             // its pixels, rows from the top
  std::vector<ButtonView> subButtons;
};
struct ToolbarView {
  long id = 0;
  std::u16string name;  // "Standard" or "Toolbar <id>"
  bool visible = true;
  bool textBelow = false;
  long buttonWidth = 0, buttonHeight = 0;
  std::vector<ButtonView> buttons;
};
struct FolderView {
  int id = 0;
  int depth = 0;  // root 0
  std::u16string name;
  FolderKind kind = FolderKind::None;
  int messageCount = 0;
};
struct MessageView {
  int id = 0;
  std::u16string subject, from;
  int state = 0;
  bool selected = false;
};
// What OEAPI's IOEMsgWnd.GetKind answers.
enum class MsgWndKind : int { Read = 1, Compose = 2 };

struct MsgWndView {
  long msgWndId = 0;  // the window's handle
  MsgWndKind kind = MsgWndKind::Read;
  int msgId = 0, folderId = 0;
  std::u16string subject, to, cc, body;
};

struct SimulatorOptions {
  std::string processName = "msimn.exe";
  std::u16string identityId = u"{2E9D0C60-5D3A-4C8E-9B1F-6A7E2B9C4D10}";
};

class Simulator {
 public:
  explicit Simulator(SimulatorOptions options = {});
  ~Simulator();  // revokes the class objects, closes windows, drops every object it holds
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  const SimulatorOptions& Options() const { return options_; }
  Journal& GetJournal() { return journal_; }
  Faults& GetFaults() { return faults_; }
  Store& GetStore() { return *store_; }

  // Replaces the store (a failing load leaves the old one). Only before the plug-in is started.
  void LoadStore(const std::string& path);
  void SetStore(Store store);

  // CoRegisterClassObject for IOEAPIObj's, IOEFolderManager's, IOEIdentity's, IOEAPIInit's and the
  // toolbar's class ids, and HKCR\OEAPI.OEToolbar\CLSID for the ProgID. Revoked by the destructor.
  void RegisterClassObjects();
  void RevokeClassObjects();

  // The main window is the host program's; it must be set before the plug-in asks for it.
  void SetMainWindow(HWND mainWindow);
  HWND MainWindow() const { return mainWindow_; }

  // OEAPI's start and shutdown: OnInitOEAPI / OnShutdownOEAPI on every live init object.
  void FireInit();
  void FireShutdown();
  std::size_t InitObjectCount() const;
  std::size_t MainObjectCount() const;
  // OEAPI objects someone other than the simulator holds: 0 once the plug-in released all it was given.
  std::size_t HandedOutObjectCount() const;
  // What the plug-in's own calls do to the stored messages, one line each: "plug-in copied message #A to
  // #B", "plug-in moved message #A to folder F", "plug-in deleted message #A". Empty: not told.
  void SetPluginChangeLog(std::function<void(const std::string& line)> log);
  // Database and selection notifications caused by the plug-in's own calls are delivered after the call in
  // progress; every action below ends by delivering them. A host loop may deliver them itself.
  void DeliverPendingEvents();

  // The user and the host.
  void SelectFolder(int folderId);                      // OnFolderSelectionChanged, selection cleared
  void SelectMessages(const std::vector<int>& msgIds);  // OnMessageSelectionChanged
  int CurrentFolderId() const;
  std::vector<int> SelectedMessages() const;
  long OpenSelectedMessage();   // the new window's msgWndId, 0 when nothing was selected
  long OpenMessage(int msgId);  // read window, or compose window for state 8
  long ComposeMessage();        // a new empty compose window
  void SetWindowSubject(long msgWndId, std::u16string text);
  void SetWindowTo(long msgWndId, std::u16string text);
  void SetWindowCc(long msgWndId, std::u16string text);
  void SetWindowBody(long msgWndId, std::u16string text);
  bool SendWindow(long msgWndId);   // the send button; false when the plug-in cancelled (or no window)
  bool CloseWindow(long msgWndId);  // false when there is no such window
  // Menu path "Message/Quillpost..." (top-level caption / item caption / sub-item ...), in the main
  // window (msgWndId 0) or in a message window. False when not found, hidden or disabled.
  bool ClickMenuItem(const std::string& path, long msgWndId = 0);
  bool ClickToolbarButton(const std::u16string& caption, long msgWndId = 0);
  // The same clicks by the item's or button's id (a real menu's or toolbar's command).
  bool ClickMenuItemById(long itemId, long msgWndId = 0);
  bool ClickToolbarButtonById(long buttonId, long msgWndId = 0);
  // An event of IOEAPIObj (or of IOEFolderManager) with any arguments, as a host that reports what did not
  // happen, or ids it never gave, would raise it.
  void RaiseEvent(bool folderManager, DISPID dispid, std::vector<long> args);
  int ReceiveMessage(int folderId, Message message);  // OnDatabaseChange 0x101, OnNewMessage
  int CreateFolder(int parentId, std::u16string name);
  void RenameFolder(int folderId, std::u16string name);
  void MoveFolder(int folderId, int newParentId);
  void DeleteFolder(int folderId);
  void DeleteMessage(int msgId);

  // Queries.
  std::vector<MenuView> Menus(long msgWndId = 0) const;
  std::vector<ToolbarView> Toolbars(long msgWndId = 0) const;
  std::vector<FolderView> FolderTree() const;
  std::vector<MessageView> MessageList() const;  // of the current folder
  std::vector<MsgWndView> MessageWindows() const;
  std::vector<long> MessageWindowIds() const;  // as MessageWindows() orders them
  std::optional<MsgWndView> MessageWindow(long msgWndId) const;
  // Messages sent by the host (ids in Sent Items, in order of sending).
  const std::vector<int>& SentMessages() const;

  SimulatorState& State() { return *state_; }

 private:
  SimulatorOptions options_;
  Journal journal_;
  Faults faults_;
  std::unique_ptr<Store> store_;
  HWND mainWindow_ = nullptr;
  std::unique_ptr<SimulatorState> state_;
};

}  // namespace sim
