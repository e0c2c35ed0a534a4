// Store files: the JSON form of a store (docs/store-format.md), read with exact error places.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include "Accounts.h"
#include "JsonChecks.h"
#include "QuickJson.h"
#include "sim/Store.h"
#include "sim/Text.h"

namespace sim {
namespace {

using nlohmann::json;

// Turns JSON values into store types and reports a bad one with its path. Each method takes the
// path of its value as `where` and extends it when it goes down a level, as in
// folders[0].messages[2].mime.parts[1].type, so a new check must pass on the longer path and not
// the parent's.
struct Reader : JsonChecks {
  int Int(const json& j, const std::string& where) const {
    if (!j.is_number_integer()) Fail(where, "expected an integer");
    // The two number forms are compared separately because the library keeps non-negative literals
    // as unsigned. Read as long long, 18446744073709551615 would become -1 and pass the range
    // check; compared as unsigned it is refused.
    if (j.is_number_unsigned() ? j.get<unsigned long long>() > 2147483647ULL
                               : (j.get<long long>() < -2147483648LL || j.get<long long>() > 2147483647LL))
      Fail(where, "integer out of range");
    return static_cast<int>(j.get<long long>());
  }

  bool Bool(const json& j, const std::string& where) const {
    if (!j.is_boolean()) Fail(where, "expected true or false");
    return j.get<bool>();
  }

  // Matches the name exactly, case included. Nothing is returned after the last line, so Fail must
  // leave by an exception there. The names have to agree with kKindNames in WriteFolder, or a
  // written store will not read back.
  FolderKind Kind(const json& j, const std::string& where) const {
    static const std::pair<const char*, FolderKind> kKinds[] = {
        {"inbox", FolderKind::Inbox},    {"outbox", FolderKind::Outbox},
        {"sent", FolderKind::SentItems}, {"deleted", FolderKind::DeletedItems},
        {"drafts", FolderKind::Drafts},  {"none", FolderKind::None}};
    if (!j.is_string()) Fail(where, "expected a string");
    for (const auto& [name, kind] : kKinds)
      if (j.get_ref<const std::string&>() == name) return kind;
    Fail(where, "unknown folder kind \"" + j.get<std::string>() +
                    "\" (inbox, outbox, sent, deleted, drafts or none)");
  }

  // Adds one MIME part under parentHandle, then calls itself for the sub-parts with the handle
  // just received. The parent must go into the message first because its children need that
  // handle. ReadMessage starts the tree with parent 0.
  void ReadPart(const json& j, const std::string& where, Message& message, int parentHandle) const {
    OnlyKeys(j, where, {"type", "filename", "disposition", "text", "data", "parts"});
    if (!j.contains("type")) Fail(where, "missing \"type\"");
    const std::u16string type = Text(j["type"], where + ".type");
    // The split is at the first slash and both halves must be non-empty: "text/plain" gives slash
    // 4, while "/plain" (slash 0) and "text/" (slash + 1 equals the size 5) are refused.
    const auto slash = type.find(u'/');
    if (slash == std::u16string::npos || slash == 0 || slash + 1 == type.size())
      Fail(where + ".type", "expected \"type/subtype\"");
    MimePart part;
    part.contentType = ToUtf8(type.substr(0, slash));
    part.contentSubtype = ToUtf8(type.substr(slash + 1));
    if (j.contains("filename")) part.fileName = ToUtf8(Text(j["filename"], where + ".filename"));
    if (j.contains("disposition")) {
      part.disposition = ToUtf8(Text(j["disposition"], where + ".disposition"));
      if (part.disposition != "inline" && part.disposition != "attachment")
        Fail(where + ".disposition", "expected \"inline\" or \"attachment\"");
    }
    if (j.contains("data")) {
      // Multipart() is asked here, so the content type has to be set before this point.
      if (part.Multipart() || j.contains("text")) Fail(where + ".data", "a part has either text or data");
      // A value that is not a string gives no bytes, just as failed decoding does, so both end in
      // the same "expected base64" error.
      const auto bytes =
          j["data"].is_string() ? Base64Decode(j["data"].get_ref<const std::string&>()) : std::nullopt;
      if (!bytes) Fail(where + ".data", "expected base64");
      part.bytes = *bytes;
    }
    if (part.Multipart()) {
      if (j.contains("text")) Fail(where + ".text", "a multipart part has no text");
      // An empty list is a multipart whose parts were all deleted: it is written so and reads back so.
      if (!j.contains("parts") || !j["parts"].is_array())
        Fail(where + ".parts", "a multipart part needs an array \"parts\"");
    } else {
      if (j.contains("parts")) Fail(where + ".parts", "only a multipart part has parts");
      if (j.contains("text")) part.text = Text(j["text"], where + ".text");
    }
    int handle = 0;
    // The message applies its own rules to a part when it is added. Its error knows nothing of the
    // file, so it is raised again with the place of this part.
    try {
      handle = message.AddPart(parentHandle, std::move(part));
    } catch (const StoreError& e) {
      Fail(where, e.what());
    }
    // `part` has been moved from by now, so the test looks at the JSON instead. The checks above
    // let "parts" through for a multipart part and no other, so it means the same.
    if (j.contains("parts"))
      for (std::size_t i = 0; i < j["parts"].size(); ++i)
        ReadPart(j["parts"][i], where + ".parts[" + std::to_string(i) + "]", message, handle);
  }

