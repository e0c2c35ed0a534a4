// Clicks by an item's or button's id (what a real menu's or toolbar's command does) go the same way as the
// script's clicks by caption, and refuse what cannot be clicked.
#include <gtest/gtest.h>

#include "sim/testing/SimulatorFixture.h"

namespace sim {
namespace {

using qp::com::ComPtr;
using Event = EventRecorder::Event;
namespace api = oeapi::dispids::OEAPIObj;

class ClickByIdTest : public testing::SimulatorFixture {};

LONG IdOf(oeapi::IOEMenuItem* item) {
  LONG id = 0;
  item->GetID(&id);
  return id;
}

// The click by path comes first and its recorded events are the yardstick for the click by id. The
// refusals follow one by one. None of them checks events by itself; the empty recorder at the end
// does that for all of them.
TEST_F(ClickByIdTest, MenuItemByIdFiresAsByPathAndOnlyWhenClickable) {
  auto main = CreateMain();
  EventRecorder mainEvents(main.get(), oeapi::DIID_IOEAPIObjEvents);
  ComPtr<oeapi::HostMenu> menu;
  main->GetMenu(4, menu.put());
  ComPtr<oeapi::IOEMenuItem> parent, item;
  menu->AddItem(qp::com::ToBstr(u"Tools of ours").get(), parent.put());
  parent->CreateSubItem(qp::com::ToBstr(u"Do it").get(), item.put());
  EventRecorder itemEvents(item.get(), oeapi::DIID_IOEMenuItemEvents);
  // Read while the item exists, so that the click after Destroy() uses a number that was once
  // valid.
  const LONG id = IdOf(item.get());

  ASSERT_TRUE(simulator->ClickMenuItem("Message/Tools of ours/Do it"));
  const std::vector<Event> byPath = mainEvents.Events();
  // The click by path has filled both recorders. Without clearing them the next comparisons would
  // see two clicks.
  mainEvents.Clear();
  itemEvents.Clear();
  EXPECT_TRUE(simulator->ClickMenuItemById(id));
  EXPECT_EQ(mainEvents.Events(), byPath);
  EXPECT_EQ(itemEvents.Events(), (std::vector<Event>{{oeapi::dispids::OEMenuItem::OnClick, {}}}));
  // Pins the yardstick itself: two empty lists would also have been equal. The event carries the
  // menu, the 4 given to GetMenu, and the item's id.
  EXPECT_EQ(byPath, (std::vector<Event>{{api::OnMenuItemClicked, {4, id}}}));

  itemEvents.Clear();
  EXPECT_FALSE(simulator->ClickMenuItemById(IdOf(parent.get())));  // opens a sub-menu only
  parent->SetEnabled(0);
  EXPECT_FALSE(simulator->ClickMenuItemById(id));  // under a disabled item
  // Each state is put back before the next refusal is tried, so that a single cause is at work
  // each time.
  parent->SetEnabled(1);
  item->SetVisible(0);
  EXPECT_FALSE(simulator->ClickMenuItemById(id));
  item->SetVisible(1);
  EXPECT_FALSE(simulator->ClickMenuItemById(id, 12345));  // no such window
  EXPECT_FALSE(simulator->ClickMenuItemById(99999));
  item->Destroy();
  EXPECT_FALSE(simulator->ClickMenuItemById(id));
  EXPECT_TRUE(itemEvents.Events().empty());
}

// Same plan as for the menu: the click by caption sets the yardstick, then each way to be
// unclickable must return false and fire nothing on the main object.
TEST_F(ClickByIdTest, ButtonByIdFiresAsByCaptionAndRefusesHiddenOrDisabled) {
  auto main = CreateMain();
  EventRecorder mainEvents(main.get(), oeapi::DIID_IOEAPIObjEvents);
  auto bar = Create<oeapi::IOEToolbar>(oeapi::CLSID_OEToolbar);
  ComPtr<oeapi::IOEButton> button, sub;
  bar->CreateButton(qp::com::ToBstr(u"Go").get(), 0, 0, button.put());
  button->CreateSubButton(qp::com::ToBstr(u"Further").get(), 0, 0, sub.put());
  LONG buttonId = 0, subId = 0, barId = 0;
  button->GetID(&buttonId);
  sub->GetID(&subId);
  bar->GetID(&barId);
  LONG objectId = 0;
  main->GetObjectID(&objectId);
  bar->AttachToObject(objectId);
  // The bar has to be visible before the first click; hiding it is one of the refusals below.
  bar->SetVisible(1);

  ASSERT_TRUE(simulator->ClickToolbarButton(u"Further"));
  const std::vector<Event> byCaption = mainEvents.Events();
  mainEvents.Clear();
  EXPECT_TRUE(simulator->ClickToolbarButtonById(subId));
  EXPECT_EQ(mainEvents.Events(), byCaption);
  // The event names the bar and the sub-button that was clicked, not the button above it.
  EXPECT_EQ(byCaption, (std::vector<Event>{{api::OnToolbarButtonClicked, {barId, subId}}}));

  mainEvents.Clear();
  button->SetVisible(0);
  EXPECT_FALSE(simulator->ClickToolbarButtonById(subId));  // under a hidden button
  button->SetVisible(1);
  // The button above is visible again, so the sub-button's own state is the sole cause here.
  sub->SetEnabled(0);
  EXPECT_FALSE(simulator->ClickToolbarButtonById(subId));
  bar->SetVisible(0);
  // This button is visible and was not disabled, so the hidden bar alone makes the click fail.
  EXPECT_FALSE(simulator->ClickToolbarButtonById(buttonId));
  EXPECT_TRUE(mainEvents.Events().empty());
}

}  // namespace
}  // namespace sim
