// AddinHarness: the host, the add-in, the user's actions and the invariants checked after each of them.
#include "addin_harness.h"

#include <winapi.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "quillpost/QuillpostOE_IMPL.h"
#include "quillpost/qpClasses.h"
#include "quillpost/uConsts.h"
#include "sim/host/HostWindows.h"
#include "sim/host/RegistryChanges.h"
#include "winsim/control.h"

namespace qp::harness {
namespace {

constexpr const char* kCommandPath = "Message/Quillpost...     Ctrl+S";
constexpr const char16_t* kCommandButton = u"Quillpost...";
constexpr DWORD kCommandTime = 200;  // the host opens the copy 50 ms after it reports it added
// The simulator's own message-only window, made when it first posts its notifications.
constexpr const char* kSimulatorNotifyClass = "QuillpostSimNotify";

// The bytes pass through unsigned char because std::tolower is undefined for negative values,
// which a plain char above 127 may be.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Whether `key` is `root` or below it.
bool Within(const std::string& key, const std::string& root) {
  // The backslash test keeps a sibling with the same beginning out: for root "a\b", "a\b\c" is
  // within, while "a\bc" is not.
  return key == root ||
         (key.size() > root.size() && key.compare(0, root.size(), root) == 0 && key[root.size()] == '\\');
}

// A change in our keys, or of a key on the way to ours that holds no values.
bool Ours(const sim::RegistryKeyChange& change, const std::vector<std::string>& roots) {
  // Registry key names ignore case, so both sides are lowered before they are compared.
  const std::string key = Lower(change.key);
  for (const std::string& root : roots) {
    const std::string r = Lower(root);
    // Creating a deep key also creates its parents. With root "a\b\c", a new empty "a\b" is
    // accepted, but the same key with a value in it, or one reported as Changed, is not.
    if (Within(key, r) ||
        (!change.hasValues && change.kind != sim::RegistryKeyChange::Changed && Within(r, key)))
      return true;
  }
  return false;
}

// The first way `after` differs from `before`.
std::string Difference(const sim::Message& before, const sim::Message& after) {
  // The order of the tests decides which difference is named when several exist. The last line is
  // reached by elimination, so call this only with messages that differ.
  if (before.folderId != after.folderId)
    return "moved from folder " + std::to_string(before.folderId) + " to " + std::to_string(after.folderId);
  if (before.state != after.state)
    return "state " + std::to_string(before.state) + " became " + std::to_string(after.state);
  // CheckMessages has already accepted a mark turned off, so a difference here can only be one
  // turned on.
  if (before.marked != after.marked) return "its mark was turned on";
  if (before.unread != after.unread) return after.unread ? "became unread" : "became read";
  if (before.headers != after.headers) return "its headers changed";
  return "its content changed";
}

// Walks the folder tree with an explicit stack and returns the ids of the folder's own messages
// and those of its descendants. An unknown folder gives an empty list.
std::vector<int> MessagesBelow(const sim::Store& store, int folderId) {
  std::vector<int> ids;
  std::vector<int> todo{folderId};
  while (!todo.empty()) {
    const sim::Folder* folder = store.FindFolder(todo.back());
    todo.pop_back();
    if (!folder) continue;
    ids.insert(ids.end(), folder->messages.begin(), folder->messages.end());
    todo.insert(todo.end(), folder->children.begin(), folder->children.end());
  }
  return ids;
}

// A message-only window is found only by searching under HWND_MESSAGE; a search of the top-level
// windows passes it by.
bool NotifyWindowExists() {
  return FindWindowExA(HWND_MESSAGE, nullptr, kSimulatorNotifyClass, nullptr) != nullptr;
}

}  // namespace

std::string SampleStorePath() {
  return std::string(QP_SIM_SAMPLES) + "/store.json";
}

AddinHarness::AddinHarness(HarnessOptions options) : options_(std::move(options)) {
  winsim::control::Reset();
  winsim::control::SetRegistryFile("");
  comInitialised_ = SUCCEEDED(CoInitialize(nullptr));
  // The marker is written before Start dumps the registry, so it belongs to the baseline and is
  // not taken for a change by the add-in.
  if (!options_.firstStart) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, quillpost::kOptionsKeyPath, 0, nullptr, 0, KEY_WRITE, nullptr,
                        &key, nullptr) == ERROR_SUCCESS) {
      const DWORD one = 1;
      RegSetValueExA(key, quillpost::kStartModeValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                     sizeof one);
      RegCloseKey(key);
    }
  }
  simulator_ = std::make_unique<sim::Simulator>();
  if (!options_.storePath.empty()) simulator_->LoadStore(options_.storePath);
  simulator_->RegisterClassObjects();
  // The baseline is taken after the store is loaded but before the host's windows exist. Stop
  // therefore has to destroy those windows before it compares.
  before_ = Now();
  windows_ = std::make_unique<sim::HostWindows>(
      *simulator_, [](const std::string&) {}, options_.contentDelay);
  windows_->Create("Outlook Express");
  simulator_->SetMainWindow(windows_->MainWindow());
}