  // The full reader of a message, used when ReadPlainMessage declines. The id goes out through
  // `id` and not in the message, with 0 for a message that gave none.
  Message ReadMessage(const json& j, const std::string& where, int& id) const {
    OnlyKeys(j, where,
             {"id", "state", "marked", "unread", "date", "subject", "from", "to", "cc", "bcc", "headers",
              "body", "mime"});
    Message m;
    id = j.contains("id") ? Int(j["id"], where + ".id") : 0;
    // Zero is the mark for "no id given", so an explicit 0 must be refused, or it would be taken
    // for a missing one.
    if (j.contains("id") && id <= 0) Fail(where + ".id", "a message id is positive");
    if (j.contains("state")) m.state = Int(j["state"], where + ".state");
    if (j.contains("marked")) m.marked = Bool(j["marked"], where + ".marked");
    if (j.contains("unread")) m.unread = Bool(j["unread"], where + ".unread");
    if (j.contains("date")) m.date = Text(j["date"], where + ".date");
    static const std::pair<const char*, int> kNamed[] = {{"subject", header::Subject},
                                                         {"from", header::From},
                                                         {"to", header::To},
                                                         {"cc", header::Cc},
                                                         {"bcc", header::Bcc}};
    for (const auto& [key, prop] : kNamed)
      if (j.contains(key)) m.headers[prop] = Text(j[key], where + "." + key);
    // Properties without a key of their own come by number. They are stored after the named keys,
    // so a number that also has a name replaces the text given under that name.
    if (j.contains("headers")) {
      const json& h = j["headers"];
      if (!h.is_object()) Fail(where + ".headers", "expected an object of property number: text");
      for (auto it = h.begin(); it != h.end(); ++it) {
        const std::string at = where + ".headers." + it.key();
        int prop = 0;
        // Three failures share one error: stoi throws for "abc" and for a number too large for
        // int, while "12x" parses as 12 with used = 2 of 3 characters and is thrown here by hand.
        try {
          std::size_t used = 0;
          prop = std::stoi(it.key(), &used);
          if (used != it.key().size() || prop <= 0) throw std::invalid_argument("");
        } catch (const std::exception&) {
          Fail(at, "a header property is a positive number");
        }
        m.headers[prop] = Text(it.value(), at);
      }
    }
    if (j.contains("body") && j.contains("mime")) Fail(where, "give either \"body\" or \"mime\", not both");
    if (j.contains("mime")) {
      ReadPart(j["mime"], where + ".mime", m, 0);
    } else {
      // With neither "body" nor "mime" the message still gets a root part with empty text.
      // WriteFolder relies on a root when it asks for part 0.
      MimePart root;
      if (j.contains("body")) root.text = Text(j["body"], where + ".body");
      m.AddPart(0, std::move(root));
    }
    return m;
  }

  // A folder as the stream delivered it: its own keys, its messages and sub-folders, kept until its
  // top-level folder ends, because a folder's name may come after its messages.
  struct PendingFolder {
    std::string where;
    // Kept as raw JSON and checked in AddFolder, so a wrong type here is reported when the
    // top-level folder ends, not when the value is met.
    std::optional<json> id, name, kind;
    std::vector<std::pair<Store::Staged, int>> messages;  // with the id the file gave, 0 for none
    std::vector<PendingFolder> folders;
  };

