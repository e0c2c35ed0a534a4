// OEAPI's objects in the simulator: database changes, message windows, per-window instances, menus, toolbars.
#include <gtest/gtest.h>

#include <oeapi/Html.h>

#include "sim/Text.h"
#include "sim/testing/SimulatorFixture.h"

namespace sim {
namespace {

using oeapi::HostMenu;
using oeapi::IOEAPIObj;
using oeapi::IOEButton;
using oeapi::IOEFolder;
using oeapi::IOEMenuItem;
using oeapi::IOEMessage;
using oeapi::IOEMsgWnd;
using oeapi::IOEToolbar;
using qp::com::ComPtr;
using Event = EventRecorder::Event;
namespace api = oeapi::dispids::OEAPIObj;

class ObjectsTest : public testing::SimulatorFixture {
 protected:
  // Goes through OEAPI's own objects, not straight to the store. The result is null if the folder
  // or the message is not found, so callers assert it first. The message object stays usable after
  // the manager and folder are released here.
  ComPtr<IOEMessage> MessageOf(int folderId, int msgId) {
    auto manager = CreateFolderManager();
    ComPtr<IOEFolder> folder;
    manager->GetFolder(folderId, folder.put());
    ComPtr<IOEMessage> message;
    if (folder) folder->GetMessage(msgId, message.put());
    return message;
  }
  static long Id(IOEMenuItem* item) {
    LONG id = 0;
    item->GetID(&id);
    return id;
  }
  static long Id(IOEButton* button) {
    LONG id = 0;
    button->GetID(&id);
    return id;
  }
  // Looks through the entries listed directly in each menu, no deeper. The result points into the
  // vector passed in, so with a temporary it may be used only within the same expression.
  static const MenuEntryView* Entry(const std::vector<MenuView>& menus, long id) {
    for (const auto& m : menus)
      for (const auto& e : m.entries)
        if (e.id == id) return &e;
    return nullptr;
  }
};

TEST_F(ObjectsTest, TheFolderTreeIsWalkedInChildOrderWithKinds) {
  auto manager = CreateFolderManager();
  ComPtr<IOEFolder> root;
  manager->GetRootFolder(root.put());
  ASSERT_TRUE(root);
  LONG rootId = -1;
  root->GetID(&rootId);
  EXPECT_EQ(rootId, 0);
  struct Row {
    LONG id;
    const char16_t* name;
    int kind;
  };
  // The order is part of the expectation. Kind 0 stands for a folder for which none of the five
  // IsKind calls answers 1, here the user's own folder.
  const Row expected[] = {{2, u"Inbox", 1},         {3, u"Outbox", 2}, {4, u"Sent Items", 3},
                          {5, u"Deleted Items", 4}, {6, u"Drafts", 5}, {7, u"Projects", 0}};
  std::size_t i = 0;
  ComPtr<IOEFolder> child;
  // The position of the walk is kept by the root object, so GetNextChild must be called on the
  // same object as GetFirstChild. A null child ends it.
  for (root->GetFirstChild(child.put()); child; root->GetNextChild(child.put()), ++i) {
    // A folder too many stops the test here, before expected is read past its end.
    ASSERT_LT(i, std::size(expected));
    SCOPED_TRACE(i);
    LONG id = 0;
    child->GetID(&id);
    qp::com::UniqueBstr name;
    child->GetName(name.put());
    int kind = 0;
    // Stops at the first IsKind call that answers 1.
    for (int k = 1; k <= 5 && kind == 0; ++k) {
      LONG answer = 0;
      switch (k) {
        case 1:
          child->IsKind1(&answer);
          break;
        case 2:
          child->IsKind2(&answer);
          break;
        case 3:
          child->IsKind3(&answer);
          break;
        case 4:
          child->IsKind4(&answer);
          break;
        default:
          child->IsKind5(&answer);
          break;
      }
      if (answer == 1) kind = k;
    }
    EXPECT_EQ(id, expected[i].id);
    EXPECT_EQ(qp::com::ToU16(name.get()), expected[i].name);
    EXPECT_EQ(kind, expected[i].kind);
  }
  // Without this check a walk that ends too early would pass.
  EXPECT_EQ(i, std::size(expected));
  ComPtr<IOEFolder> missing;
  manager->GetFolder(99, missing.put());
  EXPECT_FALSE(missing);
}

TEST_F(ObjectsTest, AFailingStoreLoadKeepsTheStoreThatWasThere) {
  // The sample is a mail file, not a store, so loading throws. The lines below show that neither
  // the folders nor the current folder were touched.
  EXPECT_THROW(simulator->LoadStore(std::string(QP_SIM_SAMPLES) + "/eml/01-plain.eml"), StoreError);
  EXPECT_EQ(simulator->GetStore().FindFolder(2)->name, u"Inbox");
  EXPECT_EQ(simulator->CurrentFolderId(), 2);
}

TEST_F(ObjectsTest, CloneCommitAndDeleteReachEveryMainObjectAfterTheCall) {
  auto first = CreateMain(), second = CreateMain();
  // Two main objects with a recorder each: a change made through one message object must reach
  // both.
  EventRecorder a(first.get(), oeapi::DIID_IOEAPIObjEvents), b(second.get(), oeapi::DIID_IOEAPIObjEvents);
  auto message = MessageOf(2, 1);
  ASSERT_TRUE(message);
  ComPtr<IOEMessage> copy;
  message->CloneToFolder(2, copy.put());
  ASSERT_TRUE(copy);
  LONG copyId = 0;
  copy->GetID(&copyId);
  EXPECT_NE(copyId, 1);
  EXPECT_TRUE(a.Events().empty());  // reported after the call in progress
  // Each of these calls queues one event, and they arrive in the order of the calls: 0x101 for the
  // clone, then 0x108, 0x110 and 0x104 for SetState, Commit and Delete.
  copy->SetState(8);
  copy->Commit();
  copy->Delete(1);
  simulator->DeliverPendingEvents();
  const std::vector<Event> expected = {{api::OnDatabaseChange, {0x101, 2, copyId, 0}},
                                       {api::OnDatabaseChange, {0x108, 2, copyId, 0}},
                                       {api::OnDatabaseChange, {0x110, 2, copyId, 0}},
                                       {api::OnDatabaseChange, {0x104, 2, copyId, 0}}};
  EXPECT_EQ(a.Of(api::OnDatabaseChange), expected);
  EXPECT_EQ(b.Of(api::OnDatabaseChange), expected);
  EXPECT_FALSE(simulator->GetStore().FindMessage(copyId));
  // Starts at -1 to show that the failing call still writes its output, setting it to 0.
  LONG state = -1;
  EXPECT_EQ(copy->GetState(&state), E_FAIL);  // the object outlives its message
  EXPECT_EQ(state, 0);
}

TEST_F(ObjectsTest, FolderChangesRaiseDatabaseAndFolderManagerEvents) {
  auto main = CreateMain();
  auto manager = CreateFolderManager();
  EventRecorder db(main.get(), oeapi::DIID_IOEAPIObjEvents);
  EventRecorder fm(manager.get(), oeapi::DIID_IOEFolderManagerEvents);
  // Calls on the simulator itself have their events out by the time the lists are compared below,
  // with no DeliverPendingEvents. Changes made through OEAPI objects have to be delivered first,
  // as further down.
  const int id = simulator->CreateFolder(0, u"New");
  simulator->RenameFolder(id, u"Renamed");
  simulator->MoveFolder(id, 7);
  simulator->DeleteFolder(id);
  // After the change code come the folder's id, its parent, and for a move the new parent. The
  // root is passed to CreateFolder as 0 but reported as 1. The deletion reports 7, the parent
  // since the move.
  const std::vector<Event> expected = {{api::OnDatabaseChange, {0x201, id, 1, 0}},
                                       {api::OnDatabaseChange, {0x220, id, 1, 0}},
                                       {api::OnDatabaseChange, {0x240, id, 1, 7}},
                                       {api::OnDatabaseChange, {0x204, id, 7, 0}}};
  EXPECT_EQ(db.Of(api::OnDatabaseChange), expected);
  namespace f = oeapi::dispids::OEFolderManager;
  const std::vector<Event> folderEvents = {{f::OnFolderCreated, {id}},
                                           {f::OnFolderRenamed, {id}},
                                           {f::OnFolderMoved, {id}},
                                           {f::OnFolderDeleted, {id}}};
  EXPECT_EQ(fm.Events(), folderEvents);
  // Through OEAPI: the folder object renames, the manager creates.
  ComPtr<oeapi::IOEFolder> made;
  manager->CreateFolder(7, qp::com::ToBstr(u"Sub").get(), made.put());
  ASSERT_TRUE(made);
  LONG madeId = 0;
  made->GetID(&madeId);
  made->Rename(qp::com::ToBstr(u"Sub2").get());
  // Rename was called through an OEAPI object, so its event waits until this call.
  simulator->DeliverPendingEvents();
  EXPECT_EQ(db.Events().back(), (Event{api::OnDatabaseChange, {0x220, madeId, 7, 0}}));
  EXPECT_EQ(simulator->GetStore().FindFolder(madeId)->name, u"Sub2");
}

TEST_F(ObjectsTest, OpenSelectedMessageOpensReadOrComposeWindows) {
  auto main = CreateMain();
  EventRecorder events(main.get(), oeapi::DIID_IOEAPIObjEvents);
  struct Row {
    int msgId;
    LONG kind;
  };
  // Message 1 opens in a read window, kind 1, and message 3 in a compose window, kind 2.
  for (const Row row : {Row{1, 1}, Row{3, 2}}) {
    SCOPED_TRACE(row.msgId);
    // The recorder lives across both rows; without clearing, the second row would find two windows
    // opened.
    events.Clear();
    simulator->SelectMessages({row.msgId});
    main->OpenSelectedMessage();
    const auto opened = events.Of(api::OnNewMsgWnd);
    ASSERT_EQ(opened.size(), 1u);
    const long msgWndId = opened[0].args[0];
    ComPtr<IOEMsgWnd> window;
    main->GetMsgWnd(msgWndId, window.put());
    ASSERT_TRUE(window);
    LONG kind = 0, handle = 0;
    window->GetKind(&kind);
    window->GetWindowHandle(&handle);
    EXPECT_EQ(kind, row.kind);
    // The id carried by the event is also the window's handle.
    EXPECT_EQ(handle, msgWndId);
    qp::com::UniqueBstr subject;
    window->GetSubject(subject.put());
    EXPECT_EQ(qp::com::ToU16(subject.get()), simulator->GetStore().FindMessage(row.msgId)->Header(5));
  }
}

TEST_F(ObjectsTest, SendRaisesSendThenClosedAndCancelSendKeepsTheWindow) {
  auto main = CreateMain();
  EventRecorder events(main.get(), oeapi::DIID_IOEAPIObjEvents);
  const long msgWndId = simulator->OpenMessage(3);
  ASSERT_NE(msgWndId, 0);
  bool cancel = true;
  LONG kindWhileClosing = 0;
  // The handler runs while SendWindow is still at work, so what it does to the window takes effect
  // within the same send.
  events.onEvent = [&](const Event& e) {
    ComPtr<IOEMsgWnd> window;
    if (e.dispid == api::OnSendButtonMsgWndClicked && cancel) {
      main->GetMsgWnd(e.args[0], window.put());
      window->CancelSend();
    }
    if (e.dispid == api::OnMsgWndClosed) {
      // During the closed event the window can still be fetched. The kind is noted here and
      // checked below to be 2, which proves the fetch worked.
      main->GetMsgWnd(e.args[0], window.put());
      if (window) window->GetKind(&kindWhileClosing);
    }
  };
  // The first send is cancelled from within its own event: SendWindow returns false, the window
  // stays open, and the message stays in folder 2.
  EXPECT_FALSE(simulator->SendWindow(msgWndId));
  EXPECT_TRUE(simulator->MessageWindow(msgWndId).has_value());
  EXPECT_EQ(simulator->GetStore().FindMessage(3)->FolderId(), 2);
  EXPECT_TRUE(events.Of(api::OnMsgWndClosed).empty());

  // A Send from inside the send event does not send twice.
  cancel = false;
  // Wraps the first handler. The capture moves it into inner before the assignment replaces it, so
  // the new handler sends first and then runs the old one. That one no longer cancels, since
  // cancel is held by reference and is now false.
  events.onEvent = [&, inner = std::move(events.onEvent)](const Event& e) {
    if (e.dispid == api::OnSendButtonMsgWndClicked) {
      ComPtr<IOEMsgWnd> window;
      main->GetMsgWnd(e.args[0], window.put());
      window->Send();
    }
    inner(e);
  };
  events.Clear();
  // The subject is changed in the window only; the check on header 5 below shows that sending
  // saves it into the message.
  simulator->SetWindowSubject(msgWndId, u"Finished reply");
  EXPECT_TRUE(simulator->SendWindow(msgWndId));
  // Guards the two index accesses that follow.
  ASSERT_GE(events.Events().size(), 2u);
  EXPECT_EQ(events.Events()[0], (Event{api::OnSendButtonMsgWndClicked, {msgWndId}}));
  EXPECT_EQ(events.Events()[1], (Event{api::OnMsgWndClosed, {msgWndId, 0}}));
  EXPECT_EQ(kindWhileClosing, 2);
  EXPECT_FALSE(simulator->MessageWindow(msgWndId).has_value());
  const StoredMessage sent = simulator->GetStore().FindMessage(3);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->FolderId(), 4);
  EXPECT_EQ(sent->State() & kStateUnsent, 0);
  EXPECT_EQ(sent->Header(5), u"Finished reply");
  // Sending moves the message: 0x104 reports it leaving folder 2 and 0x101 its arrival in folder
  // 4, under the same id 3. Exactly two changes also show that the nested Send did nothing more.
  const auto db = events.Of(api::OnDatabaseChange);
  ASSERT_EQ(db.size(), 2u);
  EXPECT_EQ(db[0], (Event{api::OnDatabaseChange, {0x104, 2, 3, 0}}));
  EXPECT_EQ(db[1], (Event{api::OnDatabaseChange, {0x101, 4, 3, 0}}));
  ComPtr<IOEMsgWnd> gone;
  // Once the closed event is over, the id no longer leads to a window.
  main->GetMsgWnd(msgWndId, gone.put());
  EXPECT_FALSE(gone);
}

TEST_F(ObjectsTest, ClosingAReadWindowReportsItsIdAndSendDoesNothingThere) {
  auto main = CreateMain();
  EventRecorder events(main.get(), oeapi::DIID_IOEAPIObjEvents);
  const long msgWndId = simulator->OpenMessage(1);
  // A read window has nothing to send, so the call returns false and leaves the window open for
  // the lines below.
  EXPECT_FALSE(simulator->SendWindow(msgWndId));
  EXPECT_TRUE(simulator->CloseWindow(msgWndId));
  // Closing it again returns false and raises no second event.
  EXPECT_FALSE(simulator->CloseWindow(msgWndId));
  const std::vector<Event> expected = {{api::OnNewMsgWnd, {msgWndId}}, {api::OnMsgWndClosed, {msgWndId, 0}}};
  EXPECT_EQ(events.Events(), expected);
}

TEST_F(ObjectsTest, MessageWindowsAreDesktopWindowsThatCloseOnWmClose) {
  WNDCLASSA wc{};
  // The test supplies a main window of its own, with default handling, to act as owner of the
  // message windows. The class has to be registered before the window is created.
  wc.lpfnWndProc = &DefWindowProcA;
  wc.lpszClassName = "Outlook Express Browser Class";
  RegisterClassA(&wc);
  HWND mainWindow = CreateWindowExA(0, wc.lpszClassName, "Outlook Express", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                    100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(mainWindow, nullptr);
  simulator->SetMainWindow(mainWindow);
  auto main = CreateMain();
  LONG mainHandle = 0;
  main->GetMainWindowHandle(&mainHandle);
  // OEAPI passes handles as 32-bit LONG values, so they are widened to pointer size before being
  // turned into an HWND.
  EXPECT_EQ(reinterpret_cast<HWND>(static_cast<std::intptr_t>(mainHandle)), mainWindow);
  EventRecorder events(main.get(), oeapi::DIID_IOEAPIObjEvents);
  const long w = simulator->OpenMessage(1);
  HWND hwnd = reinterpret_cast<HWND>(static_cast<std::intptr_t>(w));
  ASSERT_TRUE(IsWindow(hwnd));
  char className[32] = {};
  GetClassNameA(hwnd, className, sizeof className);
  EXPECT_STREQ(className, "ATH_Note");
  EXPECT_EQ(GetWindow(hwnd, GW_OWNER), mainWindow);
  EXPECT_EQ(GetActiveWindow(), hwnd);
  // SendMessage returns only after the message has been handled, so the window must already be
  // gone on the next line. Closing it from the desktop raises the same event as CloseWindow and
  // takes it off the simulator's list.
  SendMessageA(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(events.Of(api::OnMsgWndClosed), (std::vector<Event>{{api::OnMsgWndClosed, {w, 0}}}));
  EXPECT_TRUE(simulator->MessageWindows().empty());
  // The test created this window, so it destroys it too, after the message window it owned.
  DestroyWindow(mainWindow);
}

TEST_F(ObjectsTest, WindowInstancesAnswerUnderTheTemplateIds) {
  auto main = CreateMain();
  ComPtr<HostMenu> composeMessage;
  // Asks for menu 6 of the compose windows, kind 2. No window is open yet: what is added now goes
  // into the template, and windows opened later show it.
  main->GetMsgWndMenu(2, 6, composeMessage.put());
  ASSERT_TRUE(composeMessage);
  ComPtr<IOEMenuItem> templateItem;
  composeMessage->AddItem(qp::com::ToBstr(u"Quillpost...").get(), templateItem.put());
  const long itemId = Id(templateItem.get());
  ComPtr<IOEToolbar> templateBar;
  main->CreateMsgWndToolbar(2, templateBar.put());
  ComPtr<IOEButton> templateButton;
  templateBar->CreateButton(qp::com::ToBstr(u"Go").get(), 0, 0, templateButton.put());
  // A toolbar that is not visible takes no clicks, so the clicks further down depend on this call.
  templateBar->SetVisible(1);
  LONG barId = 0;
  templateBar->GetID(&barId);
  const long buttonId = Id(templateButton.get());

  // Two windows on the same message plus a read window, to tell apart what belongs to one window,
  // to one kind of window, and to the main window.
  const long w1 = simulator->OpenMessage(3), w2 = simulator->OpenMessage(3), read = simulator->OpenMessage(1);
  ComPtr<IOEMsgWnd> window1, window2, readWindow;
  main->GetMsgWnd(w1, window1.put());
  main->GetMsgWnd(w2, window2.put());
  main->GetMsgWnd(read, readWindow.put());

  ComPtr<IOEMenuItem> instance;
  window1->GetMenuItem(itemId, instance.put());
  ASSERT_TRUE(instance);
  // The window hands out an object of its own, yet it answers with the template's id, so a plug-in
  // can find its item in any compose window by the one id it knows.
  EXPECT_NE(instance.get(), templateItem.get());
  EXPECT_EQ(Id(instance.get()), itemId);
  instance->SetEnabled(0);
  // Disabling the instance changes the first window only. The main window, asked for with 0, has
  // no such item at all.
  EXPECT_FALSE(Entry(simulator->Menus(w1), itemId)->enabled);
  EXPECT_TRUE(Entry(simulator->Menus(w2), itemId)->enabled);
  EXPECT_TRUE(Entry(simulator->Menus(0), itemId) == nullptr);
  ComPtr<IOEMenuItem> none;
  // The item was added to the compose template, so a read window gives null.
  readWindow->GetMenuItem(itemId, none.put());
  EXPECT_FALSE(none);

  ComPtr<IOEToolbar> barInstance;
  window2->GetToolbar(barId, barInstance.put());
  ASSERT_TRUE(barInstance);
  ComPtr<IOEButton> buttonInstance;
  barInstance->GetButton(buttonId, buttonInstance.put());
  ASSERT_TRUE(buttonInstance);
  EXPECT_EQ(Id(buttonInstance.get()), buttonId);
  // The caption changes in the second window alone. Clicks are found by caption, so "Go here"
  // works there and fails in the first window, where the button is still "Go".
  buttonInstance->SetCaption(qp::com::ToBstr(u"Go here").get());
  EXPECT_TRUE(simulator->ClickToolbarButton(u"Go here", w2));
  EXPECT_FALSE(simulator->ClickToolbarButton(u"Go here", w1));
  ComPtr<IOEToolbar> noBar;
  readWindow->GetToolbar(barId, noBar.put());
  EXPECT_FALSE(noBar);
}

// Menu items and buttons go the same way: with their children, from the template and from every window.
TEST_F(ObjectsTest, DestroyTakesTheChildrenAndEveryWindowsInstance) {
  // Builds an item with a sub-item and a button with a sub-button in the compose template. All of
  // it has to exist before the window is opened below.
  auto main = CreateMain();
  ComPtr<HostMenu> composeMessage;
  main->GetMsgWndMenu(2, 6, composeMessage.put());
  ComPtr<IOEMenuItem> item, subItem;
  composeMessage->AddItem(qp::com::ToBstr(u"Quillpost").get(), item.put());
  item->CreateSubItem(qp::com::ToBstr(u"Inner").get(), subItem.put());
  ComPtr<IOEToolbar> bar;
  main->CreateMsgWndToolbar(2, bar.put());
  bar->SetVisible(1);
  ComPtr<IOEButton> button, subButton;
  bar->CreateButton(qp::com::ToBstr(u"Go").get(), 0, 0, button.put());
  button->CreateSubButton(qp::com::ToBstr(u"Further").get(), 0, 0, subButton.put());
  LONG barId = 0;
  bar->GetID(&barId);

  const long w = simulator->OpenMessage(3);
  ComPtr<IOEMsgWnd> window;
  main->GetMsgWnd(w, window.put());
  ComPtr<IOEMenuItem> itemInWindow, subInWindow;
  // A sub-item is found by its id straight from the window, without going through its parent.
  window->GetMenuItem(Id(subItem.get()), subInWindow.put());
  ASSERT_TRUE(subInWindow);
  subInWindow->SetEnabled(0);  // the window has its own instance now
  ComPtr<IOEToolbar> barInWindow;
  window->GetToolbar(barId, barInWindow.put());
  ComPtr<IOEButton> buttonInWindow;
  barInWindow->GetButton(Id(button.get()), buttonInWindow.put());
  ASSERT_TRUE(buttonInWindow);
  // The new caption makes this window's button differ from the template's, so the click below
  // looks for exactly this instance.
  buttonInWindow->SetCaption(qp::com::ToBstr(u"Go there").get());

  // Both calls are made on the template objects, yet they have to reach the children and the
  // instances already changed in the open window.
  EXPECT_EQ(item->Destroy(), S_OK);
  EXPECT_EQ(button->Destroy(), S_OK);
  EXPECT_EQ(Entry(simulator->Menus(w), Id(item.get())), nullptr);
  EXPECT_FALSE(simulator->ClickMenuItem("Message/Quillpost/Inner", w));
  EXPECT_FALSE(simulator->ClickToolbarButton(u"Go there", w));
  EXPECT_FALSE(simulator->ClickToolbarButton(u"Further", w));
  // The pointers stay valid because the test still holds references, but what they stand for is
  // gone, so the calls answer E_FAIL. That covers the child in the template as well as the one in
  // the window.
  for (IOEMenuItem* gone : {subItem.get(), subInWindow.get()}) {
    LONG checked = 5;
    EXPECT_EQ(gone->GetChecked(&checked), E_FAIL);
  }
  for (IOEButton* gone : {subButton.get(), buttonInWindow.get()}) {
    LONG checked = 5;
    EXPECT_EQ(gone->GetChecked(&checked), E_FAIL);
  }
  ComPtr<IOEMenuItem> again;
  // Looking the id up again must not bring the destroyed item back in the window.
  window->GetMenuItem(Id(subItem.get()), again.put());
  EXPECT_FALSE(again);
}

TEST_F(ObjectsTest, ClicksInAWindowReachTheTemplateWithTheWindowId) {
  auto main = CreateMain();
  EventRecorder mainEvents(main.get(), oeapi::DIID_IOEAPIObjEvents);
  ComPtr<HostMenu> menu;
  main->GetMsgWndMenu(2, 6, menu.put());
  ComPtr<IOEMenuItem> item;
  menu->AddItem(qp::com::ToBstr(u"Quillpost...").get(), item.put());
  // Listens on the template item, not on an instance from the window: the click must arrive here.
  EventRecorder itemEvents(item.get(), oeapi::DIID_IOEMenuItemEvents);
  const long w = simulator->OpenMessage(3);
  // Drops the event raised by opening the window, so that only the click is compared.
  mainEvents.Clear();
  EXPECT_TRUE(simulator->ClickMenuItem("Message/Quillpost...", w));
  // One click raises two events: the item's own carries the window id, and the main object's
  // carries the menu, the item and the window.
  EXPECT_EQ(itemEvents.Events(), (std::vector<Event>{{oeapi::dispids::OEMenuItem::OnMsgWndClick, {w}}}));
  EXPECT_EQ(mainEvents.Events(),
            (std::vector<Event>{{api::OnMsgWndMenuItemClicked, {6, Id(item.get()), w}}}));
  EXPECT_FALSE(simulator->ClickMenuItem("Message/Quillpost...", 0));
}

TEST_F(ObjectsTest, HostMenuPositionsCountFromZeroOverTheEntries) {
  auto main = CreateMain();
  ComPtr<HostMenu> menu;
  main->GetMenu(4, menu.put());
  ASSERT_TRUE(menu);
  // Counted before the insertions, so the test does not depend on how many entries the host has.
  const std::size_t hostEntries = simulator->Menus()[4].entries.size();
  ComPtr<IOEMenuItem> first, third, separator, last;
  // With host entries h0, h1 and so on: "First" at 0 gives First, h0, h1; "Third" at 2 gives
  // First, h0, Third, h1; the separator at 1 gives First, separator, h0, Third, h1. So entry 2 is
  // the host's and "Third" ends up at 3.
  menu->InsertItem(qp::com::ToBstr(u"First").get(), 0, first.put());
  menu->InsertItem(qp::com::ToBstr(u"Third").get(), 2, third.put());
  menu->InsertSeparator(1, separator.put());
  menu->AddItem(qp::com::ToBstr(u"Last").get(), last.put());
  const auto entries = simulator->Menus()[4].entries;
  ASSERT_EQ(entries.size(), hostEntries + 4);
  EXPECT_EQ(entries[0].caption, u"First");
  EXPECT_TRUE(entries[1].separator);
  EXPECT_EQ(entries[3].caption, u"Third");
  EXPECT_EQ(entries.back().caption, u"Last");
  EXPECT_TRUE(entries[2].fromHost);
  const auto lines = simulator->GetJournal().Filter("HostMenu.");
  EXPECT_EQ(lines, (std::vector<std::string>{"HostMenu.InsertItem(\"First\", 0)",
                                             "HostMenu.InsertItem(\"Third\", 2)",
                                             "HostMenu.InsertSeparator(1)", "HostMenu.AddItem(\"Last\")"}));
  ComPtr<HostMenu> beyond;
  // The main window has no menu 6, though message windows do; the result is null.
  main->GetMenu(6, beyond.put());
  EXPECT_FALSE(beyond);
}

TEST_F(ObjectsTest, ReleaseRemovesOnlyWhatThisMainObjectAdded) {
  auto mine = CreateMain(), other = CreateMain();
  // Each main object adds an item to a shared menu, a button to the shared standard toolbar, and a
  // toolbar of its own. The local pointers are released on return, but the elements stay in the
  // simulator until the main object removes them.
  auto addBars = [](IOEAPIObj* main, const char16_t* caption) {
    ComPtr<HostMenu> menu;
    main->GetMenu(4, menu.put());
    ComPtr<IOEMenuItem> item;
    menu->AddItem(qp::com::ToBstr(caption).get(), item.put());
    ComPtr<IOEToolbar> standard;
    main->GetStandardToolbar(standard.put());
    ComPtr<IOEButton> button;
    standard->CreateButton(qp::com::ToBstr(caption).get(), 0, 0, button.put());
    ComPtr<IOEToolbar> own;
    CoCreateInstance(oeapi::CLSID_OEToolbar, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IOEToolbar),
                     own.put_void());
    LONG objectId = 0;
    main->GetObjectID(&objectId);
    // The object id ties the separately created toolbar to this main object, so ReleaseToolbars
    // knows whose it is.
    own->AttachToObject(objectId);
  };
  addBars(mine.get(), u"Mine");
  addBars(other.get(), u"Other");
  // Both main objects have added one entry each, so subtracting 2 gives the host's own count.
  const std::size_t hostEntries = simulator->Menus()[4].entries.size() - 2;
  const std::size_t hostButtons = simulator->Toolbars()[0].buttons.size() - 2;
  // The standard toolbar and the two attached ones. They are listed although SetVisible was never
  // called on them.
  ASSERT_EQ(simulator->Toolbars().size(), 3u);
  mine->ReleaseToolbars();
  mine->ReleaseMenus();
  const auto menu = simulator->Menus()[4].entries;
  ASSERT_EQ(menu.size(), hostEntries + 1);
  EXPECT_EQ(menu.back().caption, u"Other");
  const auto bars = simulator->Toolbars();
  // Left over are the standard toolbar, now without the button "Mine", and the other object's
  // toolbar.
  ASSERT_EQ(bars.size(), 2u);
  ASSERT_EQ(bars[0].buttons.size(), hostButtons + 1);
  EXPECT_EQ(bars[0].buttons.back().caption, u"Other");
}

TEST_F(ObjectsTest, ToolbarByProgIdShowsOnceAttachedAndReportsClicks) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"OEAPI.OEToolbar", &clsid), S_OK);
  EXPECT_TRUE(IsEqualGUID(clsid, oeapi::CLSID_OEToolbar));
  auto main = CreateMain();
  EventRecorder mainEvents(main.get(), oeapi::DIID_IOEAPIObjEvents);
  auto toolbar = Create<IOEToolbar>(clsid);
  ComPtr<IOEButton> button;
  toolbar->CreateButton(qp::com::ToBstr(u"Quillpost...").get(), 0, 0, button.put());
  EventRecorder buttonEvents(button.get(), oeapi::DIID_IOEButtonEvents);
  LONG toolbarId = 0;
  toolbar->GetID(&toolbarId);
  // Until it is attached to a main object the toolbar is not listed, and its button can't be
  // clicked.
  EXPECT_EQ(simulator->Toolbars().size(), 1u);
  EXPECT_FALSE(simulator->ClickToolbarButton(u"Quillpost..."));
  LONG objectId = 0;
  main->GetObjectID(&objectId);
  toolbar->AttachToObject(objectId);
  EXPECT_FALSE(simulator->ClickToolbarButton(u"Quillpost..."));  // not visible yet
  toolbar->SetVisible(1);
  ASSERT_EQ(simulator->Toolbars().size(), 2u);
  EXPECT_EQ(simulator->Toolbars()[1].id, toolbarId);
  EXPECT_TRUE(simulator->ClickToolbarButton(u"Quillpost..."));
  // The button's own event has no arguments; the main object's names the toolbar and the button,
  // so one listener can serve several.
  EXPECT_EQ(buttonEvents.Events(), (std::vector<Event>{{oeapi::dispids::OEButton::OnClick, {}}}));
  EXPECT_EQ(mainEvents.Events(),
            (std::vector<Event>{{api::OnToolbarButtonClicked, {toolbarId, Id(button.get())}}}));
}

