// The simulated host's state: host bars, event broadcasting and the queue of later events, menu items,
// toolbars and buttons with their per-window instances.
#include "State.h"

#include <algorithm>
#include <span>

#include "sim/Text.h"

namespace sim {
namespace {

// One menu of a host menu bar. BuildHostBars turns the entries into ordinary menu items marked
// fromHost, so lookups, views and clicks treat them like those of a plug-in until ClickItem tells
// them apart.
struct HostMenuLayout {
  const char16_t* caption;
  std::initializer_list<const char16_t*> entries;  // u"" is a separator
};

// The order of the rows matters: a row's position becomes the menuIndex that click events report.
// Tools is 3 here but 5 in the compose table, and a row added in the middle shifts the indexes
// after it.
const HostMenuLayout kMainMenus_[] = {
    {u"File", {u"New", u"Open", u"Save As...", u"", u"Print...", u"", u"Exit"}},
    {u"Edit", {u"Copy", u"Select All", u"", u"Delete", u"Find"}},
    {u"View", {u"Current View", u"Layout...", u"", u"Refresh"}},
    {u"Tools", {u"Send and Receive", u"Address Book...", u"", u"Message Rules", u"", u"Options..."}},
    {u"Message",
     {u"New Message", u"", u"Reply to Sender", u"Reply to All", u"Forward", u"", u"Flag Message"}},
    {u"Help", {u"Contents and Index", u"", u"About"}},
};
// Close is the one entry here that ClickItem acts on, and it finds it by caption. Renaming it in
// this table alone would leave a click that is accepted and does nothing.
const HostMenuLayout kReadMenus_[] = {
    {u"File", {u"Save As...", u"", u"Print...", u"", u"Close"}},
    {u"Edit", {u"Copy", u"Select All", u"", u"Delete"}},
    {u"View", {u"Previous", u"Next", u"", u"Text Size"}},
    {u"Tools", {u"Address Book...", u"Add Sender to Address Book"}},
    {u"Message", {u"Reply to Sender", u"Reply to All", u"Forward", u"", u"Flag Message"}},
    {u"Help", {u"Contents and Index", u"", u"About"}},
};
// Send Message stands under both File and Message. ClickItem compares captions, not positions, so
// either entry sends the window.
const HostMenuLayout kComposeMenus_[] = {
    {u"File", {u"Send Message", u"Save", u"", u"Print...", u"", u"Close"}},
    {u"Edit", {u"Undo", u"", u"Cut", u"Copy", u"Paste", u"Select All"}},
    {u"View", {u"All Headers", u"", u"Text Size"}},
    {u"Insert", {u"File Attachment...", u"Text from File...", u"Picture..."}},
    {u"Format", {u"Rich Text (HTML)", u"Plain Text"}},
    {u"Tools", {u"Spelling...", u"", u"Select Recipients..."}},
    {u"Message", {u"Send Message", u"", u"Set Priority"}},
    {u"Help", {u"Contents and Index", u"", u"About"}},
};

// PressButton knows host buttons by caption too: Create Mail from this row and Send from the
// compose row have an effect, and the others accept the click and do nothing.
const char16_t* const kMainButtons[] = {u"Create Mail", u"Reply",     u"Reply All", u"Forward", u"Print",
                                        u"Delete",      u"Send/Recv", u"Addresses", u"Find"};
const char16_t* const kReadButtons[] = {u"Reply",  u"Reply All", u"Forward", u"Print",
                                        u"Delete", u"Previous",  u"Next",    u"Addresses"};
const char16_t* const kComposeButtons[] = {u"Send", u"Cut",   u"Copy",     u"Paste",
                                           u"Undo", u"Check", u"Spelling", u"Attach"};

// Joins the arguments for a journal line: {3, 12} gives "3, 12", and an empty list gives an empty
// string.
std::string ArgsText(const std::vector<long>& args) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) out += (i ? ", " : "") + std::to_string(args[i]);
  return out;
}

void FireOn(qp::com::ConnectionPoint* point, DISPID dispid, const std::vector<long>& args) {
  // Without a connection point there is nobody to tell, which is not an error.
  if (!point) return;
  // values owns the variants, while view holds plain VARIANT copies of them for the call, so
  // values has to live until FireVariants returns. The arguments go out as 32-bit integers, the
  // width of long on Windows.
  std::vector<qp::com::UniqueVariant> values;
  for (long a : args) values.push_back(qp::com::MakeVariant(static_cast<std::int32_t>(a)));
  std::vector<VARIANT> view;
  for (auto& v : values) view.push_back(v.get());
  point->FireVariants(dispid, view);
}

// A window's own copy of a template's state, made from the template on the first change (create); before
// that, and for msgWndId 0, the template itself.
template <class Data>
Data* TemplateOrInstance(SimulatorState& s, std::map<long, Data>& templates,
                         std::map<long, Data> WindowData::*instances, long id, long msgWndId, bool create) {
  // The template decides whether the id exists: once it is gone, the result is null for any
  // window.
  auto it = templates.find(id);
  if (it == templates.end()) return nullptr;
  if (msgWndId == 0) return &it->second;
  WindowData* w = s.FindWindow(msgWndId);
  if (!w) return nullptr;
  auto& own = w->*instances;
  auto inst = own.find(id);
  if (inst != own.end()) return &inst->second;
  // With create false the caller may get the shared template, so it must only read. A write would
  // show in the main window and in every message window that has no copy of its own.
  if (!create) return &it->second;
  // The copy is taken once. Later changes to the template, its child list included, do not reach
  // it. The pointer stays good until the entry is erased, because std::map does not move its
  // nodes.
  return &own.emplace(id, it->second).first->second;
}

