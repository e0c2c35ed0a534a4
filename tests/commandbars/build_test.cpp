// Building command bars into the simulated host: the call sequences, property writes reaching the live
// objects, the picture rule, and clicks coming back to the controls.
#include "BarsFixture.h"
#include "oeapi/Contract.h"
#include "sim/Faults.h"
#include "vcl/ImgList.h"

namespace bars_test {
namespace {

using namespace zeb;
using Lines = std::vector<std::string>;

// Checks how stored command bars turn into calls on the simulated host, and how later writes and
// clicks pass between the two. A test loads a form, calls Start to build it, then compares
// filtered journal lines with the expected list or count. Load has to come before Start, because
// Start builds the bars that are already in the module. To look at one later write alone, a test
// clears the journal just before it. The ids that controls receive during the build are the link
// to the host's own view, which HostButton and HostItem search.
class BuildTest : public BarsTest {
 protected:
  // Journal lines of the toolbar and its buttons only.
  Lines BarCalls() const {
    // rfind with position 0 matches only at the start of a line. That keeps out lines such as
    // "CoCreateInstance(OEToolbar)" and "IOEAPIObj.CreateMsgWndToolbar(2)", which mention a
    // toolbar but are calls on something else.
    Lines out;
    for (const std::string& line : Calls())
      if (line.rfind("IOEToolbar.", 0) == 0 || line.rfind("IOEButton.", 0) == 0) out.push_back(line);
    return out;
  }
  Lines MenuCalls() const {
    Lines out;
    // "Menu(" picks up both GetMenu and GetMsgWndMenu. "CreateSub" is matched anywhere in the
    // line, so it would also take a toolbar's CreateSubButton; use this helper with forms whose
    // toolbars have no drop-downs.
    for (const std::string& line : Calls())
      if (line.rfind("HostMenu.", 0) == 0 || line.find("CreateSub") != std::string::npos ||
          line.find("Menu(") != std::string::npos)
        out.push_back(line);
    return out;
  }
  // What the host shows of a button or menu entry, by its id.
  sim::ButtonView HostButton(int32_t id) const {
    // The top-level buttons of all host toolbars go into one list, so the caller needs no toolbar,
    // but the lookup relies on an id being unique across them.
    std::vector<sim::ButtonView> top;
    for (const sim::ToolbarView& bar : simulator->Toolbars())
      top.insert(top.end(), bar.buttons.begin(), bar.buttons.end());
    return FindView(top, id, &sim::ButtonView::subButtons);
  }
  sim::MenuEntryView HostItem(int32_t id) const {
    std::vector<sim::MenuEntryView> top;
    for (const sim::MenuView& menu : simulator->Menus())
      top.insert(top.end(), menu.entries.begin(), menu.entries.end());
    return FindView(top, id, &sim::MenuEntryView::subItems);
  }
  template <class View>
  static View FindView(std::vector<View> pending, int32_t id, std::vector<View> View::*below) {
    // The vector serves as a stack: a view is taken from the back and its children are pushed in
    // its place, so any nesting depth is reached without recursion. The member pointer names the
    // child list, which lets buttons and menu entries share the code. The view is copied before
    // pop_back because the element is gone afterwards. The result is a snapshot, so ask again
    // after a change.
    while (!pending.empty()) {
      View view = pending.back();
      pending.pop_back();
      if (view.id == id) return view;
      pending.insert(pending.end(), (view.*below).begin(), (view.*below).end());
    }
    // A miss fails the test without stopping it, and the default view lets the caller's expression
    // still be evaluated.
    ADD_FAILURE() << "the host shows nothing with id " << id;
    return {};
  }
};

TEST_F(BuildTest, MainToolbarGoesOnTheStandardToolbarOnlyByThatName) {
  // The whole name has to match, without regard to case: "STANDARD" selects the host's toolbar,
  // while "Standard toolbar" and an empty name each lead to a new one.
  struct Case {
    const char* name;
    bool standard;
  } cases[] = {{"Standard", true}, {"STANDARD", true}, {"Standard toolbar", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case loads a component called Bar and counts journal lines from zero, so it needs its
    // own module and host. Restart also runs the bitmap leak check of TearDown between cases.
    Restart();
    Load(std::string("  object Bar: TzebOEExplorerToolbar\n    ToolbarName = '") + c.name + "'\n  end\n");
    Start();
    EXPECT_EQ(Calls("IOEAPIObj.GetStandardToolbar()").size(), c.standard ? 1u : 0u);
    EXPECT_EQ(Calls("CoCreateInstance(OEToolbar)").size(), c.standard ? 0u : 1u);
    EXPECT_EQ(Calls("IOEToolbar.AttachToObject").size(), c.standard ? 0u : 1u);
    // The host already shows one toolbar of its own. Using it leaves the count at 1, and creating
    // another makes it 2.
    EXPECT_EQ(simulator->Toolbars().size(), c.standard ? 1u : 2u);
  }
}

TEST_F(BuildTest, ToolbarBuildSendsSizeTextPositionButtonsAndDropDowns) {
  Load(R"(  object Bar: TzebOEExplorerToolbar
    ButtonImageSize = bsLarge
    TextPosition = tpRight
    ToolbarName = 'Mine'
    Visible = False
    Controls = <
      item
        BeginGroup = True
        ToolTip = 'Opens'
        Style = bsButtonPopup
        Controls = <
          item
            Caption = 'Sub'
          end>
        Caption = 'Go'
      end>
  end
)");
  Start();
  // The order matters here, not just the set of calls. Size, style and text position go to the
  // toolbar before any button exists. Each separator is created before its button, which explains
  // the two GetID calls in a row. The first SetVisible of a button concerns its separator: 1 for
  // Go, which begins a group, and 0 for Sub, which does not. The last one shows the control
  // itself. Visible = False is sent both before and after AttachToObject.
  EXPECT_EQ(BarCalls(), (Lines{"IOEToolbar.GetID()",
                               "IOEToolbar.SetButtonSize(32, 32)",
                               "IOEToolbar.SetStyleFlag(1)",
                               "IOEToolbar.SetTextBelow(0)",
                               "IOEToolbar.CreateSeparator()",
                               "IOEToolbar.CreateButton(\"Go\", 0, 0)",
                               "IOEButton.GetID()",
                               "IOEButton.GetID()",
                               "IOEButton.SetVisible(1)",
                               "IOEButton.SetCaption(\"Go\")",
                               "IOEButton.SetEnabled(1)",
                               "IOEButton.SetTooltip(\"Opens\")",
                               "IOEButton.SetPopup(1)",
                               "IOEButton.SetVisible(1)",
                               "IOEButton.CreateSubSeparator()",
                               "IOEButton.CreateSubButton(\"Sub\", 0, 0)",
                               "IOEButton.GetID()",
                               "IOEButton.GetID()",
                               "IOEButton.SetVisible(0)",
                               "IOEButton.SetCaption(\"Sub\")",
                               "IOEButton.SetEnabled(1)",
                               "IOEButton.SetTooltip(\"\")",
                               "IOEButton.SetVisible(1)",
                               "IOEToolbar.SetVisible(0)",
                               "IOEToolbar.AttachToObject(1)",
                               "IOEToolbar.SetVisible(0)"}));
  auto* bar = Find<TzebOEExplorerToolbar>("Bar");
  TzebOEToolbarButton* go = bar->Controls()->Items(0);
  EXPECT_NE(bar->ToolbarID(), 0);
  // Module and application have to be reachable from a button and from a nested entry alike,
  // although only the bar is a direct component of the module.
  EXPECT_EQ(go->Module(), module.get());
  EXPECT_EQ(go->Controls()->Items(0)->OEApplication(), module->OEApplication());
  EXPECT_EQ(HostButton(go->ControlID()).caption, u"Go");
  EXPECT_TRUE(HostButton(go->SeparatorID()).separator);
  ASSERT_EQ(HostButton(go->ControlID()).subButtons.size(), 2u);  // its separator and the entry
  // Index 1 is the entry, because its separator was created first and takes index 0.
  EXPECT_EQ(HostButton(go->ControlID()).subButtons[1].id, go->Controls()->Items(0)->ControlID());
}

TEST_F(BuildTest, ButtonStylesDecideCheckStateAndDropDowns) {
  struct Case {
    const char* style;
    bool popupCall, subButtons, checkable;
  } cases[] = {{"bsButton", false, false, false},
               {"bsCheckedButton", false, false, true},
               {"bsButtonPopup", true, true, false},
               {"bsSplitButtonPopup", false, true, false}};
  // The stored item is the same in each case, with Checked = True and one sub-item, so any
  // difference in the calls comes from Style alone. A split button gets its sub-buttons but no
  // SetPopup(1), and a plain button sends neither its check state nor its sub-item.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Restart();
    Load(std::string(
             "  object Bar: TzebOEExplorerToolbar\n    Controls = <\n      item\n        Checked = True\n"
             "        Style = ") +
         c.style + "\n        Controls = <\n          item\n          end>\n      end>\n  end\n");
    Start();
    EXPECT_EQ(Calls("IOEButton.SetPopup(1)").size(), c.popupCall ? 1u : 0u);
    EXPECT_EQ(Calls("IOEButton.CreateSubButton").size(), c.subButtons ? 1u : 0u);
    EXPECT_EQ(BarCalls().size() > 0 && !Calls("IOEButton.SetCheckable(1)").empty(), c.checkable);
    EXPECT_EQ(Calls("IOEButton.SetChecked(1)").size(), c.checkable ? 1u : 0u);
    // The sub-item exists as a component whatever the style is. Only its host object depends on
    // the style, so code that walks Controls must expect a null HostButton.
    TzebOEToolbarButton* sub = Find<TzebOEExplorerToolbar>("Bar")->Controls()->Items(0)->Controls()->Items(0);
    EXPECT_EQ(sub->HostButton() != nullptr, c.subButtons);
  }
}

TEST_F(BuildTest, MessageWindowToolbarsAreTemplatesOfTheirKinds) {
  // The set of types becomes the number in the call: mail read counts 1 and mail compose 2, so
  // both together give 3. An empty set requests no toolbar at all. The name then chooses between
  // the standard toolbar and a new one, again by a whole match without regard to case.
  struct Case {
    const char* types;
    const char* name;
    Lines expected;
  } cases[] = {{"[]", "Mine", {}},
               {"[ibtMailCompose]", "Mine", {"IOEAPIObj.CreateMsgWndToolbar(2)"}},
               {"[ibtMailRead, ibtMailCompose]", "standard", {"IOEAPIObj.GetMsgWndStandardToolbar(3)"}},
               {"[ibtMailRead]", "Standard toolbar", {"IOEAPIObj.CreateMsgWndToolbar(1)"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.types);
    Restart();
    Load(std::string("  object Bar: TzebOEInspectorToolbar\n    ToolbarName = '") + c.name +
         "'\n    Type_ = " + c.types + "\n    Controls = <\n      item\n      end>\n  end\n");
    Start();
    // "Toolbar(" with the open bracket does not match "CoCreateInstance(OEToolbar)", where a
    // closing bracket follows the word. That call is therefore counted separately below.
    EXPECT_EQ(Calls("Toolbar("), c.expected);
    auto* bar = Find<TzebOEInspectorToolbar>("Bar");
    EXPECT_EQ(bar->HostToolbar() != nullptr, !c.expected.empty());
    EXPECT_EQ(bar->Controls()->Items(0)->HostButton() != nullptr, !c.expected.empty());
    EXPECT_EQ(Calls("CoCreateInstance(OEToolbar)").size(), 0u);
  }
}

// The four items cover a position with a group, the same position without one, no position, and
// position 0. The nested item also has a position, to show that it has no effect on a sub-item.
constexpr char kPositionsForm[] = R"(  object Menu: TzebOEExplorerMenubar
    Controls = <
      item
        Caption = 'Tools'
        Controls = <
          item
            BeginGroup = True
            Before = 3
            Caption = 'Grouped'
          end
          item
            Before = 3
            Caption = 'Plain'
          end
          item
            Caption = 'Default'
          end
          item
            Before = 0
            Caption = 'Zero'
            Controls = <
              item
                Before = 2
                Caption = 'Sub'
              end>
          end>
      end>
  end
)";

TEST_F(BuildTest, MenuItemsGoToBeforeWithTheirSeparatorsAndSubItemsInOrder) {
  Load(kPositionsForm);
  Start();
  // Before = 3 puts the separator at index 2. Grouped then goes to 3, behind its visible
  // separator, while Plain has a hidden separator and goes to 2 itself. A missing position and
  // Before = 0 both append at the end. The sub-item's Before = 2 is not sent, since CreateSubItem
  // receives only the caption.
  EXPECT_EQ(
      MenuCalls(),
      (Lines{"IOEAPIObj.GetMenu(3)", "HostMenu.InsertSeparator(2)", "HostMenu.InsertItem(\"Grouped\", 3)",
             "HostMenu.InsertSeparator(2)", "HostMenu.InsertItem(\"Plain\", 2)", "HostMenu.AddSeparator()",
             "HostMenu.AddItem(\"Default\")", "HostMenu.AddSeparator()", "HostMenu.AddItem(\"Zero\")",
             "IOEMenuItem.CreateSubSeparator()", "IOEMenuItem.CreateSubItem(\"Sub\")"}));
  TzebOEMenuItemCollection* items = Find<TzebOEExplorerMenubar>("Menu")->Controls()->Items(0)->Controls();
  // A main window has one host menu per entry, so the second id keeps its unset value of -1.
  EXPECT_EQ(items->Items(0)->ControlID2(), -1);
  EXPECT_TRUE(HostItem(items->Items(0)->SeparatorID()).visible);   // begins a group
  EXPECT_FALSE(HostItem(items->Items(1)->SeparatorID()).visible);  // hidden
  ASSERT_EQ(HostItem(items->Items(3)->ControlID()).subItems.size(), 2u);
  EXPECT_EQ(HostItem(items->Items(3)->ControlID()).subItems[1].caption, u"Sub");
  // A top-level entry only selects a menu the host already has. Nothing is created for it, and so
  // it receives no id.
  EXPECT_EQ(Find<TzebOEExplorerMenubar>("Menu")->Controls()->Items(0)->ControlID(), -1);  // entries stay
}

TEST_F(BuildTest, EntryCaptionsPickTheHostMenuOfEachWindowKind) {
  // Captions are compared without regard to case. In the main window an unknown caption falls back
  // to menu 0, and Insert counts as unknown there. In message windows the first argument is the
  // kind, 1 for read and 2 for compose, and the same caption can have a different number in each:
  // Message is 4 in one and 6 in the other. Insert and Extras reach the compose window only, so a
  // bar limited to read windows gets nothing for Format.
  struct Case {
    const char* component;
    const char* types;
    const char* caption;
    Lines menus;
  } cases[] = {
      {"TzebOEExplorerMenubar", "", "MESSAGE", {"IOEAPIObj.GetMenu(4)"}},
      {"TzebOEExplorerMenubar", "", "Extras", {"IOEAPIObj.GetMenu(0)"}},
      {"TzebOEExplorerMenubar", "", "Insert", {"IOEAPIObj.GetMenu(0)"}},
      {"TzebOEInspectorMenubar",
       "",
       "Message",
       {"IOEAPIObj.GetMsgWndMenu(1, 4)", "IOEAPIObj.GetMsgWndMenu(2, 6)"}},
      {"TzebOEInspectorMenubar",
       "",
       "help",
       {"IOEAPIObj.GetMsgWndMenu(1, 5)", "IOEAPIObj.GetMsgWndMenu(2, 7)"}},
      {"TzebOEInspectorMenubar", "", "Insert", {"IOEAPIObj.GetMsgWndMenu(2, 3)"}},
      {"TzebOEInspectorMenubar", "", "Extras", {"IOEAPIObj.GetMsgWndMenu(2, 0)"}},
      {"TzebOEInspectorMenubar",
       "    Type_ = [ibtMailCompose]\n",
       "Tools",
       {"IOEAPIObj.GetMsgWndMenu(2, 5)"}},
      {"TzebOEInspectorMenubar", "    Type_ = [ibtMailRead]\n", "Format", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.component) + " " + c.caption);
    Restart();
    Load(std::string("  object Menu: ") + c.component + "\n" + c.types + "    Controls = <\n      item\n" +
         "        Caption = '" + c.caption +
         "'\n        Controls = <\n          item\n            Caption = 'X'\n" +
         "          end>\n      end>\n  end\n");
    Start();
    EXPECT_EQ(Calls("Menu("), c.menus);
    // The item is added once to each menu that was fetched, including the fallback menu 0.
    EXPECT_EQ(Calls("HostMenu.AddItem(\"X\")").size(), c.menus.size());
    TzebOEMenuItem* item = Find<TzebOECustomMenubar>("Menu")->Controls()->Items(0)->Controls()->Items(0);
    EXPECT_EQ(item->ControlID() != -1, !c.menus.empty());
    // The second id and object are filled only when two menus were found. With Insert, only the
    // compose menu exists, and its item uses the first slot, so ControlID alone does not tell
    // which window kind it belongs to.
    EXPECT_EQ(item->ControlID2() != -1, c.menus.size() == 2);
    EXPECT_EQ(item->HostItem2() != nullptr, c.menus.size() == 2);
  }
}

TEST_F(BuildTest, AnEntryWithoutItemsAddsNothingToReadWindows) {
  Load("  object Menu: TzebOEInspectorMenubar\n  end\n");  // the eight standard entries, no items
  Start();
  // The two kinds differ for an empty entry: the read menu is not even fetched, while the compose
  // menu is fetched for all eight entries. No item or separator is added in either.
  EXPECT_EQ(Calls("GetMsgWndMenu(1"), Lines{});
  EXPECT_EQ(Calls("GetMsgWndMenu(2").size(), 8u);
  EXPECT_EQ(Calls("HostMenu.").size(), 0u);
}

TEST_F(BuildTest, WithoutTheMainObjectNothingReachesTheHost) {
  // The fault has to be set before Start, because the main object is created while the module
  // initialises.
  simulator->GetFaults().FailCreation(oeapi::CLSID_OEAPIObj);
  Load(std::string(kPositionsForm) + "  object Bar: TzebOEExplorerToolbar\n  end\n");
  Start();
  EXPECT_EQ(module->OEApplication()->OEAPIObj(), nullptr);
  for (const char* part : {"IOEAPIObj.", "IOEToolbar.", "HostMenu."}) EXPECT_EQ(Calls(part), Lines{}) << part;
  EXPECT_EQ(Calls("CoCreateInstance(OEToolbar)").size(), 0u);
  // The bar is still linked to its application object, even though that object has no host behind
  // it. Callers therefore have to test OEAPIObj for null, not OEApplication.
  EXPECT_EQ(Find<TzebOEExplorerToolbar>("Bar")->OEApplication(), module->OEApplication());
}

TEST_F(BuildTest, ObjectsTheHostDoesNotGiveLeaveControlsUnbuilt) {
  // Here the calls are made but yield no object, unlike a failed creation of the main object. The
  // control keeps -1 as its id, and its children are skipped because they have no parent to be
  // created in.
  simulator->GetFaults().AnswerNothing("IOEToolbar.CreateButton");
  simulator->GetFaults().AnswerNothing("IOEAPIObj.GetMenu");
  Load(std::string(kPositionsForm) +
       "  object Bar: TzebOEExplorerToolbar\n    Controls = <\n      item\n        Style = bsButtonPopup\n"
       "        Controls = <\n          item\n          end>\n      end>\n  end\n");
  Start();
  TzebOEToolbarButton* button = Find<TzebOEExplorerToolbar>("Bar")->Controls()->Items(0);
  EXPECT_EQ(button->HostButton(), nullptr);
  EXPECT_EQ(button->ControlID(), -1);
  EXPECT_EQ(Calls("CreateSub").size(), 0u);
  EXPECT_EQ(Calls("HostMenu.").size(), 0u);
  button->SetEnabled(false);  // stored only
  EXPECT_FALSE(button->Enabled());
}

// Both bars have the same shape: item 0 begins a group and has a plain style, item 1 has the
// checked style. The tests using this form depend on those indexes.
constexpr char kLiveForm[] = R"(  object Bar: TzebOEExplorerToolbar
    Controls = <
      item
        BeginGroup = True
        Caption = 'Go'
      end
      item
        Style = bsCheckedButton
        Caption = 'Check'
      end>
  end
  object Menu: TzebOEExplorerMenubar
    Controls = <
      item
        Caption = 'File'
        Controls = <
          item
            BeginGroup = True
            Caption = 'Item'
          end
          item
            Style = misCheckedButton
            Caption = 'Check'
          end>
      end>
  end
)";