TEST_F(ObjectsTest, MessagePartsHeadersAndMarks) {
  auto main = CreateMain();
  EventRecorder events(main.get(), oeapi::DIID_IOEAPIObjEvents);
  auto message = MessageOf(2, 2);
  ASSERT_TRUE(message);
  LONG plain = 0, isMulti = 0, root = 0, first = 0, next = 0, success = 0;
  message->GetPlainBodyHandle(&plain);
  message->IsMultipart(plain, &isMulti);
  EXPECT_EQ(isMulti, 1);  // the alternative container holds the text part
  // The second argument chooses where to go from the handle: here 0 from handle 0 gives the root,
  // 2 gives the first child, and 4 the next sibling.
  message->GetBodyHandle(0, 0, &root);
  message->GetBodyHandle(root, 2, &first);
  EXPECT_EQ(first, plain);
  message->GetBodyHandle(first, 4, &next);
  qp::com::UniqueBstr type, fileName, subject, none;
  message->GetContentType(next, type.put());
  message->GetFilename(next, fileName.put());
  EXPECT_EQ(qp::com::ToU16(type.get()), u"application");
  EXPECT_EQ(qp::com::ToU16(fileName.get()), u"menu.pdf");
  message->GetHeaderProperty(root, 5, subject.put(), &success);
  EXPECT_EQ(success, 1);
  EXPECT_EQ(qp::com::ToU16(subject.get()), u"Re: Lunch on Friday?");
  // Headers belong to the root part. Asked of a part below it, the call reports success 0 and
  // hands back a null string.
  message->GetHeaderProperty(first, 5, none.put(), &success);
  EXPECT_EQ(success, 0);
  EXPECT_EQ(none.get(), nullptr);
  LONG text = 0, written = 0;
  // The plain body handle is the container, so the text part itself is its first child. Writing
  // works on that part and is refused on the container.
  message->GetBodyHandle(first, 2, &text);
  message->SetBodyText(text, qp::com::ToBstr(u"Changed").get(), qp::com::ToBstr(u"text").get(),
                       qp::com::ToBstr(u"plain").get(), &written);
  EXPECT_EQ(written, 1);
  message->SetBodyText(first, qp::com::ToBstr(u"No").get(), qp::com::ToBstr(u"text").get(),
                       qp::com::ToBstr(u"plain").get(), &written);
  EXPECT_EQ(written, 0);  // a container holds no text
  const StoredMessage stored = simulator->GetStore().FindMessage(2);
  EXPECT_EQ(stored->Part(stored->FindTextPart("plain"))->Text(), u"Changed");
  message->SetMarkOn();
  LONG marked = 0, folderId = 0;
  message->IsMarked(&marked);
  message->GetFolderID(&folderId);
  EXPECT_EQ(marked, 1);
  EXPECT_EQ(folderId, 2);
  simulator->DeliverPendingEvents();
  // Exactly one change is expected: marking raises 0x108, while the change of the body text above
  // raises nothing.
  EXPECT_EQ(events.Of(api::OnDatabaseChange),
            (std::vector<Event>{{api::OnDatabaseChange, {0x108, 2, 2, 0}}}));
  auto identity = Create<oeapi::IOEIdentity>(oeapi::CLSID_OEIdentity);
  qp::com::UniqueBstr identityId;
  identity->GetCurrentIdentityID(identityId.put());
  EXPECT_EQ(qp::com::ToU16(identityId.get()), simulator->Options().identityId);
}