// One COM object per template and per window instance, so the plug-in sees the same object each time.
template <class I, class Data, class Obj>
ComPtr<I> SharedObject(SimulatorState& s, const std::map<long, Data>& templates,
                       std::map<long, ComPtr<Obj>>& templateObjects,
                       std::map<long, ComPtr<Obj>> WindowData::*windowObjects, long id, long msgWndId) {
  if (!templates.count(id)) return {};
  std::map<long, ComPtr<Obj>>* objects = &templateObjects;
  if (msgWndId != 0) {
    WindowData* w = s.FindWindow(msgWndId);
    if (!w) return {};
    objects = &(w->*windowObjects);
  }
  // The first request adds an empty slot and Make fills it. The map keeps one reference and the
  // caller gets another, so the object survives a plug-in's release and is the same one at the
  // next request.
  auto& slot = (*objects)[id];
  // The object is given the link and its two ids, not a pointer to the data, so it can outlive
  // both the node and the state.
  if (!slot) slot = qp::com::Make<Obj>(s.link(), id, msgWndId);
  return ComPtr<I>::copy_from(slot.get());
}

// Fires on held copies of the live objects: a handler that releases one changes the list meanwhile.
template <class Obj>
void FireEach(const std::vector<Obj*>& live, DISPID dispid, const std::vector<long>& args) {
  // The targets are fixed before the first call: an object that a handler creates misses this
  // event, and one that a handler releases stays alive until the loop is over.
  std::vector<ComPtr<Obj>> targets;
  for (Obj* obj : live) targets.push_back(ComPtr<Obj>::copy_from(obj));
  for (auto& obj : targets) FireOn(obj->Events(), dispid, args);
}

// Menu items and buttons are trees of one shape: a node goes with its children, out of its parent's list,
// with its COM object and every window's instance of it.
template <class Data, class Obj, class ListOf>
void DestroyNode(std::map<long, Data>& nodes, std::map<long, ComPtr<Obj>>& objects,
                 std::map<long, WindowData>& windows, std::vector<long> Data::*children,
                 std::map<long, Data> WindowData::*instances,
                 std::map<long, ComPtr<Obj>> WindowData::*instanceObjects, const ListOf& listOf, long id) {
  auto it = nodes.find(id);
  if (it == nodes.end()) return;
  // Children go before their parent, because a child's list lives in the parent's entry and listOf
  // must still find it there. The loop runs over a copy, as each call erases its id from the
  // original list.
  for (long child : std::vector<long>(it->second.*children))
    DestroyNode(nodes, objects, windows, children, instances, instanceObjects, listOf, child);
  it = nodes.find(id);
  // listOf reads the node to find its list, so this has to come before the node is erased.
  if (std::vector<long>* list = listOf(it->second)) std::erase(*list, id);
  nodes.erase(it);
  // Drops the state's reference only. An object that a plug-in still holds lives on, but its id no
  // longer finds any state.
  objects.erase(id);
  for (auto& [windowId, w] : windows) {
    (w.*instances).erase(id);
    (w.*instanceObjects).erase(id);
  }
}

// "&File" and "File" are the same caption.
std::u16string Plain(std::u16string_view caption) {
  // Drops every ampersand, not just a leading one, so apply it to both sides of a comparison:
  // "E&xit" and "Exit" both become "Exit".
  std::u16string out;
  for (char16_t c : caption)
    if (c != u'&') out += c;
  return out;
}

}  // namespace

SimulatorState::SimulatorState(Simulator& simulator) : sim_(simulator), link_(std::make_shared<Link>()) {
  // COM objects share this link instead of pointing at the state, since they may outlive it.
  link_->state = this;
  BuildHostBars();
}

SimulatorState::~SimulatorState() {
  // Done first, so that a COM object called during the teardown below finds no state instead of a
  // half-destroyed one.
  link_->state = nullptr;
  // The handle may be stale, because Windows destroys a window together with the thread that made
  // it. The user data is cleared before the window goes, so a deliver message handled from here on
  // finds no state in NotifyProc.
  if (notifyWindow_ && IsWindow(notifyWindow_)) {
    SetWindowLongPtrA(notifyWindow_, GWLP_USERDATA, 0);
    DestroyWindow(notifyWindow_);
  }
  // Runs over a copy and looks each id up again, since destroying one window may change the list
  // or the map.
  for (long id : std::vector<long>(windowOrder_)) {
    WindowData* w = FindWindow(id);
    if (w && w->hwnd) DestroyMessageWindow(w->hwnd);
  }
  // Cleared in the body, while the other members still exist, because dropping a last reference
  // runs the object's own destructor.
  windows_.clear();
  itemObjects_.clear();
  buttonObjects_.clear();
}

