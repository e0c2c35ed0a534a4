// Hostile store input: deep nesting, ids at the end of their range, numbers out of range, byte contents.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

#include "sim/Store.h"
#include "sim/Text.h"

namespace sim {
namespace {

// Builds store files that are too deep or carry numbers at or past the edge of their range, and
// checks that ParseStore refuses them with a StoreError naming the file and the place. Repeat
// joins copies of a piece, and NestedFolders and NestedParts use it to produce valid JSON of any
// depth; ErrorOf turns the outcome into a string that the table can compare. The other tests take
// the largest trees and ids that are still allowed, and send every byte value through Base64 and
// through a written and reread store.
std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Folders nested `depth` deep, each the only child of the one above.
std::string NestedFolders(int depth) {
  // Depth 2 gives {"folders": [{"name": "F", "folders": [{"name": "F", "folders": []}]}]}, so the
  // innermost folder has an empty list.
  return "{\"folders\": [" + Repeat("{\"name\": \"F\", \"folders\": [", depth) + Repeat("]}", depth) + "]}";
}

// One message whose part tree is `depth` multiparts deep around a text part.
std::string NestedParts(int depth) {
  // The text part sits inside the innermost multipart, so the tree has depth + 1 levels of parts.
  // This is why kMaxPartDepth itself is refused while kMaxPartDepth - 1 loads.
  return "{\"folders\": [{\"name\": \"A\", \"messages\": [{\"mime\": " +
         Repeat("{\"type\": \"multipart/mixed\", \"parts\": [", depth) + "{\"type\": \"text/plain\"}" +
         Repeat("]}", depth) + "}]}]}";
}

std::string ErrorOf(const std::string& text) {
  try {
    ParseStore(text, "bad.json");
  } catch (const StoreError& e) {
    return e.what();
  }
  // Matches the start of no row, so a file that loads by mistake fails the comparison.
  return "accepted";
}

TEST(StoreInputTest, HostileFilesAreRefusedWithTheFileAndThePlace) {
  struct Row {
    std::string text;
    // A row that leaves end out is checked by its start alone, because every string ends with an
    // empty one.
    std::string start, end = {};  // of the error
  };
  // Depth is refused in two ways: one level over the limit gives the full path, while 8000 levels
  // give a general message. The large numbers would look harmless if cut down:
  // 18446744073709551608 is 2^64 - 8, which wraps to -8 as a signed 64-bit value, and 4294967298
  // is 2^32 + 2, which keeps only 2 in 32 bits.
  const Row rows[] = {
      {NestedFolders(8000), "bad.json: folders[0].folders[0].folders[0]", ": nested too deep"},
      {NestedParts(8000), "bad.json: folders[0].messages[0]: nested too deep"},
      {NestedFolders(kMaxFolderDepth + 1),
       "bad.json: folders[0]" + Repeat(".folders[0]", kMaxFolderDepth) + ": folders nested too deep"},
      {NestedParts(kMaxPartDepth), "bad.json: folders[0].messages[0].mime" +
                                       Repeat(".parts[0]", kMaxPartDepth) + ": body parts nested too deep"},
      {"{\"folders\": [{\"name\": \"A\", \"messages\": [{\"id\": 2147483647}, {}]}]}",
       "bad.json: folders[0].messages[1]: no message id is left after 2147483647"},
      {"{\"folders\": [{\"name\": \"A\", \"id\": 2147483647}, {\"name\": \"B\"}]}",
       "bad.json: folders[1]: no folder id is left after 2147483647"},
      {"{\"folders\": [{\"name\": \"A\", \"messages\": [{\"id\": 1e400}]}]}",
       "bad.json: folders[0].messages[0].id: number out of range"},
      {"{\"folders\": [{\"name\": \"A\", \"messages\": [{\"state\": 18446744073709551608}]}]}",
       "bad.json: folders[0].messages[0].state: integer out of range"},
      {"{\"folders\": [{\"name\": \"A\", \"id\": -1e400}]}", "bad.json: folders[0].id: number out of range"},
      {"3", "bad.json: expected an object"},
      {"[{\"folders\": []}]", "bad.json: expected an object"},
      {"{\"folders\": [{\"name\": \"A\", \"id\": 4294967298}]}",
       "bad.json: folders[0].id: integer out of range"},
      {"{\"folders\": [{\"name\": \"A\", \"messages\": [{\"mime\": {\"type\": \"image/png\", \"data\": "
       "\"AB=C\"}}]}]}",
       "bad.json: folders[0].messages[0].mime.data: expected base64"},
      {"{\"folders\": [{\"name\": \"A\", \"messages\": [{\"mime\": {\"type\": \"text/plain\", "
       "\"disposition\": "
       "\"hidden\"}}]}]}",
       "bad.json: folders[0].messages[0].mime.disposition: expected \"inline\" or \"attachment\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.start);
    const std::string error = ErrorOf(row.text);
    EXPECT_EQ(error.substr(0, row.start.size()), row.start) << error;
    EXPECT_TRUE(error.ends_with(row.end)) << error;
  }
}

TEST(StoreInputTest, TheDeepestAllowedTreesLoadAndWriteBack) {
  // Both are the last depths that pass, one step below those refused above.
  for (const std::string& text : {NestedFolders(kMaxFolderDepth), NestedParts(kMaxPartDepth - 1)}) {
    const Store store = ParseStore(text, "deep.json");
    const std::string written = StoreToJson(store);
    // Compared with the first written text, not with the input, whose layout and left-out fields
    // may differ from what StoreToJson writes.
    EXPECT_EQ(StoreToJson(ParseStore(written, "again.json")), written);
  }
}

TEST(StoreInputTest, IdsAtTheEndOfTheRangeCannotBeFollowed) {
  Store store;
  const int folder = store.CreateFolder(Store::kRootId, u"A", FolderKind::None, INT_MAX);
  EXPECT_THROW(store.CreateFolder(Store::kRootId, u"B"), StoreError);
  // Folder and message ids are counted apart, so INT_MAX can be used once for each.
  EXPECT_EQ(store.AddMessage(folder, Message{}, INT_MAX), INT_MAX);
  EXPECT_THROW(store.AddMessage(folder, Message{}), StoreError);
  // A clone needs a new id of its own, so it fails like an added message; the count below shows
  // that neither left anything behind.
  EXPECT_THROW(store.CloneMessage(INT_MAX, folder), StoreError);
  EXPECT_EQ(store.FindFolder(folder)->messages.size(), 1u);
}

TEST(StoreInputTest, ByteContentsKeepEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // Base64 works on groups of three bytes, so the lengths cover each remainder: 0, 1, 2 and 256,
  // which is 85 groups and one byte over.
  for (const std::string& bytes : {std::string(), std::string("a"), std::string("ab"), all}) {
    SCOPED_TRACE(bytes.size());
    EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes);
  }
  Store store;
  const int folder = store.CreateFolder(Store::kRootId, u"A");
  Message m;
  MimePart mixed;
  mixed.contentType = "multipart";
  mixed.contentSubtype = "mixed";
  m.AddPart(0, mixed);
  MimePart attachment;
  attachment.contentType = "application";
  attachment.contentSubtype = "octet-stream";
  attachment.fileName = "all.bin";
  attachment.bytes = all;
  // The 1 is the handle of the multipart added just before, which becomes the parent.
  const int handle = m.AddPart(1, attachment);
  const int id = store.AddMessage(folder, m);
  const std::string written = StoreToJson(store);
  const Store again = ParseStore(written, "again.json");
  // The same handle must find the attachment after reloading, so part numbering has to survive the
  // round trip.
  EXPECT_EQ(again.FindMessage(id)->Part(handle)->Bytes(), all);
  EXPECT_EQ(StoreToJson(again), written);
}

}  // namespace
}  // namespace sim