TEST_F(ObjectsTest, StoredMessagesAreSentToSentItems) {
  auto main = CreateMain();
  Message draft;
  draft.headers[5] = u"Draft";
  // The same draft goes into Drafts, folder 6, and into the Outbox, folder 3, because sending
  // treats the two differently.
  const int inDrafts = simulator->ReceiveMessage(6, draft);
  const int inOutbox = simulator->ReceiveMessage(3, draft);
  main->SendStoredMessage(6, inDrafts);
  main->SendStoredMessage(3, inOutbox);
  main->SendStoredMessage(2, inDrafts);  // not in that folder: nothing
  simulator->DeliverPendingEvents();
  ASSERT_EQ(simulator->SentMessages().size(), 2u);
  // Both sent messages lie in folder 4, while the draft is still found under its old id and the
  // Outbox message is gone. So what was sent has an id of its own, unlike a send from a window,
  // which keeps the id.
  for (int id : simulator->SentMessages()) EXPECT_EQ(simulator->GetStore().FindMessage(id)->FolderId(), 4);
  EXPECT_TRUE(simulator->GetStore().FindMessage(inDrafts));  // the caller deletes a sent draft
  EXPECT_FALSE(simulator->GetStore().FindMessage(inOutbox));
  // The compose window's own Send button.
  const long w = simulator->ComposeMessage();
  simulator->SetWindowSubject(w, u"Brand new");
  // This is the host's own button, found by its caption. It must lead to the same result as a send
  // from code, and the new message is the last in the list.
  EXPECT_TRUE(simulator->ClickToolbarButton(u"Send", w));
  ASSERT_EQ(simulator->SentMessages().size(), 3u);
  EXPECT_EQ(simulator->GetStore().FindMessage(simulator->SentMessages().back())->Header(5), u"Brand new");
}