void SimulatorState::RegisterClassObjects() {
  // A second call while cookies are held does nothing, so the classes are not registered twice.
  if (classCookies_.empty()) classCookies_ = RegisterClasses(link_);
}

void SimulatorState::RevokeClassObjects() {
  RevokeClasses(classCookies_);
}

std::size_t SimulatorState::HandedOutObjectCount() const {
  // Every object holds the link: those the state does not hold are someone else's; of those it holds, the
  // ones with a reference more than the state's.
  std::size_t own = 1 + classCookies_.size(), shared = 0;
  auto count = [&](const auto& object) {
    if (!object) return;
    ++own;
    object->AddRef();
    // Release returns what is left once the AddRef is undone: 1 is the state's own reference, and
    // more means that someone else holds the object too. Such an object counts once, however many
    // references they have.
    if (object->Release() > 1) ++shared;
  };
  auto countAll = [&](const auto& objects) {
    for (const auto& entry : objects) count(entry.second);
  };
  countAll(itemObjects_);
  countAll(buttonObjects_);
  for (const auto& entry : windows_) {
    count(entry.second.object);
    countAll(entry.second.itemObjects);
    countAll(entry.second.buttonObjects);
  }
  const auto holders = static_cast<std::size_t>(link_.use_count());
  // own is the state's link, one per class object and one per held object. With two class objects,
  // three held objects, one of them shared, and one main object outside, 7 links less 6 leave 1,
  // and the shared one makes 2. The comparison keeps the unsigned subtraction from wrapping below
  // zero.
  return (holders > own ? holders - own : 0) + shared;
}

void SimulatorState::AttachStore() {
  // The listener holds a plain pointer to this state, so the store must not report a change once
  // the state is gone.
  store().SetListener([this](const StoreChange& change) { OnStoreChange(change); });
  const Folder* inbox = store().FindByKind(FolderKind::Inbox);
  // A store without an Inbox still gets a starting folder, the root.
  currentFolder_ = inbox ? inbox->id : Store::kRootId;
  selection_.clear();
}

void SimulatorState::BuildHostBars() {
  auto build = [this](int set, const HostMenuLayout* layouts, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      // The menu must be in place before its entries, since EntryList rejects an index past the
      // end. The sets start out empty, so the menu pushed here gets index i.
      menus_[set].push_back(MenuData{layouts[i].caption, {}});
      for (const char16_t* entry : layouts[i].entries) {
        const std::u16string caption = entry;
        const long id = AddMenuItem(set, static_cast<int>(i), 0, -1, caption.empty(), caption, 0);
        // This mark keeps ReleaseMenusOf from removing the entry and makes ClickItem handle its
        // click itself instead of firing click events at the plug-in.
        items_[id].fromHost = true;
      }
    }
  };
  build(kMainMenus, kMainMenus_, std::size(kMainMenus_));
  build(kReadMenus, kReadMenus_, std::size(kReadMenus_));
  build(kComposeMenus, kComposeMenus_, std::size(kComposeMenus_));
  auto bar = [this](ToolbarData::Place place, int types, std::span<const char16_t* const> captions) {
    const long id = AddToolbar(place, types, 0);
    for (const char16_t* caption : captions) buttons_[AddButton(id, 0, false, caption, 0)].fromHost = true;
    return id;
  };
  standard_.main = bar(ToolbarData::Place::MainStandard, 0, kMainButtons);
  standard_.read = bar(ToolbarData::Place::MsgWndStandard, 1, kReadButtons);
  standard_.compose = bar(ToolbarData::Place::MsgWndStandard, 2, kComposeButtons);
  // The type argument is a bit mask: 1 for the read bar, 2 for the compose bar, and 3 has both
  // bits. This bar starts without buttons; ToolbarViews adds whatever is put on it to the Standard
  // bar of a message window of either kind.
  standard_.both = bar(ToolbarData::Place::MsgWndStandard, 3, {});
}

// The pointer is borrowed: no reference is added, so a caller that lets handlers run while using
// it needs one of its own.
ApiObj* SimulatorState::FindMainObject(long objectId) {
  for (ApiObj* obj : mainObjects_)
    if (obj->ObjectId() == objectId) return obj;
  return nullptr;
}

void SimulatorState::JournalEvent(const char* interfaceName, const char* name, const std::vector<long>& args,
                                  long on) {
  // Leaves before any text is built when the journal is off.
  if (!journal().Enabled()) return;
  std::string line = std::string(interfaceName) + "." + name + "(" + ArgsText(args) + ")";
  // on is the id of an item or button, and 0 means none. For IOEMenuItem, OnMsgWndClick, {4} and
  // 17 the line is "IOEMenuItem.OnMsgWndClick(4) on 17".
  if (on) line += " on " + std::to_string(on);
  journal().RecordEvent(line);
}

void SimulatorState::FireMain(DISPID dispid, const char* name, std::vector<long> args) {
  // Written before the event goes out and even with no main object connected, so the journal tells
  // what the host raised, not what a plug-in received.
  JournalEvent("IOEAPIObj", name, args);
  FireEach(mainObjects_, dispid, args);
}

