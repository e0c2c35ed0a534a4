// Malformed .eml input the importer met under fuzzing: each imports into a message that a store file
// written from it loads back unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "sim/Store.h"

namespace sim {
namespace {

// Each case goes through ParseEml, into a store, out as JSON and back. The root type is checked on
// the way: a type with its primary half missing, or a multipart that cannot be split, must end as
// text/plain.
TEST(EmlMalformedTest, ImportedMessagesSurviveAStoreFile) {
  const struct {
    const char* name;
    std::string eml;
    std::string rootType;  // type/subtype of the root part after import
  } cases[] = {
      {"type without its primary type", "From: a@example.com\nContent-Type: /ext/plain\n\nbody\n",
       "text/plain"},
      {"part type without its primary type",
       "From: a@example.com\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: "
       "/html\n\nx\n--b--\n",
       "multipart/mixed"},
      {"multipart type on content that is not split", "Content-Type:mu\rltipart/7", "text/plain"},
      // A store holds UTF-8 only: bytes that are none become U+FFFD.
      {"attachment name that is not UTF-8",
       "From: a@example.com\nContent-Type: application/octet-stream; "
       "name=\"scan\xf7\x9d\x9c\x96.bin\"\n\nxx\n",
       "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Not const, because it is moved into the store below; its parts must be checked before that.
    Message message = ParseEml(c.eml, "malformed.eml");
    ASSERT_FALSE(message.parts.empty());
    EXPECT_EQ(message.parts.front().contentType + "/" + message.parts.front().contentSubtype, c.rootType);
    Store store;
    const int folder = store.CreateFolder(Store::kRootId, u"Inbox");
    const int id = store.AddMessage(folder, std::move(message));
    const Store again = ParseStore(StoreToJson(store), "again.json");
    ASSERT_TRUE(again.FindMessage(id));
    // Compares with the message as the first store holds it, not as it was parsed, so the test is
    // about what writing and loading keep.
    EXPECT_EQ(again.FindMessage(id).ToMessage(), store.FindMessage(id).ToMessage());
  }
}

// Both inputs must end in a StoreError whose text is exactly the one given, led by the name passed
// to ParseEml.
TEST(EmlMalformedTest, InputBeyondTheBoundsIsRefusedBeforeParsing) {
  std::string nested = "From: a@example.com\nMIME-Version: 1.0\n";
  // 10001 levels give 10001 boundaries, one above the limit. The parameter is written with a
  // capital B here, so the count must not depend on case.
  for (int level = 0; level < 10001; ++level)
    nested += "Content-Type: multipart/mixed; Boundary=\"b" + std::to_string(level) + "\"\n\n--b" +
              std::to_string(level) + "\n";
  // The second text has 64 * 1024 * 1024 body bytes plus a header of 21 bytes with its blank line,
  // so it is over the limit by the header alone.
  const struct {
    const char* name;
    std::string eml;
    std::string error;
  } cases[] = {
      {"too many multipart parts", nested, "big.eml: more than 10000 multipart boundaries"},
      {"too large", "From: a@example.com\n\n" + std::string(64 * 1024 * 1024, 'x'),
       "big.eml: larger than 64 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseEml(c.eml, "big.eml");
      // Reached when nothing was thrown. An exception of another type is not caught here and fails
      // the test through the framework.
      ADD_FAILURE() << "accepted";
    } catch (const StoreError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

// The same size limit for a file on disk: the directory import must report the big file in its
// list and go on to the next one instead of throwing.
TEST(EmlMalformedTest, AFileTooLargeIsRefusedAndTheOthersImported) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("qp-sim-eml-big-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  std::ofstream(dir / "01-big.eml", std::ios::binary) << "From: a@example.com\n\n";
  // 67108865 bytes, one above the limit. The stream has closed by now, so nothing it writes can
  // follow the change of size.
  fs::resize_file(dir / "01-big.eml", 64 * 1024 * 1024 + 1);  // sparse: nothing is written
  std::ofstream(dir / "02-small.eml", std::ios::binary) << "From: a@example.com\nSubject: small\n\nbody\n";
  Store store;
  const int folder = store.CreateFolder(Store::kRootId, u"A");
  std::vector<std::string> refused;
  const std::vector<int> ids = ImportEmlDirectory(store, folder, dir.string(), &refused);
  // Removed before the checks, so that a fatal one does not leave the directory behind. The checks
  // need just the store and the list.
  fs::remove_all(dir);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(store.FindMessage(ids[0])->Header(header::Subject), u"small");
  ASSERT_EQ(refused.size(), 1u);
  // Searched for, not compared, so that the message may have more around it, such as the
  // directory.
  EXPECT_NE(refused[0].find("01-big.eml: larger than 64 MB"), std::string::npos) << refused[0];
}

}  // namespace
}  // namespace sim
