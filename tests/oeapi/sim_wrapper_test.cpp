// The zebOEIntf wrappers against the simulator's OEAPI objects: creation by class id, calls, and events.
#include <gtest/gtest.h>
#include <oeapi/zebOEIntf.h>
#include <sim/Simulator.h>
#include <winsim/control.h>

#include "qp/com/strings.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using oeapi::TOEAPIObj;
using oeapi::TOEButton;
using oeapi::TOEFolderManager;
using oeapi::TOEIdentity;
using oeapi::TOEMenuItem;
using qp::com::ComPtr;

// Turns each event into one line of text, with the arguments in the order they arrived, so a test
// compares both the order of events and their values in a single check. A closed window 5 that is
// not the main one reads "closed 5 0".
class Recorder : public vcl::TObject {
 public:
  std::vector<std::string> log;
  void Click(vcl::TObject*) { log.push_back("click"); }
  void SelectionChanged(vcl::TObject*) { log.push_back("selection"); }
  void NewMsgWnd(vcl::TObject*, int id) { log.push_back("new " + std::to_string(id)); }
  void MsgWndClosed(vcl::TObject*, int id, int isMain) {
    log.push_back("closed " + std::to_string(id) + " " + std::to_string(isMain));
  }
  void DatabaseChange(vcl::TObject*, oeapi::TOleEnum dt, int folderId, int objId, int newParentId) {
    log.push_back("db " + std::to_string(dt) + " " + std::to_string(folderId) + " " + std::to_string(objId) +
                  " " + std::to_string(newParentId));
  }
};

class OeapiSimWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    sim_ = std::make_unique<sim::Simulator>();
    // An Inbox the new store already has is used as it is; one is created under the root only if
    // there is none.
    inbox_ = sim_->GetStore().FindByKind(sim::FolderKind::Inbox)
                 ? sim_->GetStore().FindByKind(sim::FolderKind::Inbox)->id
                 : sim_->GetStore().CreateFolder(sim::Store::kRootId, u"Inbox", sim::FolderKind::Inbox);
    sim::Message message;
    message.headers[sim::header::Subject] = u"Hello";
    sim::MimePart body;
    body.text = u"Hi there";
    message.parts.push_back(body);
    msgId_ = sim_->GetStore().AddMessage(inbox_, message);
    // The classes are registered before a test runs, so Connect can create the simulator's objects
    // by class id.
    sim_->RegisterClassObjects();
    sim_->DeliverPendingEvents();  // the store changes above reach nobody yet
    // Makes the inbox the current folder, which is what GetCurrentFolderID is expected to answer.
    sim_->SelectFolder(inbox_);
  }
  void TearDown() override {
    // The simulator goes before CoUninitialize. The wrappers are locals of the tests, so they have
    // already disconnected by now.
    sim_.reset();
    CoUninitialize();
    winsim::control::Reset();
  }

  template <class W>
  vcl::TOwned<W> Connected() {
    // Creates the wrapper without an owner, so the returned TOwned frees it. Handlers are set
    // after this returns, and events sent during Connect would not reach them.
    auto w = vcl::Create<W>(nullptr);
    w->SetConnectKind(vcl::ckNewInstance);
    w->Connect();
    return w;
  }

  std::unique_ptr<sim::Simulator> sim_;
  int inbox_ = 0;
  int msgId_ = 0;
};

// The init object's start and shutdown: host_contract_test.cpp, against the simulator and the fakes.