void SimulatorState::FireFolderManagers(DISPID dispid, const char* name, std::vector<long> args) {
  JournalEvent("IOEFolderManager", name, args);
  FireEach(folderManagers_, dispid, args);
}

void SimulatorState::FireItem(long itemId, DISPID dispid, const char* name, std::vector<long> args) {
  JournalEvent("IOEMenuItem", name, args, itemId);
  // The map gets its entry when ItemObject is asked for this item with window 0, so a click on an
  // item nobody fetched is journaled but fires nothing here. A click in a message window goes to
  // this same object, with the window's id in args.
  auto it = itemObjects_.find(itemId);
  if (it == itemObjects_.end()) return;
  // The local reference keeps the object alive if a handler destroys the menu item, which erases
  // the one in the map.
  ComPtr<MenuItemObj> target = it->second;
  FireOn(target->Events(), dispid, args);
}

void SimulatorState::FireButton(long buttonId, DISPID dispid, const char* name, std::vector<long> args) {
  JournalEvent("IOEButton", name, args, buttonId);
  auto it = buttonObjects_.find(buttonId);
  if (it == buttonObjects_.end()) return;
  // Held for the same reason as in FireItem: a handler may destroy the very button that was
  // clicked.
  ComPtr<ButtonObj> target = it->second;
  FireOn(target->Events(), dispid, args);
}

namespace {
constexpr char kNotifyClass[] = "QuillpostSimNotify";
// Lies in the WM_APP range, which Windows leaves to applications, so no system message can be
// mistaken for it.
constexpr UINT kDeliverMessage = WM_APP + 0x51;
}  // namespace

LRESULT CALLBACK NotifyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kDeliverMessage) {
    // Null until Post has stored the pointer, and again after the destructor has cleared it. The
    // message is then dropped.
    if (auto* state = reinterpret_cast<SimulatorState*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA))) {
      // The posted message is used up, so the next Post must be free to send another. Clearing the
      // flag first keeps that true even if the delivery throws.
      state->deliveryPosted_ = false;
      try {
        state->DeliverPending();
      } catch (...) {
        // Nothing unwinds through the window manager.
      }
    }
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

