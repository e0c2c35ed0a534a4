// Names in any case: Unicode simple case folding, and the folder and caption lookups that use it.
#include <gtest/gtest.h>

#include "sim/CaseFold.h"
#include "sim/host/ScriptRunner.h"
#include "sim/testing/SimulatorFixture.h"

namespace sim {
namespace {

// Checks case folding from single UTF-16 units up to whole texts, then the two lookups that take a
// name in any case. Folder lookups run against the fixture's store with two added folders, while
// the folding and caption checks are plain calls without a simulator.
TEST(CaseFold, CapitalsFoldToTheirSmallLettersInEveryScriptThatHasCase) {
  struct Row {
    char16_t capital, small;
  };
  // Several characters may share one result: U+01C4 and the title-case U+01C5 both fold to U+01C6.
  // The first column also holds small letters such as final sigma, which still fold to another
  // letter.
  const Row rows[] = {
      {u'A', u'a'},      {u'Z', u'z'},      {u'Ä', u'ä'},      {u'Þ', u'þ'}, {u'Ā', u'ā'}, {u'Ĺ', u'ĺ'},
      {u'Ŋ', u'ŋ'},      {u'Ÿ', u'ÿ'},      {u'Ž', u'ž'},      {u'ſ', u's'}, {u'Ɓ', u'ɓ'}, {u'Ǆ', u'ǆ'},
      {u'ǅ', u'ǆ'},      {u'Ǎ', u'ǎ'},      {u'Ș', u'ș'},      {u'Ά', u'ά'}, {u'Ω', u'ω'}, {u'Σ', u'σ'},
      {u'ς', u'σ'},      {u'ϐ', u'β'},      {u'Ё', u'ё'},      {u'Я', u'я'}, {u'Ѡ', u'ѡ'}, {u'Ӂ', u'ӂ'},
      {u'Ա', u'ա'},      {u'Ֆ', u'ֆ'},      {u'Ⴀ', u'ⴀ'},      {u'Ḁ', u'ḁ'}, {u'ẞ', u'ß'}, {u'Ἀ', u'ἀ'},
      {u'\u2126', u'ω'}, {u'\u212A', u'k'}, {u'\u212B', u'å'}, {u'Ⅰ', u'ⅰ'}, {u'Ⓐ', u'ⓐ'}, {u'Ⰰ', u'ⰰ'},
      {u'Ａ', u'ａ'},    {u'µ', u'μ'},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.capital));
    EXPECT_EQ(FoldCase(row.capital), row.small);
    EXPECT_EQ(FoldCase(row.small), row.small);
  }
  // Letters without a simple folding, and characters without case, stay.
  for (char16_t same : {u'ß', u'İ', u'ı', u'1', u'-', u'中', u'\u0130', u'\uFFFF'})
    EXPECT_EQ(FoldCase(same), same);
}

TEST(CaseFold, FoldingTwiceChangesNothingAnywhereInThePlane) {
  int folded = 0;
  // The counter is wider than char16_t, which would wrap from 0xFFFF to 0 and never end the loop.
  for (unsigned c = 0; c <= 0xFFFF; ++c) {
    const char16_t once = FoldCase(static_cast<char16_t>(c));
    if (once != c) ++folded;
    ASSERT_EQ(FoldCase(once), once) << std::hex << c;
  }
  EXPECT_GT(folded, 1000);  // every range of the table folds something
}

TEST(CaseFold, TextsCompareInAnyCase) {
  EXPECT_TRUE(SameTextAnyCase(u"ärger", u"ÄRGER"));
  EXPECT_TRUE(SameTextAnyCase(u"σοφία", u"ΣΟΦΊΑ"));
  EXPECT_TRUE(SameTextAnyCase(u"", u""));
  EXPECT_FALSE(SameTextAnyCase(u"Inbox", u"Inbox2"));
  // The sharp s stays one unit, so six units are compared with seven.
  EXPECT_FALSE(SameTextAnyCase(u"straße", u"STRASSE"));  // full folding is not simple folding
}

class FolderLookupTest : public testing::SimulatorFixture {};

TEST_F(FolderLookupTest, FoldersAreFoundByNameOrPathInAnyCase) {
  Store& store = simulator->GetStore();
  // Parent 7 is the folder that the rows reach as "Projects". The returned ids go into the table,
  // so it doesn't depend on how the store numbers new folders.
  const int arger = store.CreateFolder(7, u"Ärger");
  const int greek = store.CreateFolder(Store::kRootId, u"ΣΟΦΊΑ");
  struct Row {
    const char* name;
    std::optional<int> id;
  };
  // The top folder's name may lead a path or be left out, but the order of the parts counts, and a
  // trailing slash finds nothing.
  const Row rows[] = {
      {"Inbox", 2},
      {"inbox", 2},
      {"Local Folders/Projects/Archive", 8},
      {"local folders/PROJECTS/archive", 8},
      {"Projects/Archive", 8},
      {"Local Folders/Inbox", 2},
      {"ärger", arger},
      {"Projects/ÄRGER", arger},
      {"σοφία", greek},
      {"Local Folders", std::nullopt},  // the top folder itself is not a folder to select
      {"Local Folders/Nothing", std::nullopt},
      {"Archive/Projects", std::nullopt},
      {"Projects/", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FindFolder(*simulator, row.name), row.id);
  }
}

// The ampersand is dropped, and a tab or a run of spaces ends the caption, so "Ä&nsicht\tCtrl+A"
// is compared as "Änsicht".
TEST(CaptionLookup, CaptionsMatchInAnyCaseWithoutTheirAccessKeyAndAccelerator) {
  EXPECT_TRUE(CaptionMatches(u"&Datei", "datei"));
  EXPECT_TRUE(CaptionMatches(u"Ä&nsicht\tCtrl+A", "änsicht"));
  EXPECT_TRUE(CaptionMatches(u"Quillpost...     Ctrl+S", "QUILLPOST..."));
  EXPECT_FALSE(CaptionMatches(u"Save", "Save As"));
}

}  // namespace
}  // namespace sim
