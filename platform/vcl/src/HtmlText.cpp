// The HTML label's subset: a tolerant reader of paragraphs, breaks, bold text and links.
#include "vcl/HtmlText.h"

#include <cctype>

namespace vcl::html {
namespace {

// Reads a small part of HTML into paragraphs, lines and runs in one pass, without rejecting any
// input. Parse gathers characters and decoded entities in a pending string and hands it to Builder
// before it acts on a tag, so text takes the bold and link state in force before that tag. Builder
// opens a paragraph when something needs one. Unknown tags are dropped while their content stays,
// and PlainText flattens the result again.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The value of attribute `name` in a tag's inside ("a href='x'"), unquoted, or "".
std::string Attribute(const std::string& tag, const std::string& name) {
  // Only the search uses the lowercase copy. It has the same length, so its positions also fit
  // tag, from which the value is cut with its case kept.
  const std::string lower = Lower(tag);
  for (size_t at = lower.find(name); at != std::string::npos; at = lower.find(name, at + 1)) {
    // The name must follow a blank, so the href inside data-href is passed over.
    if (at == 0 || !std::isspace(static_cast<unsigned char>(lower[at - 1]))) continue;
    size_t i = at + name.size();
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
      const size_t end = tag.find(tag[i], i + 1);
      // Without a closing quote the value runs to the end of the tag.
      return tag.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
    }
    size_t end = i;
    while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end]))) ++end;
    return tag.substr(i, end - i);
  }
  return "";
}

// Expects i on an '&' and moves it past what was read. An unknown entity yields just the '&', so
// "&copy;" stays as written. Decoded text is not scanned again: "&amp;lt;" gives "&lt;".
std::string Decode(const std::string& text, size_t& i) {
  static const struct {
    const char* name;
    const char* text;
  } kEntities[] = {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "}};
  for (const auto& e : kEntities) {
    const std::string name = e.name;
    if (Lower(text.substr(i, name.size())) == name) {
      i += name.size();
      return e.text;
    }
  }
  ++i;
  return "&";
}

struct Builder {
  Document doc;
  bool open = false;  // a paragraph is being filled
  bool bold = false;
  int link = -1;

  // The alignment counts only when this call opens the paragraph; an open one keeps its own.
  Paragraph& Current(Align align = Align::Left) {
    if (!open) {
      doc.paragraphs.push_back({align, {Line{}}});
      open = true;
    }
    return doc.paragraphs.back();
  }
  void Text(const std::string& text) {
    std::vector<Run>& runs = Current().lines.back().runs;
    // Blanks fold into one and never start a line.
    auto lastChar = [&runs]() -> char {
      for (auto it = runs.rbegin(); it != runs.rend(); ++it)
        if (!it->text.empty()) return it->text.back();
      // A line without text counts as ending in a blank, which drops its leading blanks.
      return ' ';
    };
    // A new run starts only where bold or the link differs from the last one.
    if (runs.empty() || runs.back().bold != bold || runs.back().link != link)
      runs.push_back({"", bold, link});
    for (char c : text) {
      const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
      if (blank && lastChar() == ' ') continue;
      runs.back().text += blank ? ' ' : c;
    }
    if (link >= 0) doc.links[static_cast<size_t>(link)].text += text;
  }
  void Break() { Current().lines.push_back(Line{}); }
  void Close() {
    open = false;
    bold = false;
  }
};

}  // namespace

Document Parse(const std::string& text) {
  Builder b;
  std::string pending;
  auto flush = [&] {
    // Text opens a paragraph even for an empty string, so empty text must not reach it.
    if (!pending.empty()) b.Text(pending);
    pending.clear();
  };
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      pending += Decode(text, i);
      continue;
    }
    if (text[i] != '<') {
      pending += text[i++];
      continue;
    }
    const size_t end = text.find('>', i);
    // A '<' that is never closed is plain text, together with all that follows it.
    if (end == std::string::npos) {
      pending += text.substr(i);
      break;
    }
    const std::string inside = text.substr(i + 1, end - i - 1);
    i = end + 1;
    // The search skips a leading slash so that "/p" keeps it, while "br/" is cut to "br".
    std::string name = Lower(inside.substr(0, inside.find_first_of(" \t\r\n/", inside[0] == '/' ? 1 : 0)));
    flush();
    if (name == "p") {
      const std::string align = Lower(Attribute(inside, "align"));
      b.Close();
      b.Current(align == "center" ? Align::Center : align == "right" ? Align::Right : Align::Left);
    } else if (name == "/p") {
      b.Close();
    } else if (name == "br") {
      b.Break();
    } else if (name == "b" || name == "strong") {
      b.bold = true;
    } else if (name == "/b" || name == "/strong") {
      b.bold = false;
    } else if (name == "a") {
      b.doc.links.push_back({Attribute(inside, "href"), ""});
      // Runs refer to a link by its index in doc.links.
      b.link = static_cast<int>(b.doc.links.size() - 1);
    } else if (name == "/a") {
      b.link = -1;
    }
  }
  flush();
  return b.doc;
}

std::string PlainText(const Document& document) {
  std::string out;
  for (const Paragraph& p : document.paragraphs) {
    for (const Line& line : p.lines) {
      // Lines are separated, not ended, by a line break, and empty lines at the start leave none.
      if (!out.empty()) out += '\n';
      for (const Run& r : line.runs) out += r.text;
      while (!out.empty() && out.back() == ' ') out.pop_back();
    }
  }
  return out;
}

}  // namespace vcl::html
