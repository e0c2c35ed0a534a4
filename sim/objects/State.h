// The simulated host's state behind the OEAPI objects: menus, toolbars, message windows, selection, the
// live main, init and folder-manager objects, and the queue of events delivered after the current call.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "Objects.h"
#include "sim/Simulator.h"

namespace sim {

// Menu sets: the main window's menus and the two message-window templates.
enum MenuSet : int { kMainMenus = 0, kReadMenus = 1, kComposeMenus = 2 };

// How a stored message opens: an unsent one as a compose window.
inline MsgWndKind WindowKindFor(const StoredMessage& message) {
  return (message.State() & kStateUnsent) ? MsgWndKind::Compose : MsgWndKind::Read;
}

// An OEAPI wndType argument (1 read, 2 compose); nullopt for any other value.
constexpr std::optional<MsgWndKind> MsgWndKindOf(long wndType) {
  if (wndType == static_cast<long>(MsgWndKind::Read)) return MsgWndKind::Read;
  if (wndType == static_cast<long>(MsgWndKind::Compose)) return MsgWndKind::Compose;
  return std::nullopt;
}

constexpr int MenuSetOf(MsgWndKind kind) {
  return kind == MsgWndKind::Compose ? kComposeMenus : kReadMenus;
}
// A message-window toolbar's wndTypes: 1 read, 2 compose, 3 both (OEAPI's values).
constexpr int WndTypeBit(MsgWndKind kind) {
  return static_cast<int>(kind);
}

struct MenuItemData {
  long id = 0;
  std::u16string caption;
  bool separator = false, enabled = true, visible = true, checkable = false, checked = false;
  bool fromHost = false;
  long owner = 0;  // the main object that added it (0: the host's own)
  int menuSet = kMainMenus;
  int menuIndex = 0;
  long parentItem = 0;  // 0: an entry of the top-level menu
  std::vector<long> subItems;
};

struct MenuData {
  std::u16string caption;
  std::vector<long> entries;
};

struct ButtonData {
  long id = 0;
  std::u16string caption, tooltip;
  bool separator = false, enabled = true, visible = true, checkable = false, checked = false, popup = false;
  bool hasPicture = false, hasPicture2 = false;
  long pictureWidth = 0, pictureHeight = 0;  // of the last picture set, when the host could read it
  std::vector<COLORREF> picture;             // its pixels, rows from the top
  bool fromHost = false;
  long owner = 0;
  long toolbar = 0;
  long parentButton = 0;
  std::vector<long> subButtons;
};

struct ToolbarData {
  enum class Place { MainStandard, Main, Detached, MsgWndTemplate, MsgWndStandard };
  long id = 0;
  Place place = Place::Detached;
  int wndTypes = 0;  // message-window toolbars: 1 read, 2 compose, 3 both
  bool visible = true, textBelow = false, styleFlag = false;
  long width = 0, height = 0;
  long owner = 0;
  std::vector<long> buttons;
};

struct WindowData {
  long id = 0;  // the window handle
  HWND hwnd = nullptr;
  MsgWndKind kind = MsgWndKind::Read;
  int msgId = 0, folderId = 0;
  std::u16string subject, to, cc, body, html;
  bool cancelSend = false;
  bool sending = false;  // a send is being reported; a nested Send does nothing
  bool closing = false;
  // The window's own instances of template objects, made on first use from the template's state.
  std::map<long, MenuItemData> items;
  std::map<long, ButtonData> buttons;
  std::map<long, ToolbarData> toolbars;
  ComPtr<MsgWndObj> object;
  std::map<long, ComPtr<MenuItemObj>> itemObjects;
  std::map<long, ComPtr<ButtonObj>> buttonObjects;
};

LRESULT CALLBACK NotifyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The host's standard toolbars (ids of their template toolbars).
struct StandardToolbars {
  long main = 0, read = 0, compose = 0, both = 0;
};

class SimulatorState {
 public:
  explicit SimulatorState(Simulator& simulator);
  ~SimulatorState();
  SimulatorState(const SimulatorState&) = delete;
  SimulatorState& operator=(const SimulatorState&) = delete;

