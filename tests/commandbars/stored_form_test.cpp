// The stored form of a module with command bars: a round trip of every kind of bar with nested controls,
// the order of an item's values, and forms that are refused without leaving anything half-built.
#include "BarsFixture.h"
#include "vcl/ImgList.h"

namespace bars_test {
namespace {

using namespace zeb;

// Adds nothing to BarsTest. The tests use its module: Load reads a form into it, Find looks up a
// component by name and type, and Restart comes before a further form.
class StoredFormTest : public BarsTest {};

// This text must match the writer's output byte for byte: two spaces per level, properties in
// stored order, Controls = <> on items without children. It holds the module's inner part; the
// module's own object line and closing end are added where it is compared. MainBar nests items
// three deep, so reading and writing have to recurse.
constexpr char kEveryBar[] = R"(  object Images: TImageList
  end
  object MainBar: TzebOEExplorerToolbar
    ButtonImageSize = bsLarge
    Controls = <
      item
        BeginGroup = True
        ControlTag = '{11111111-2222-3333-4444-555555555555}'
        Enabled = False
        Tag = 5
        OnClick = ItemClick
        Controls = <
          item
            ControlTag = '{11111111-2222-3333-4444-555555555556}'
            Visible = False
            Controls = <
              item
                ControlTag = '{11111111-2222-3333-4444-555555555557}'
                Controls = <>
                Caption = 'Deep'
              end>
            Style = bsCheckedButton
            Caption = 'Sub'
          end>
        ImageIndex = 2
        ImageTransparentColor = 16777215
        Style = bsSplitButtonPopup
        ToolTip = 'Tip'#13#10'two'
        Caption = 'Go'
      end>
    Enabled = False
    Images = Images
    TextPosition = tpRight
    ToolbarName = 'Standard'
    Visible = False
  end
  object WindowBar: TzebOEInspectorToolbar
    Controls = <>
    ToolbarName = 'Window'
    Type_ = [ibtMailCompose]
  end
  object MainMenu: TzebOEExplorerMenubar
    Controls = <
      item
        ControlTag = '{21111111-2222-3333-4444-555555555555}'
        Controls = <
          item
            Checked = True
            ControlTag = '{21111111-2222-3333-4444-555555555556}'
            OnClick = ItemClick
            Before = 3
            Controls = <>
            Style = misCheckedButton
            Caption = 'Item'
          end>
        Caption = 'Message'
      end>
  end
  object WindowMenu: TzebOEInspectorMenubar
    Controls = <
      item
        ControlTag = '{31111111-2222-3333-4444-555555555555}'
        Controls = <>
        Caption = 'Extras'
      end>
    Type_ = []
  end
)";

TEST_F(StoredFormTest, EveryKindOfBarRoundTrips) {
  Load(kEveryBar);
  const std::string written = vcl::WriteComponentText(*module);
  // A property left out, added or moved by the writer fails here, even if reading and writing
  // agree with each other.
  EXPECT_EQ(written, std::string("object BarsModule: TBarsModule\n") + kEveryBar + "end\n");
  auto again = vcl::CreateNew<TBarsModule>(nullptr);
  // The second module reads the full text, outer object line included, and must write it back
  // unchanged. That shows the writer's output is itself a readable form.
  vcl::ReadComponentText(written, *again);
  EXPECT_EQ(vcl::WriteComponentText(*again), written);

  auto* bar = Find<TzebOEExplorerToolbar>("MainBar");
  ASSERT_NE(bar, nullptr);
  // The form stores the image list by name; after reading, the name must have become a pointer to
  // the component in the same module.
  EXPECT_EQ(bar->Images(), Find<vcl::TImageList>("Images"));
  EXPECT_EQ(bar->TextPosition(), tpRight);
  EXPECT_FALSE(bar->Visible());
  TzebOEToolbarButton* go = bar->Controls()->Items(0);
  // #13#10 between the quoted pieces stands for the two characters CR and LF, so the tip is one
  // string with a line break.
  EXPECT_EQ(go->ToolTip(), u"Tip\r\ntwo");
  EXPECT_EQ(go->Tag(), 5);
  EXPECT_EQ(go->Style(), bsSplitButtonPopup);
  // The stored decimal 16777215 is 0xFFFFFF.
  EXPECT_EQ(go->ImageTransparentColor(), 0xFFFFFF);
  // The form holds just the method name ItemClick; the reader binds it to the module being read,
  // which becomes the event's object.
  EXPECT_TRUE(go->OnClick().Object() == module.get());
  EXPECT_EQ(go->Controls()->Items(0)->Controls()->Items(0)->Caption(), u"Deep");
  EXPECT_TRUE(Find<TzebOEInspectorToolbar>("WindowBar")->Type_() == TzebOEInspectorBarTypes{ibtMailCompose});
  TzebOEMenuItem* item = Find<TzebOEExplorerMenubar>("MainMenu")->Controls()->Items(0)->Controls()->Items(0);
  EXPECT_TRUE(item->Checked());
  EXPECT_EQ(item->Before(), 3);
  // A stored form replaces the standard entries.
  EXPECT_EQ(Find<TzebOEInspectorMenubar>("WindowMenu")->Controls()->Count(), 1);
  // An empty set is a stored value of its own: Type_ = [] was written out above and must come back
  // empty.
  EXPECT_TRUE(Find<TzebOEInspectorMenubar>("WindowMenu")->Type_().Empty());

  // A glyph travels as the bitmap's data.
  go->Glyph()->SetSize(2, 1);
  // The three channels differ, so a swap of red and blue on the way would show.
  go->Glyph()->SetPixel(1, 0, RGB(1, 2, 3));
  const std::string withGlyph = vcl::WriteComponentText(*module);
  EXPECT_NE(withGlyph.find("Glyph.Data = {"), std::string::npos);
  auto third = vcl::CreateNew<TBarsModule>(nullptr);
  vcl::ReadComponentText(withGlyph, *third);
  EXPECT_EQ(vcl::WriteComponentText(*third), withGlyph);
  // Looked up on the third module itself, because the bar in the fixture's module already has this
  // pixel and would prove nothing.
  auto* copied = dynamic_cast<TzebOEExplorerToolbar*>(third->FindComponent("MainBar"));
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->Controls()->Items(0)->Glyph()->Pixels(1, 0), RGB(1, 2, 3));
}

