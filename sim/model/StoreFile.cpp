// Store files: the JSON form of a store (docs/store-format.md), read with exact error places.
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <sstream>

#include "Accounts.h"
#include "sim/Store.h"
#include "sim/Text.h"

namespace sim {
namespace {

using nlohmann::json;

struct Reader {
  std::string source;

  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    throw StoreError(source + ": " + (where.empty() ? "" : where + ": ") + what);
  }

  void OnlyKeys(const json& j, const std::string& where, std::initializer_list<const char*> keys) const {
    if (!j.is_object()) Fail(where, "expected an object");
    for (auto it = j.begin(); it != j.end(); ++it) {
      bool known = false;
      for (const char* k : keys) known = known || it.key() == k;
      if (!known) Fail(where, "unknown key \"" + it.key() + "\"");
    }
  }

  std::u16string Text(const json& j, const std::string& where) const {
    if (!j.is_string()) Fail(where, "expected a string");
    auto text = FromUtf8(j.get_ref<const std::string&>());
    if (!text) Fail(where, "not UTF-8");
    return *text;
  }

  int Int(const json& j, const std::string& where) const {
    if (!j.is_number_integer()) Fail(where, "expected an integer");
    const auto v = j.get<long long>();
    if (v < -2147483648LL || v > 2147483647LL) Fail(where, "integer out of range");
    return static_cast<int>(v);
  }

  bool Bool(const json& j, const std::string& where) const {
    if (!j.is_boolean()) Fail(where, "expected true or false");
    return j.get<bool>();
  }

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

  void ReadPart(const json& j, const std::string& where, Message& message, int parentHandle) const {
    OnlyKeys(j, where, {"type", "filename", "text", "parts"});
    if (!j.contains("type")) Fail(where, "missing \"type\"");
    const std::u16string type = Text(j["type"], where + ".type");
    const auto slash = type.find(u'/');
    if (slash == std::u16string::npos || slash == 0 || slash + 1 == type.size())
      Fail(where + ".type", "expected \"type/subtype\"");
    MimePart part;
    part.contentType = ToUtf8(type.substr(0, slash));
    part.contentSubtype = ToUtf8(type.substr(slash + 1));
    if (j.contains("filename")) part.fileName = ToUtf8(Text(j["filename"], where + ".filename"));
    if (part.Multipart()) {
      if (j.contains("text")) Fail(where + ".text", "a multipart part has no text");
      if (!j.contains("parts") || !j["parts"].is_array() || j["parts"].empty())
        Fail(where + ".parts", "a multipart part needs a non-empty array \"parts\"");
    } else {
      if (j.contains("parts")) Fail(where + ".parts", "only a multipart part has parts");
      if (j.contains("text")) part.text = Text(j["text"], where + ".text");
    }
    const int handle = message.AddPart(parentHandle, std::move(part));
    if (j.contains("parts"))
      for (std::size_t i = 0; i < j["parts"].size(); ++i)
        ReadPart(j["parts"][i], where + ".parts[" + std::to_string(i) + "]", message, handle);
  }

