// Command-bar components as data: defaults, the Checked and ControlTag rules, per-window copies, the
// collections' lookups and attributes, the owner rules, toolbar lists and the image list's removal.
#include <regex>

#include "BarsFixture.h"
#include "vcl/ImgList.h"
#include "zeb/Ownership.h"

namespace bars_test {
namespace {

using namespace zeb;

// Tests command-bar components as plain data, without building them into the host. None of the
// tests calls Start, so host objects stay null and ids keep -1 unless a test sets them by hand. A
// test creates components on the module, changes them, and reads the result back from the object,
// its copy or the collection that holds it. The module owns what NewToolbar and NewMenubar create,
// so the returned pointers are valid only until the component or the module is freed.
class ControlsTest : public BarsTest {
 protected:
  TzebOEExplorerToolbar* NewToolbar() { return vcl::CreateComponent<TzebOEExplorerToolbar>(module.get()); }
  TzebOEExplorerMenubar* NewMenubar() { return vcl::CreateComponent<TzebOEExplorerMenubar>(module.get()); }
};

TEST_F(ControlsTest, NewControlsHaveTheirDefaultsAFreshTagAndNoHostObjects) {
  TzebOEExplorerMenubar* menubar = NewMenubar();
  // A new menu bar already has its standard entries, so Items(4) exists at once. The default
  // caption is numbered within its own collection: the third item added here ends in 3, and the
  // first button elsewhere ends in 1.
  TzebOEMenuItem* third = menubar->Controls()->Items(4)->Controls()->Add();
  third = menubar->Controls()->Items(4)->Controls()->Add();
  third = menubar->Controls()->Items(4)->Controls()->Add();
  EXPECT_EQ(third->Caption(), u"zebOEMenuItem3");
  TzebOEToolbarButton* button = NewToolbar()->Controls()->Add();
  EXPECT_EQ(button->Caption(), u"zebOEToolbarButton1");
  const std::regex guid("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
  EXPECT_TRUE(std::regex_match(third->ControlTag(), guid)) << third->ControlTag();
  EXPECT_TRUE(std::regex_match(button->ControlTag(), guid)) << button->ControlTag();
  // Tags have to differ between controls, since a tag identifies one control; the pattern alone
  // would also accept a constant.
  EXPECT_NE(third->ControlTag(), button->ControlTag());
  for (TzebOECustomControl* c :
       {static_cast<TzebOECustomControl*>(third), static_cast<TzebOECustomControl*>(button)}) {
    EXPECT_EQ(c->ControlID(), -1);
    EXPECT_EQ(c->SeparatorID(), -1);
    EXPECT_EQ(c->ControlID2(), -1);
    EXPECT_EQ(c->SeparatorID2(), -1);
    EXPECT_TRUE(c->Enabled());
    EXPECT_TRUE(c->Visible());
    EXPECT_FALSE(c->BeginGroup());
    EXPECT_FALSE(c->Checked());
    EXPECT_EQ(c->OwningComponent(),
              c == third ? static_cast<vcl::TComponent*>(menubar) : button->OwningComponent());
  }
  EXPECT_EQ(third->Before(), -1);
  EXPECT_EQ(third->Style(), misButton);
  EXPECT_EQ(button->ImageIndex(), -1);
  EXPECT_EQ(button->ImageTransparentColor(), 0x20000000);
  EXPECT_TRUE(button->Glyph()->Empty());
  EXPECT_EQ(button->Style(), bsButton);
}

TEST_F(ControlsTest, CheckedIsOnlyTakenByCheckedStylesExceptWhileLoading) {
  TzebOEToolbarButton* button = NewToolbar()->Controls()->Add();
  TzebOEMenuItem* item = NewMenubar()->Controls()->Items(0)->Controls()->Add();
  // Under the default style the write is dropped silently, with no exception, so a caller has to
  // set the style first.
  button->SetChecked(true);
  item->SetChecked(true);
  EXPECT_FALSE(button->Checked());
  EXPECT_FALSE(item->Checked());
  button->SetStyle(bsCheckedButton);
  item->SetStyle(misCheckedButton);
  button->SetChecked(true);
  item->SetChecked(true);
  EXPECT_TRUE(button->Checked());
  EXPECT_TRUE(item->Checked());
  // In a stored form Checked comes before Style.
  Load(
      "  object Bar: TzebOEExplorerToolbar\n    Controls = <\n      item\n        Checked = True\n"
      "      end>\n  end\n");
  // The item has no Style line and ends with the default style, yet Checked is kept. While a form
  // loads the value has to be taken as it comes, because the style that permits it may be read
  // later.
  EXPECT_TRUE(Find<TzebOEExplorerToolbar>("Bar")->Controls()->Items(0)->Checked());
}

TEST_F(ControlsTest, ControlTagKeepsItsValueForAnEmptyTextAndAsksTheDesigner) {
  TzebOEToolbarButton* button = NewToolbar()->Controls()->Add();
  const std::string tag = button->ControlTag();
  button->SetControlTag("");
  EXPECT_EQ(button->ControlTag(), tag);
  // Outside design mode a non-empty text is taken without a question, so this write adds nothing
  // to the two boxes counted below.
  button->SetControlTag("mine");
  EXPECT_EQ(button->ControlTag(), "mine");

  std::vector<std::string> asked;
  int answer = IDNO;
  // The responder captures answer by reference, so changing the variable later changes what the
  // next message box returns.
  winsim::control::SetMessageBoxResponder([&](const winsim::control::MessageBoxRecord& box) {
    asked.push_back(box.text);
    return answer;
  });
  module->SetDesigning(true);
  button->SetControlTag("refused");
  EXPECT_EQ(button->ControlTag(), "mine");
  answer = IDYES;
  button->SetControlTag("agreed");
  EXPECT_EQ(button->ControlTag(), "agreed");
  // This has to be an ASSERT, because asked[0] is read next and would be out of range if no box
  // had appeared.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(
      asked[0],
      "The ControlTag property is generated automatically and will be used by\r\nZebworks when the control "
      "is refreshed. Do you want to change it?");
}

TEST_F(ControlsTest, CopiesTakeTheTemplatesStateButNotItsTagGlyphOrHostObjects) {
  TzebOEInspectorToolbar* toolbar = vcl::CreateComponent<TzebOEInspectorToolbar>(module.get());
  TzebOEToolbarButton* source = toolbar->Controls()->Add();
  source->SetCaption(u"Go");
  source->SetTag(7);
  source->SetStyle(bsButtonPopup);
  source->SetToolTip(u"tip");
  source->SetImageIndex(2);
  // The id is set by hand so that its transfer to the copy can be seen without a host.
  source->SetControlID(40);
  // The source needs a glyph with a size; otherwise the empty glyph of the copy would prove
  // nothing.
  source->Glyph()->SetSize(2, 2);
  source->Controls()->Add()->SetCaption(u"Sub");
  source->Controls()->Items(0)->Controls()->Add()->SetCaption(u"Deep");
  source->SetOnClick(vcl::TNotifyEvent(module.get(), &TBarsModule::ItemClick));
  toolbar->SetToolbarName(u"Tools");
  toolbar->SetButtonImageSize(bsLarge);

  // The copy has no owner, so the TOwned must keep it alive and free it. It still finds the
  // module, which its controls need for their handlers.
  vcl::TOwned<TzebOEInspectorToolbar> window = TzebOEInspectorToolbar::CreateWindowCopy(*toolbar);
  EXPECT_TRUE(window->IsWindowCopy());
  EXPECT_EQ(window->Owner(), nullptr);
  EXPECT_EQ(window->ToolbarName(), u"Tools");
  // The toolbar's name is carried over but not its button size, which falls back to bsSmall
  // although the template has bsLarge.
  EXPECT_EQ(window->ButtonImageSize(), bsSmall);
  EXPECT_EQ(window->Module(), module.get());
  ASSERT_EQ(window->Controls()->Count(), 1);
  TzebOEToolbarButton* copy = window->Controls()->Items(0);
  EXPECT_EQ(copy->Caption(), u"Go");
  // Two similar names behave differently: ControlTag is carried over and matches the template,
  // while the numeric Tag starts again at 0.
  EXPECT_EQ(copy->ControlTag(), source->ControlTag());
  EXPECT_EQ(copy->Tag(), 0);
  EXPECT_EQ(copy->Style(), bsButtonPopup);
  EXPECT_EQ(copy->ToolTip(), u"tip");
  EXPECT_EQ(copy->ImageIndex(), 2);
  EXPECT_EQ(copy->ControlID(), 40);
  EXPECT_TRUE(copy->Glyph()->Empty());
  EXPECT_EQ(copy->HostButton(), nullptr);
  EXPECT_TRUE(copy->OnClick() == source->OnClick());
  ASSERT_EQ(copy->Controls()->Count(), 1);
  // Copying goes down the whole tree, here to the second level below the button.
  EXPECT_EQ(copy->Controls()->Items(0)->Controls()->Items(0)->Caption(), u"Deep");
  // Without a host button a copy's image changes store the values and send nothing.
  copy->SetImageIndex(5);
  copy->Glyph()->SetSize(3, 3);
  EXPECT_EQ(copy->ImageIndex(), 5);
  // CreateCopy takes no controls along, unlike CreateWindowCopy above, so the two cannot be
  // exchanged.
  EXPECT_TRUE(TzebOEInspectorToolbar::CreateCopy(*toolbar)->Controls()->Count() == 0);

  TzebOEInspectorMenubar* menubar = vcl::CreateComponent<TzebOEInspectorMenubar>(module.get());
  TzebOEMenuItem* item = menubar->Controls()->Items(6)->Controls()->Add();
  item->SetBefore(3);
  item->SetStyle(misCheckedButton);
  item->SetTag(9);
  item->Controls()->Add()->SetCaption(u"Sub");
  // A menu bar made for a window has an empty type set but still gets its eight entries, so index
  // 6 is valid as a target.
  vcl::TOwned<TzebOEInspectorMenubar> own = TzebOEInspectorMenubar::CreateForWindow(nullptr);
  EXPECT_TRUE(own->Type_().Empty());
  ASSERT_EQ(own->Controls()->Count(), 8);
  // The first argument is the collection that receives the copy. The copy belongs to that
  // collection's menu bar, not to the source's, and it brings its sub-items with it.
  TzebOEMenuItem* itemCopy = TzebOEMenuItem::CreateCopy(own->Controls()->Items(6)->Controls(), *item);
  EXPECT_EQ(itemCopy->Before(), 3);
  EXPECT_EQ(itemCopy->Style(), misCheckedButton);
  EXPECT_EQ(itemCopy->Tag(), 0);
  EXPECT_EQ(itemCopy->Controls()->Items(0)->Caption(), u"Sub");
  EXPECT_EQ(itemCopy->OwningComponent(), own.get());
}

TEST_F(ControlsTest, FindByIdSearchesDepthFirstInPreOrder) {
  TzebOEToolbarButtonCollection* top = NewToolbar()->Controls();
  TzebOEToolbarButton* a = top->Add();
  TzebOEToolbarButton* a1 = a->Controls()->Add();
  TzebOEToolbarButton* a11 = a1->Controls()->Add();
  TzebOEToolbarButton* b = top->Add();
  for (auto* c : {a, a1, a11, b})
    c->SetControlID(static_cast<int32_t>(reinterpret_cast<intptr_t>(c) & 0xFFFF) + 10);
  a->SetControlID(1);
  a1->SetControlID(2);
  // a11 and b share id 3 on purpose. The search goes into the children of a before it moves on to
  // b, so a11 is found first.
  a11->SetControlID(3);
  b->SetControlID(3);
  struct Case {
    int32_t id;
    TzebOECustomControl* found;
  } cases[] = {{3, a11}, {2, a1}, {1, a}, {99, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(top->FindByID(c.id), c.found);
  }
  a11->SetControlID(-1);
  EXPECT_EQ(top->FindByID(3), b);
  // The value -1 is compared like any other id, so a search for it returns the first control
  // without a host object. Callers should exclude -1 themselves.
  EXPECT_EQ(top->FindByID(-1), a11);
  // Only ControlID is searched; a separator's id finds nothing.
  b->SetSeparatorID(50);
  EXPECT_EQ(top->FindByID(50), nullptr);
  EXPECT_EQ(b->Controls()->FindByID(-1), nullptr);
  // Two top-level controls make 0 and 1 the valid indexes, and the nested ones do not count.
  EXPECT_THROW(top->Items(2), vcl::EListError);
}

TEST_F(ControlsTest, AttributeTableNamesTypeAndCaption) {
  TzebOEToolbarButtonCollection* buttons = NewToolbar()->Controls();
  const TzebOEButtonStyle styles[] = {bsButton, bsCheckedButton, bsButtonPopup, bsSplitButtonPopup};
  const char16_t* names[] = {u"Button", u"CheckedButton", u"ButtonPopup", u"SplitButtonPopup"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // One button is added per pass, so item i has style i, and four items remain for the checks
    // after the loop.
    buttons->Add()->SetStyle(styles[i]);
    EXPECT_EQ(buttons->GetItemAttr(1, i), names[i]);
  }
  EXPECT_EQ(buttons->GetAttrCount(), 3);
  EXPECT_EQ(buttons->GetAttr(0) + buttons->GetAttr(1) + buttons->GetAttr(2), u"NameTypeCaption");
  EXPECT_EQ(buttons->GetAttr(3), u"");
  // The name column joins the index and the class name, so item 3 gives "3 - TzebOEToolbarButton".
  // A column past the last one gives an empty text and no exception.
  EXPECT_EQ(buttons->GetItemAttr(0, 3), u"3 - TzebOEToolbarButton");
  EXPECT_EQ(buttons->GetItemAttr(2, 3), u"zebOEToolbarButton4");
  EXPECT_EQ(buttons->GetItemAttr(3, 3), u"");
  TzebOEMenuItemCollection* items = NewMenubar()->Controls();
  items->Items(1)->SetStyle(misCheckedButton);
  EXPECT_EQ(items->GetItemAttr(1, 0) + u"/" + items->GetItemAttr(1, 1), u"Button/CheckedButton");
  EXPECT_EQ(items->GetItemAttr(2, 4), u"Message");
}

TEST_F(ControlsTest, AControlOfAnotherClassIsRefusedByACollection) {
  TzebOEToolbarButtonCollection* buttons = NewToolbar()->Controls();
  try {
    // The constructor itself registers the item with its collection, so the refusal has to come
    // from there. The count of 0 afterwards shows that no half-made item stays behind.
    TzebOEMenuItem item(buttons);
    ADD_FAILURE() << "a menu item went into a button collection";
  } catch (const vcl::EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "A TzebOEMenuItem cannot be an item of a TzebOEToolbarButtonCollection");
  }
  EXPECT_EQ(buttons->Count(), 0);
  // The lowest index accepted is -1, which means no image. Add has already succeeded when the
  // exception is thrown.
  EXPECT_THROW(buttons->Add()->SetImageIndex(-2), vcl::EInvalidOperation);
}

TEST_F(ControlsTest, BarsBelongOnAModuleAndTheMainMenubarIsUnique) {
  vcl::TComponent other(nullptr);
  // Code 30721 stands for a wrong or missing owner and 30722 for a second main menu bar. A missing
  // owner appears as "nil" in the message.
  struct Case {
    const char* what;
    std::function<void()> create;
    std::string message;
    HRESULT code;
  } cases[] = {
      {"toolbar without owner", [] { vcl::Create<TzebOEExplorerToolbar>(nullptr); },
       "The TzebOEExplorerToolbar class can not be contained in the nil class.", 30721},
      {"toolbar on a component", [&] { vcl::CreateComponent<TzebOEInspectorToolbar>(&other); },
       "The TzebOEInspectorToolbar class can not be contained in the TComponent class.", 30721},
      {"menu bar on a component", [&] { vcl::CreateComponent<TzebOEInspectorMenubar>(&other); },
       "The TzebOEInspectorMenubar class can not be contained in the TComponent class.", 30721},
      {"menu bar without owner", [] { vcl::Create<TzebOEExplorerMenubar>(nullptr); },
       "The TzebOEExplorerMenubar class can not be contained in the nil class.", 30721},
      {"second main menu bar", [&] { NewMenubar(); },
       "There can be only one instance of TzebOEExplorerMenubar in the module!", 30722},
  };
  // The first menu bar is made before the loop because the cases run only when create is called;
  // the last case then meets an existing one.
  NewMenubar();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.create();
      ADD_FAILURE() << "not refused";
    } catch (const vcl::EOleSysError& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.ErrorCode(), c.code);
    }
  }
  // A refused component must not stay in its owner's list, so the plain component has none and the
  // module has only the first menu bar.
  EXPECT_EQ(other.ComponentCount(), 0);
  EXPECT_EQ(module->ComponentCount(), 1);
  // The limit of one applies to the main menu bar only; two message-window menu bars are accepted
  // on the same module.
  vcl::CreateComponent<TzebOEInspectorMenubar>(module.get());
  vcl::CreateComponent<TzebOEInspectorMenubar>(module.get());
  EXPECT_EQ(module->ComponentCount(), 3);
  EXPECT_EQ(module->Components(1)->ClassName(), "TzebOEInspectorMenubar");
  auto* menubar = static_cast<TzebOEInspectorMenubar*>(module->Components(1));
  EXPECT_TRUE(menubar->Type_() == (TzebOEInspectorBarTypes{ibtMailRead, ibtMailCompose}));
  EXPECT_EQ(menubar->Controls()->Items(3)->Caption(), u"Insert");
}