TEST_F(BuildTest, PropertyWritesReachTheLiveObjectsAndUnchangedOnesMakeNoCall) {
  Load(kLiveForm);
  Start();
  TzebOEToolbarButton* go = Find<TzebOEExplorerToolbar>("Bar")->Controls()->Items(0);
  TzebOEMenuItem* item = Find<TzebOEExplorerMenubar>("Menu")->Controls()->Items(0)->Controls()->Items(0);
  // This table lets one list of steps run on a button and on a menu item. The lookups take an id,
  // so they can be asked about the control or its separator, and they read the host afresh on each
  // call.
  struct Control {
    TzebOECustomControl* control;
    std::function<bool(int32_t)> visible, enabled;
    std::function<std::u16string()> caption;
  } controls[] = {
      {go, [&](int32_t id) { return HostButton(id).visible; },
       [&](int32_t id) { return HostButton(id).enabled; },
       [&] { return HostButton(go->ControlID()).caption; }},
      {item, [&](int32_t id) { return HostItem(id).visible; },
       [&](int32_t id) { return HostItem(id).enabled; }, [&] { return HostItem(item->ControlID()).caption; }},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.control->ClassName());
    TzebOECustomControl& x = *c.control;
    const std::string prefix = x.ClassName() == "TzebOEMenuItem" ? "IOEMenuItem." : "IOEButton.";
    // Clearing the journal first means the expected list is exactly what this one write caused, in
    // order. An empty list asserts that the write made no call on this interface.
    auto step = [&](auto&& write, Lines expected) {
      simulator->GetJournal().Clear();
      write();
      EXPECT_EQ(Calls(prefix), expected);
    };
    // One write gives two calls, because the separator follows its control's enabled state.
    step([&] { x.SetEnabled(false); }, {prefix + "SetEnabled(0)", prefix + "SetEnabled(0)"});
    EXPECT_FALSE(c.enabled(x.ControlID()));
    EXPECT_FALSE(c.enabled(x.SeparatorID()));
    step([&] { x.SetEnabled(false); }, {});
    step([&] { x.SetVisible(false); }, {prefix + "SetVisible(0)", prefix + "SetVisible(0)"});
    EXPECT_FALSE(c.visible(x.SeparatorID()));
    step([&] { x.SetVisible(true); }, {prefix + "SetVisible(1)", prefix + "SetVisible(1)"});
    EXPECT_TRUE(c.visible(x.SeparatorID()));
    // Ending the group hides the separator only; the control stays as it was, so a single call is
    // enough.
    step([&] { x.SetBeginGroup(false); }, {prefix + "SetVisible(0)"});
    EXPECT_FALSE(c.visible(x.SeparatorID()));
    EXPECT_TRUE(c.visible(x.ControlID()));
    step([&] { x.SetVisible(false); }, {prefix + "SetVisible(0)", prefix + "SetVisible(0)"});
    // With BeginGroup off, showing the control again must not bring its separator back. The
    // control receives 1 and the separator 0, whereas the same write gave 1 and 1 while the group
    // was on.
    step([&] { x.SetVisible(true); }, {prefix + "SetVisible(1)", prefix + "SetVisible(0)"});
    EXPECT_FALSE(c.visible(x.SeparatorID()));
    step([&] { x.SetCaption(u"New"); }, {prefix + "SetCaption(\"New\")"});
    EXPECT_EQ(c.caption(), u"New");
    step([&] { x.SetCaption(u"New"); }, {});
    step([&] { x.SetChecked(true); }, {});  // not a checked style
    EXPECT_FALSE(x.Checked());
  }
}