void SimulatorState::Post(std::function<void()> event) {
  // Queued before the wake-up is arranged: if no window can be made or the message cannot be
  // posted, the event still waits for the next DeliverPending call.
  pending_.push_back(std::move(event));
  // One message serves the whole queue: three events posted in a row send one message and come out
  // together. If a direct DeliverPending call has emptied the queue by then, the message finds
  // nothing to do.
  if (deliveryPosted_) return;
  if (!notifyWindow_ || !IsWindow(notifyWindow_)) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &NotifyProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kNotifyClass;
    RegisterClassA(&wc);  // fails harmlessly when the class is there already
    // A message-only window, which is never shown. It belongs to the thread that makes this call,
    // so that thread's message loop is the one that runs the delivery.
    notifyWindow_ =
        CreateWindowExA(0, kNotifyClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (!notifyWindow_) return;
    SetWindowLongPtrA(notifyWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  // A failed post leaves the flag false, so the next event tries again.
  deliveryPosted_ = PostMessageA(notifyWindow_, kDeliverMessage, 0, 0) != FALSE;
}

void SimulatorState::DeliverPending() {
  if (delivering_) return;  // the outer delivery goes on with what was added
  delivering_ = true;
  while (!pending_.empty()) {
    // Taken off the queue before the call, because the handler may add events to it, and an event
    // that throws must not run a second time.
    auto event = std::move(pending_.front());
    pending_.pop_front();
    try {
      event();
    } catch (...) {
      // A failing handler must not lose the later notifications.
    }
  }
  delivering_ = false;
}

void SimulatorState::OnStoreChange(const StoreChange& change) {
  // The change is captured by value, as the event runs after this call has returned. Main objects
  // hear OnDatabaseChange first, and then the folder managers get the event for the particular
  // change.
  Post([this, change] {
    FireMain(oeapi::dispids::OEAPIObj::OnDatabaseChange, "OnDatabaseChange",
             {change.code, change.folderId, change.objId, change.newParentId});
    namespace fm = oeapi::dispids::OEFolderManager;
    switch (change.code) {
      case StoreChange::FolderCreated:
        FireFolderManagers(fm::OnFolderCreated, "OnFolderCreated", {change.folderId});
        break;
      case StoreChange::FolderDeleted:
        FireFolderManagers(fm::OnFolderDeleted, "OnFolderDeleted", {change.folderId});
        break;
      case StoreChange::FolderRenamed:
        FireFolderManagers(fm::OnFolderRenamed, "OnFolderRenamed", {change.folderId});
        break;
      case StoreChange::FolderMoved:
        FireFolderManagers(fm::OnFolderMoved, "OnFolderMoved", {change.folderId});
        break;
      case StoreChange::MessageAdded: {
        FireFolderManagers(fm::OnNewMessage, "OnNewMessage", {change.folderId, change.objId});
        // Looked up at delivery time, when the folder may already be gone, hence the null check. A
        // message added to the Outbox raises three events: OnDatabaseChange, OnNewMessage and
        // OnNewMessageInOutbox.
        const Folder* f = store().FindFolder(change.folderId);
        if (f && f->kind == FolderKind::Outbox)
          FireMain(oeapi::dispids::OEAPIObj::OnNewMessageInOutbox, "OnNewMessageInOutbox", {change.objId});
        break;
      }
      default:
        break;
    }
  });
  // A message that leaves the current folder leaves the selection too.
  if (change.code == StoreChange::MessageRemoved) {
    auto it = std::find(selection_.begin(), selection_.end(), change.objId);
    if (it != selection_.end()) {
      // The selection shrinks at once, while its event waits in the queue behind those of the
      // removal posted above.
      selection_.erase(it);
      Post([this] {
        FireMain(oeapi::dispids::OEAPIObj::OnMessageSelectionChanged, "OnMessageSelectionChanged", {});
      });
    }
  }
  // The current folder has to be one that exists, so deleting it moves on to the Inbox, or to the
  // root if the store has none.
  if (change.code == StoreChange::FolderDeleted && change.folderId == currentFolder_) {
    const Folder* inbox = store().FindByKind(FolderKind::Inbox);
    SetCurrentFolder(inbox ? inbox->id : Store::kRootId, false);
  }
}

// --- menus -------------------------------------------------------------------------------------------------

std::vector<long>* SimulatorState::EntryList(const MenuItemData& item) {
  // Decides where an item is listed: under its parent item if it has one, else at the top level of
  // its menu. Adding and destroying both rely on it. Null means that the parent or the menu does
  // not exist.
  if (item.parentItem) {
    auto it = items_.find(item.parentItem);
    return it == items_.end() ? nullptr : &it->second.subItems;
  }
  if (item.menuIndex < 0 || item.menuIndex >= static_cast<int>(menus_[item.menuSet].size())) return nullptr;
  return &menus_[item.menuSet][item.menuIndex].entries;
}

// Returns the new id, or 0 when there is no such parent or menu. ClickMenuItemById checks the
// item's own menuSet and reports its own menuIndex, so a sub-item needs the same two values as its
// parent.
long SimulatorState::AddMenuItem(int menuSet, int menuIndex, long parentItem, long position, bool separator,
                                 std::u16string caption, long owner) {
  MenuItemData item;
  item.id = NewId();
  item.caption = separator ? std::u16string() : std::move(caption);
  item.separator = separator;
  item.owner = owner;
  item.menuSet = menuSet;
  item.menuIndex = menuIndex;
  item.parentItem = parentItem;
  std::vector<long>* list = EntryList(item);
  if (!list) return 0;
  const long id = item.id;
  // A position outside the list means its end: with five entries, 2 makes the new item the third,
  // while -1 and 9 both append it.
  if (position < 0 || position > static_cast<long>(list->size())) position = static_cast<long>(list->size());
  list->insert(list->begin() + position, id);
  items_.emplace(id, std::move(item));
  return id;
}

void SimulatorState::DestroyMenuItem(long id) {
  DestroyNode(
      items_, itemObjects_, windows_, &MenuItemData::subItems, &WindowData::items, &WindowData::itemObjects,
      [this](const MenuItemData& item) { return EntryList(item); }, id);
}

MenuItemData* SimulatorState::ItemState(long id, long msgWndId, bool create) {
  return TemplateOrInstance(*this, items_, &WindowData::items, id, msgWndId, create);
}

ComPtr<oeapi::IOEMenuItem> SimulatorState::ItemObject(long id, long msgWndId) {
  return SharedObject<oeapi::IOEMenuItem>(*this, items_, itemObjects_, &WindowData::itemObjects, id,
                                          msgWndId);
}

void SimulatorState::ReleaseMenusOf(long owner) {
  // The ids are gathered first because DestroyMenuItem erases from items_. A sub-item may already
  // have gone with its parent when its turn comes, and DestroyNode then returns at once.
  std::vector<long> doomed;
  for (const auto& [id, item] : items_)
    if (item.owner == owner && !item.fromHost) doomed.push_back(id);
  for (long id : doomed) DestroyMenuItem(id);
}

MenuItemData* SimulatorState::Item(long id) {
  auto it = items_.find(id);
  return it == items_.end() ? nullptr : &it->second;
}

// --- toolbars ----------------------------------------------------------------------------------------------

long SimulatorState::AddToolbar(ToolbarData::Place place, int wndTypes, long owner) {
  ToolbarData t;
  t.id = NewId();
  t.place = place;
  t.wndTypes = wndTypes;
  t.owner = owner;
  // Toolbars made by the plug-in show once it makes them visible.
  t.visible = place == ToolbarData::Place::MainStandard || place == ToolbarData::Place::MsgWndStandard;
  toolbars_.emplace(t.id, t);
  return t.id;
}

std::vector<long>* SimulatorState::ButtonList(const ButtonData& button) {
  // A nested button carries a toolbar id too, but the parent button decides which list it is in.
  if (button.parentButton) {
    auto it = buttons_.find(button.parentButton);
    return it == buttons_.end() ? nullptr : &it->second.subButtons;
  }
  auto it = toolbars_.find(button.toolbar);
  return it == toolbars_.end() ? nullptr : &it->second.buttons;
}

long SimulatorState::AddButton(long toolbarId, long parentButton, bool separator, std::u16string caption,
                               long owner) {
  ButtonData b;
  b.id = NewId();
  b.separator = separator;
  b.caption = separator ? std::u16string() : std::move(caption);
  b.owner = owner;
  b.toolbar = toolbarId;
  b.parentButton = parentButton;
  std::vector<long>* list = ButtonList(b);
  if (!list) return 0;
  list->push_back(b.id);
  buttons_.emplace(b.id, std::move(b));
  // b has been moved from, so the id is read back from the list. list is still valid after the
  // emplace because std::map does not move its nodes.
  return list->back();
}

void SimulatorState::DestroyButton(long id) {
  DestroyNode(
      buttons_, buttonObjects_, windows_, &ButtonData::subButtons, &WindowData::buttons,
      &WindowData::buttonObjects, [this](const ButtonData& button) { return ButtonList(button); }, id);
}

void SimulatorState::DestroyToolbar(long id) {
  auto it = toolbars_.find(id);
  if (it == toolbars_.end()) return;
  // The buttons go while the toolbar still exists, since ButtonList finds their list through it.
  // That list shrinks with each call, so the loop needs a copy.
  for (long b : std::vector<long>(it->second.buttons)) DestroyButton(b);
  toolbars_.erase(id);
  // A window may have its own copy of the toolbar's state, which would otherwise stay behind under
  // a dead id.
  for (auto& [wid, w] : windows_) w.toolbars.erase(id);
}

ToolbarData* SimulatorState::Toolbar(long id) {
  auto it = toolbars_.find(id);
  return it == toolbars_.end() ? nullptr : &it->second;
}

ButtonData* SimulatorState::Button(long id) {
  auto it = buttons_.find(id);
  return it == buttons_.end() ? nullptr : &it->second;
}

ButtonData* SimulatorState::ButtonState(long id, long msgWndId, bool create) {
  return TemplateOrInstance(*this, buttons_, &WindowData::buttons, id, msgWndId, create);
}

ToolbarData* SimulatorState::ToolbarState(long id, long msgWndId, bool create) {
  return TemplateOrInstance(*this, toolbars_, &WindowData::toolbars, id, msgWndId, create);
}

bool SimulatorState::ToolbarInWindow(const ToolbarData& t, MsgWndKind kind) const {
  // wndTypes is a mask, so one toolbar can serve several kinds of window: 3 matches a kind whose
  // bit is 1 and one whose bit is 2. A toolbar placed in the main window does not match, whatever
  // its mask.
  return (t.place == ToolbarData::Place::MsgWndTemplate || t.place == ToolbarData::Place::MsgWndStandard) &&
         (t.wndTypes & WndTypeBit(kind)) != 0;
}

ComPtr<oeapi::IOEButton> SimulatorState::ButtonObject(long id, long msgWndId) {
  return SharedObject<oeapi::IOEButton>(*this, buttons_, buttonObjects_, &WindowData::buttonObjects, id,
                                        msgWndId);
}

void SimulatorState::ReleaseToolbarsOf(long owner) {
  std::vector<long> doomedBars, doomedButtons;
  for (const auto& [id, t] : toolbars_)
    if (t.owner == owner &&
        (t.place == ToolbarData::Place::Main || t.place == ToolbarData::Place::MsgWndTemplate))
      doomedBars.push_back(id);
  for (long id : doomedBars) DestroyToolbar(id);
  // Gathered after the owner's toolbars are gone, so it finds what is left: buttons the owner put
  // on bars that were not destroyed, such as the standard ones.
  for (const auto& [id, b] : buttons_)
    if (b.owner == owner && !b.fromHost) doomedButtons.push_back(id);
  for (long id : doomedButtons) DestroyButton(id);
}

// --- views -------------------------------------------------------------------------------------------------

MenuEntryView SimulatorState::EntryView(long id, long msgWndId) {
  MenuEntryView v;
  const MenuItemData* item = ItemState(id, msgWndId, false);
  if (!item) return v;
  v.id = item->id;
  v.caption = item->caption;
  v.separator = item->separator;
  v.enabled = item->enabled;
  v.visible = item->visible;
  v.checkable = item->checkable;
  v.checked = item->checked;
  v.fromHost = item->fromHost;
  // Children come from the template, whose list AddMenuItem and DestroyMenuItem keep up to date; a
  // window's copy has the list as it was when the copy was made. The lookup adds no entry, as
  // ItemState has just found the template.
  for (long sub : items_[id].subItems) v.subItems.push_back(EntryView(sub, msgWndId));
  return v;
}

std::vector<MenuView> SimulatorState::MenuViews(long msgWndId) {
  int set = kMainMenus;
  if (msgWndId) {
    WindowData* w = FindWindow(msgWndId);
    // An unknown window gives no menus at all, not those of the main window.
    if (!w) return {};
    set = MenuSetOf(w->kind);
  }
  std::vector<MenuView> out;
  for (std::size_t i = 0; i < menus_[set].size(); ++i) {
    MenuView m;
    m.index = static_cast<int>(i);
    m.caption = menus_[set][i].caption;
    for (long id : menus_[set][i].entries) m.entries.push_back(EntryView(id, msgWndId));
    out.push_back(std::move(m));
  }
  return out;
}

ButtonView SimulatorState::ButtonViewOf(long id, long msgWndId) {
  ButtonView v;
  const ButtonData* b = ButtonState(id, msgWndId, false);
  if (!b) return v;
  v.id = b->id;
  v.caption = b->caption;
  v.tooltip = b->tooltip;
  v.separator = b->separator;
  v.enabled = b->enabled;
  v.visible = b->visible;
  v.checkable = b->checkable;
  v.checked = b->checked;
  v.popup = b->popup;
  v.hasPicture = b->hasPicture || b->hasPicture2;
  v.pictureWidth = b->pictureWidth;
  v.pictureHeight = b->pictureHeight;
  v.picture = b->picture;
  // As in EntryView, the children are listed by the template while their state is read for this
  // window.
  for (long sub : buttons_[id].subButtons) v.subButtons.push_back(ButtonViewOf(sub, msgWndId));
  return v;
}

std::vector<ToolbarView> SimulatorState::ToolbarViews(long msgWndId) {
  std::vector<ToolbarView> out;
  auto view = [&](long id, std::u16string name) {
    // t is used without a check, so view needs an existing toolbar and a msgWndId that is 0 or
    // open. The code below makes sure of the window before it calls view.
    const ToolbarData* t = ToolbarState(id, msgWndId, false);
    ToolbarView v;
    v.id = id;
    v.name = std::move(name);
    v.visible = t->visible;
    v.textBelow = t->textBelow;
    v.buttonWidth = t->width;
    v.buttonHeight = t->height;
    for (long b : toolbars_[id].buttons) v.buttons.push_back(ButtonViewOf(b, msgWndId));
    return v;
  };
  if (msgWndId == 0) {
    out.push_back(view(standard_.main, u"Standard"));
    // The map is sorted by id, which also fixes the order in which PressFirst searches these bars.
    for (const auto& [id, t] : toolbars_)
      if (t.place == ToolbarData::Place::Main)
        out.push_back(view(id, u"Toolbar " + FromUtf8Lossy(std::to_string(id))));
    return out;
  }
  WindowData* w = FindWindow(msgWndId);
  if (!w) return out;
  ToolbarView standard =
      view(w->kind == MsgWndKind::Compose ? standard_.compose : standard_.read, u"Standard");
  // These buttons go behind the window's own, so if a top-level button on each bar has the same
  // caption, a click by caption finds the one on the read or compose bar.
  for (long b : toolbars_[standard_.both].buttons) standard.buttons.push_back(ButtonViewOf(b, msgWndId));
  out.push_back(std::move(standard));
  for (const auto& [id, t] : toolbars_)
    if (t.place == ToolbarData::Place::MsgWndTemplate && (t.wndTypes & WndTypeBit(w->kind)))
      out.push_back(view(id, u"Toolbar " + FromUtf8Lossy(std::to_string(id))));
  return out;
}

// --- clicks ------------------------------------------------------------------------------------------------

bool SimulatorState::ClickMenuItem(const std::string& path, long msgWndId) {
  std::vector<std::u16string> parts;
  const std::u16string text = FromUtf8Lossy(path);
  std::size_t start = 0;
  // Splits the path at slashes: "File/Save As..." becomes "File" and "Save As...". Ampersands in
  // the path do not matter, as Plain drops them from each part.
  for (;;) {
    const std::size_t slash = text.find(u'/', start);
    parts.push_back(
        Plain(text.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start)));
    if (slash == std::u16string::npos) break;
    start = slash + 1;
  }
  // A menu alone is not a command, so the path needs at least one item after it.
  if (parts.size() < 2) return false;
  int set = kMainMenus;
  WindowData* w = nullptr;
  if (msgWndId) {
    w = FindWindow(msgWndId);
    if (!w) return false;
    set = MenuSetOf(w->kind);
  }
  int menuIndex = -1;
  for (std::size_t i = 0; i < menus_[set].size(); ++i)
    if (Plain(menus_[set][i].caption) == parts[0]) menuIndex = static_cast<int>(i);
  if (menuIndex < 0) return false;
  const std::vector<long>* list = &menus_[set][menuIndex].entries;
  long found = 0;
  for (std::size_t p = 1; p < parts.size(); ++p) {
    found = 0;
    for (long id : *list) {
      // Judged by the window's own copy where it has one, so an item hidden in one window can
      // still be clicked in another. Among equal captions the first visible one is taken.
      const MenuItemData* item = ItemState(id, msgWndId, false);
      if (item && !item->separator && item->visible && Plain(item->caption) == parts[p]) {
        found = id;
        break;
      }
    }
    if (!found) return false;
    const MenuItemData* item = ItemState(found, msgWndId, false);
    // This applies at each level, so a disabled sub-menu blocks the items under it as well.
    if (!item->enabled) return false;
    list = &items_[found].subItems;
  }
  return ClickItem(found, menuIndex, msgWndId);
}

bool SimulatorState::ClickMenuItemById(long itemId, long msgWndId) {
  const MenuItemData* item = Item(itemId);
  if (!item) return false;
  int set = kMainMenus;
  if (msgWndId) {
    const WindowData* w = FindWindow(msgWndId);
    if (!w) return false;
    set = MenuSetOf(w->kind);
  }
  // An item belongs to one menu set: one from the compose menus cannot be clicked in the main
  // window or in a read window.
  if (item->menuSet != set) return false;
  // The item and every item it hangs under must be there to click.
  for (long at = itemId; at;) {
    const MenuItemData* state = ItemState(at, msgWndId, false);
    if (!state || state->separator || !state->visible || !state->enabled) return false;
    // Climbs from item to parent until parentItem is 0, which marks a top-level item.
    at = Item(at)->parentItem;
  }
  return ClickItem(itemId, item->menuIndex, msgWndId);
}

bool SimulatorState::ClickItem(long found, int menuIndex, long msgWndId) {
  WindowData* w = msgWndId ? FindWindow(msgWndId) : nullptr;
  const MenuItemData& item = items_[found];
  if (!item.subItems.empty()) return false;  // opening a sub-menu is not a command
  // Host items are recognised by caption. In a message window Send Message and Close do their work
  // and pass on the result; any other host item reports true and does nothing.
  if (item.fromHost) {
    if (w && Plain(item.caption) == u"Send Message") return SendWindow(msgWndId);
    if (w && Plain(item.caption) == u"Close") return CloseWindow(msgWndId);
    return true;
  }
  if (msgWndId) {
    // The item's own object hears of the click before the main objects do. From here on the code
    // uses the plain ids, not item, because a handler may destroy the menu item.
    FireItem(found, oeapi::dispids::OEMenuItem::OnMsgWndClick, "OnMsgWndClick", {msgWndId});
    FireMain(oeapi::dispids::OEAPIObj::OnMsgWndMenuItemClicked, "OnMsgWndMenuItemClicked",
             {menuIndex, found, msgWndId});
  } else {
    FireItem(found, oeapi::dispids::OEMenuItem::OnClick, "OnClick", {});
    FireMain(oeapi::dispids::OEAPIObj::OnMenuItemClicked, "OnMenuItemClicked", {menuIndex, found});
  }
  return true;
}

bool SimulatorState::ClickButton(const std::u16string& caption, long msgWndId) {
  const std::u16string wanted = Plain(caption);
  return PressFirst(msgWndId, [&](const ButtonView& b) { return Plain(b.caption) == wanted; });
}

bool SimulatorState::ClickButtonById(long buttonId, long msgWndId) {
  // Ids go through the same search as captions, so a button that is hidden, or lies under a hidden
  // one, cannot be pressed by its id either.
  return PressFirst(msgWndId, [&](const ButtonView& b) { return b.id == buttonId; });
}

// The first visible button (in a visible toolbar, not under a hidden button) that matches, pressed.
bool SimulatorState::PressFirst(long msgWndId, const std::function<bool(const ButtonView&)>& matches) {
  // The search runs on copies made by ToolbarViews, so the lists it walks stay as they are.
  for (const ToolbarView& bar : ToolbarViews(msgWndId)) {
    if (!bar.visible) continue;
    std::vector<const ButtonView*> pending;
    for (const auto& b : bar.buttons) pending.push_back(&b);
    while (!pending.empty()) {
      // Taken from the front, with sub-buttons added at the back, so a bar is searched level by
      // level: a top-level button wins over a nested one with the same caption.
      const ButtonView* b = pending.front();
      pending.erase(pending.begin());
      if (!b->visible) continue;
      // The first match ends the search. If it is disabled the result is false, even when a later
      // button would match too.
      if (!b->separator && matches(*b)) return PressButton(*b, msgWndId);
      for (const auto& sub : b->subButtons) pending.push_back(&sub);
    }
  }
  return false;
}

bool SimulatorState::PressButton(const ButtonView& b, long msgWndId) {
  if (!b.enabled) return false;
  const std::u16string caption = Plain(b.caption);
  const ButtonData& data = buttons_[b.id];
  // Send has an effect in a message window only, and Create Mail in the main window only, where a
  // nonzero window id counts as success.
  if (data.fromHost) {
    if (msgWndId && caption == u"Send") return SendWindow(msgWndId);
    if (!msgWndId && caption == u"Create Mail") return OpenWindow(MsgWndKind::Compose, 0) != 0;
    return true;
  }
  if (msgWndId) {
    // The same order as for menu items: first the button's own object, then the main objects,
    // which are also told the toolbar's id.
    FireButton(b.id, oeapi::dispids::OEButton::OnMsgWndClick, "OnMsgWndClick", {msgWndId});
    FireMain(oeapi::dispids::OEAPIObj::OnToolbarButtonMsgWndClicked, "OnToolbarButtonMsgWndClicked",
             {data.toolbar, b.id, msgWndId});
  } else {
    FireButton(b.id, oeapi::dispids::OEButton::OnClick, "OnClick", {});
    FireMain(oeapi::dispids::OEAPIObj::OnToolbarButtonClicked, "OnToolbarButtonClicked",
             {data.toolbar, b.id});
  }
  return true;
}

}  // namespace sim
