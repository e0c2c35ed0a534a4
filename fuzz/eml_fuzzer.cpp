// Fuzzer of the .eml importer: any bytes either give a message whose part tree is sound or raise
// StoreError; the message goes into a store, which is written and loaded again unchanged.
#include <cstdio>
#include <cstdlib>
#include <set>

#include "sim/Store.h"

namespace {

// Parses the input as a message, checks the links of its part tree, puts it in a fresh store,
// writes that store as text and compares the message loaded from the text with the stored one. A
// StoreError from the first parse is an accepted outcome; one from the reload is a failure,
// because the store itself wrote that text.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void CheckParts(const sim::Message& m) {
  if (m.parts.empty() || m.parts.front().parent != 0) Fail("no root part");
  std::set<int> handles;
  for (const sim::MimePart& part : m.parts) {
    // The second member of insert's result is false for a handle already seen, so handles 1, 2, 2
    // fail at the third part.
    if (part.handle == 0 || !handles.insert(part.handle).second) Fail("a part handle is 0 or repeated");
    if (m.Depth(part.handle) > sim::kMaxPartDepth) Fail("parts nested beyond the limit");
    for (int child : part.children) {
      const sim::MimePart* c = m.Part(child);
      if (!c || c->parent != part.handle) Fail("a child does not name its parent");
    }
    if (!part.Multipart() && !part.children.empty()) Fail("a leaf part has children");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  sim::Message message;
  try {
    message = sim::ParseEml(bytes, "fuzz.eml");
  } catch (const sim::StoreError&) {
    return 0;
  }
  CheckParts(message);
  sim::Store store;
  const int folder = store.CreateFolder(sim::Store::kRootId, u"Inbox", sim::FolderKind::Inbox);
  const int id = store.AddMessage(folder, message);
  const std::string written = sim::StoreToJson(store);
  try {
    const sim::Store again = sim::ParseStore(written, "written.json");
    const sim::StoredMessage m = again.FindMessage(id);
    // Both sides are stored messages turned back by ToMessage, so only the trip through the text
    // is judged, not what AddMessage did. The id must survive the trip too.
    if (!m || m.ToMessage() != store.FindMessage(id).ToMessage()) {
      std::fprintf(stderr, "%s\n", written.c_str());
      Fail("the imported message changed on its way through a store file");
    }
  } catch (const sim::StoreError& e) {
    std::fprintf(stderr, "%s\n%s\n", e.what(), written.c_str());
    Fail("the imported message does not load again from a store file");
  }
  return 0;
}