TEST_F(BuildTest, CheckedGoesToCheckedStylesAndIsReadFromTheHost) {
  Load(kLiveForm);
  Start();
  TzebOEToolbarButton* button = Find<TzebOEExplorerToolbar>("Bar")->Controls()->Items(1);
  TzebOEMenuItem* item = Find<TzebOEExplorerMenubar>("Menu")->Controls()->Items(0)->Controls()->Items(1);
  EXPECT_TRUE(HostButton(button->ControlID()).checkable);
  EXPECT_TRUE(HostItem(item->ControlID()).checkable);
  simulator->GetJournal().Clear();
  button->SetChecked(true);
  item->SetChecked(true);
  EXPECT_EQ(Calls("Checked"), (Lines{"IOEButton.SetChecked(1)", "IOEMenuItem.SetChecked(1)"}));
  EXPECT_TRUE(HostButton(button->ControlID()).checked);
  // The user unchecks them in the host: a read fetches the host's state.
  button->HostButton()->SetChecked(0);
  // This write and the one above go straight to the host objects and bypass the components, so a
  // value stored by SetChecked(true) would be out of date.
  item->HostItem()->SetChecked(0);
  // Without this clear, the two direct SetChecked(0) calls would also match "Checked" below.
  simulator->GetJournal().Clear();
  EXPECT_FALSE(button->Checked());
  EXPECT_FALSE(item->Checked());
  EXPECT_EQ(Calls("Checked"), (Lines{"IOEButton.GetChecked()", "IOEMenuItem.GetChecked()"}));
  simulator->GetJournal().Clear();
  button->SetToolTip(u"Tip");
  button->SetToolTip(u"Tip");
  EXPECT_EQ(Calls("IOEButton."), Lines{"IOEButton.SetTooltip(\"Tip\")"});
}