  Simulator& simulator() { return sim_; }
  const LinkPtr& link() const { return link_; }
  Journal& journal() { return sim_.GetJournal(); }
  Faults& faults() { return sim_.GetFaults(); }
  Store& store() { return sim_.GetStore(); }
  void AttachStore();  // listens to the store's changes

  // CoRegisterClassObject for every creatable class once; Revoke undoes it.
  void RegisterClassObjects();
  void RevokeClassObjects();
  std::size_t HandedOutObjectCount() const;  // as Simulator's
  void SetPluginChangeLog(std::function<void(const std::string&)> log) { pluginChangeLog_ = std::move(log); }
  void PluginChanged(const std::string& line) {
    if (pluginChangeLog_) pluginChangeLog_(line);
  }

  long NewId() { return nextId_++; }
  long NewObjectId() { return nextObjectId_++; }

  // Live objects: their constructors add them, their destructors remove them.
  void AddLive(ApiObj* object) { mainObjects_.push_back(object); }
  void AddLive(InitObj* object) { initObjects_.push_back(object); }
  void AddLive(FolderManagerObj* object) { folderManagers_.push_back(object); }
  void RemoveLive(ApiObj* object) { std::erase(mainObjects_, object); }
  void RemoveLive(InitObj* object) { std::erase(initObjects_, object); }
  void RemoveLive(FolderManagerObj* object) { std::erase(folderManagers_, object); }
  const std::vector<ApiObj*>& MainObjects() const { return mainObjects_; }
  const std::vector<InitObj*>& InitObjects() const { return initObjects_; }
  ApiObj* FindMainObject(long objectId);

  // Events. Each broadcast is journaled once as `event Interface.Event(args)` (`... on N` for an item's).
  void JournalEvent(const char* interfaceName, const char* name, const std::vector<long>& args, long on = 0);
  void FireMain(DISPID dispid, const char* name, std::vector<long> args);
  void FireFolderManagers(DISPID dispid, const char* name, std::vector<long> args);
  void FireItem(long itemId, DISPID dispid, const char* name, std::vector<long> args);
  void FireButton(long buttonId, DISPID dispid, const char* name, std::vector<long> args);
  // Runs later, after the call in progress (database and selection notifications).
  // A message posted to a message-only window of the simulator delivers them when the host pumps messages.
  void Post(std::function<void()> event);
  void DeliverPending();

  // Menus.
  const std::vector<MenuData>& Menus(int menuSet) const { return menus_[menuSet]; }
  MenuItemData* Item(long id);  // the template; nullptr when none
  long AddMenuItem(int menuSet, int menuIndex, long parentItem, long position, bool separator,
                   std::u16string caption, long owner);  // position -1: at the end
  void DestroyMenuItem(long id);
  ComPtr<oeapi::IOEMenuItem> ItemObject(long id, long msgWndId);  // nil when none
  MenuItemData* ItemState(long id, long msgWndId, bool create);   // the window's instance or the template

  // Toolbars.
  const StandardToolbars& Standard() const { return standard_; }
  ToolbarData* Toolbar(long id);  // the template; nullptr when none
  ButtonData* Button(long id);    // the template; nullptr when none
  long AddToolbar(ToolbarData::Place place, int wndTypes, long owner);
  long AddButton(long toolbarId, long parentButton, bool separator, std::u16string caption, long owner);
  void DestroyButton(long id);
  void DestroyToolbar(long id);
  ComPtr<oeapi::IOEButton> ButtonObject(long id, long msgWndId);
  ButtonData* ButtonState(long id, long msgWndId, bool create);
  ToolbarData* ToolbarState(long id, long msgWndId, bool create);
  bool ToolbarInWindow(const ToolbarData& toolbar, MsgWndKind kind) const;
  void ReleaseToolbarsOf(long owner);
  void ReleaseMenusOf(long owner);