  // Stores a folder, then its messages, then its sub-folders, since the messages and children need
  // the id that CreateFolder returns. An id of 0 is passed when the file gives none. Children
  // recurse, with depth held down by StreamLoader::kMaxJsonDepth.
  void AddFolder(PendingFolder& pending, Store& store, int parentId) const {
    const std::string& where = pending.where;
    if (!pending.name) Fail(where, "missing \"name\"");
    const std::u16string name = Text(*pending.name, where + ".name");
    if (name.empty()) Fail(where + ".name", "a folder name is not empty");
    const FolderKind kind = pending.kind ? Kind(*pending.kind, where + ".kind") : FolderKind::None;
    int id = 0;
    if (pending.id) {
      id = Int(*pending.id, where + ".id");
      if (id <= Store::kRootAsParent) Fail(where + ".id", "folder ids 0 and 1 are reserved; use 2 or more");
      // Duplicate ids and kinds are looked up before CreateFolder so that the error can name the
      // exact key; an error from CreateFolder itself can name no more than the folder.
      if (store.FindFolder(id)) Fail(where + ".id", "folder id " + std::to_string(id) + " is used twice");
    }
    if (kind != FolderKind::None && store.FindByKind(kind))
      Fail(where + ".kind", "a second folder of this kind");
    try {
      id = store.CreateFolder(parentId, name, kind, id);
    } catch (const StoreError& e) {
      Fail(where, e.what());
    }
    for (std::size_t i = 0; i < pending.messages.size(); ++i) {
      auto& [message, msgId] = pending.messages[i];
      const std::string at = where + ".messages[" + std::to_string(i) + "]";
      // Only ids the file gave are looked up; 0 stands for none, and any number of messages may
      // have it.
      if (msgId && store.FindMessage(msgId))
        Fail(at + ".id", "message id " + std::to_string(msgId) + " is used twice");
      try {
        store.AddStaged(id, message, msgId);
      } catch (const StoreError& e) {
        Fail(at, e.what());
      }
    }
    pending.messages = {};
    for (auto& child : pending.folders) AddFolder(child, store, id);
    pending.folders = {};
  }
};

// Top-level members beside "folders": each is read as a whole, as a small document, by its reader. The
// readers run once the whole file has loaded, so a file that fails leaves nothing behind them.
using MemberReader = void (*)(const json& member, const Reader& reader, const std::string& where,
                              Store& store);
// Ties a top-level key to its reader. An entry with a reader is accepted by the loader, captured
// whole and read in Finish, so a new member needs no change in StreamLoader. A null reader sends
// the value through the frame stack, which knows only folders.
struct TopMember {
  const char* key;
  MemberReader read;  // null: streamed by the loader itself
};
void ReadAccounts(const json& member, const Reader& reader, const std::string&, Store&) {
  InstallAccounts(member, reader.source);
}
const TopMember kTopMembers[] = {{"folders", nullptr}, {"accounts", &ReadAccounts}};

// One value of the stream as its parser events, kept as they came: a message is read from them directly,
// and any other value, or a message off the common path, is built into a document from them.
class Capture {
 public:
  // One parser event. The kind decides which of the value fields counts. Text is held as offset
  // and length, not as a pointer, because the pool can move in memory while it grows.
  struct Token {
    enum Kind : unsigned char { Null, Bool, Int, Unsigned, Float, String, Key, Object, Array, End };
    explicit Token(Kind k) : kind(k) {}
    Kind kind;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double number = 0;
    std::size_t offset = 0, length = 0;  // String, Key: in the text pool
  };

  bool Active() const { return active_; }
  // Clearing the token list keeps its memory, so capturing one message after another seldom has to
  // allocate.
  void Begin() {
    tokens_.clear();
    pool_.clear();
    depth_ = 0;
    topIsObject_ = false;
    active_ = true;
  }
  // True when the value is complete.
  bool Scalar(Token token, const std::string* text = nullptr) {
    // With depth 0 a lone scalar is a whole value and this returns true at once; inside an object
    // or array it returns false, and the matching Close completes the value.
    if (text) Pool(token, *text);
    tokens_.push_back(token);
    return Done();
  }
  void Open(bool object) {
    tokens_.push_back(Token(object ? Token::Object : Token::Array));
    if (++depth_ == 1) topIsObject_ = object;
  }
  bool Close() {
    tokens_.push_back(Token(Token::End));
    --depth_;
    return Done();
  }
  void Key(const std::string& key) {
    Token token(Token::Key);
    Pool(token, key);
    tokens_.push_back(token);
    // Keys deeper down are not noted, so an error inside a nested value is placed at the outer
    // key, such as "headers".
    if (depth_ == 1) topKey_ = key;
  }
  // The key being read directly inside the captured object, when there is one.
  const std::string* TopKey() const { return depth_ == 1 && topIsObject_ ? &topKey_ : nullptr; }
  const std::vector<Token>& Tokens() const { return tokens_; }
  // The view points into the pool, so it holds only until more text is added or Begin starts the
  // next value.
  std::string_view Text(const Token& token) const {
    return std::string_view(pool_).substr(token.offset, token.length);
  }