// A 3x2 glyph: top row white, pure red, blue; bottom row white (the bottom-left pixel), green, pure red.
void PaintGlyph(vcl::TBitmap& glyph) {
  glyph.SetSize(3, 2);
  const COLORREF pixels[2][3] = {{RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 0, 255)},
                                 {RGB(255, 255, 255), RGB(0, 255, 0), RGB(255, 0, 0)}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) glyph.SetPixel(x, y, pixels[y][x]);
}

TEST_F(BuildTest, PutImageMakesTheTransparentColourPureRedAndMovesPureRedOff) {
  Load(kLiveForm);
  Start();
  TzebOEToolbarButton* go = Find<TzebOEExplorerToolbar>("Bar")->Controls()->Items(0);
  // A COLORREF holds red in its low byte, so pure red is simply 255. R2 is the slightly darker red
  // that replaces it.
  const COLORREF W = RGB(255, 255, 255), B = RGB(0, 0, 255), G = RGB(0, 255, 0), R = 255, R2 = 233;
  // In the first case the bottom-left pixel is white, so both white pixels turn pure red and the
  // two pixels that were red become 233. With blue as the transparent colour, white stays and only
  // the blue pixel changes. When pure red itself is given, its pixels still move to 233 and none
  // is left transparent. The last value has the high bit set and so equals no pixel, though its
  // low bytes are white.
  struct Case {
    const char* what;
    int32_t transparent;
    std::vector<COLORREF> picture;  // rows from the top
  } cases[] = {
      {"from the bottom-left pixel", kDefaultColor, {R, R2, B, R, G, R2}},
      {"blue", static_cast<int32_t>(B), {W, R2, R, W, G, R2}},
      {"pure red makes nothing transparent", 255, {W, R2, B, W, G, R2}},
      {"a system colour value matches no pixel", static_cast<int32_t>(0x80000000 | W), {W, R2, B, W, G, R2}}};
  vcl::TBitmap glyph;
  PaintGlyph(glyph);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The colour is set before the journal is cleared, so the two picture calls counted below come
    // from SetGlyph alone.
    go->SetImageTransparentColor(c.transparent);
    simulator->GetJournal().Clear();
    go->SetGlyph(&glyph);
    EXPECT_EQ(Calls("Picture"),
              (Lines{"IOEButton.SetPicture(picture 3x2)", "IOEButton.SetPicture2(picture 3x2)"}));
    EXPECT_EQ(HostButton(go->ControlID()).picture, c.picture);
  }
  EXPECT_EQ(go->Glyph()->Pixels(1, 0), R);  // the glyph itself keeps its colours
}