// The host's windows hold a reference to the simulator and go first; both go before COM is closed.
// CoUninitialize must balance only a CoInitialize that succeeded.
AddinHarness::~AddinHarness() {
  Stop();
  windows_.reset();
  simulator_.reset();
  if (comInitialised_) CoUninitialize();
  winsim::control::Reset();
}

bool AddinHarness::Running() const {
  return module_ != nullptr;
}

quillpost::TAddInModule* AddinHarness::Module() {
  return module_.get();
}

AddinHarness::Counts AddinHarness::Now() const {
  Counts c;
  // The notification window can appear between the two counts that Stop compares, so it is left
  // out of both: 5 windows with it among them count as 4.
  c.windows = winsim::control::WindowCount() - (NotifyWindowExists() ? 1 : 0);
  c.timers = winsim::control::TimerCount();
  c.pictures = winsim::control::LivePictureCount();
  c.files = winsim::control::OpenFileCount();
  c.keys = winsim::control::OpenRegistryKeyCount();
  return c;
}

// Runs one named action, lets the host run on, then checks the invariants, so a problem is
// reported against the step that caused it. The action must return a value, which is why those
// without a result return true. When the host throws StoreError, the value-initialised result (0
// or false) is returned, yet the step is still counted and checked.
template <class F>
auto AddinHarness::Step(const std::string& name, F&& action) {
  ++step_;
  stepName_ = name;
  history_.push_back(name);
  // What a step may add, delete or close holds for that step alone. The action fills these in, and
  // CheckMessages reads them at the end.
  deletedOnPurpose_.clear();
  addedOnPurpose_.clear();
  closedUnsent_ = 0;
  using Result = decltype(action());
  Result result{};
  try {
    result = action();
  } catch (const sim::StoreError&) {
    // An id the host does not know: the step does nothing.
  }
  // What the add-in does in answer to the action may come through timers or posted messages;
  // running the host first brings it into this step's check.
  winsim::control::RunFor(options_.stepTime);
  if (windows_) windows_->SyncMessageWindows();
  Check();
  return result;
}

// Works once per harness: it does nothing while the add-in runs or after Stop. The messages and
// the registry are recorded before the add-in is created, because a message absent from user_
// later counts as a copy.
void AddinHarness::Start() {
  if (module_ || stopped_) return;
  user_.clear();
  for (const auto& [id, folder] : simulator_->GetStore().Folders())
    for (int msgId : folder.messages) Snapshot(msgId);
  registryChanges_ = winsim::control::RegistryChangeCount();
  registryBefore_ = winsim::control::DumpRegistry();
  module_ = vcl::Create<quillpost::TAddInModule>(nullptr);
  module_->DoInitOEAPI();
  windows_->Show();
  // With the default options the host runs 300 + 200 ms here, and Step adds another 10 before the
  // first check.
  Step("start", [&] {
    winsim::control::RunFor(options_.contentDelay + 200);
    return true;
  });
}