  // Message windows.
  const std::vector<long>& WindowOrder() const { return windowOrder_; }  // in the order they opened
  WindowData* FindWindow(long msgWndId);
  long OpenWindow(MsgWndKind kind, int msgId);
  bool SendWindow(long msgWndId);
  bool CloseWindow(long msgWndId);
  ComPtr<oeapi::IOEMsgWnd> WindowObject(long msgWndId);

  // Selection of the main window.
  int CurrentFolder() const { return currentFolder_; }
  const std::vector<int>& Selection() const { return selection_; }
  void SetCurrentFolder(int folderId, bool fire);
  void SetSelection(std::vector<int> ids, bool fire);
  long OpenSelected();
  void SendStored(int folderId, int msgId);
  const std::vector<int>& Sent() const { return sent_; }

  // Clicks.
  bool ClickMenuItem(const std::string& path, long msgWndId);
  bool ClickButton(const std::u16string& caption, long msgWndId);
  // A real menu item's or toolbar button's command: the same click, found by id.
  bool ClickMenuItemById(long itemId, long msgWndId);
  bool ClickButtonById(long buttonId, long msgWndId);

  // Views.
  std::vector<MenuView> MenuViews(long msgWndId);
  std::vector<ToolbarView> ToolbarViews(long msgWndId);

 private:
  void OnStoreChange(const StoreChange& change);
  void BuildHostBars();
  bool ClickItem(long itemId, int menuIndex, long msgWndId);
  bool PressButton(const ButtonView& button, long msgWndId);
  bool PressFirst(long msgWndId, const std::function<bool(const ButtonView&)>& matches);
  MenuEntryView EntryView(long id, long msgWndId);
  ButtonView ButtonViewOf(long id, long msgWndId);
  std::vector<long>* EntryList(const MenuItemData& item);
  std::vector<long>* ButtonList(const ButtonData& button);
  int MenuSetOfWindow(long msgWndId, WindowData** window);  // -1: no such window

  Simulator& sim_;
  LinkPtr link_;
  std::vector<DWORD> classCookies_;
  std::function<void(const std::string&)> pluginChangeLog_;

  std::vector<ApiObj*> mainObjects_;
  std::vector<InitObj*> initObjects_;
  std::vector<FolderManagerObj*> folderManagers_;

  std::vector<MenuData> menus_[3];
  std::map<long, MenuItemData> items_;
  std::map<long, ComPtr<MenuItemObj>> itemObjects_;

  std::map<long, ToolbarData> toolbars_;
  std::map<long, ButtonData> buttons_;
  std::map<long, ComPtr<ButtonObj>> buttonObjects_;
  StandardToolbars standard_;

  std::map<long, WindowData> windows_;
  std::vector<long> windowOrder_;

  int currentFolder_ = 0;
  std::vector<int> selection_;
  std::vector<int> sent_;

  long nextId_ = 1000;
  long nextObjectId_ = 1;
  std::deque<std::function<void()>> pending_;
  bool delivering_ = false;
  HWND notifyWindow_ = nullptr;
  bool deliveryPosted_ = false;
  friend LRESULT CALLBACK NotifyProc(HWND, UINT, WPARAM, LPARAM);
};

// The address part of the first entry of an address list.
std::u16string Address(const std::u16string& list);
void DeleteStoredMessage(SimulatorState& s, int msgId, bool permanent);  // to Deleted Items unless permanent

// Host windows of messages (a real window of the emulated desktop, so activation and focus work).
HWND CreateMessageWindow(SimulatorState& state, HWND owner, MsgWndKind kind, const std::u16string& subject);
void DestroyMessageWindow(HWND window);

// CoRegisterClassObject for every creatable class; returns the cookies (throws qp::com::ComError).
std::vector<DWORD> RegisterClasses(const LinkPtr& link);
void RevokeClasses(std::vector<DWORD>& cookies);
}  // namespace sim