TEST_F(BuildTest, ImageListPicturesByIndexAndNoneOutOfRange) {
  // The list is created and named before Load, because the form's "Images = Images" refers to it
  // by that name.
  auto* images = vcl::CreateComponent<vcl::TImageList>(module.get());
  images->SetName("Images");
  vcl::TBitmap strip;
  // At 16 by 16 per image, a strip of 32 by 16 gives indexes 0 and 1.
  strip.SetSize(32, 16);  // two images
  images->Add(strip);
  Load(
      "  object Bar: TzebOEExplorerToolbar\n    Images = Images\n    Controls = <\n      item\n"
      "        ImageIndex = 1\n      end>\n  end\n");
  Start();
  EXPECT_EQ(Calls("Picture"),
            (Lines{"IOEButton.SetPicture(picture 16x16)", "IOEButton.SetPicture2(picture 16x16)"}));
  TzebOEToolbarButton* button = Find<TzebOEExplorerToolbar>("Bar")->Controls()->Items(0);
  struct Case {
    int32_t index;
    const char* picture;
  } cases[] = {{2, "nil"}, {0, "picture 16x16"}, {-1, "nil"}};
  // Index 2 is one past the end and -1 means no image. Both still make the two calls, with nil, so
  // that the picture shown before is removed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    simulator->GetJournal().Clear();
    button->SetImageIndex(c.index);
    EXPECT_EQ(Calls("Picture"), (Lines{std::string("IOEButton.SetPicture(") + c.picture + ")",
                                       std::string("IOEButton.SetPicture2(") + c.picture + ")"}));
  }
  // A valid index is set first, so the nil pictures below can only come from the list being gone.
  // Freeing the list also resets the toolbar's reference to it, which would otherwise dangle.
  button->SetImageIndex(1);
  images->Free();
  EXPECT_EQ(Find<TzebOEExplorerToolbar>("Bar")->Images(), nullptr);
  simulator->GetJournal().Clear();
  button->PutImage();
  EXPECT_EQ(Calls("Picture"), (Lines{"IOEButton.SetPicture(nil)", "IOEButton.SetPicture2(nil)"}));
}