// Does the bookkeeping of Step by hand, since the checks here differ. Setting stopped_ first makes
// a second call, such as the destructor's, return at once.
void AddinHarness::Stop() {
  if (!module_ || stopped_) return;
  stopped_ = true;
  stepName_ = "stop";
  history_.push_back(stepName_);
  ++step_;
  deletedOnPurpose_.clear();
  addedOnPurpose_.clear();
  closedUnsent_ = 0;
  // The add-in must go before the windows are closed. closedUnsent_ stays 0 throughout, so a copy
  // that disappears during shutdown is reported.
  module_.reset();
  // The host closes what is still open; the copies then stay.
  for (long id : Windows()) simulator_->CloseWindow(id);
  std::vector<std::string> found;
  CheckMessages(found);
  CheckRegistry(found);
  // Held objects and hooks are measured against zero, not against the baseline.
  if (const std::size_t held = simulator_->HandedOutObjectCount())
    Report(found, std::to_string(held) + " OEAPI object(s) still held after shutdown");
  for (int hook = WH_MIN; hook <= WH_MAX; ++hook)
    if (const std::size_t n = winsim::control::HookCount(hook))
      Report(found, std::to_string(n) + " hook(s) of type " + std::to_string(hook) + " left after shutdown");
  // The baseline does not include the host's windows. From here on windows_ is null, so Host() and
  // Key() must not be used after Stop.
  windows_.reset();
  const Counts now = Now();
  // The counts must match exactly: fewer than before is reported just as more is.
  auto compare = [&](const char* what, std::size_t before, std::size_t after) {
    if (after != before)
      Report(found, std::string(what) + ": " + std::to_string(before) + " before the add-in, " +
                        std::to_string(after) + " after shutdown");
  };
  compare("windows", before_.windows, now.windows);
  compare("timers", before_.timers, now.timers);
  compare("pictures", before_.pictures, now.pictures);
  compare("open files", before_.files, now.files);
  compare("open registry keys", before_.keys, now.keys);
  problems_.insert(problems_.end(), found.begin(), found.end());
}

void AddinHarness::SelectFolder(int folderId) {
  Step("select folder " + std::to_string(folderId), [&] {
    simulator_->SelectFolder(folderId);
    return true;
  });
}

void AddinHarness::SelectMessages(const std::vector<int>& msgIds) {
  std::string name = "select messages";
  for (int id : msgIds) name += " " + std::to_string(id);
  Step(name, [&] {
    simulator_->SelectMessages(msgIds);
    return true;
  });
}

long AddinHarness::Command(Via via) {
  static constexpr const char* kNames[] = {"command by menu", "command by button", "command by Ctrl+S"};
  // The new window is found by comparing ids, not by counting, so a window that closes in the same
  // step does not hide it.
  const std::vector<long> before = Windows();
  // The names are indexed by the value of Via, so their order has to follow the enum's.
  Step(kNames[static_cast<int>(via)], [&] {
    switch (via) {
      case Via::Menu:
        simulator_->ClickMenuItem(kCommandPath);
        break;
      case Via::Button:
        simulator_->ClickToolbarButton(kCommandButton);
        break;
      case Via::Key:
        // The key goes to the window with the focus, so the message list gets it first.
        if (HWND list = windows_->ListView()) SetFocus(list);
        winsim::control::PressKey('S', {VK_CONTROL});
        break;
    }
    // The wait is inside the action so that the copy and its window are there when Step checks;
    // with the default stepTime the host runs 210 ms in total.
    winsim::control::RunFor(kCommandTime);
    return true;
  });
  for (long id : Windows())
    if (std::find(before.begin(), before.end(), id) == before.end()) return id;
  return 0;
}