  // Replays the tokens into a document. `open` is the path of containers still being filled. Its
  // pointers stay valid because a container gets no new element while one of its children is open,
  // so nothing on the path is moved. A repeated key overwrites the earlier value.
  json Take() const {
    json root;
    std::vector<json*> open;  // each the last value put into the one before
    // One string is enough for all levels: each key is used up by the value right after it, before
    // a nested object can bring its own keys.
    std::string key;
    const auto put = [&](json value) -> json* {
      if (open.empty()) {
        root = std::move(value);
        return &root;
      }
      json& into = *open.back();
      if (into.is_object()) return &(into[key] = std::move(value));
      into.push_back(std::move(value));
      return &into.back();
    };
    for (const Token& t : tokens_) {
      switch (t.kind) {
        case Token::Null:
          put(nullptr);
          break;
        case Token::Bool:
          put(t.boolean);
          break;
        case Token::Int:
          put(t.integer);
          break;
        case Token::Unsigned:
          put(t.unsignedInteger);
          break;
        case Token::Float:
          put(t.number);
          break;
        case Token::String:
          put(std::string(Text(t)));
          break;
        case Token::Key:
          key = Text(t);
          break;
        case Token::Object:
          open.push_back(put(json::object()));
          break;
        case Token::Array:
          open.push_back(put(json::array()));
          break;
        case Token::End:
          open.pop_back();
          break;
      }
    }
    return root;
  }

 private:
  void Pool(Token& token, const std::string& text) {
    token.offset = pool_.size();
    token.length = text.size();
    pool_ += text;
  }
  // Capturing ends by itself when the depth is back to 0, so later events go to the loader's own
  // structure again.
  bool Done() {
    active_ = depth_ > 0;
    return !active_;
  }

  std::vector<Token> tokens_;
  std::string pool_;
  std::string topKey_;
  std::size_t depth_ = 0;
  bool topIsObject_ = false;
  bool active_ = false;
};

// Pure ASCII is accepted after a plain scan; the conversion is run, for its verdict alone, once a
// byte of 0x80 or more turns up.
bool IsUtf8(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return FromUtf8(bytes).has_value();
  return true;
}

// The common message: keys of plain values only, each once and valid, read straight from the events into
// `raw`. False leaves the message to ReadMessage, which finds what is wrong and names its place.
bool ReadPlainMessage(const Capture& capture, Store::RawMessage& raw, int& id) {
  using Token = Capture::Token;
  const std::vector<Token>& tokens = capture.Tokens();
  // The smallest object is two tokens, Object and End. A message that is a single scalar, or an
  // array, is left to the full reader.
  if (tokens.size() < 2 || tokens.front().kind != Token::Object) return false;
  // `raw` is reused from message to message, so every field set below has to be reset here, or a
  // message without a date would get the previous one's. When false is returned it may be half
  // filled and must not be staged.
  raw.state = 0;
  raw.marked = raw.unread = false;
  raw.date = {};
  raw.headers.clear();
  Store::RawPart root;
  root.handle = 1;
  raw.parts.assign(1, root);
  id = 0;
  // Negative codes mark the keys that are not headers; the others carry the header property to
  // store the text under. The position in this table is also the key's bit in `seen`, so it can
  // hold no more entries than unsigned has bits.
  static constexpr std::pair<std::string_view, int> kKeys[] = {{"id", -1},
                                                               {"state", -2},
                                                               {"marked", -3},
                                                               {"unread", -4},
                                                               {"date", -5},
                                                               {"body", -6},
                                                               {"subject", header::Subject},
                                                               {"from", header::From},
                                                               {"bcc", header::Bcc},
                                                               {"to", header::To},
                                                               {"cc", header::Cc}};
  unsigned seen = 0;
  // Accepts the same range as Reader::Int, from either number form, but returns false instead of
  // failing, so that ReadMessage can name the place.
  const auto toInt = [](const Token& t, int& out) {
    if (t.kind == Token::Int && t.integer >= INT32_MIN && t.integer <= INT32_MAX) {
      out = static_cast<int>(t.integer);
      return true;
    }
    if (t.kind == Token::Unsigned && t.unsignedInteger <= INT32_MAX) {
      out = static_cast<int>(t.unsignedInteger);
      return true;
    }
    return false;
  };
  // Steps over key and value pairs. {"id": 7} is Object, Key, Unsigned, End: i = 1 reads the pair,
  // and i = 3 stops because 4 is not below 4. A step of two is right only while each value is one
  // token; a nested value starts with Object or Array, which the kind checks below refuse before
  // the step goes wrong.
  for (std::size_t i = 1; i + 1 < tokens.size(); i += 2) {
    const Token& key = tokens[i];
    const Token& value = tokens[i + 1];
    if (key.kind != Token::Key) return false;
    const std::string_view name = capture.Text(key);
    std::size_t k = 0;
    while (k < std::size(kKeys) && kKeys[k].first != name) ++k;
    // An unknown key, "headers" and "mime" among them, or a key seen before sends the message to
    // the full reader.
    if (k == std::size(kKeys) || (seen & (1u << k))) return false;
    seen |= 1u << k;
    const int what = kKeys[k].second;
    if (what == -1 || what == -2) {
      int number = 0;
      if (!toInt(value, number)) return false;
      if (what == -1 && number <= 0) return false;
      (what == -1 ? id : raw.state) = number;
    } else if (what == -3 || what == -4) {
      if (value.kind != Token::Bool) return false;
      (what == -3 ? raw.marked : raw.unread) = value.boolean;
    } else {
      if (value.kind != Token::String || !IsUtf8(capture.Text(value))) return false;
      if (what == -5)
        raw.date = capture.Text(value);
      else if (what == -6)
        raw.parts.front().content = capture.Text(value);
      else
        raw.headers.emplace_back(what, capture.Text(value));
    }
  }
  if (tokens.back().kind != Token::End) return false;
  // Puts the headers in order of property number, whatever order the keys had in the file. No
  // property occurs twice, as each key was accepted once.
  std::sort(raw.headers.begin(), raw.headers.end());
  return true;
}

// Reads a store from the parser's events in one pass: each message is packed into the store as soon as it
// ends, so the file is never held whole, neither as text nor as a document.
class StreamLoader {
 public:
  StreamLoader(const Reader& reader, Store& store) : reader_(reader), store_(store) {}