TEST_F(BuildTest, ClicksRunOnClickOnceAtATimeAndErrorsGoToTheModule) {
  module->SetOnError(TzebOEError(module.get(), &TBarsModule::ModuleError));
  Load(R"(  object Bar: TzebOEExplorerToolbar
    Controls = <
      item
        OnClick = ItemClick
        Caption = 'Go'
      end>
  end
  object Menu: TzebOEExplorerMenubar
    Controls = <
      item
        Caption = 'Message'
        Controls = <
          item
            OnClick = ItemClick
            Caption = 'Do'
          end>
      end>
  end
)");
  Start();
  ASSERT_TRUE(simulator->ClickMenuItem("Message/Do"));
  ASSERT_TRUE(simulator->ClickToolbarButton(u"Go"));
  EXPECT_EQ(module->log, (Lines{"click Do", "click Go"}));
  module->log.clear();
  // The handler logs the click before it throws, hence "click Do" ahead of the error line. The
  // following click without an error shows that the exception did not leave the control marked as
  // being in a click.
  module->raise = true;
  simulator->ClickMenuItem("Message/Do");
  module->raise = false;
  simulator->ClickMenuItem("Message/Do");
  EXPECT_EQ(module->log, (Lines{"click Do", "error click failed", "click Do"}));
  module->log.clear();
  // The handler now clicks its own control from inside the click. The nested call is dropped,
  // which gives one log line; if it were let through, the handler would call itself without end.
  module->clickAgain = true;
  simulator->ClickToolbarButton(u"Go");
  EXPECT_EQ(module->log, Lines{"click Go"});
  EXPECT_FALSE(Find<TzebOEExplorerToolbar>("Bar")->Controls()->Items(0)->InClick());
}