TEST_F(StoredFormTest, AButtonStoresItsValuesInDeclarationOrderAndCaptionLast) {
  auto* bar = vcl::CreateComponent<TzebOEExplorerToolbar>(module.get());
  bar->SetName("Bar");
  TzebOEToolbarButton* button = bar->Controls()->Add();
  button->SetControlTag("{9B84E6D2-0AB3-4A18-AFA3-6A9030880D91}");
  button->SetOnClick(vcl::TNotifyEvent(module.get(), &TBarsModule::ItemClick));
  button->SetToolTip(u"Send it again");
  button->SetCaption(u"Quillpost...");
  const std::string text = vcl::WriteComponentText(*module);
  // The fragment runs from item to end>, so a further property written for this button, such as an
  // unset Style, would break the match. Controls is written although it is empty, and stands
  // between OnClick and ToolTip.
  EXPECT_NE(text.find("      item\n"
                      "        ControlTag = '{9B84E6D2-0AB3-4A18-AFA3-6A9030880D91}'\n"
                      "        OnClick = ItemClick\n"
                      "        Controls = <>\n"
                      "        ToolTip = 'Send it again'\n"
                      "        Caption = 'Quillpost...'\n"
                      "      end>\n"),
            std::string::npos)
      << text;
}

TEST_F(StoredFormTest, BadFormsAreRefusedWithTheLineAndNothingIsLeft) {
  struct Case {
    const char* what;
    std::string form;
    std::string message;
  } cases[] = {
      {"unknown property",
       "  object Bar: TzebOEExplorerToolbar\n    Controls = <\n      item\n        Colour = 3\n      end>\n  "
       "end\n",
       "Line 5:"},
      {"a button's property in a menu item",
       "  object Menu: TzebOEExplorerMenubar\n    Controls = <\n      item\n        ToolTip = 'x'\n      "
       "end>\n"
       "  end\n",
       "Line 5:"},
      {"wrong style name",
       "  object Bar: TzebOEExplorerToolbar\n    Controls = <\n      item\n        Style = misButton\n      "
       "end>\n"
       "  end\n",
       "Line 5: expected one of bsButton, bsCheckedButton, bsButtonPopup, bsSplitButtonPopup"},
      {"wrong image size", "  object Bar: TzebOEExplorerToolbar\n    ButtonImageSize = bsHuge\n  end\n",
       "Line 3:"},
      {"image index below -1",
       "  object Bar: TzebOEExplorerToolbar\n    Controls = <\n      item\n        ImageIndex = -5\n      "
       "end>\n"
       "  end\n",
       "Line 5: -5 is not a valid image index"},
      {"second main menu bar",
       "  object A: TzebOEExplorerMenubar\n  end\n  object B: TzebOEExplorerMenubar\n  end\n",
       "Line 4: There can be only one instance of TzebOEExplorerMenubar in the module!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    try {
      Load(c.form);
      // Reached when Load accepts the form, which is a failure for these cases.
      ADD_FAILURE() << "read";
    } catch (const vcl::EReadError& e) {
      // rfind with position 0 can match at the start alone, which makes this a prefix test.
      EXPECT_EQ(e.Message().rfind(c.message, 0), 0u) << e.Message();
    }
    EXPECT_EQ(module->ComponentCount(), 0);
  }
}

}  // namespace
}  // namespace bars_test