  // A nesting far beyond what folders and parts may have is refused before anything recurses on it.
  static constexpr std::size_t kMaxJsonDepth = 2 * (kMaxFolderDepth + kMaxPartDepth) + 16;

  using Token = Capture::Token;
  // The names and signatures from here to parse_error are those the JSON library expects of an
  // event handler. Returning true continues the parse. Errors in the content leave as exceptions
  // from Fail; only parse_error returns false.
  bool null() { return Scalar(Token(Token::Null)); }
  bool boolean(bool value) {
    Token t(Token::Bool);
    t.boolean = value;
    return Scalar(t);
  }
  bool number_integer(json::number_integer_t value) {
    Token t(Token::Int);
    t.integer = value;
    return Scalar(t);
  }
  bool number_unsigned(json::number_unsigned_t value) {
    Token t(Token::Unsigned);
    t.unsignedInteger = value;
    return Scalar(t);
  }
  bool number_float(json::number_float_t value, const std::string&) {
    Token t(Token::Float);
    t.number = value;
    return Scalar(t);
  }
  bool string(std::string& value) { return Scalar(Token(Token::String), &value); }
  bool binary(json::binary_t&) { return Scalar(Token(Token::Null)); }
  bool key(std::string& key) {
    if (capture_.Active()) {
      capture_.Key(key);
      return true;
    }
    // Outside a capture a key can belong only to the root object or to a folder, as the elements
    // of "messages" are captured and the other frames are arrays. key_ then stays unchanged until
    // the value is complete, because keys inside a capture return above.
    key_ = key;
    Frame& top = frames_.back();
    if (top.kind == Frame::Root) {
      member_ = FindMember(key);
      if (!member_) reader_.Fail("", "unknown key \"" + key + "\"");
      if (member_->read == nullptr) seenFolders_ = true;
    } else if (key != "id" && key != "name" && key != "kind" && key != "messages" && key != "folders") {
      reader_.Fail(top.where, "unknown key \"" + key + "\"");
    }
    return true;
  }
  bool start_object(std::size_t) { return Open(true); }
  bool start_array(std::size_t) { return Open(false); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    constexpr int kNumberOverflow = 406;  // the parser's id for a number no double can hold
    if (e.id == kNumberOverflow) reader_.Fail(Place(), "number out of range");
    // The parser counts the characters read, including the one it stopped at; this makes it a
    // zero-based offset. Position 5 becomes 4, and LineAndColumn passes four characters to arrive
    // at column 5.
    errorAt_ = position == 0 ? 0 : position - 1;
    return false;
  }

  std::size_t ErrorAt() const { return errorAt_; }
  // To be called once, after a parse that succeeded. The folders are all in the store by then, so
  // the member readers see it complete, wherever their key stood in the file.
  void Finish() {
    if (!seenFolders_) reader_.Fail("folders", "expected an array");
    for (DeferredMember& c : members_) c.member->read(c.value, reader_, c.where, store_);
    members_.clear();
  }

 private:
  // One open object or array of the store's own structure. The nesting is Root, Folders, Folder,
  // then Messages or Folders again. Captured values have no frame.
  struct Frame {
    enum Kind { Root, Folders, Folder, Messages } kind;
    std::string where;
    Reader::PendingFolder* folder = nullptr;  // Folder: the folder; Folders, Messages: the owner or null
    std::size_t next = 0;                     // Folders, Messages: the next element's index
  };

  static const TopMember* FindMember(const std::string& key) {
    for (const auto& member : kTopMembers)
      if (key == member.key) return &member;
    return nullptr;
  }

