// Events of the simulated OEAPI: init and shutdown, selection, clicks in the main window, new messages.
#include <gtest/gtest.h>

#include "sim/testing/SimulatorFixture.h"

namespace sim {
namespace {

using qp::com::ComPtr;
using Event = EventRecorder::Event;
namespace api = oeapi::dispids::OEAPIObj;

class EventsTest : public testing::SimulatorFixture {};

// Init objects register with the simulator when they are created and are counted until they are
// released. Both must get the two events in the order fired.
TEST_F(EventsTest, InitAndShutdownReachEveryInitObject) {
  auto first = Create<oeapi::IOEAPIInit>(oeapi::CLSID_OEAPIInit);
  auto second = Create<oeapi::IOEAPIInit>(oeapi::CLSID_OEAPIInit);
  EXPECT_EQ(simulator->InitObjectCount(), 2u);
  {
    // The recorders live in this block so that they are gone before the second object is released
    // and the count is taken again.
    EventRecorder a(first.get(), oeapi::DIID_IOEAPIInitEvents), b(second.get(), oeapi::DIID_IOEAPIInitEvents);
    simulator->FireInit();
    simulator->FireShutdown();
    const std::vector<Event> expected = {{oeapi::dispids::OEAPIInit::OnInitOEAPI, {}},
                                         {oeapi::dispids::OEAPIInit::OnShutdownOEAPI, {}}};
    EXPECT_EQ(a.Events(), expected);
    EXPECT_EQ(b.Events(), expected);
  }
  second.reset();
  EXPECT_EQ(simulator->InitObjectCount(), 1u);
}

// Selection by the host is reported at once; selection by the plug-in's own call takes effect at
// once but is reported only when messages are pumped.
TEST_F(EventsTest, SelectionChangesAreReported) {
  auto main = CreateMain();
  EventRecorder events(main.get(), oeapi::DIID_IOEAPIObjEvents);
  simulator->SelectFolder(7);
  simulator->SelectMessages({5});
  LONG folder = 0, first = 0, next = 0;
  main->GetCurrentFolderID(&folder);
  main->GetFirstSelectedMessageID(&first);
  main->GetNextSelectedMessageID(&next);
  EXPECT_EQ(folder, 7);
  EXPECT_EQ(first, 5);
  // -1 ends the walk over the selected messages: message 5 is the only one.
  EXPECT_EQ(next, -1);
  // Two calls give four events: the selection event comes twice, with the folder's event before
  // both and the current message last.
  const std::vector<Event> expected = {{api::OnFolderSelectionChanged, {7}},
                                       {api::OnMessageSelectionChanged, {}},
                                       {api::OnMessageSelectionChanged, {}},
                                       {api::OnCurrentMessageChanged, {5}}};
  EXPECT_EQ(events.Events(), expected);
  // The plug-in's own selection is reported after its call.
  events.Clear();
  // -1 clears the selection. The getter shows it before the event has been delivered.
  main->SetSelectedMessage(-1);
  EXPECT_TRUE(events.Events().empty());
  main->GetFirstSelectedMessageID(&first);
  EXPECT_EQ(first, -1);
  winsim::control::PumpMessages();  // the host's message loop delivers them
  EXPECT_EQ(events.Events(), (std::vector<Event>{{api::OnMessageSelectionChanged, {}}}));
  // A message of another folder cannot be selected.
  main->SetSelectedMessage(1);
  main->GetFirstSelectedMessageID(&first);
  // The selection was empty before, so -1 means that the call has changed nothing.
  EXPECT_EQ(first, -1);
}

// The item's recorder is not cleared after the one good click. That it still holds a single event
// near the end shows that the refused clicks fired nothing.
TEST_F(EventsTest, MainWindowMenuClicksReachTheItemAndTheMainObject) {
  auto main = CreateMain();
  EventRecorder mainEvents(main.get(), oeapi::DIID_IOEAPIObjEvents);
  ComPtr<oeapi::HostMenu> menu;
  main->GetMenu(4, menu.put());
  ComPtr<oeapi::IOEMenuItem> item, sub;
  menu->AddItem(qp::com::ToBstr(u"Quillpost...").get(), item.put());
  EventRecorder itemEvents(item.get(), oeapi::DIID_IOEMenuItemEvents);
  LONG itemId = 0;
  item->GetID(&itemId);
  // The caption's & may be given or left out: the same menu is found without it below.
  EXPECT_TRUE(simulator->ClickMenuItem("&Message/Quillpost..."));
  EXPECT_EQ(itemEvents.Events(), (std::vector<Event>{{oeapi::dispids::OEMenuItem::OnClick, {}}}));
  EXPECT_EQ(mainEvents.Events(), (std::vector<Event>{{api::OnMenuItemClicked, {4, itemId}}}));
  item->SetEnabled(0);
  EXPECT_FALSE(simulator->ClickMenuItem("Message/Quillpost..."));
  item->SetEnabled(1);
  item->SetVisible(0);
  EXPECT_FALSE(simulator->ClickMenuItem("Message/Quillpost..."));
  EXPECT_FALSE(simulator->ClickMenuItem("Nothing/Quillpost..."));
  EXPECT_EQ(itemEvents.Events().size(), 1u);
  item->SetVisible(1);
  item->Destroy();
  EXPECT_FALSE(simulator->ClickMenuItem("Message/Quillpost..."));
  LONG checked = 5;
  // The test's pointer keeps the object alive after Destroy(), but its methods now fail. The out
  // value must still be overwritten, here from 5 to 0.
  EXPECT_EQ(item->GetChecked(&checked), E_FAIL);
  EXPECT_EQ(checked, 0);
}

// One arrival is seen by two listeners: the main object gets the database change, the folder
// manager the new message. Both carry the folder and the new id.
TEST_F(EventsTest, ReceivedMessagesAreAnnounced) {
  auto main = CreateMain();
  auto manager = CreateFolderManager();
  EventRecorder db(main.get(), oeapi::DIID_IOEAPIObjEvents),
      fm(manager.get(), oeapi::DIID_IOEFolderManagerEvents);
  Message m;
  m.headers[5] = u"New one";
  const int id = simulator->ReceiveMessage(2, m);
  EXPECT_EQ(db.Events(), (std::vector<Event>{{api::OnDatabaseChange, {0x101, 2, id, 0}}}));
  EXPECT_EQ(fm.Events(), (std::vector<Event>{{oeapi::dispids::OEFolderManager::OnNewMessage, {2, id}}}));
  fm.Clear();
  ComPtr<oeapi::IOEFolder> inbox;
  manager->GetFolder(2, inbox.put());
  ComPtr<oeapi::IOEMessage> first;
  inbox->GetMessage(1, first.put());  // unread in the sample
  first->MarkAsRead();
  first->MarkAsRead();  // no change, no event
  // Events caused by a plug-in's own call wait for delivery, while those of ReceiveMessage above
  // were there at once. Without this line the list would be read too early.
  simulator->DeliverPendingEvents();
  EXPECT_EQ(fm.Events(), (std::vector<Event>{{oeapi::dispids::OEFolderManager::OnFolderUnreadChanged, {2}}}));
  db.Clear();
  simulator->ReceiveMessage(3, m);  // the outbox
  // A message to the Inbox gave the main object one event; the outbox adds a second after it.
  ASSERT_EQ(db.Events().size(), 2u);
  EXPECT_EQ(db.Events()[1].dispid, api::OnNewMessageInOutbox);
}

}  // namespace
}  // namespace sim
