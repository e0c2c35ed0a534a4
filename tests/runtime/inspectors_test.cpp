// Message windows in the running add-in: an inspector per window with its own copies of the module's
// message-window bars bound to that window's instances, clicks routed to the window's copy, the send with
// its shared Cancel, the close, and the list.
#include <string>
#include <vector>

#include "HostFixture.h"
#include "qp/com/strings.h"
#include "zeb/MailItem.h"
#include "zeb/Menubars.h"
#include "zeb/Toolbars.h"

namespace runtime_test {
namespace {

using Lines = std::vector<std::string>;

// Runs the add-in module in a simulated host and checks what each message window's own bars and
// the events components report. AddBars puts the template bars on the module before Start, and the
// tests then open windows, click or write through a window's copy, and look at both the host and
// the recorded calls. Clicks is the shared OnClick target: it works backwards from the clicked
// control to the window that owns it. The send and close tests use no bars and read the event log
// that the components fill.
class InspectorsTest : public HostTest {
 protected:
  // Records which control a click ran for: the template or the copy of a window.
  struct Clicks : vcl::TObject {
    explicit Clicks(InspectorsTest* test) : test(test) {}
    void Click(vcl::TObject* sender) {
      auto* control = static_cast<zeb::TzebOECustomControl*>(sender);
      std::string where = "template";
      vcl::TComponent* owner = vcl::OwningComponent(control);
      auto* toolbar = dynamic_cast<zeb::TzebOECustomToolbar*>(owner);
      // The inspector list counts from 1, unlike the toolbar and control lists in these tests,
      // which count from 0.
      for (int i = 1; i <= test->app->Inspectors()->Count(); ++i) {
        zeb::TzebOEInspector* inspector = test->app->Inspectors()->Items(i);
        // A menu item is owned by the window's one menu bar, so that pointer is compared directly.
        // A window can hold several toolbars, so a button is matched through the list its toolbar
        // belongs to. A template's control matches no window and keeps the name "template".
        const bool own =
            owner == inspector->Menubar() ||
            (toolbar && toolbar->OwnerList() == static_cast<vcl::TObject*>(inspector->Toolbars()));
        if (own) where = test->NameOf(inspector->MsgWndId());
      }
      // The caption is read at click time, so a copy renamed before the click is recorded under
      // its new caption.
      calls.push_back(qp::com::WideToAnsi(control->Caption()) + " in " + where);
    }
    InspectorsTest* test;
    Lines calls;
  };

  // A menu bar for both kinds with an item under Tools, a toolbar for both kinds and one for compose
  // windows only, each with one button.
  void AddBars() {
    menubar = vcl::CreateComponent<zeb::TzebOEInspectorMenubar>(module.get());
    // Index 5 is the built-in Tools menu, which is why the tests click the path "Tools/Both
    // kinds".
    zeb::TzebOEMenuItem* item = menubar->Controls()->Items(5)->Controls()->Add();
    item->SetCaption(u"Both kinds");
    item->SetOnClick(vcl::TNotifyEvent(&clicks, &Clicks::Click));
    // The order matters to the tests: "Tools" is toolbar 0 in both kinds of window, and "Writing"
    // is toolbar 1 in compose windows only. The toolbars vector keeps the same order for the
    // templates.
    for (auto [name, types] :
         {std::pair{u"Tools", zeb::TzebOEInspectorBarTypes{zeb::ibtMailRead, zeb::ibtMailCompose}},
          std::pair{u"Writing", zeb::TzebOEInspectorBarTypes{zeb::ibtMailCompose}}}) {
      auto* toolbar = vcl::CreateComponent<zeb::TzebOEInspectorToolbar>(module.get());
      toolbar->SetToolbarName(name);
      toolbar->SetType_(types);
      zeb::TzebOEToolbarButton* button = toolbar->Controls()->Add();
      button->SetCaption(std::u16string(name) + u" button");
      button->SetOnClick(vcl::TNotifyEvent(&clicks, &Clicks::Click));
      toolbars.push_back(toolbar);
    }
  }