TEST_F(ControlsTest, DesignedToolbarsAreNamedAfterTheirClassAndNumber) {
  module->SetDesigning(true);
  vcl::CreateComponent<TzebOEInspectorToolbar>(module.get());
  vcl::CreateComponent<TzebOEExplorerToolbar>(module.get());
  auto* second = vcl::CreateComponent<TzebOEInspectorToolbar>(module.get());
  // The number counts toolbars of the same class. This is the third component on the module but
  // the second inspector toolbar, so it ends in 2.
  EXPECT_EQ(second->ToolbarName(), u"zebOEInspectorToolbar2");
  module->SetDesigning(false);
  EXPECT_EQ(NewToolbar()->ToolbarName(), u"");
}

TEST_F(ControlsTest, ListsOwnTheirToolbarsAndAFreedToolbarLeavesItsList) {
  TzebOEExplorerToolbars list(nullptr);
  TzebOEExplorerToolbar* first = NewToolbar();
  TzebOEExplorerToolbar* second = NewToolbar();
  TzebOEExplorerToolbar* third = NewToolbar();
  first->SetToolbarName(u"Same");
  second->SetToolbarName(u"Same");
  // Here first is added twice, and the count of 3 shows that a second Add of the same toolbar
  // changes nothing.
  for (auto* t : {first, second, third, first}) list.Add(t);
  EXPECT_EQ(list.Count(), 3);
  // With equal names the earliest in the list wins. Unlike the check for the standard toolbar,
  // this comparison minds case.
  EXPECT_EQ(list.FindByName(u"Same"), first);
  EXPECT_EQ(list.FindByName(u"same"), nullptr);
  EXPECT_EQ(list.GetInspector(), nullptr);
  first->Free();
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.FindByName(u"Same"), second);
  EXPECT_EQ(module->ComponentCount(), 2);
  {
    TzebOEExplorerToolbars other(nullptr);
    // A toolbar is in one list at a time, so Add takes it out of the old list and sets its
    // OwnerList.
    other.Add(second);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(second->OwnerList(), &other);
  }
  // The inner list has gone out of scope and freed second with it, which also removed that toolbar
  // from the module. Only third is left in both places.
  EXPECT_EQ(module->ComponentCount(), 1);
  EXPECT_EQ(list.Items(0), third);
  EXPECT_THROW(list.Items(1), vcl::EListError);
}

TEST_F(ControlsTest, ARemovedImageListIsForgotten) {
  TzebOEExplorerToolbar* toolbar = NewToolbar();
  auto* images = vcl::CreateComponent<vcl::TImageList>(module.get());
  toolbar->SetImages(images);
  // This list belongs to a component unrelated to the toolbar's module. The toolbar must learn of
  // its removal all the same, which notices among components of one owner would not achieve.
  vcl::TComponent foreignOwner(nullptr);
  auto* foreign = vcl::CreateComponent<vcl::TImageList>(&foreignOwner);
  TzebOEExplorerToolbar* other = NewToolbar();
  other->SetImages(foreign);
  images->Free();
  EXPECT_EQ(toolbar->Images(), nullptr);
  foreign->Free();
  EXPECT_EQ(other->Images(), nullptr);
}

}  // namespace
}  // namespace bars_test
