// Importing real-world .eml files: what a message window shows, byte contents, refused files, round trips.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "sim/Text.h"
#include "sim/testing/SimulatorFixture.h"

namespace sim {
namespace {

namespace fs = std::filesystem;
// Not from __FILE__: a compiler cache or a build elsewhere may make that path relative.
const fs::path kFixtures = fs::path(QP_SIM_TESTS_DIR) / "eml";
const fs::path kSamples = fs::path(QP_SIM_SAMPLES) / "eml";

// Looks for an exact, case-sensitive piece of text in the parts, the root part included. An empty
// text would be found in the first part, so callers test for an empty one before they ask.
bool HasPartWith(const Message& m, std::u16string_view text) {
  for (const auto& part : m.parts)
    if (part.text.find(text) != std::u16string::npos) return true;
  return false;
}

class EmlImportTest : public testing::SimulatorFixture {
 protected:
  // Imports the fixtures into the Inbox; the message ids in file order.
  std::vector<int> ImportFixtures() {
    std::vector<std::string> refused;
    // Needs a store that has an Inbox: the result is dereferenced at once.
    const int inbox = simulator->GetStore().FindByKind(FolderKind::Inbox)->id;
    auto ids = ImportEmlDirectory(simulator->GetStore(), inbox, kFixtures.string(), &refused);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(refused.empty()) << refused.front();
    return ids;
  }
  // Opens the message as a user would and reads the body from the window, not from the store. A
  // window that is not there gives a text of its own, so the comparison fails with a readable
  // value.
  std::u16string WindowBody(int msgId) {
    const auto window = simulator->MessageWindow(simulator->OpenMessage(msgId));
    return window ? window->body : u"(no window)";
  }
};

TEST_F(EmlImportTest, WindowsShowTheTextARealClientShows) {
  const std::vector<int> ids = ImportFixtures();
  // Fatal on purpose: the rows below index ids by position.
  ASSERT_EQ(ids.size(), 9u);
  struct Row {
    const char* file;
    std::u16string body;       // the start of the window's body
    std::u16string elsewhere;  // a text of another part (embedded messages), or empty
  };
  // Row i belongs to ids[i], so the rows must stay in the order of the file names. The file field
  // is just a label for the trace and selects nothing.
  const Row rows[] = {
      {"01-forwarded", u"Dan, see the venue's note below. Can you sign by Thursday?\r\n",
       u"attached to our earlier mail is the contract for 24-26 March."},
      {"02-forwarded-as-body", u"Dear Ms Reyes,\r\n\r\nthe contract is attached.", u""},
      {"03-digest", u"Today's Topics:\r\n", u"Wait until the frost is over"},
      {"04-delivery-report", u"This is the mail system at host mx.example.org.",
       u"Please review the attached contract."},
      {"05-no-boundary", u"Backup of /srv/data finished at 01:58.\r\n42 files changed, 0 errors.\r\n", u""},
      {"06-inline-text-attachment", u"Notes from today:\r\n- budget approved \u2014 12 k\u20ac\r\n", u""},
      {"07-8bit-headers", u"Hallo Dan,\r\nsch\u00f6ne Gr\u00fc\u00dfe!\r\n", u""},
      {"08-no-blank-line", u"Please call me back before noon.\r\nThanks.\r\n", u""},
      {"09-binary-attachment", u"Your scan is attached.\r\n", u""},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].file);
    const std::u16string body = WindowBody(ids[i]);
    // Compares as many characters as the row gives; the body may go on after them. A body shorter
    // than the row's text yields a shorter substr and fails.
    EXPECT_EQ(body.substr(0, rows[i].body.size()), rows[i].body) << ToUtf8(body);
    if (!rows[i].elsewhere.empty()) {
      EXPECT_TRUE(HasPartWith(simulator->GetStore().FindMessage(ids[i])->ToMessage(), rows[i].elsewhere));
    }
  }
}