TEST_F(ObjectsTest, HtmlDocumentGivesTheBodyElementsOuterHtml) {
  auto main = CreateMain();
  const long w = simulator->OpenMessage(2);
  ComPtr<IOEMsgWnd> window;
  main->GetMsgWnd(w, window.put());
  ComPtr<IDispatch> document;
  window->GetHTMLDocument(document.put());
  ASSERT_TRUE(document);
  ComPtr<IUnknown> typed;
  EXPECT_EQ(document->QueryInterface(oeapi::IID_IHTMLDocument2, typed.put_void()), S_OK);
  // Reads a property by name, as a late-bound caller does: GetIDsOfNames turns the name into an
  // id, then Invoke fetches the value without arguments.
  auto get = [](IDispatch* object, const char16_t* name, VARIANT* result) {
    // A local copy, because GetIDsOfNames takes a pointer to non-const text; it has to live until
    // that call returns.
    std::u16string text = name;
    LPOLESTR names[] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(text.c_str()))};
    DISPID id = 0;
    EXPECT_EQ(object->GetIDsOfNames(GUID{}, names, 1, 0, &id), S_OK);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return object->Invoke(id, GUID{}, 0, DISPATCH_PROPERTYGET, &none, result, nullptr, nullptr);
  };
  qp::com::UniqueVariant body;
  ASSERT_EQ(get(document.get(), oeapi::kHTMLDocumentBodyName, body.put()), S_OK);
  // The type is asserted before pdispVal is read, since the members of a VARIANT share their
  // storage. body keeps the element alive during the second call.
  ASSERT_EQ(body.vt(), VT_DISPATCH);
  qp::com::UniqueVariant outer;
  ASSERT_EQ(get(body.get().pdispVal, oeapi::kHTMLElementOuterHTMLName, outer.put()), S_OK);
  // The outer HTML includes the body tags themselves, not just what stands between them.
  EXPECT_EQ(qp::com::ToU16(outer.get().bstrVal), u"<body><p>Friday at <b>noon</b> works for me.</p></body>");
}

}  // namespace
}  // namespace sim
