// The simulator's API for the host program and the tests: setup, the user's and the host's actions, views.
#include "sim/Simulator.h"

#include "State.h"

namespace sim {
namespace {

// Fires on a held copy of the list: a handler that releases an init object changes the list meanwhile.
void FireInitObjects(SimulatorState& s, DISPID dispid) {
  std::vector<ComPtr<InitObj>> targets;
  for (InitObj* obj : s.InitObjects()) targets.push_back(ComPtr<InitObj>::copy_from(obj));
  for (auto& obj : targets) obj->Fire(dispid);
  // Handlers may have queued more events, for instance by changing the store. They go out here,
  // after the last init object has been called.
  s.DeliverPending();
}

}  // namespace

Simulator::Simulator(SimulatorOptions options)
    : options_(std::move(options)),
      store_(std::make_unique<Store>()),
      state_(std::make_unique<SimulatorState>(*this)) {
  // Must wait until state_ is set. It hooks the state's listener onto the store and takes the
  // Inbox, or the root when there is none, as the current folder.
  state_->AttachStore();
}

Simulator::~Simulator() {
  // The class objects go first, while the state that holds their cookies still exists. state_ is
  // then destroyed by hand, before the members it can reach through its reference to this
  // simulator.
  RevokeClassObjects();
  state_.reset();
}

void Simulator::LoadStore(const std::string& path) {
  // The file is loaded completely before SetStore touches anything, so an exception from the load
  // leaves the store, folder and selection as they were.
  SetStore(LoadStoreFile(path));
}

void Simulator::SetStore(Store store) {
  *store_ = std::move(store);
  // The new store does not carry this state's listener, and the old folder and selection ids may
  // mean nothing in it, so the state attaches afresh. This reset fires no event.
  state_->AttachStore();
}

void Simulator::RegisterClassObjects() {
  state_->RegisterClassObjects();
}

void Simulator::RevokeClassObjects() {
  state_->RevokeClassObjects();
}

void Simulator::SetMainWindow(HWND mainWindow) {
  mainWindow_ = mainWindow;
}

void Simulator::FireInit() {
  // One journal line per call, however many init objects there are, even with none.
  journal_.RecordEvent("IOEAPIInit.OnInitOEAPI()");
  FireInitObjects(*state_, oeapi::dispids::OEAPIInit::OnInitOEAPI);
}

void Simulator::FireShutdown() {
  journal_.RecordEvent("IOEAPIInit.OnShutdownOEAPI()");
  FireInitObjects(*state_, oeapi::dispids::OEAPIInit::OnShutdownOEAPI);
}

std::size_t Simulator::InitObjectCount() const {
  return state_->InitObjects().size();
}
std::size_t Simulator::MainObjectCount() const {
  return state_->MainObjects().size();
}

void Simulator::SetPluginChangeLog(std::function<void(const std::string& line)> log) {
  state_->SetPluginChangeLog(std::move(log));
}

std::size_t Simulator::HandedOutObjectCount() const {
  return state_->HandedOutObjectCount();
}

void Simulator::DeliverPendingEvents() {
  state_->DeliverPending();
}

void Simulator::SelectFolder(int folderId) {
  // Checked before the state is touched, so an unknown id throws and leaves the current folder as
  // it was.
  if (!store_->FindFolder(folderId)) throw StoreError("no folder " + std::to_string(folderId));
  state_->SetCurrentFolder(folderId, true);
  state_->DeliverPending();
}

void Simulator::SelectMessages(const std::vector<int>& msgIds) {
  state_->SetSelection(msgIds, true);
  state_->DeliverPending();
}

int Simulator::CurrentFolderId() const {
  return state_->CurrentFolder();
}
std::vector<int> Simulator::SelectedMessages() const {
  return state_->Selection();
}

long Simulator::OpenSelectedMessage() {
  const long id = state_->OpenSelected();
  state_->DeliverPending();
  return id;
}

long Simulator::OpenMessage(int msgId) {
  const StoredMessage m = store_->FindMessage(msgId);
  if (!m) throw StoreError("no message " + std::to_string(msgId));
  const long id = state_->OpenWindow(WindowKindFor(*m), msgId);
  // Handlers run here and may already close the new window, so the returned id need not find one
  // any more.
  state_->DeliverPending();
  return id;
}

long Simulator::ComposeMessage() {
  // There is no stored message behind a new one, hence message id 0.
  const long id = state_->OpenWindow(MsgWndKind::Compose, 0);
  state_->DeliverPending();
  return id;
}

namespace {
// Turns an id without a window into a StoreError, so the setters below need no check of their own.
// The reference is to the state's own entry and ends with it, so use it at once.
WindowData& EditableWindow(SimulatorState& state, long msgWndId) {
  WindowData* w = state.FindWindow(msgWndId);
  if (!w) throw StoreError("no message window " + std::to_string(msgWndId));
  return *w;
}
}  // namespace

// Like the three setters after it, this writes the field directly: no event is fired, nothing is
// journaled and no pending event is delivered. A later MessageWindow call shows the new text.
void Simulator::SetWindowSubject(long msgWndId, std::u16string text) {
  EditableWindow(*state_, msgWndId).subject = std::move(text);
}
void Simulator::SetWindowTo(long msgWndId, std::u16string text) {
  EditableWindow(*state_, msgWndId).to = std::move(text);
}
void Simulator::SetWindowCc(long msgWndId, std::u16string text) {
  EditableWindow(*state_, msgWndId).cc = std::move(text);
}
void Simulator::SetWindowBody(long msgWndId, std::u16string text) {
  EditableWindow(*state_, msgWndId).body = std::move(text);
}

bool Simulator::SendWindow(long msgWndId) {
  // The result is kept across the delivery, because handlers run there and may change or close
  // windows.
  const bool sent = state_->SendWindow(msgWndId);
  state_->DeliverPending();
  return sent;
}

bool Simulator::CloseWindow(long msgWndId) {
  const bool closed = state_->CloseWindow(msgWndId);
  state_->DeliverPending();
  return closed;
}

bool Simulator::ClickMenuItem(const std::string& path, long msgWndId) {
  const bool clicked = state_->ClickMenuItem(path, msgWndId);
  state_->DeliverPending();
  return clicked;
}

bool Simulator::ClickToolbarButton(const std::u16string& caption, long msgWndId) {
  const bool clicked = state_->ClickButton(caption, msgWndId);
  state_->DeliverPending();
  return clicked;
}

bool Simulator::ClickMenuItemById(long itemId, long msgWndId) {
  const bool clicked = state_->ClickMenuItemById(itemId, msgWndId);
  state_->DeliverPending();
  return clicked;
}

bool Simulator::ClickToolbarButtonById(long buttonId, long msgWndId) {
  const bool clicked = state_->ClickButtonById(buttonId, msgWndId);
  state_->DeliverPending();
  return clicked;
}

int Simulator::ReceiveMessage(int folderId, Message message) {
  const int id = store_->AddMessage(folderId, std::move(message));
  // A store change reaches the state through its listener, which queues the events. Delivering
  // them after the store call has returned keeps handlers from running in the middle of a change.
  // When this is called from inside a handler, the outer delivery takes them instead.
  state_->DeliverPending();
  return id;
}

int Simulator::CreateFolder(int parentId, std::u16string name) {
  const int id = store_->CreateFolder(parentId, std::move(name));
  state_->DeliverPending();
  return id;
}

void Simulator::RenameFolder(int folderId, std::u16string name) {
  store_->RenameFolder(folderId, std::move(name));
  state_->DeliverPending();
}

void Simulator::MoveFolder(int folderId, int newParentId) {
  store_->MoveFolder(folderId, newParentId);
  state_->DeliverPending();
}

// Fires straight to the live objects without changing the store, so a test can send any dispid
// with any arguments. The journal shows the fixed name RaisedEvent in place of the event's own.
void Simulator::RaiseEvent(bool folderManager, DISPID dispid, std::vector<long> args) {
  if (folderManager)
    state_->FireFolderManagers(dispid, "RaisedEvent", std::move(args));
  else
    state_->FireMain(dispid, "RaisedEvent", std::move(args));
  state_->DeliverPending();
}

void Simulator::DeleteFolder(int folderId) {
  store_->DeleteFolder(folderId);
  state_->DeliverPending();
}

void Simulator::DeleteMessage(int msgId) {
  if (!store_->FindMessage(msgId)) throw StoreError("no message " + std::to_string(msgId));
  DeleteStoredMessage(*state_, msgId, false);
  state_->DeliverPending();
}

std::vector<MenuView> Simulator::Menus(long msgWndId) const {
  return state_->MenuViews(msgWndId);
}
std::vector<ToolbarView> Simulator::Toolbars(long msgWndId) const {
  return state_->ToolbarViews(msgWndId);
}

std::vector<FolderView> Simulator::FolderTree() const {
  std::vector<FolderView> out;
  for (int id : store_->FolderOrder()) {
    const Folder* f = store_->FindFolder(id);
    int depth = 0;
    // Depth is the number of ancestors that FindFolder knows: if the parent is found and the
    // parent's own parent is not, the loop runs once and depth is 1. It ends only if the parent
    // chain has no cycle, a rule the store has to keep.
    for (const Folder* p = store_->FindFolder(f->parent); p; p = store_->FindFolder(p->parent)) ++depth;
    out.push_back(FolderView{id, depth, f->name, f->kind, static_cast<int>(f->messages.size())});
  }
  return out;
}

std::vector<MessageView> Simulator::MessageList() const {
  std::vector<MessageView> out;
  const Folder* f = store_->FindFolder(state_->CurrentFolder());
  // If the store cannot find the current folder, the list is empty.
  if (!f) return out;
  for (int id : f->messages) {
    const StoredMessage m = store_->FindMessage(id);
    MessageView v;
    v.id = id;
    v.subject = m->Header(header::Subject);
    v.from = m->Header(header::From);
    v.state = m->State();
    v.selected = std::ranges::find(state_->Selection(), id) != state_->Selection().end();
    out.push_back(std::move(v));
  }
  return out;
}

std::optional<MsgWndView> Simulator::MessageWindow(long msgWndId) const {
  WindowData* w = state_->FindWindow(msgWndId);
  if (!w) return std::nullopt;
  // A copy of the window's fields, so later edits do not show in it.
  return MsgWndView{w->id, w->kind, w->msgId, w->folderId, w->subject, w->to, w->cc, w->body};
}

std::vector<MsgWndView> Simulator::MessageWindows() const {
  std::vector<MsgWndView> out;
  // Follows the state's window order and leaves out an id that no longer finds a window.
  for (long id : state_->WindowOrder())
    if (auto v = MessageWindow(id)) out.push_back(std::move(*v));
  return out;
}

std::vector<long> Simulator::MessageWindowIds() const {
  std::vector<long> out;
  for (long id : state_->WindowOrder())
    if (state_->FindWindow(id)) out.push_back(id);
  return out;
}

// Returned by reference: copy the list to keep the ids beyond the simulator's life.
const std::vector<int>& Simulator::SentMessages() const {
  return state_->Sent();
}

}  // namespace sim