TEST_F(OeapiSimWrapperTest, MainObjectSelectionAndWindows) {
  // Declared before the wrapper, so it is destroyed after it: the wrapper's handlers point to the
  // recorder for as long as it is connected.
  Recorder recorder;
  auto api = Connected<TOEAPIObj>();
  api->SetOnMessageSelectionChanged({&recorder, &Recorder::SelectionChanged});
  api->SetOnNewMsgWnd({&recorder, &Recorder::NewMsgWnd});
  api->SetOnMsgWndClosed({&recorder, &Recorder::MsgWndClosed});
  EXPECT_EQ(sim_->MainObjectCount(), 1u);

  // Starts at a value that is not a folder's id, so the check fails if the answer is not written.
  LONG folderId = -5;
  api->GetCurrentFolderID(folderId);
  EXPECT_EQ(folderId, inbox_);
  sim_->SelectMessages({msgId_});
  LONG selected = 0;
  api->GetFirstSelectedMessageID(selected);
  EXPECT_EQ(selected, msgId_);
  // First and Next walk through the selection. With one message selected, the second answer is
  // already -1, which marks the end.
  api->GetNextSelectedMessageID(selected);
  EXPECT_EQ(selected, -1);

  api->OpenSelectedMessage();
  // Pending events are delivered before the windows are read, so that the window and its "new"
  // event are both there to check.
  sim_->DeliverPendingEvents();
  const std::vector<sim::MsgWndView> windows = sim_->MessageWindows();
  ASSERT_EQ(windows.size(), 1u);
  const long msgWndId = windows[0].msgWndId;
  ComPtr<oeapi::IOEMsgWnd> window;
  api->GetMsgWnd(msgWndId, window);
  ASSERT_TRUE(window);
  LONG handle = 0, kind = 0;
  window->GetWindowHandle(&handle);
  window->GetKind(&kind);
  EXPECT_EQ(handle, msgWndId);
  EXPECT_EQ(kind, oeapi::kMsgWndRead);
  // The test's own reference to the window is given up before the window is closed.
  window.reset();

  EXPECT_TRUE(sim_->CloseWindow(msgWndId));
  // The whole sequence is compared at once: selecting, opening and closing give one event each, in
  // that order, and the closing 0 says that it was not the main window.
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"selection", "new " + std::to_string(msgWndId),
                                                    "closed " + std::to_string(msgWndId) + " 0"}));

  // Disconnected, the wrapper hears nothing more and lets the object go.
  api->Disconnect();
  recorder.log.clear();
  // The same operation logged "selection" while the wrapper was connected, so an empty log here
  // shows that the sink is gone.
  sim_->SelectMessages({});
  EXPECT_TRUE(recorder.log.empty());
}

TEST_F(OeapiSimWrapperTest, DatabaseChangesArriveWithTheirArguments) {
  Recorder recorder;
  auto api = Connected<TOEAPIObj>();
  api->SetOnDatabaseChange({&recorder, &Recorder::DatabaseChange});
  // Changes made through the simulator itself reach the wrapper without a call to
  // DeliverPendingEvents, unlike the direct store changes in SetUp.
  const int folder = sim_->CreateFolder(inbox_, u"Kept");
  sim_->RenameFolder(folder, u"Kept mail");
  // Each line gives the kind of change, the folder, its parent and 0. The rename carries the same
  // folder and parent as the creation and differs just in the first number.
  EXPECT_EQ(recorder.log, (std::vector<std::string>{
                              "db 513 " + std::to_string(folder) + " " + std::to_string(inbox_) + " 0",
                              "db 544 " + std::to_string(folder) + " " + std::to_string(inbox_) + " 0"}));
}

TEST_F(OeapiSimWrapperTest, MenuItemAndButtonAdoptedFromTheHost) {
  Recorder recorder;
  auto api = Connected<TOEAPIObj>();
  ComPtr<oeapi::HostMenu> menu;
  api->GetMenu(4, menu);
  ASSERT_TRUE(menu);
  ComPtr<oeapi::IOEMenuItem> hostItem;
  menu->AddItem(qp::com::ToBstr(u"Quillpost...").get(), hostItem.put());
  ASSERT_TRUE(hostItem);

  auto item = vcl::Create<TOEMenuItem>(nullptr);
  // The host has already made the object, so the wrapper is handed the pointer instead of creating
  // one by class id.
  item->SetConnectKind(vcl::ckAttachToInterface);
  item->ConnectTo(hostItem.get());
  item->SetOnClick({&recorder, &Recorder::Click});
  item->SetEnabled(1);
  // The path is the menu's name, a slash and the caption given to AddItem; it proves that menu 4
  // is the "Message" menu.
  EXPECT_TRUE(sim_->ClickMenuItem("Message/Quillpost..."));

  ComPtr<oeapi::IOEToolbar> toolbar;
  api->GetStandardToolbar(toolbar);
  ASSERT_TRUE(toolbar);
  ComPtr<oeapi::IOEButton> hostButton;
  toolbar->CreateButton(qp::com::ToBstr(u"Again").get(), 0, 0, hostButton.put());
  ASSERT_TRUE(hostButton);
  auto button = vcl::Create<TOEButton>(nullptr);
  button->SetConnectKind(vcl::ckAttachToInterface);
  button->ConnectTo(hostButton.get());
  button->SetOnClick({&recorder, &Recorder::Click});
  button->SetTooltip(u"Send it again");
  EXPECT_TRUE(sim_->ClickToolbarButton(u"Again"));
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"click", "click"}));

  // The journal keeps the interface name in front of the operation. One entry shows that the
  // tooltip was set once, on the button.
  const std::vector<std::string> calls = sim_->GetJournal().Filter("SetTooltip");
  EXPECT_EQ(calls, std::vector<std::string>{"IOEButton.SetTooltip(\"Send it again\")"});
}