long AddinHarness::Open(int msgId) {
  // Only a message already known as the user's is marked as touched. Marking a copy would turn it
  // into the user's and end the watch over it.
  return Step("open message " + std::to_string(msgId), [&] {
    const long id = simulator_->OpenMessage(msgId);
    // Opening may mark the message read: the user's doing.
    if (user_.count(msgId)) addedOnPurpose_.insert(msgId);
    return id;
  });
}

long AddinHarness::Compose() {
  return Step("compose", [&] { return simulator_->ComposeMessage(); });
}

bool AddinHarness::Edit(long msgWndId, const std::u16string& subject, const std::u16string& body) {
  return Step("edit window " + std::to_string(msgWndId), [&] {
    // Testing for the window first makes an unknown id answer false before either setter is
    // called.
    if (!simulator_->MessageWindow(msgWndId)) return false;
    simulator_->SetWindowSubject(msgWndId, subject);
    simulator_->SetWindowBody(msgWndId, body);
    return true;
  });
}

bool AddinHarness::Send(long msgWndId) {
  return Step("send window " + std::to_string(msgWndId), [&] {
    // Window and sent count are read before the send, because afterwards the window may be gone
    // and the list longer. With 2 sent before and 3 after, the new id is at index 2.
    const auto window = simulator_->MessageWindow(msgWndId);
    const std::size_t sentBefore = simulator_->SentMessages().size();
    const bool sent = simulator_->SendWindow(msgWndId);
    if (!sent) {
      // Cancelled by the add-in; a window that went meanwhile went unsent.
      if (window && !simulator_->MessageWindow(msgWndId)) ++closedUnsent_;
      return false;
    }
    // What was sent is the user's now, a copy too.
    const auto& sentIds = simulator_->SentMessages();
    for (std::size_t i = sentBefore; i < sentIds.size(); ++i) addedOnPurpose_.insert(sentIds[i]);
    // A host without Sent Items drops what it sent.
    if (window && window->msgId) {
      // Being in both sets covers either outcome: if the message is still stored it is recorded as
      // the user's, and if it is gone its absence is not reported.
      addedOnPurpose_.insert(window->msgId);
      deletedOnPurpose_.insert(window->msgId);
    }
    return true;
  });
}

bool AddinHarness::Close(long msgWndId) {
  return Step("close window " + std::to_string(msgWndId), [&] {
    const bool closed = simulator_->CloseWindow(msgWndId);
    // Permits the loss of one copy in this step.
    if (closed) ++closedUnsent_;
    return closed;
  });
}

int AddinHarness::Receive(int folderId) {
  return Step("receive into folder " + std::to_string(folderId), [&] {
    sim::Message message;
    message.unread = true;
    // The last digit of the step number tells received messages apart: step 13 gives "Received 3".
    message.headers[sim::header::Subject] = u"Received " + std::u16string(1, u'0' + step_ % 10);
    const int id = simulator_->ReceiveMessage(folderId, message);
    // Without this the new message would be counted among the add-in's copies.
    addedOnPurpose_.insert(id);
    return id;
  });
}

bool AddinHarness::DeleteMessage(int msgId) {
  return Step("delete message " + std::to_string(msgId), [&] {
    deletedOnPurpose_.insert(msgId);
    simulator_->DeleteMessage(msgId);
    return true;
  });
}

int AddinHarness::CreateFolder(int parentId, const std::u16string& name) {
  return Step("create folder in " + std::to_string(parentId),
              [&] { return simulator_->CreateFolder(parentId, name); });
}

bool AddinHarness::RenameFolder(int folderId, const std::u16string& name) {
  return Step("rename folder " + std::to_string(folderId), [&] {
    simulator_->RenameFolder(folderId, name);
    return true;
  });
}

bool AddinHarness::MoveFolder(int folderId, int newParentId) {
  return Step("move folder " + std::to_string(folderId) + " to " + std::to_string(newParentId), [&] {
    simulator_->MoveFolder(folderId, newParentId);
    return true;
  });
}