// The index is the number in the file name less one: ids[3] is 04-delivery-report, ids[5] is
// 06-inline-text-attachment and ids[6] is 07-8bit-headers. A new fixture sorted between them
// shifts these.
TEST_F(EmlImportTest, HeadersKeepNamesEncodingsAndMinutes) {
  const std::vector<int> ids = ImportFixtures();
  ASSERT_EQ(ids.size(), 9u);
  const Store& store = simulator->GetStore();
  const Message report = store.FindMessage(ids[3])->ToMessage();
  EXPECT_EQ(report.Header(header::From), u"Mail Delivery System");
  const Message german = store.FindMessage(ids[6])->ToMessage();
  EXPECT_EQ(german.Header(header::Subject), u"Gr\u00fc\u00dfe aus M\u00fcnchen");
  EXPECT_NE(german.Header(header::From).find(u"J\u00f6rg M\u00fcller"), std::u16string::npos);
  // Searches for the time alone, so the rest of the date's format is left open.
  EXPECT_NE(german.date.find(u"00:01:00"), std::u16string::npos) << ToUtf8(german.date);
  EXPECT_EQ(german.parts.front().contentType + "/" + german.parts.front().contentSubtype, "text/plain");
  const Message inlineText = store.FindMessage(ids[5])->ToMessage();
  EXPECT_EQ(inlineText.parts.front().fileName, "notes.txt");
  // A file name does not make a part an attachment: this one has a name and is still shown inline.
  EXPECT_FALSE(inlineText.parts.front().Attachment());
}

TEST_F(EmlImportTest, BinaryAttachmentsKeepTheirBytes) {
  const std::vector<int> ids = ImportFixtures();
  ASSERT_EQ(ids.size(), 9u);
  // All 256 byte values four times over, 1024 bytes. They include zero, CR, LF and values above
  // 127, which a conversion meant for text would change or cut.
  std::string expected;
  for (int copy = 0; copy < 4; ++copy)
    for (int b = 0; b < 256; ++b) expected += static_cast<char>(b);
  const Message scan = simulator->GetStore().FindMessage(ids[8])->ToMessage();
  // Must hold before parts[2], the last of the three, is read.
  ASSERT_EQ(scan.parts.size(), 3u);
  EXPECT_EQ(scan.parts[2].fileName, "scan.bin");
  EXPECT_TRUE(scan.parts[2].Attachment());
  EXPECT_EQ(scan.parts[2].bytes, expected);
}

// Works on bare stores without a simulator: imports a directory, writes the store as JSON, parses
// that and compares message by message. It runs over the samples and the fixtures.
TEST(EmlRoundTripTest, EveryImportedMessageLoadsBackFieldForField) {
  for (const fs::path& dir : {kSamples, kFixtures}) {
    Store store;
    const int folder = store.CreateFolder(Store::kRootId, u"Imported");
    const std::vector<int> ids = ImportEmlDirectory(store, folder, dir.string());
    // An empty import would let the loop below pass without comparing anything.
    ASSERT_FALSE(ids.empty());
    const std::string written = StoreToJson(store);
    const Store again = ParseStore(written, "again.json");
    for (int id : ids) {
      SCOPED_TRACE(id);
      ASSERT_TRUE(again.FindMessage(id));
      EXPECT_EQ(again.FindMessage(id)->ToMessage(), store.FindMessage(id)->ToMessage());
    }
    // Writing the loaded store must give the same text again. This also covers what the store
    // writes besides the messages compared above.
    EXPECT_EQ(StoreToJson(again), written);
  }
}

// One directory holds a file nested too deep, a good one and an empty one. The good one must be
// imported although a refused file comes before it, and each refusal must name its file.
TEST(EmlHostileTest, DeepNestingAndUnreadableFilesAreRefusedAlone) {
  // The random suffix keeps runs at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("qp-sim-eml-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  std::string deep = "From: a@example.com\nSubject: deep\nMIME-Version: 1.0\n";
  // Every level opens a multipart inside the one before and none is closed. 8000 levels stay under
  // the limit of 10000 boundaries that eml_malformed_test.cpp checks, so it is the depth that
  // refuses this file and not the count.
  for (int level = 0; level < 8000; ++level)
    deep += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(level) + "\"\n\n--b" +
            std::to_string(level) + "\n";
  deep += "Content-Type: text/plain\n\nbottom\n";
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the import reads it.
  std::ofstream(dir / "01-deep.eml", std::ios::binary) << deep;
  fs::copy_file(kSamples / "01-plain.eml", dir / "02-plain.eml");
  std::ofstream(dir / "03-empty.eml", std::ios::binary) << "";
  Store store;
  const int folder = store.CreateFolder(Store::kRootId, u"A");
  std::vector<std::string> refused;
  const std::vector<int> ids = ImportEmlDirectory(store, folder, dir.string(), &refused);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(store.FindMessage(ids[0])->Header(header::Subject), u"Plain text from a file");
  // Refusals come in file order, the first for 01 and the second for 03. The size is checked
  // before they are indexed.
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_NE(refused[0].find("01-deep.eml: body parts nested too deep"), std::string::npos) << refused[0];
  EXPECT_NE(refused[1].find("03-empty.eml"), std::string::npos) << refused[1];
  fs::remove_all(dir);
}

}  // namespace
}  // namespace sim