TEST_F(BuildTest, ToolbarEnabledReachesTopLevelButtonsAndVisibleIsAlwaysSent) {
  Load(R"(  object Bar: TzebOEExplorerToolbar
    Controls = <
      item
        Style = bsButtonPopup
        Controls = <
          item
          end>
      end
      item
      end>
  end
)");
  Start();
  auto* bar = Find<TzebOEExplorerToolbar>("Bar");
  simulator->GetJournal().Clear();
  bar->SetEnabled(false);
  // The toolbar has no enabled call of its own in the journal; the value is passed to its buttons
  // instead. The nested button keeps its own state.
  EXPECT_EQ(Calls("SetEnabled(0)").size(), 4u);  // two buttons and their separators, no sub-button
  EXPECT_FALSE(HostButton(bar->Controls()->Items(1)->ControlID()).enabled);
  EXPECT_TRUE(HostButton(bar->Controls()->Items(0)->Controls()->Items(0)->ControlID()).enabled);
  EXPECT_EQ(Calls("IOEToolbar."), Lines{});
  simulator->GetJournal().Clear();
  // The toolbar is already visible, yet the value is sent again. Controls behave differently and
  // skip a write that changes nothing.
  bar->SetVisible(true);
  bar->SetVisible(false);
  EXPECT_EQ(Calls("IOEToolbar."), (Lines{"IOEToolbar.SetVisible(1)", "IOEToolbar.SetVisible(0)"}));
}