  // The place of the value now being parsed, for errors that come up in mid-parse. During a
  // capture it is the start of the captured value plus its outer key, such as
  // folders[0].messages[2].state.
  std::string Place() const {
    if (!capture_.Active()) return ValueWhere();
    const std::string* key = capture_.TopKey();
    return key ? captureWhere_ + "." + *key : captureWhere_;
  }

  // For an element of an array this uses `next` as the index, so `next` must not move on before
  // the place has been taken. Directly under the root the path is the key alone, with no leading
  // dot.
  std::string ValueWhere() const {
    if (frames_.empty()) return "";
    const Frame& top = frames_.back();
    if (top.kind == Frame::Folders || top.kind == Frame::Messages)
      return top.where + "[" + std::to_string(top.next) + "]";
    return top.where.empty() ? key_ : top.where + "." + key_;
  }

  // Where a value lands that is not captured: the stream's own structure.
  bool Scalar(Token token, const std::string* text = nullptr) {
    // StartCapture is tried only when no capture runs, since it would throw away the tokens
    // collected so far.
    if (capture_.Active() || StartCapture()) {
      if (capture_.Scalar(token, text)) Captured();
      return true;
    }
    Unexpected();
    return true;
  }

  bool Open(bool object) {
    // Captured levels count too, so the limit also protects ReadPart, AddFolder and other code
    // that recurses over the finished values.
    if (++depth_ > kMaxJsonDepth) reader_.Fail(Place(), "nested too deep");
    if (capture_.Active() || StartCapture()) {
      capture_.Open(object);
      return true;
    }
    if (frames_.empty()) {
      if (!object) reader_.Fail("", "expected an object");
      frames_.push_back(Frame{Frame::Root, ""});
      return true;
    }
    Frame& top = frames_.back();
    if (top.kind == Frame::Folders) {
      if (!object) Unexpected();
      // A frame without an owner is the top-level list. Pointers to open folders survive this
      // growth: a list grows only after its previous folder has closed, and the open ancestors
      // live in other lists.
      auto& list = top.folder ? top.folder->folders : topFolders_;
      list.emplace_back();
      list.back().where = top.where + "[" + std::to_string(top.next++) + "]";
      Reader::PendingFolder* folder = &list.back();
      // Adding a frame may move the others, so `top` must not be used after this; the folder
      // pointer does not point into frames_ and stays good.
      frames_.push_back(Frame{Frame::Folder, folder->where, folder});
      return true;
    }
    // The value of "folders" or "messages".
    if (object) Unexpected();
    // Only the root's "folders" and a folder's "messages" or "folders" get this far, everything
    // else having been captured. An owner is recorded only inside a folder, which leaves the
    // root's list with null.
    const bool messages = top.kind == Frame::Folder && key_ == "messages";
    frames_.push_back(Frame{messages ? Frame::Messages : Frame::Folders, ValueWhere(),
                            top.kind == Frame::Folder ? top.folder : nullptr});
    return true;
  }

  bool Close() {
    --depth_;
    if (capture_.Active()) {
      if (capture_.Close()) Captured();
      return true;
    }
    // A copy, because the pop destroys the frame. The kind is tested first below: when the root
    // closes no frame remains, and back() must not be reached.
    const Frame done = frames_.back();
    frames_.pop_back();
    if (done.kind == Frame::Folder && frames_.back().folder == nullptr) {
      // A top-level folder is whole: into the store with everything below it.
      reader_.AddFolder(topFolders_.back(), store_, Store::kRootId);
      topFolders_.clear();
    }
    return true;
  }

  // Whether the value that begins now is read as a document: messages, a folder's own keys, and the
  // top-level members that have a reader.
  bool StartCapture() {
    // The document's outermost value has no frame yet and is left to Open, which makes the root
    // frame.
    if (frames_.empty()) return false;
    const Frame& top = frames_.back();
    const bool whole = top.kind == Frame::Messages ||
                       (top.kind == Frame::Folder && key_ != "messages" && key_ != "folders") ||
                       (top.kind == Frame::Root && member_ && member_->read);
    if (whole) {
      capture_.Begin();
      captureWhere_ = ValueWhere();
    }
    return whole;
  }

  void Captured() {
    Frame& top = frames_.back();
    // A message is staged at once and only its staged form and id wait in the folder. The index
    // moves on after the message is read, since captureWhere_ and any error must name this one.
    if (top.kind == Frame::Messages) {
      int msgId = 0;
      Store::Staged staged;
      if (ReadPlainMessage(capture_, raw_, msgId))
        staged = store_.Stage(raw_);
      else
        staged = store_.Stage(reader_.ReadMessage(capture_.Take(), captureWhere_, msgId));
      ++top.next;
      if (top.folder) top.folder->messages.emplace_back(staged, msgId);
      return;
    }
    json value = capture_.Take();
    switch (top.kind) {
      case Frame::Messages:
        break;
      // key_ is still the folder's key, as the capture kept its inner keys to itself. Any key
      // other than "id" and "name" lands in `kind`, which is right only because key() and
      // StartCapture let no other through; a new folder key needs a case here.
      case Frame::Folder:
        (key_ == "id"     ? top.folder->id
         : key_ == "name" ? top.folder->name
                          : top.folder->kind) = std::move(value);
        break;
      case Frame::Root:
        members_.push_back({member_, std::move(value), captureWhere_});
        break;
      case Frame::Folders:
        break;
    }
  }

