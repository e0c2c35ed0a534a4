// Fuzzer of the store file loader: any bytes either load or raise StoreError, and a loaded store written
// as JSON loads again into the same store.
#include <cstdio>
#include <cstdlib>

#include "sim/Store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<sim::Store> store;
  try {
    store.emplace(sim::ParseStore(text, "fuzz.json"));
  } catch (const sim::StoreError&) {
    // Only StoreError counts as a proper rejection; another exception type escapes and ends the
    // run as a failure.
    return 0;
  }
  const std::string written = sim::StoreToJson(*store);
  std::optional<sim::Store> again;
  try {
    again.emplace(sim::ParseStore(written, "written.json"));
  } catch (const sim::StoreError& e) {
    std::fprintf(stderr, "the written store does not load again: %s\n%s\n", e.what(), written.c_str());
    std::abort();
  }
  // The loop below walks only the first store's folders, so the order and count checks are what
  // reveal extra ones in the second.
  bool same = again->FolderOrder() == store->FolderOrder() && again->MessageCount() == store->MessageCount();
  for (const auto& [id, folder] : store->Folders()) {
    const sim::Folder* other = again->FindFolder(id);
    // Testing other first keeps a missing folder from being dereferenced, and same never turns
    // true again after a mismatch.
    same = same && other && other->name == folder.name && other->kind == folder.kind &&
           other->parent == folder.parent && other->messages == folder.messages;
    for (int msgId : folder.messages) {
      const sim::StoredMessage m = again->FindMessage(msgId);
      same = same && m && m.ToMessage() == store->FindMessage(msgId).ToMessage();
    }
  }
  // Comparing the two JSON texts also covers whatever StoreToJson writes that the field checks
  // above leave out.
  if (!same || sim::StoreToJson(*again) != written) {
    std::fprintf(stderr, "the store changed on its way round:\n%s\n", written.c_str());
    std::abort();
  }
  return 0;
}
