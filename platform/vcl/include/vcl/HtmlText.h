// The small HTML subset the HTML label shows: paragraphs with alignment, line breaks, bold and links.
#pragma once

#include <string>
#include <vector>

namespace vcl::html {

enum class Align { Left, Center, Right };

struct Run {
  std::string text;  // entities decoded, white space folded to single blanks
  bool bold = false;
  int link = -1;  // index into Document::links, -1: no link
};
struct Line {
  std::vector<Run> runs;
};
struct Paragraph {
  Align align = Align::Left;
  std::vector<Line> lines;
};
struct Link {
  std::string href;
  std::string text;
};
struct Document {
  std::vector<Paragraph> paragraphs;
  std::vector<Link> links;
};

// <p [align=left|center|right]>, </p>, <br>, <b>/<strong>, </b>, <a href="...">, </a>; other tags are
// skipped; text outside a paragraph forms one of its own. &amp; &lt; &gt; &quot; &nbsp; are decoded.
Document Parse(const std::string& text);
// The text as a reader sees it: lines joined by "\n", paragraphs by "\n".
std::string PlainText(const Document& document);

}  // namespace vcl::html