bool AddinHarness::DeleteFolder(int folderId) {
  return Step("delete folder " + std::to_string(folderId), [&] {
    // The ids are collected before the delete, while the folder can still be walked from its old
    // place.
    for (int id : MessagesBelow(simulator_->GetStore(), folderId)) deletedOnPurpose_.insert(id);
    simulator_->DeleteFolder(folderId);
    return true;
  });
}

void AddinHarness::Run(DWORD ms) {
  Step("run " + std::to_string(ms) + " ms", [&] {
    winsim::control::RunFor(ms);
    return true;
  });
}

// The modifiers go down first and come up last, in reverse order. The key itself goes down repeats
// + 1 times and up once, so 3 repeats make 4 key-downs. A null focus leaves the focus where it is.
void AddinHarness::Key(HWND focus, UINT vk, bool ctrl, bool shift, bool alt, int repeats) {
  std::vector<UINT> modifiers;
  if (ctrl) modifiers.push_back(VK_CONTROL);
  if (shift) modifiers.push_back(VK_SHIFT);
  if (alt) modifiers.push_back(VK_MENU);
  const std::string name = std::string("key ") + (ctrl ? "Ctrl+" : "") + (shift ? "Shift+" : "") +
                           (alt ? "Alt+" : "") + std::to_string(vk) +
                           (repeats ? " repeated " + std::to_string(repeats) : "") + " in " +
                           windows_->NameOf(focus);
  Step(name, [&] {
    if (focus) SetFocus(focus);
    for (UINT m : modifiers) winsim::control::KeyDown(m);
    // A key down while it is down is an auto-repeat.
    for (int i = 0; i <= repeats; ++i) winsim::control::KeyDown(vk);
    winsim::control::KeyUp(vk);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) winsim::control::KeyUp(*m);
    return true;
  });
}

void AddinHarness::RaiseEvent(bool folderManager, DISPID dispid, const std::vector<long>& args) {
  std::string name = std::string("raise ") + (folderManager ? "folder-manager" : "main") + " event " +
                     std::to_string(dispid) + " (";
  for (long a : args) name += " " + std::to_string(a);
  Step(name + " )", [&] {
    simulator_->RaiseEvent(folderManager, dispid, args);
    return true;
  });
}

std::vector<long> AddinHarness::Windows() const {
  return simulator_->MessageWindowIds();
}

std::vector<int> AddinHarness::Copies() const {
  return {copies_.begin(), copies_.end()};
}

// Adds or replaces the record of a message. When the store no longer has the id, an older record
// stays as it was, and CheckMessages relies on that to notice the loss.
void AddinHarness::Snapshot(int msgId) {
  if (const sim::StoredMessage m = simulator_->GetStore().FindMessage(msgId))
    user_[msgId] = Kept{m.ToMessage(), std::string(m.Packed())};
}

void AddinHarness::Report(std::vector<std::string>& out, const std::string& line) const {
  out.push_back("after step " + std::to_string(step_) + " (" + stepName_ + "): " + line);
}

// A call between steps still works with what the last step declared as its purpose, including any
// unused allowance for a closed window.
std::vector<std::string> AddinHarness::Check() {
  std::vector<std::string> found;
  CheckMessages(found);
  CheckRecords(found);
  CheckRegistry(found);
  problems_.insert(problems_.end(), found.begin(), found.end());
  return found;
}