  Message ReadMessage(const json& j, const std::string& where, int& id) const {
    OnlyKeys(j, where,
             {"id", "state", "marked", "unread", "date", "subject", "from", "to", "cc", "bcc", "headers",
              "body", "mime"});
    Message m;
    id = j.contains("id") ? Int(j["id"], where + ".id") : 0;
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
    if (j.contains("headers")) {
      const json& h = j["headers"];
      if (!h.is_object()) Fail(where + ".headers", "expected an object of property number: text");
      for (auto it = h.begin(); it != h.end(); ++it) {
        const std::string at = where + ".headers." + it.key();
        int prop = 0;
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
      MimePart root;
      if (j.contains("body")) root.text = Text(j["body"], where + ".body");
      m.AddPart(0, std::move(root));
    }
    return m;
  }

  void ReadFolder(const json& j, const std::string& where, Store& store, int parentId,
                  std::set<int>& messageIds) const {
    OnlyKeys(j, where, {"id", "name", "kind", "messages", "folders"});
    if (!j.contains("name")) Fail(where, "missing \"name\"");
    const std::u16string name = Text(j["name"], where + ".name");
    if (name.empty()) Fail(where + ".name", "a folder name is not empty");
    const FolderKind kind = j.contains("kind") ? Kind(j["kind"], where + ".kind") : FolderKind::None;
    int id = 0;
    if (j.contains("id")) {
      id = Int(j["id"], where + ".id");
      if (id <= Store::kRootAsParent) Fail(where + ".id", "folder ids 0 and 1 are reserved; use 2 or more");
      if (store.FindFolder(id)) Fail(where + ".id", "folder id " + std::to_string(id) + " is used twice");
    }
    if (kind != FolderKind::None && store.FindByKind(kind))
      Fail(where + ".kind", "a second folder of this kind");
    try {
      id = store.CreateFolder(parentId, name, kind, id);
    } catch (const StoreError& e) {
      Fail(where, e.what());
    }
    if (j.contains("messages")) {
      if (!j["messages"].is_array()) Fail(where + ".messages", "expected an array");
      for (std::size_t i = 0; i < j["messages"].size(); ++i) {
        const std::string at = where + ".messages[" + std::to_string(i) + "]";
        int msgId = 0;
        Message m = ReadMessage(j["messages"][i], at, msgId);
        if (msgId && !messageIds.insert(msgId).second)
          Fail(at + ".id", "message id " + std::to_string(msgId) + " is used twice");
        try {
          store.AddMessage(id, std::move(m), msgId);
        } catch (const StoreError& e) {
          Fail(at, e.what());
        }
      }
    }
    if (j.contains("folders")) {
      if (!j["folders"].is_array()) Fail(where + ".folders", "expected an array");
      for (std::size_t i = 0; i < j["folders"].size(); ++i)
        ReadFolder(j["folders"][i], where + ".folders[" + std::to_string(i) + "]", store, id, messageIds);
    }
  }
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

json WritePart(const Message& m, const MimePart& part) {
  json j;
  j["type"] = part.contentType + "/" + part.contentSubtype;
  if (!part.fileName.empty()) j["filename"] = part.fileName;
  if (part.Multipart()) {
    j["parts"] = json::array();
    for (int child : part.children) j["parts"].push_back(WritePart(m, *m.Part(child)));
  } else {
    j["text"] = ToUtf8(part.text);
  }
  return j;
}

json WriteFolder(const Store& store, const Folder& f) {
  static const char* kKindNames[] = {"none", "inbox", "outbox", "sent", "deleted", "drafts"};
  json j;
  j["id"] = f.id;
  j["name"] = ToUtf8(f.name);
  if (f.kind != FolderKind::None) j["kind"] = kKindNames[static_cast<int>(f.kind)];
  j["messages"] = json::array();
  for (int msgId : f.messages) {
    const Message& m = *store.FindMessage(msgId);
    json jm;
    jm["id"] = m.id;
    jm["state"] = m.state;
    if (m.marked) jm["marked"] = true;
    if (m.unread) jm["unread"] = true;
    if (!m.date.empty()) jm["date"] = ToUtf8(m.date);
    json extra = json::object();
    for (const auto& [prop, text] : m.headers) {
      const char* key = prop == header::Subject ? "subject"
                        : prop == header::From  ? "from"
                        : prop == header::To    ? "to"
                        : prop == header::Cc    ? "cc"
                        : prop == header::Bcc   ? "bcc"
                                                : nullptr;
      if (key) {
        jm[key] = ToUtf8(text);
      } else if (!(prop == header::NormalizedSubject &&
                   text == NormalizeSubject(m.Header(header::Subject)))) {
        extra[std::to_string(prop)] = ToUtf8(text);
      }
    }
    if (!extra.empty()) jm["headers"] = extra;
    const MimePart& root = m.parts.front();
    if (m.parts.size() == 1 && root.contentType == "text" && root.contentSubtype == "plain" &&
        root.fileName.empty())
      jm["body"] = ToUtf8(root.text);
    else
      jm["mime"] = WritePart(m, root);
    j["messages"].push_back(jm);
  }
  if (!f.children.empty()) {
    j["folders"] = json::array();
    for (int child : f.children) j["folders"].push_back(WriteFolder(store, *store.FindFolder(child)));
  }
  return j;
}

}  // namespace

Store ParseStore(const std::string& text, const std::string& sourceName) {
  Reader reader{sourceName};
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error& e) {
    reader.Fail("", "not JSON (" + LineAndColumn(text, e.byte == 0 ? 0 : e.byte - 1) + ")");
  }
  reader.OnlyKeys(root, "", {"folders", "accounts"});
  if (!root.contains("folders") || !root["folders"].is_array()) reader.Fail("folders", "expected an array");
  Store store;
  std::set<int> messageIds;
  try {
    for (std::size_t i = 0; i < root["folders"].size(); ++i)
      reader.ReadFolder(root["folders"][i], "folders[" + std::to_string(i) + "]", store, Store::kRootId,
                        messageIds);
  } catch (const StoreError&) {
    throw;
  } catch (const std::exception& e) {
    reader.Fail("", e.what());
  }
  if (root.contains("accounts")) InstallAccounts(root["accounts"], sourceName);
  return store;
}

Store LoadStoreFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw StoreError(path + ": cannot be opened");
  std::ostringstream text;
  text << in.rdbuf();
  return ParseStore(text.str(), path);
}

std::string StoreToJson(const Store& store) {
  json root;
  root["folders"] = json::array();
  for (int child : store.Root().children)
    root["folders"].push_back(WriteFolder(store, *store.FindFolder(child)));
  return root.dump(2) + "\n";
}

}  // namespace sim
