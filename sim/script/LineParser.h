// The script parser's reading of one line: tokens, keywords, numbers, texts, messages and targets.
#pragma once

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/Text.h"
#include "sim/host/Script.h"

namespace sim::script {

struct Token {
  std::string text;
  bool quoted = false;
  std::size_t offset = 0;  // where the token starts in the line
};

// A problem in one line; turned into a ScriptError naming the script and the line.
struct LineError {
  std::string message;
};

std::string Quote(const std::string& text);
std::vector<Token> Tokenize(const std::string& line);
std::optional<long> ToNumber(const std::string& text);
KeyChord ParseChord(const std::string& text);  // throws LineError

// Reads one line's tokens from left to right.
class LineParser {
 public:
  LineParser(const std::string& line, std::vector<Token> tokens) : line_(line), tokens_(std::move(tokens)) {}

  bool AtEnd() const { return pos_ >= tokens_.size(); }
  // The next token is this keyword (unquoted, any letter case); consumed when it is.
  bool Accept(std::string_view keyword) {
    if (!IsKeyword(pos_, keyword)) return false;
    ++pos_;
    return true;
  }
  // The next token with its A-Z folded, when it is unquoted: what a keyword at this place must equal.
  std::optional<std::string> PeekFolded() const {
    if (AtEnd() || tokens_[pos_].quoted) return std::nullopt;
    return AsciiLower(tokens_[pos_].text);
  }
  bool PeekQuoted() const { return !AtEnd() && tokens_[pos_].quoted; }
  bool PeekKeyword(std::string_view keyword, std::size_t ahead = 0) const {
    return IsKeyword(pos_ + ahead, keyword);
  }
  void Expect(const std::string& keyword, const std::string& what) {
    if (!Accept(keyword)) throw LineError{"expected \"" + keyword + "\" " + what + Found()};
  }
  Token Next(const std::string& what) {
    if (AtEnd()) throw LineError{"missing " + what};
    return tokens_[pos_++];
  }
  std::string Text(const std::string& what) { return Next(what).text; }
  long Number(const std::string& what) {
    Token token = Next(what);
    auto value = token.quoted ? std::nullopt : ToNumber(token.text);
    if (!value) throw LineError{"expected " + what + " (a whole number), found \"" + token.text + "\""};
    return *value;
  }
  // The rest of the line: one quoted text, or the words as written.
  std::string Rest(const std::string& what) {
    if (AtEnd()) throw LineError{"missing " + what};
    if (tokens_[pos_].quoted && pos_ + 1 == tokens_.size()) return tokens_[pos_++].text;
    std::string rest = line_.substr(tokens_[pos_].offset);
    pos_ = tokens_.size();
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) rest.pop_back();
    return rest;
  }
  void End() {
    if (!AtEnd()) throw LineError{"unexpected \"" + tokens_[pos_].text + "\" at the end of the line"};
  }
  std::string Found() const {
    return AtEnd() ? ", found the end of the line" : ", found \"" + tokens_[pos_].text + "\"";
  }

  MessageRef Message(const std::string& what) {
    Token token = Next(what);
    MessageRef ref;
    std::string digits =
        !token.quoted && token.text.size() > 1 && token.text[0] == '#' ? token.text.substr(1) : token.text;
    if (auto id = token.quoted ? std::nullopt : ToNumber(digits); id && *id > 0) {
      ref.id = static_cast<int>(*id);
    } else {
      ref.subject = token.text;
    }
    return ref;
  }

  ScriptTarget Target(bool allowParts) {
    ScriptTarget target;
    if (Accept("window")) {
      target.kind = ScriptTarget::Kind::Window;
      long n = Number("the window's number");
      if (n < 1) throw LineError{"window numbers start at 1"};
      target.window = static_cast<int>(n);
    } else if (Accept("main")) {
      target.kind = ScriptTarget::Kind::Main;
    } else if (allowParts && Accept("list")) {
      target.kind = ScriptTarget::Kind::List;
    } else if (allowParts && Accept("tree")) {
      target.kind = ScriptTarget::Kind::Tree;
    } else {
      throw LineError{std::string("expected ") +
                      (allowParts ? "main, list, tree or window N" : "main or window N") + Found()};
    }
    return target;
  }
  ScriptTarget WindowTarget() {
    Expect("window", "and the window's number");
    ScriptTarget target{ScriptTarget::Kind::Window, 0};
    long n = Number("the window's number");
    if (n < 1) throw LineError{"window numbers start at 1"};
    target.window = static_cast<int>(n);
    return target;
  }
  // "in window N" / "in main" at the end of a line.
  ScriptTarget OptionalIn() {
    if (!Accept("in")) return {};
    return Target(false);
  }

 private:
  // The token at `at` is this keyword: unquoted, equal once its A-Z are folded (compared in place, as every
  // row of the verb table is tried against each line).
  bool IsKeyword(std::size_t at, std::string_view keyword) const {
    if (at >= tokens_.size() || tokens_[at].quoted) return false;
    const std::string& text = tokens_[at].text;
    if (text.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + ('a' - 'A')) : text[i];
      if (c != keyword[i]) return false;
    }
    return true;
  }

  const std::string& line_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
};

std::string FolderArg(LineParser& p);
std::string ParseField(LineParser& p);         // subject | body | to | cc
std::string ParseControlState(LineParser& p);  // enabled | disabled | present | ...

}  // namespace sim::script