  // Reached when a value has the wrong shape for its place. Elements of a folder list must be
  // objects; the other uncaptured values are "folders" and "messages" themselves, which must be
  // arrays.
  [[noreturn]] void Unexpected() const {
    if (frames_.empty()) reader_.Fail("", "expected an object");
    const Frame& top = frames_.back();
    if (top.kind == Frame::Folders) reader_.Fail(ValueWhere(), "expected an object");
    reader_.Fail(ValueWhere(), "expected an array");
  }

  const Reader& reader_;
  Store& store_;
  std::vector<Frame> frames_;
  std::vector<Reader::PendingFolder> topFolders_;  // the top-level folder being read
  Capture capture_;
  Store::RawMessage raw_;  // the message being read, reused
  std::string captureWhere_;
  std::string key_;
  const TopMember* member_ = nullptr;
  struct DeferredMember {
    const TopMember* member;
    json value;
    std::string where;
  };
  std::vector<DeferredMember> members_;  // read by their readers in Finish
  // Open containers at every level, captured ones included, unlike the size of frames_.
  std::size_t depth_ = 0;
  std::size_t errorAt_ = 0;
  bool seenFolders_ = false;
};

// A file read in large pieces, as the parser's input: handed to the parser directly, it costs far less per
// character than an iterator pair.
class FileInput {
 public:
  using char_type = char;
  // Borrows the file, which has to stay open as long as this object is used, and reads it 1 MiB at
  // a time from its current position.
  explicit FileInput(std::FILE* file) : file_(file), buffer_(1 << 20) {}
  std::char_traits<char>::int_type get_character() {
    if (pos_ == size_) {
      size_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
      pos_ = 0;
      if (size_ == 0) return std::char_traits<char>::eof();
    }
    // The conversion keeps bytes apart from the end mark: byte 0xFF comes out as 255, not as the
    // negative value of eof.
    return std::char_traits<char>::to_int_type(buffer_[pos_++]);
  }