  // The click handlers hold the address of this member, so one record collects the clicks of the
  // templates and of every window's copies.
  Clicks clicks{this};
  zeb::TzebOEInspectorMenubar* menubar = nullptr;
  std::vector<zeb::TzebOEInspectorToolbar*> toolbars;
};

TEST_F(InspectorsTest, EachWindowGetsCopiesOfTheBarsOfItsKind) {
  AddBars();
  Start();
  // Open(1) gives a read window and Open(0) a compose window, as the Kind checks below confirm.
  const LONG read = Open(1);
  const LONG compose = Open(0);
  zeb::TzebOEInspector* r = InspectorOf(read);
  zeb::TzebOEInspector* c = InspectorOf(compose);
  ASSERT_TRUE(r && c);
  EXPECT_EQ(r->Kind(), zeb::ibtMailRead);
  EXPECT_EQ(c->Kind(), zeb::ibtMailCompose);
  EXPECT_EQ(app->Inspectors()->Items(1), r);
  EXPECT_EQ(app->Inspectors()->Items(2), c);
  // Only "Tools" lists the read type, so the read window gets one toolbar. The compose type is in
  // both sets, so the compose window gets two.
  EXPECT_EQ(r->Toolbars()->Count(), 1);
  EXPECT_EQ(c->Toolbars()->Count(), 2);
  for (zeb::TzebOEInspector* inspector : {r, c}) {
    SCOPED_TRACE(NameOf(inspector->MsgWndId()));
    EXPECT_EQ(inspector->Menubar()->Controls()->Items(5)->Controls()->Count(), 1);
    EXPECT_EQ(inspector->Menubar()->Inspector(), inspector);
    // The window must hold a copy of its own, not the module's template.
    EXPECT_NE(inspector->Toolbars()->Items(0), toolbars[0]);
    HWND handle = nullptr;
    EXPECT_EQ(inspector->GetWindow(&handle), S_OK);
    EXPECT_EQ(handle, Handle(inspector->MsgWndId()));
    EXPECT_EQ(inspector->ContextSensitiveHelp(TRUE), E_NOTIMPL);
  }
  // The window that loses the focus is reported first, then the new window, then its activation.
  // Listeners therefore hear of a window before it becomes active.
  EXPECT_EQ(Heard(), (Lines{"deactivate main", "new window 1", "activate window 1", "deactivate window 1",
                            "new window 2", "activate window 2"}));
  Stop();
}

TEST_F(InspectorsTest, AClickInAWindowRunsThatWindowsCopyAndWritesGoToThatWindowsInstance) {
  AddBars();
  Start();
  const LONG w1 = Open(0);
  const LONG w2 = Open(0);
  const LONG w3 = Open(1);
  // Windows 2 and 3 are of different kinds but share the same template item, so only the owner
  // lookup in Clicks can tell the two calls apart.
  ASSERT_TRUE(simulator->ClickMenuItem("Tools/Both kinds", w2));
  ASSERT_TRUE(simulator->ClickMenuItem("Tools/Both kinds", w3));
  ASSERT_TRUE(simulator->ClickToolbarButton(u"Writing button", w1));
  ASSERT_TRUE(simulator->ClickToolbarButton(u"Tools button", w3));
  EXPECT_EQ(clicks.calls, (Lines{"Both kinds in window 2", "Both kinds in window 3",
                                 "Writing button in window 1", "Tools button in window 3"}));
  // Enabled on window 1's copy disables window 1's instance only.
  InspectorOf(w1)->Menubar()->Controls()->Items(5)->Controls()->Items(0)->SetEnabled(false);
  // Toolbar 1 is "Writing", which exists here because window 1 is a compose window.
  InspectorOf(w1)->Toolbars()->Items(1)->Controls()->Items(0)->SetEnabled(false);
  EXPECT_FALSE(simulator->ClickMenuItem("Tools/Both kinds", w1));
  EXPECT_TRUE(simulator->ClickMenuItem("Tools/Both kinds", w2));
  EXPECT_FALSE(simulator->ClickToolbarButton(u"Writing button", w1));
  EXPECT_TRUE(simulator->ClickToolbarButton(u"Writing button", w2));
  // The write went to the copy, so the template keeps its own Enabled value.
  EXPECT_TRUE(menubar->Controls()->Items(5)->Controls()->Items(0)->Enabled());
  // A toolbar renamed after the windows opened finds no copy there.
  clicks.calls.clear();
  toolbars[1]->SetToolbarName(u"Renamed");
  // The host still has the button and accepts the click. The empty record afterwards shows that no
  // handler ran for it.
  EXPECT_TRUE(simulator->ClickToolbarButton(u"Writing button", w2));
  EXPECT_EQ(clicks.calls, Lines{});
  Stop();
}

TEST_F(InspectorsTest, ACopyWithoutAWindowInstanceStoresAndBindsOnceTheInstanceExists) {
  AddBars();
  Start();
  // A compose window's copy binds to the instance of the template's second (compose) item.
  const long itemId = menubar->Controls()->Items(5)->Controls()->Items(0)->ControlID2();
  // While this fault is set, the host finds no instance of this control in a window, so the copy
  // made by Open has nothing to bind to.
  simulator->GetFaults().NoWindowInstance(itemId);
  const LONG w1 = Open(0);
  zeb::TzebOEMenuItem* copy = InspectorOf(w1)->Menubar()->Controls()->Items(5)->Controls()->Items(0);
  copy->SetCaption(u"Renamed early");
  // The early caption is only stored in the copy. The host's item still answers to "Both kinds",
  // as the next click shows.
  EXPECT_EQ(copy->HostItem2(), nullptr);
  EXPECT_TRUE(simulator->ClickMenuItem("Tools/Both kinds", w1));
  simulator->GetFaults().Clear();
  copy->SetCaption(u"Renamed late");
  // The write after the fault is cleared is what binds the copy. Only the second host item is set,
  // because the first one stands for read windows.
  EXPECT_NE(copy->HostItem2(), nullptr);
  EXPECT_EQ(copy->HostItem(), nullptr);
  EXPECT_TRUE(simulator->ClickMenuItem("Tools/Renamed late", w1));
  // The new caption reached window 1's instance alone, so the same path without that window finds
  // nothing.
  EXPECT_FALSE(simulator->ClickMenuItem("Tools/Renamed late", 0));
  Stop();
}

TEST_F(InspectorsTest, SendIsSeenByEveryComponentInOrderAndCancelStopsTheHost) {
  // For the two set values, -1 leaves Cancel as it is, 1 sets it and 0 clears it. With 1 and then
  // 0 the second component sees the message as cancelled, yet it is sent, because the last value
  // left in the flag decides.
  struct Case {
    const char* name;
    int firstSets, secondSets;
    bool sent;
    Lines heardBySecond;
  };
  const Case cases[] = {
      {"nobody cancels", -1, -1, true, {"send window 1"}},
      {"the first cancels", 1, -1, false, {"send window 1 (cancelled so far)"}},
      {"the second takes it back", 1, 0, true, {"send window 1 (cancelled so far)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    const LONG w = Open(0);
    simulator->SetWindowSubject(w, u"Berlin");
    first.setCancel = c.firstSets;
    second.setCancel = c.secondSets;
    // Drops the entries from opening the window, so that log.front() below is the first entry of
    // the send itself.
    log.clear();
    EXPECT_EQ(simulator->SendWindow(w), c.sent);
    std::vector<std::string> sends;
    for (const std::string& line : Heard("second"))
      if (line.rfind("send", 0) == 0) sends.push_back(line);
    EXPECT_EQ(sends, c.heardBySecond);
    EXPECT_EQ(log.front(), "first: send window 1");
    EXPECT_EQ(simulator->SentMessages().size(), c.sent ? 1u : 0u);
    // A sent message's window is gone from the host and from the inspector list, while a held one
    // stays open in both.
    EXPECT_EQ(simulator->MessageWindow(w).has_value(), !c.sent);
    EXPECT_EQ(app->Inspectors()->Count(), c.sent ? 0 : 1);
    Stop();
    // Gives the next case a fresh host, so its window is again number 1 and no sent message is
    // carried over.
    Restart();
  }
}

TEST_F(InspectorsTest, ClosingAWindowReportsTheCloseWithTheWindowStillWholeThenFreesIt) {
  Start();
  const LONG w1 = Open(1);
  const LONG w2 = Open(2);
  log.clear();
  ASSERT_TRUE(simulator->CloseWindow(w1));
  // The suffix "with its window" is the point of the test: the inspector could still reach its
  // window while the close event ran.
  EXPECT_EQ(Heard(), (Lines{"close window 1 with its window"}));
  EXPECT_EQ(app->Inspectors()->Count(), 1);
  EXPECT_EQ(InspectorOf(w1), nullptr);
  EXPECT_NE(InspectorOf(w2), nullptr);
  // The list closes up after a removal. Window 2 is now item 1, and index 2 is out of range.
  EXPECT_THROW(app->Inspectors()->Items(2), vcl::EListError);
  Stop();
}

}  // namespace
}  // namespace runtime_test