// The order matters: messages added on purpose become the user's first, then the user's are
// compared, and only then is the remainder of the store taken for copies.
void AddinHarness::CheckMessages(std::vector<std::string>& out) {
  const sim::Store& store = simulator_->GetStore();
  for (int id : addedOnPurpose_) {
    copies_.erase(id);
    Snapshot(id);
  }
  // Deleting may move a message (to Deleted Items): where it went is the step's doing.
  for (int id : deletedOnPurpose_)
    if (user_.count(id)) Snapshot(id);
  for (auto it = user_.begin(); it != user_.end();) {
    const sim::StoredMessage now = store.FindMessage(it->first);
    if (!now) {
      if (!deletedOnPurpose_.count(it->first))
        Report(out, "message #" + std::to_string(it->first) + " of the user is gone");
      it = user_.erase(it);
      continue;
    }
    Kept& kept = it->second;
    sim::Message& expected = kept.message;
    // The lowered expectation is kept, so a mark that goes off in one step and on again in a later
    // one is reported.
    if (expected.marked && !now.Marked()) expected.marked = false;
    // Equal packed bytes and these four equal fields are enough to skip unpacking the message.
    if (now.Packed() == kept.packed && now.FolderId() == expected.folderId && now.State() == expected.state &&
        now.Marked() == expected.marked && now.Unread() == expected.unread) {
      ++it;
      continue;
    }
    sim::Message after = now.ToMessage();
    if (after != expected)
      Report(out, "message #" + std::to_string(it->first) +
                      " of the user changed: " + Difference(expected, after));
    // The changed message becomes the new expectation, so one change is not reported again after
    // later steps.
    kept = Kept{std::move(after), std::string(now.Packed())};
    ++it;
  }
  // Whatever neither the user nor the host made is the add-in's.
  for (const auto& [folderId, folder] : store.Folders())
    for (int id : folder.messages)
      if (!user_.count(id)) copies_.insert(id);
  for (auto it = copies_.begin(); it != copies_.end();) {
    if (store.FindMessage(*it)) {
      ++it;
      continue;
    }
    if (!deletedOnPurpose_.count(*it)) {
      // One closed window pays for one lost copy: if a step closes one and two copies vanish, the
      // first uses up the allowance and the second is reported.
      if (closedUnsent_ > 0)
        --closedUnsent_;
      else
        Report(out, "copy #" + std::to_string(*it) + " was deleted though no window closed unsent");
    }
    it = copies_.erase(it);
  }
}

void AddinHarness::CheckRecords(std::vector<std::string>& out) {
  const quillpost::TAddInModule* m = module_.get();
  if (!m) return;
  const quillpost::TQuillpostMailProperty* pending = m->PendingProperty;
  if (!m->Properties) {
    if (pending) Report(out, "a pending record without the list of records");
    return;
  }
  const std::vector<long> open = Windows();
  // Without a pending record there is nothing to find in the list, so the test starts out as
  // passed.
  bool pendingListed = pending == nullptr;
  for (int i = 0; i < m->Properties->Count(); ++i) {
    const quillpost::TQuillpostMailProperty* entry = m->Properties->Items(i);
    const std::string which = "the record of copy #" + std::to_string(entry->MsgId);
    pendingListed |= entry == pending;
    // A record still awaiting its window has none to look up, so only its being the pending one is
    // checked.
    if (entry->AwaitingWindow) {
      if (entry != pending) Report(out, which + " awaits a window but is not the pending one");
    } else if (std::find(open.begin(), open.end(), entry->MsgWndId) == open.end()) {
      Report(out, which + " outlived its window " + std::to_string(entry->MsgWndId));
    }
  }
  if (!pendingListed) Report(out, "PendingProperty is not one of the records");
}

void AddinHarness::CheckRegistry(std::vector<std::string>& out) {
  const std::uint64_t changes = winsim::control::RegistryChangeCount();
  // The counter spares a full dump after steps that left the registry alone. It can also move
  // while the content ends up the same, as when a value is set and put back, which the comparison
  // of the dumps below settles.
  if (changes == registryChanges_) return;
  registryChanges_ = changes;
  std::string now = winsim::control::DumpRegistry();
  if (now == registryBefore_) return;
  for (const sim::RegistryKeyChange& change : sim::RegistryKeyChanges(registryBefore_, now))
    if (!Ours(change, options_.ownKeys))
      Report(out, std::string("registry key ") + sim::KindName(change.kind) + " outside ours: " + change.key);
  // Each change is reported once.
  registryBefore_ = std::move(now);
}

}  // namespace qp::harness
