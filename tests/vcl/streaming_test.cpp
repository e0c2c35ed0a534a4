// Stored forms: reading, writing, round trips, defaults, collections, event bindings and refused input.
#include <gtest/gtest.h>

#include "test_classes.h"

namespace {

using vcltest::TTestBar;
using vcltest::TTestItem;
using vcltest::TTestModule;

// Every kind of value, as the writer writes it.
const char kFullForm[] =
    "object Module1: TTestModule\n"
    "  OnCreate = ModuleCreate\n"
    "  AddinName = 'Quillpost'\n"
    "  RegisterForAllUsers = True\n"
    "  object Images1: TImageList\n"
    "    Tag = 3\n"
    "    Height = 2\n"
    "    Width = 2\n"
    "  end\n"
    "  object Bar1: TTestBar\n"
    "    Color = 255\n"
    "    Controls = <\n"
    "      item\n"
    "        BeginGroup = True\n"
    "        Checked = True\n"
    "        ControlTag = '{08E9CBF1-17E9-4E56-B6EF-1E3F823075CA}'\n"
    "        Enabled = False\n"
    "        Tag = -7\n"
    "        OnClick = ItemClick\n"
    "        Controls = <\n"
    "          item\n"
    "            Controls = <>\n"
    "            Style = tsPopup\n"
    "            Caption = 'Quillpost...     Ctrl+S'\n"
    "          end>\n"
    "        WideText = 'Gr'#252#223'e '#8364\n"
    "        Caption = 'It''s'#13#10'two lines'\n"
    "      end\n"
    "      item\n"
    "        Controls = <>\n"
    "        Caption = ''\n"
    "      end>\n"
    "    Count = -2147483648\n"
    "    Font.Height = -13\n"
    "    Font.Name = 'Arial'\n"
    "    Font.Lines = (\n"
    "      'first'\n"
    "      ''\n"
    "      'third')\n"
    "    Images = Images1\n"
    "    Kinds = [tkCompose]\n"
    "    OnChange = BarChange\n"
    "    Title = 'A title that is long enough to be continued on a second line of ' +\n"
    "      'the form'\n"
    "    Visible = False\n"
    "    Left = 24\n"
    "    Top = 16\n"
    "  end\n"
    "end\n";

// Registration comes first because the reader finds classes by the names in the form; an
// unregistered name is an error.
class StreamingTest : public ::testing::Test {
 protected:
  void SetUp() override { vcltest::RegisterTestClasses(); }
  // The module starts without components, so whatever it owns after a read came from the form
  // text.
  static vcl::TOwned<TTestModule> NewModule() { return vcl::CreateNew<TTestModule>(nullptr); }
};

TEST_F(StreamingTest, ReadBuildsTheTree) {
  auto module = NewModule();
  // The root object is read into the module passed in, not into a new one; its name and properties
  // are taken from the form as well.
  vcl::ReadComponentText(kFullForm, *module);
  EXPECT_EQ(module->Name(), "Module1");
  EXPECT_EQ(module->addinName, "Quillpost");
  EXPECT_TRUE(module->registerForAllUsers);
  // An event value is an object together with a method, so this also checks that the name
  // ModuleCreate was bound to this very module.
  EXPECT_EQ(module->OnCreate(), vcl::TNotifyEvent(module.get(), &TTestModule::ModuleCreate));
  ASSERT_EQ(module->ComponentCount(), 2);
  TTestBar* bar = module->Bar1;  // published field set by name
  ASSERT_NE(bar, nullptr);
  // Components keep the order of the form: Images1 is index 0 and Bar1 is index 1.
  EXPECT_EQ(bar, module->Components(1));
  EXPECT_EQ(bar->color, 255u);
  // Written as a subtraction because 2147483648 does not fit an int, so negating it would not give
  // an int constant.
  EXPECT_EQ(bar->count, -2147483647 - 1);
  EXPECT_EQ(bar->font->height, -13);
  EXPECT_EQ(bar->font->name, "Arial");
  EXPECT_EQ(bar->font->lines, (std::vector<std::string>{"first", "", "third"}));
  // The form stores only the name Images1; the reader turns it into a pointer to the module's
  // component of that name.
  EXPECT_EQ(bar->images, module->FindComponent("Images1"));
  EXPECT_EQ(bar->images->Tag(), 3);
  EXPECT_EQ(bar->kinds, vcltest::TTestKinds{vcltest::tkCompose});
  EXPECT_FALSE(bar->visible);
  // The writer breaks long strings with a plus sign at the line end; the reader joins the parts
  // again without adding anything.
  EXPECT_EQ(bar->title, "A title that is long enough to be continued on a second line of the form");
  EXPECT_EQ(bar->DesignLeft(), 24);
  // The component is already marked as loading when its constructor runs. The next checks expect
  // Loaded to have been called exactly once and the mark to be gone afterwards.
  EXPECT_TRUE(bar->loadingAtConstruction);
  EXPECT_EQ(bar->loadedCalls, 1);
  EXPECT_FALSE(bar->ComponentState().Contains(vcl::csLoading));
  // The stored collection replaced the two items the constructor added.
  ASSERT_EQ(bar->controls->Count(), 2);
  auto* first = static_cast<TTestItem*>(bar->controls->Items(0));
  // Inside quotes a doubled quote stands for one, and #13#10 outside them gives the line break.
  EXPECT_EQ(first->caption, "It's\r\ntwo lines");
  EXPECT_TRUE(first->beginGroup);
  EXPECT_TRUE(first->Checked());  // accepted while loading although the style is tsPlain
  EXPECT_FALSE(first->enabled);
  EXPECT_EQ(first->tag, -7);
  // The codes after # are decimal: 252 is U+00FC, 223 is U+00DF and 8364 is U+20AC. The last needs
  // a wide string; an ANSI property refuses codes above 255.
  EXPECT_EQ(first->wideText, u"Gr\u00fc\u00dfe \u20ac");
  ASSERT_EQ(first->controls->Count(), 1);
  auto* nested = static_cast<TTestItem*>(first->controls->Items(0));
  EXPECT_EQ(nested->style, vcltest::tsPopup);
  EXPECT_EQ(nested->caption, "Quillpost...     Ctrl+S");
  EXPECT_EQ(static_cast<TTestItem*>(bar->controls->Items(1))->caption, "");
  // After loading, the setter's own rule holds again.
  first->SetChecked(false);
  // The style is still tsPlain, so the call to SetChecked(false) has no effect and the loaded True
  // remains.
  EXPECT_TRUE(first->Checked());
  // Event bindings call the module's methods.
  ASSERT_TRUE(first->onClick.Assigned());
  first->onClick(first);
  EXPECT_EQ(module->clicks, std::vector<vcl::TObject*>{first});
  bool cancel = false;
  // cancel is passed by reference; the handler found by name sets it, which proves that the call
  // arrived with the right signature.
  bar->onChange(bar, cancel);
  EXPECT_TRUE(cancel);
}

TEST_F(StreamingTest, ReadWriteReadGivesTheSameTree) {
  auto module = NewModule();
  vcl::ReadComponentText(kFullForm, *module);
  const std::string written = vcl::WriteComponentText(*module);
  // The comparison is exact, so kFullForm has to follow the writer's property order, indentation
  // and line breaks. A change to any of these in the writer, or a new stored property, needs the
  // same change in the constant.
  EXPECT_EQ(written, kFullForm);
  auto again = NewModule();
  vcl::ReadComponentText(written, *again);
  EXPECT_EQ(vcl::WriteComponentText(*again), written);
  // The reference must lead to the second module's own image list, not to the one in the first
  // module.
  EXPECT_EQ(again->Bar1->images, again->FindComponent("Images1"));
}

TEST_F(StreamingTest, DefaultsAreNotWritten) {
  auto module = NewModule();
  module->SetName("Module1");
  // Built in code and not read from a form, the bar keeps the two items its constructor adds, and
  // they appear in the expected text.
  auto* bar = vcl::CreateComponent<TTestBar>(module.get());
  bar->SetName("Bar1");
  // Collections are always written; the items' Caption is their defined property.
  EXPECT_EQ(vcl::WriteComponentText(*module),
            "object Module1: TTestModule\n"
            "  object Bar1: TTestBar\n"
            "    Controls = <\n"
            "      item\n"
            "        Controls = <>\n"
            "        Caption = 'TestItem1'\n"
            "      end\n"
            "      item\n"
            "        Controls = <>\n"
            "        Caption = 'TestItem2'\n"
            "      end>\n"
            "  end\n"
            "end\n");
  // A property set to its default again is not written either.
  bar->count = 5;
  bar->count = 0;
  bar->kinds = vcltest::TTestKinds{};  // differs from the default [tkRead, tkCompose]
  // The default is not empty, so the empty set has to be written out; leaving it away would bring
  // back both elements on the next read.
  EXPECT_NE(vcl::WriteComponentText(*module).find("    Kinds = []\n"), std::string::npos);
  // A value whose stored test says no is not written.
  bar->title = "(hidden)";
  // The stored test is asked anew at each write: the same property is left out for "(hidden)" and
  // written again for "shown".
  EXPECT_EQ(vcl::WriteComponentText(*module).find("Title"), std::string::npos);
  bar->title = "shown";
  EXPECT_NE(vcl::WriteComponentText(*module).find("    Title = 'shown'\n"), std::string::npos);
}

TEST_F(StreamingTest, ComponentsWithoutStoredCollectionKeepTheirDefaults) {
  auto module = NewModule();
  // Because Controls does not occur in this form, the constructor's two items survive. A stored
  // collection, even with other items, would replace them.
  vcl::ReadComponentText("object M: TTestModule\n  object B: TTestBar\n  end\nend\n", *module);
  auto* bar = static_cast<TTestBar*>(module->FindComponent("B"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->controls->Count(), 2);
  EXPECT_EQ(module->Bar1, nullptr);  // no component named Bar1
}

TEST_F(StreamingTest, BinaryDataRoundTrips) {
  auto module = NewModule();
  module->SetName("M");
  auto* bar = vcl::CreateComponent<TTestBar>(module.get());
  bar->SetName("Bar1");
  bar->glyph->SetSize(3, 2);
  // The two coloured pixels lie in different rows and columns, so a flipped or shifted image would
  // not pass the checks after reading.
  bar->glyph->SetPixel(0, 1, RGB(255, 255, 255));
  bar->glyph->SetPixel(2, 0, RGB(1, 2, 3));
  auto* images = vcl::CreateComponent<vcl::TImageList>(module.get());
  images->SetName("Images1");
  images->Add(*bar->glyph);
  const std::string text = vcl::WriteComponentText(*module);
  // The data starts with its length in little-endian order. A row of 3 pixels at 3 bytes is 9
  // bytes, padded to 12; two rows make 24, and with 54 bytes of bitmap headers the total is 78, or
  // 4E000000. Then come 424D, the letters BM, and the size again from the bitmap's own header.
  EXPECT_NE(text.find("    Glyph.Data = {\n      4E000000424D4E"), std::string::npos) << text;
  EXPECT_NE(text.find("    Bitmap = {"), std::string::npos) << text;
  auto again = NewModule();
  vcl::ReadComponentText(text, *again);
  const vcl::TBitmap& glyph = *again->Bar1->glyph;
  ASSERT_EQ(glyph.Width(), 3);
  ASSERT_EQ(glyph.Height(), 2);
  EXPECT_EQ(glyph.Pixels(0, 1), RGB(255, 255, 255));
  EXPECT_EQ(glyph.Pixels(2, 0), RGB(1, 2, 3));
  auto* list = static_cast<vcl::TImageList*>(again->FindComponent("Images1"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 1);
  // Comparing the text again also covers the image list's bitmap, of which only the count is
  // checked above.
  EXPECT_EQ(vcl::WriteComponentText(*again), text);
}

TEST_F(StreamingTest, AcceptedSpellings) {
  auto module = NewModule();
  // Keywords, class names, property names, set elements and booleans are accepted in any case,
  // lines may end in CR LF, and the last end needs no line break.
  vcl::ReadComponentText(
      "OBJECT M: ttestmodule\r\n"
      "  object Bar1: TTestBar\r\n"
      "    font.height = clRed\r\n"
      "    Count = $7FFFFFFF\r\n"
      "    Color = $FFFFFFFF\r\n"
      "    Title = 'a' + #65\r\n"
      "      + 'b'\r\n"
      "    Kinds = [ tkread , TKCOMPOSE ]\r\n"
      "    Visible = false\r\n"
      "  end\r\n"
      "end",
      *module);
  ASSERT_NE(module->Bar1, nullptr);
  EXPECT_EQ(module->Bar1->color, 0xFFFFFFFFu);
  // A colour constant is accepted for an integer property; clRed has red in the lowest byte, hence
  // 255.
  EXPECT_EQ(module->Bar1->font->height, 255);
  EXPECT_EQ(module->Bar1->count, 0x7FFFFFFF);
  // #65 is the letter A, and a plus sign may stand within a line or at the start of the next one.
  EXPECT_EQ(module->Bar1->title, "aAb");
  EXPECT_EQ(module->Bar1->kinds, (vcltest::TTestKinds{vcltest::tkRead, vcltest::tkCompose}));
}

TEST_F(StreamingTest, RemovingTheImageListClearsTheReference) {
  auto module = NewModule();
  vcl::ReadComponentText(kFullForm, *module);
  vcl::TComponent* images = module->FindComponent("Images1");
  // Checked before the list is freed, so that the null found afterwards is known to come from the
  // removal.
  ASSERT_EQ(module->Bar1->images, images);
  images->Free();
  EXPECT_EQ(module->Bar1->images, nullptr);
  // A null reference is left out of the text, so the form never names a component that is gone.
  EXPECT_EQ(vcl::WriteComponentText(*module).find("Images ="), std::string::npos);
  // Freeing a published field's component clears the field.
  module->Bar1->Free();
  EXPECT_EQ(module->Bar1, nullptr);
}

// text is the whole form and message the complete expected error, including the line where reading
// stopped.
struct BadForm {
  const char* what;
  std::string text;
  std::string message;
};

std::string Form(const std::string& barBody) {
  return "object M: TTestModule\n  object Bar1: TTestBar\n" + barBody + "  end\nend\n";
}

TEST_F(StreamingTest, RefusesWhatItDoesNotKnowAndFreesWhatItBuilt) {
  const BadForm rows[] = {
      {"wrong root class", "object M: TOther\nend\n",
       "Line 1: expected a form of class TTestModule but found one of class TOther"},
      {"no object", "AddinName = 'x'\n", "Line 1: expected 'object' or 'inherited' but found 'AddinName'"},
      {"missing end", "object M: TTestModule\n  AddinName = 'x'\n",
       "Line 3: expected a property name, 'object' or 'end' but found the end of the form"},
      {"text after end", "object M: TTestModule\nend\nend\n",
       "Line 3: expected the end of the form but found 'end'"},
      {"missing =", "object M: TTestModule\n  AddinName 'x'\nend\n",
       "Line 2: expected '=' but found a string"},
      {"unknown class", "object M: TTestModule\n  object X: TNoSuchClass\n  end\nend\n",
       "Line 2: expected a registered class but found TNoSuchClass"},
      {"not a component class", "object M: TTestModule\n  object X: TTestFont\n  end\nend\n",
       "Line 2: expected a component class but found TTestFont"},
      {"unknown property", Form("    Colour = 1\n"),
       "Line 3: expected a property of TTestBar but found Colour"},
      {"unknown sub-property", Form("    Font.Size = 1\n"),
       "Line 3: expected a property of TTestFont but found Size"},
      {"dotted non-object", Form("    Count.X = 1\n"),
       "Line 3: expected an object property of TTestBar but found Count"},
      {"integer expected", Form("    Count = 'x'\n"),
       "Line 3: expected an integer for TTestBar.Count but found a string"},
      {"boolean expected", Form("    Visible = 3\n"),
       "Line 3: expected True or False for TTestBar.Visible but found the integer 3"},
      {"string expected", Form("    Title = Foo\n"),
       "Line 3: expected a string for TTestBar.Title but found the identifier Foo"},
      {"ANSI string too wide", Form("    Title = #8364\n"),
       "Line 3: expected characters up to #255 in TTestBar.Title but found a wider one"},
      {"unterminated string", Form("    Title = 'abc\n"),
       "Line 3: expected the closing quote of the string but found the end of the form"},
      {"bad set element", Form("    Kinds = [tkRead, tkWrite]\n"),
       "Line 3: expected one of tkRead, tkCompose in TTestBar.Kinds but found tkWrite"},
      {"set expected", Form("    Kinds = tkRead\n"),
       "Line 3: expected a set [tkRead, tkCompose] for TTestBar.Kinds but found the identifier tkRead"},
      {"unclosed set", Form("    Kinds = [tkRead\n"), "Line 4: expected ',' but found 'end'"},
      {"floating point", Form("    Count = 1.5\n"),
       "Line 3: expected an integer (floating-point values are not supported) but found '1.'"},
      {"unknown method", Form("    OnChange = NoSuchMethod\n"),
       "Line 3: expected a published method of TTestModule for TTestBar.OnChange but found NoSuchMethod"},
      {"method of another signature", Form("    OnChange = ItemClick\n"),
       "Line 3: expected a method matching TTestBar.OnChange but ItemClick takes other parameters"},
      {"unknown component", Form("    Images = Images9\n"),
       "Line 3: expected a component of TTestModule but found Images9"},
      {"component of the wrong class", Form("    Images = Bar1\n"),
       "Line 3: expected a TImageList for Images but Bar1 is a TTestBar"},
      {"collection expected", Form("    Controls = 1\n"),
       "Line 3: expected a collection <item ... end> for TTestBar.Controls but found the integer 1"},
      {"bad item", Form("    Controls = <\n      thing\n    end>\n"),
       "Line 4: expected 'item' or '>' but found 'thing'"},
      {"bad enumeration in an item",
       Form("    Controls = <\n      item\n        Style = tsFancy\n      end>\n"),
       "Line 5: expected one of tsPlain, tsChecked, tsPopup for TTestItem.Style but found the identifier "
       "tsFancy"},
      {"defined property of the wrong kind",
       Form("    Controls = <\n      item\n        Caption = 5\n      end>\n"),
       "Line 5: expected a string for TTestItem.Caption but found the integer 5"},
      {"odd binary", Form("    Glyph.Data = {ABC}\n"),
       "Line 3: expected an even number of hexadecimal digits but found '}'"},
      {"bad binary digit", Form("    Glyph.Data = {AZ}\n"),
       "Line 3: expected a hexadecimal digit or '}' but found 'Z'"},
      {"bad bitmap data", Form("    Glyph.Data = {0100000000}\n"), "Line 3: Bitmap image is not valid"},
      {"duplicate name",
       "object M: TTestModule\n  object B: TTestBar\n  end\n  object b: TTestBar\n  end\nend\n",
       "Line 4: A component named b already exists"},
      {"bad name", "object M: TTestModule\n  object 9B: TTestBar\n  end\nend\n",
       "Line 2: expected an integer but found '9B'"},
      {"list of another kind", Form("    Font.Lines = ('a' 1)\n"),
       "Line 3: expected a list of strings ( ... ) for TTestFont.Lines but found a list"},
      {"integer out of range", Form("    Count = 2147483648\n"),
       "Line 3: expected an integer from -2147483648 to 2147483647 for TTestBar.Count but found 2147483648"},
      {"nesting too deep", Form("    Font.Lines = " + std::string(200, '(') + "\n"),
       "Line 3: expected at most 100 nested levels but found '('"},
      {"stray character", Form("    Count = ?\n"),
       "Line 3: expected a name, a value or a symbol but found '?'"},
  };
  for (const BadForm& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row gets a fresh module, so the checks after the failure see only what that row left
    // behind.
    auto module = NewModule();
    try {
      vcl::ReadComponentText(row.text, *module);
      ADD_FAILURE() << "accepted";
    } catch (const vcl::EReadError& e) {
      EXPECT_EQ(e.Message(), row.message);
    }
    // Nothing half-built stays behind (the sanitizer build checks that nothing leaks either).
    EXPECT_EQ(module->ComponentCount(), 0);
    // The rows made with Form() fail after Bar1 was begun, so the published field must be cleared
    // again along with the component.
    EXPECT_EQ(module->Bar1, nullptr);
    // The loading mark must go on the failure path too, or setters would go on behaving as they do
    // during a read.
    EXPECT_FALSE(module->ComponentState().Contains(vcl::csLoading));
  }
}

TEST_F(StreamingTest, InheritedComponentsAreReadIntoTheExistingOnes) {
  auto module = NewModule();
  vcl::ReadComponentText("object M: TTestModule\n  object Bar1: TTestBar\n  end\nend\n", *module);
  // inherited looks up an existing component by name instead of creating one, so the count stays
  // at 1 and only Count changes.
  vcl::ReadComponentText("inherited M: TTestModule\n  inherited Bar1: TTestBar\n    Count = 3\n  end\nend\n",
                         *module);
  ASSERT_EQ(module->ComponentCount(), 1);
  EXPECT_EQ(module->Bar1->count, 3);
  try {
    vcl::ReadComponentText("inherited M: TTestModule\n  inherited Bar2: TTestBar\n  end\nend\n", *module);
    ADD_FAILURE();
  } catch (const vcl::EReadError& e) {
    // With no component of that name to read into, inherited raises instead of falling back to
    // creating one.
    EXPECT_EQ(e.Message(), "Line 2: expected an inherited component named Bar2 but there is none");
  }
}

}  // namespace