TEST_F(OeapiSimWrapperTest, IdentityAndFolderManager) {
  auto identity = Connected<TOEIdentity>();
  std::u16string id;
  identity->GetCurrentIdentityID(id);
  // The simulator was made with default options, so its identity must equal that of a default
  // SimulatorOptions.
  EXPECT_EQ(id, sim::SimulatorOptions{}.identityId);

  auto folders = Connected<TOEFolderManager>();
  ComPtr<oeapi::IOEFolder> root;
  folders->GetRootFolder(root);
  ASSERT_TRUE(root);
  LONG rootId = -1;
  root->GetID(&rootId);
  EXPECT_EQ(rootId, sim::Store::kRootId);
  ComPtr<oeapi::IOEFolder> inbox;
  folders->GetFolder(inbox_, inbox);
  ASSERT_TRUE(inbox);
  LONG isInbox = 0;
  inbox->IsKind1(&isInbox);
  EXPECT_EQ(isInbox, 1);
  // The pointer still holds the inbox when it is passed in. It must come back empty for an unknown
  // id, or a caller would take the old folder for the one asked for.
  folders->GetFolder(987654, inbox);
  EXPECT_FALSE(inbox);
}

TEST_F(OeapiSimWrapperTest, RefusedCreationRaises) {
  // The fault is tied to the class id, so the creation inside Connect gets E_OUTOFMEMORY and the
  // wrapper has to turn it into an exception with the same code.
  sim_->GetFaults().FailCreation(oeapi::CLSID_OEAPIObj, E_OUTOFMEMORY);
  auto api = vcl::Create<TOEAPIObj>(nullptr);
  api->SetConnectKind(vcl::ckNewInstance);
  try {
    api->Connect();
    ADD_FAILURE() << "Connect did not raise";
  } catch (const vcl::EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), E_OUTOFMEMORY);
  }
  // A failed Connect leaves nothing half done: the wrapper is not connected and the simulator
  // counts no main object.
  EXPECT_FALSE(api->IsConnected());
  EXPECT_EQ(sim_->MainObjectCount(), 0u);
}

// The simulator's objects answer the host-fixed positions: a raw vtable call reaches the named operation.
TEST_F(OeapiSimWrapperTest, SimulatorObjectsAnswerAtTheHostPositions) {
  auto api = Connected<TOEAPIObj>();
  ComPtr<oeapi::IOEAPIObj> intf = api->DefaultInterface();
  // A COM interface pointer points to an object whose first word is the address of its method
  // table. Slots are counted from 0, and IUnknown's three methods come first.
  void* const* vtable = *reinterpret_cast<void* const* const*>(intf.get());
  using GetLong = HRESULT(STDMETHODCALLTYPE*)(oeapi::IOEAPIObj*, LONG*);
  using SetLong = HRESULT(STDMETHODCALLTYPE*)(oeapi::IOEAPIObj*, LONG);
  // The object goes in as the first argument, as a COM method expects, and the pointer type needs
  // COM's calling convention. A method that had moved by one slot would be reached with the wrong
  // signature.
  reinterpret_cast<SetLong>(vtable[33])(intf.get(), msgId_);  // SetSelectedMessage
  sim_->DeliverPendingEvents();
  LONG first = 0;
  reinterpret_cast<GetLong>(vtable[30])(intf.get(), &first);  // GetFirstSelectedMessageID
  EXPECT_EQ(first, msgId_);
  // Empties the journal so that the comparison below sees only the two raw calls that follow.
  sim_->GetJournal().Clear();
  reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(oeapi::IOEAPIObj*)>(vtable[21])(
      intf.get());  // ReleaseToolbars
  reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(oeapi::IOEAPIObj*)>(vtable[25])(intf.get());  // ReleaseMenus
  EXPECT_EQ(sim_->GetJournal().Calls(),
            (std::vector<std::string>{"IOEAPIObj.ReleaseToolbars()", "IOEAPIObj.ReleaseMenus()"}));
}

}  // namespace
