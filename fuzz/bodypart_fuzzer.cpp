// Fuzzer of the body-part searches over part trees built from the bytes: the simulator's depth-first
// FindTextPart (in a message and in its stored form) and the mail item's level-by-level body search
// through OEAPI, each against a reference search written here. Every part's text names it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <oeapi/Contract.h>

#include "model_env.h"
#include "sim/Store.h"
#include "zeb/Folders.h"
#include "zeb/MailItem.h"

namespace {

[[noreturn]] void Fail(const char* what, int expected, int found) {
  std::fprintf(stderr, "%s: expected part %d, found %d\n", what, expected, found);
  std::abort();
}

struct Kind {
  const char* type;
  const char* subtype;
  const char* disposition;
  const char* fileName;
};
constexpr Kind kKinds[] = {
    {"multipart", "mixed", "", ""},
    {"multipart", "alternative", "", ""},
    {"text", "plain", "", ""},
    {"text", "html", "", ""},
    {"text", "plain", "attachment", ""},
    {"text", "html", "", "page.htm"},
    {"text", "plain", "inline", "a.txt"},
    {"text", "enriched", "", ""},
    {"application", "pdf", "", ""},
    {"Text", "plain", "", ""},
};

std::u16string Name(int handle) {
  const std::string s = "part " + std::to_string(handle);
  return std::u16string(s.begin(), s.end());
}

// Each part takes two bytes: its kind and the multipart it goes under (among those made so far).
sim::Message Build(const uint8_t* data, size_t size) {
  sim::Message m;
  std::vector<int> containers;
  for (size_t i = 0; i + 2 <= size; i += 2) {
    const Kind& kind = kKinds[data[i] % std::size(kKinds)];
    if (!m.parts.empty() && containers.empty()) break;
    sim::MimePart part;
    part.contentType = kind.type;
    part.contentSubtype = kind.subtype;
    part.disposition = kind.disposition;
    part.fileName = kind.fileName;
    const int parent = containers.empty() ? 0 : containers[data[i + 1] % containers.size()];
    if (!part.Multipart()) part.text = Name(m.parts.empty() ? 1 : m.parts.back().handle + 1);
    try {
      const int handle = m.AddPart(parent, std::move(part));
      if (m.Part(handle)->Multipart()) containers.push_back(handle);
    } catch (const sim::StoreError&) {
      break;  // nested beyond the limit
    }
  }
  if (m.parts.empty()) {
    sim::MimePart only;
    only.text = Name(1);
    m.AddPart(0, std::move(only));
  }
  m.headers[sim::header::Subject] = u"fuzz";
  return m;
}

bool IsText(const sim::MimePart& p, const std::string& subtype) {
  return !p.Multipart() && p.contentType == "text" && p.contentSubtype == subtype;
}

int DepthFirst(const sim::Message& m, int handle, const std::string& subtype) {
  const sim::MimePart* p = m.Part(handle);
  if (!p) return 0;
  if (IsText(*p, subtype) && !p->Attachment()) return handle;
  for (int child : p->children)
    if (int found = DepthFirst(m, child, subtype)) return found;
  return 0;
}

// The mail item's search: the part OEAPI names (the parent of the first text part) when it is no
// container; else level by level, each level the siblings of the previous level's first part.
int LevelByLevel(const sim::Message& m, const std::string& subtype) {
  const int first = DepthFirst(m, m.RootHandle(), subtype);
  if (!first) return 0;
  const int named = m.Part(first)->parent ? m.Part(first)->parent : first;
  if (!m.Part(named)->Multipart()) return named;
  for (const sim::MimePart* level = m.Part(m.RootHandle()); level && !level->children.empty();) {
    const sim::MimePart* parent = level;
    for (int sibling : parent->children)
      if (IsText(*m.Part(sibling), subtype)) return sibling;
    level = m.Part(parent->children.front());
  }
  return 0;
}

int HandleOf(const std::u16string& text) {
  const std::u16string prefix = u"part ";
  if (text.empty()) return 0;
  if (text.rfind(prefix, 0) != 0) return -1;
  int handle = 0;
  for (char16_t c : text.substr(prefix.size())) handle = handle * 10 + (c - u'0');
  return handle;
}

// A found part lies on a level: its ancestors are all first children, except its own place.
bool OnALevel(const sim::Message& m, int handle) {
  const sim::MimePart* p = m.Part(handle);
  if (!p || !p->parent) return true;
  for (const sim::MimePart* up = m.Part(p->parent); up && up->parent; up = m.Part(up->parent))
    if (m.Part(up->parent)->children.front() != up->handle) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ModelEnv env(false);
  const sim::Message message = Build(data, size);
  for (const char* subtype : {"plain", "html"}) {
    const int expected = DepthFirst(message, message.RootHandle(), subtype);
    if (message.FindTextPart(subtype) != expected)
      Fail("Message::FindTextPart", expected, message.FindTextPart(subtype));
  }
  const int id = env.simulator->ReceiveMessage(env.inbox, message);
  const sim::StoredMessage stored = env.simulator->GetStore().FindMessage(id);
  for (const char* subtype : {"plain", "html"}) {
    const int expected = DepthFirst(message, message.RootHandle(), subtype);
    if (stored.FindTextPart(subtype) != expected)
      Fail("StoredMessage::FindTextPart", expected, stored.FindTextPart(subtype));
  }
  zeb::TzebOEFolder* folder = env.app->Folders()->FindById(env.inbox);
  if (!folder) Fail("no folder for the Inbox", env.inbox, 0);
  // The model makes items as it reads a folder; one for the new message is made here the same way.
  zeb::TzebOEMailItem* item = folder->MailItems()->Add();
  item->SetMsgId(id);
  const std::u16string bodies[] = {item->GetBody(), item->GetHTMLBody()};
  const char* subtypes[] = {"plain", "html"};
  for (int i = 0; i < 2; ++i) {
    const int expected = LevelByLevel(message, subtypes[i]);
    const int found = HandleOf(bodies[i]);
    if (found != expected) Fail(i ? "the item's HTML body" : "the item's plain body", expected, found);
    if (found && (!message.Part(found) || message.Part(found)->Multipart() ||
                  (message.Part(found)->contentType != "text" && message.Part(found)->parent)))
      Fail("a body from a part that is not text", expected, found);
    if (found && message.Part(found)->parent && !OnALevel(message, found))
      Fail("a body from under a level's later child", expected, found);
  }
  env.simulator->DeleteMessage(id);
  zeb::ApplyDatabaseChange(*env.app->Folders(), oeapi::dtMessageDeleted, env.inbox, id, 0);
  if (folder->MailItems()->Count() != 0)
    Fail("the deleted message's item stays", 0, folder->MailItems()->Count());
  // A journal that grows would make every input look like a leak to libFuzzer.
  env.simulator->GetJournal().Clear();
  return 0;
}