 private:
  std::FILE* file_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, size_ = 0;
};

std::string LineAndColumn(const std::string& text, std::size_t byte) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The reverse of ReadPart. Empty names and dispositions are left out. A multipart gets "parts"
// even when it has no children, because ReadPart insists on the array. Other parts get either
// "data" or "text", since the two together are refused on reading.
json WritePart(const StoredMessage& m, const StoredPart& part) {
  json j;
  j["type"] = part.ContentType() + "/" + part.ContentSubtype();
  if (!part.FileName().empty()) j["filename"] = part.FileName();
  if (!part.Disposition().empty()) j["disposition"] = part.Disposition();
  if (part.Multipart()) {
    j["parts"] = json::array();
    for (int child : part.Children()) j["parts"].push_back(WritePart(m, m.Part(child)));
  } else if (!part.Bytes().empty()) {
    j["data"] = Base64Encode(part.Bytes());
  } else {
    j["text"] = ToUtf8(part.Text());
  }
  return j;
}

json WriteFolder(const Store& store, const Folder& f) {
  // Indexed by the value of FolderKind, so the order must follow that enum, and the names must be
  // those Reader::Kind knows.
  static const char* kKindNames[] = {"none", "inbox", "outbox", "sent", "deleted", "drafts"};
  json j;
  j["id"] = f.id;
  j["name"] = ToUtf8(f.name);
  if (f.kind != FolderKind::None) j["kind"] = kKindNames[static_cast<int>(f.kind)];
  j["messages"] = json::array();
  for (int msgId : f.messages) {
    const StoredMessage m = store.FindMessage(msgId);
    json jm;
    jm["id"] = m.Id();
    jm["state"] = m.State();
    // The flags are written only when set; ReadPlainMessage takes a missing one as false.
    if (m.Marked()) jm["marked"] = true;
    if (m.Unread()) jm["unread"] = true;
    const std::u16string date = m.Date();
    if (!date.empty()) jm["date"] = ToUtf8(date);
    json extra = json::object();
    for (const auto& [prop, text] : m.Headers()) {
      const char* key = prop == header::Subject ? "subject"
                        : prop == header::From  ? "from"
                        : prop == header::To    ? "to"
                        : prop == header::Cc    ? "cc"
                        : prop == header::Bcc   ? "bcc"
                                                : nullptr;
      // Headers with a key of their own go under it, the rest into "headers" by number. A
      // normalized subject equal to what NormalizeSubject makes of the subject is left out, as it
      // adds nothing; one that differs is kept.
      if (key) {
        jm[key] = ToUtf8(text);
      } else if (!(prop == header::NormalizedSubject &&
                   text == NormalizeSubject(m.Header(header::Subject)))) {
        extra[std::to_string(prop)] = ToUtf8(text);
      }
    }
    if (!extra.empty()) jm["headers"] = extra;
    const StoredPart root = m.PartAt(0);
    // "body" can carry nothing but text, so it is used only for a single text/plain part without
    // file name, disposition or bytes. Any other message is written as a full tree under "mime".
    if (m.PartCount() == 1 && root.ContentType() == "text" && root.ContentSubtype() == "plain" &&
        root.FileName().empty() && root.Disposition().empty() && root.Bytes().empty())
      jm["body"] = ToUtf8(root.Text());
    else
      jm["mime"] = WritePart(m, root);
    j["messages"].push_back(jm);
  }
  if (!f.children.empty()) {
    j["folders"] = json::array();
    // The id is looked up without a null check, so a folder's children must all exist in the
    // store.
    for (int child : f.children) j["folders"].push_back(WriteFolder(store, *store.FindFolder(child)));
  }
  return j;
}

// The quick reader first; when it gives up, the full parser reads the input again into a fresh store.
template <class Quick, class Parse>
Store ReadStore(const std::string& sourceName, Quick&& quick, Parse&& parse,
                const std::function<std::string(std::size_t)>& place) {
  Reader reader{{sourceName}};
  try {
    {
      // This store lives in its own block, so what the quick reader had put into it is gone before
      // the second pass. Reading again into the same store would meet its own ids as duplicates.
      Store store;
      StreamLoader loader(reader, store);
      // False means the quick reader gave up, and the input is read again. An error thrown by the
      // loader skips the second pass and goes straight to the handlers below.
      if (quick(loader)) {
        loader.Finish();
        return store;
      }
    }
    Store store;
    StreamLoader loader(reader, store);
    // The place is worked out only now, since for a file it costs another read.
    if (!parse(loader)) reader.Fail("", "not JSON (" + place(loader.ErrorAt()) + ")");
    loader.Finish();
    return store;
  } catch (const StoreError&) {
    // Already carries its message, so it passes unchanged. Other standard exceptions are reported
    // through Fail, so that callers have one error type to expect from reading.
    throw;
  } catch (const std::exception& e) {
    reader.Fail("", e.what());
  }
}

}  // namespace

Store ParseStore(const std::string& text, const std::string& sourceName) {
  return ReadStore(
      sourceName,
      [&](StreamLoader& loader) {
        quickjson::Input in{std::string_view(text)};
        return quickjson::Parse(in, loader);
      },
      [&](StreamLoader& loader) { return json::sax_parse(text, &loader); },
      [&](std::size_t at) { return LineAndColumn(text, at); });
}

Store LoadStoreFile(const std::string& path) {
  // Binary mode keeps the bytes as they are on disk, so the parser's offsets fit the second read
  // that finds the line. The pointer closes the file on every way out, exceptions included.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw StoreError(path + ": cannot be opened");
  return ReadStore(
      path,
      [&](StreamLoader& loader) {
        quickjson::Input in(file.get());
        return quickjson::Parse(in, loader);
      },
      [&](StreamLoader& loader) {
        // The quick reader has already moved through the file, so the full parser has to start
        // again from the beginning.
        std::rewind(file.get());
        // The last argument of sax_parse makes the parser strict: anything but white space after
        // the outermost value is an error. Comments are not accepted either.
        return nlohmann::detail::parser<json, FileInput>(FileInput(file.get()), nullptr, true, false)
            .sax_parse(&loader, true);
      },
      [&](std::size_t at) {
        // Only on a syntax error: the place is counted in a second read up to it.
        std::ifstream in(path, std::ios::binary);
        std::string head(at, '\0');
        in.read(head.data(), static_cast<std::streamsize>(at));
        // Cut to what was really read, in case the file gives fewer bytes than asked for.
        head.resize(static_cast<std::size_t>(in.gcount()));
        return LineAndColumn(head, at);
      });
}

// Writes the root's children, not the root folder itself. The library's default object sorts its
// keys, so a folder comes out as folders, id, kind, messages, name. The name follows the messages
// and sub-folders, which is why the loader has to hold a folder back until it ends.
std::string StoreToJson(const Store& store) {
  json root;
  root["folders"] = json::array();
  for (int child : store.Root().children)
    root["folders"].push_back(WriteFolder(store, *store.FindFolder(child)));
  return root.dump(2) + "\n";
}

}  // namespace sim
