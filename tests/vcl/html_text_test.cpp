// The HTML label's subset: paragraphs and their alignment, breaks, bold runs, links, entities, white space.
#include <gtest/gtest.h>

#include "vcl/HtmlText.h"

namespace {

using vcl::html::Align;

// Each row is parsed once and checked as flattened text, paragraph count and alignment of the
// first paragraph. In the flattened text a break and a paragraph boundary both become one newline,
// runs of white space shrink to one space, and an unfinished tag such as "<b" at the end stays as
// text.
TEST(HtmlTextTest, PlainTextAndStructure) {
  struct Case {
    const char* html;
    const char* plain;
    size_t paragraphs;
    Align firstAlign;
  } cases[] = {
      {"<p align=center>You can find<br>at the menu<br><b>Message->Go</b></p>",
       "You can find\nat the menu\nMessage->Go", 1, Align::Center},
      {"<P ALIGN=\"right\">a</P><p>b</p>", "a\nb", 2, Align::Right},
      {"no tags   at\r\n all", "no tags at all", 1, Align::Left},
      {"<p align='center'>  lead <i>and</i> trail  </p>", "lead and trail", 1, Align::Center},
      {"a &amp; b &lt;c&gt; &quot;d&quot;&nbsp;e & f", "a & b <c> \"d\" e & f", 1, Align::Left},
      {"<p>cut <b", "cut <b", 1, Align::Left},
      {"", "", 0, Align::Left},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    const auto doc = vcl::html::Parse(c.html);
    EXPECT_EQ(vcl::html::PlainText(doc), c.plain);
    // The count has to match before paragraphs[0] is read; the empty input yields no paragraph at
    // all, so its alignment is skipped.
    ASSERT_EQ(doc.paragraphs.size(), c.paragraphs);
    if (c.paragraphs) {
      EXPECT_EQ(doc.paragraphs[0].align, c.firstAlign);
    }
  }
}

TEST(HtmlTextTest, BoldRunsAndLinks) {
  const auto doc = vcl::html::Parse(
      "<p>see <b>bold</b> and <a href=\"https://example.com/x?a=1&amp;b=2\">the <b>site</b></a>.</p>");
  ASSERT_EQ(doc.links.size(), 1u);
  // The href keeps its entity undecoded, unlike running text, where &amp; becomes a plain
  // ampersand.
  EXPECT_EQ(doc.links[0].href, "https://example.com/x?a=1&amp;b=2");
  EXPECT_EQ(doc.links[0].text, "the site");
  ASSERT_EQ(doc.paragraphs.size(), 1u);
  ASSERT_EQ(doc.paragraphs[0].lines.size(), 1u);
  const auto& runs = doc.paragraphs[0].lines[0].runs;
  // link is an index into doc.links, with -1 for text outside a link. A run ends wherever boldness
  // or link changes, so one link gives two runs here, "the " and "site", both with index 0.
  struct Want {
    const char* text;
    bool bold;
    int link;
  } want[] = {{"see ", false, -1}, {"bold", true, -1}, {" and ", false, -1},
              {"the ", false, 0},  {"site", true, 0},  {".", false, -1}};
  ASSERT_EQ(runs.size(), std::size(want));
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(runs[i].text, want[i].text);
    EXPECT_EQ(runs[i].bold, want[i].bold);
    EXPECT_EQ(runs[i].link, want[i].link);
  }
}

}  // namespace