TEST_F(BuildTest, DeleteRemovesTheSeparatorThenTheControlAndFreesIt) {
  Load(kLiveForm);
  Start();
  TzebOEToolbarButtonCollection* buttons = Find<TzebOEExplorerToolbar>("Bar")->Controls();
  TzebOEMenuItemCollection* items = Find<TzebOEExplorerMenubar>("Menu")->Controls()->Items(0)->Controls();
  // The ids are read first because Delete frees the control, and its pointer must not be used
  // afterwards.
  const int32_t buttonId = buttons->Items(0)->ControlID();
  const int32_t itemId = items->Items(0)->ControlID();
  simulator->GetJournal().Clear();
  buttons->Items(0)->Delete();
  items->Items(0)->Delete();
  // Each Delete gives two calls, one for the separator and one for the control, so nothing of the
  // pair remains in the host.
  EXPECT_EQ(Calls("Destroy"), (Lines{"IOEButton.Destroy()", "IOEButton.Destroy()", "IOEMenuItem.Destroy()",
                                     "IOEMenuItem.Destroy()"}));
  EXPECT_EQ(buttons->Count(), 1);
  EXPECT_EQ(items->Count(), 1);
  EXPECT_EQ(buttons->Items(0)->Caption(), u"Check");
  // Index 1 is the form's own toolbar, since index 0 is the one the host starts with.
  EXPECT_EQ(simulator->Toolbars()[1].buttons.size(), 2u);  // the second button and its separator
  for (const sim::MenuView& menu : simulator->Menus())
    for (const sim::MenuEntryView& entry : menu.entries) EXPECT_NE(entry.id, itemId);
  EXPECT_NE(buttonId, -1);
}

TEST_F(BuildTest, AWindowCopyWithoutAnImageOfItsOwnLeavesTheTemplatesPicture) {
  Load(R"(  object Bar: TzebOEInspectorToolbar
    Controls = <
      item
        ImageIndex = 0
      end>
  end
)");
  auto* images = vcl::CreateComponent<vcl::TImageList>(module.get());
  images->SetName("Images");
  vcl::TBitmap image;
  image.SetSize(16, 16);
  images->Add(image);
  // The form has an ImageIndex but no Images, so the list is assigned here, before Start, for the
  // template to send its picture while it is built.
  Find<TzebOEInspectorToolbar>("Bar")->SetImages(images);
  Start();
  auto* bar = Find<TzebOEInspectorToolbar>("Bar");
  // The open bracket keeps SetPicture2 out of the count.
  EXPECT_EQ(Calls("IOEButton.SetPicture(").size(), 1u);
  vcl::TOwned<TzebOEInspectorToolbar> window = TzebOEInspectorToolbar::CreateWindowCopy(*bar);
  TzebOEToolbarButton* copy = window->Controls()->Items(0);
  // Bound to a host button (as a window's binding does), the copy keeps the template's picture there.
  copy->ConnectButton(bar->Controls()->Items(0)->HostButton()->DefaultInterface().get());
  simulator->GetJournal().Clear();
  // Going to -1 and back to 0 makes both writes real changes, so the missing calls are not
  // explained by an unchanged value. An image from a list does not count as the copy's own; the
  // glyph set further down does, and it is sent.
  copy->SetImageIndex(-1);
  copy->SetImageIndex(0);
  EXPECT_EQ(Calls("Picture"), Lines{});
  vcl::TBitmap glyph;
  PaintGlyph(glyph);
  copy->SetGlyph(&glyph);
  EXPECT_EQ(Calls("Picture"),
            (Lines{"IOEButton.SetPicture(picture 3x2)", "IOEButton.SetPicture2(picture 3x2)"}));
}

}  // namespace
}  // namespace bars_test
