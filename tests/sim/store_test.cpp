// The message store: loading store files, rejecting bad ones, MIME navigation, changes, .eml import.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "sim/Store.h"
#include "sim/Text.h"

namespace sim {
namespace {

// Checks the store from loading to change reports, partly on the sample files under this directory
// and partly on stores built in place. The sample tests rely on fixed ids, such as folder 7 with
// its child 8 and the two-level MIME message 2, so editing store.json can break them. Changes are
// observed through SetListener, which collects every report in a vector to be compared in order.
// Refused operations and bad files must throw StoreError and leave the store as it was.
const std::string kSamples = QP_SIM_SAMPLES;

TEST(StoreTest, SampleStoreHasTheSpecialFoldersAndMessages) {
  const Store store = LoadStoreFile(kSamples + "/store.json");
  struct Row {
    FolderKind kind;
    std::u16string name;
    std::size_t messages;
  };
  // The expected message counts are those of the sample file and change with it.
  const Row rows[] = {{FolderKind::Inbox, u"Inbox", 3},
                      {FolderKind::Outbox, u"Outbox", 0},
                      {FolderKind::SentItems, u"Sent Items", 1},
                      {FolderKind::DeletedItems, u"Deleted Items", 0},
                      {FolderKind::Drafts, u"Drafts", 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(ToUtf8(row.name));
    const Folder* f = store.FindByKind(row.kind);
    // Fatal, because the following lines read through f.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->name, row.name);
    EXPECT_EQ(f->parent, Store::kRootId);
    EXPECT_EQ(f->messages.size(), row.messages);
  }
  const Folder* projects = store.FindFolder(7);
  ASSERT_NE(projects, nullptr);
  ASSERT_EQ(projects->children, std::vector<int>{8});
  EXPECT_EQ(store.FindFolder(8)->name, u"Archive");
  // The root, 0, comes first, and 1 doesn't appear, as it is reserved. Folder 8 follows its parent
  // 7.
  EXPECT_EQ(store.FolderOrder(), (std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(store.FindMessage(3)->State(), kStateUnsent);
  EXPECT_EQ(store.FindMessage(1)->Header(header::Subject), u"Quarterly report");
  EXPECT_EQ(store.FindMessage(2)->Header(header::NormalizedSubject), u"Lunch on Friday?");
}

TEST(StoreTest, MultipartNavigationFollowsTheLocations) {
  const Store store = LoadStoreFile(kSamples + "/store.json");
  const StoredMessage m = store.FindMessage(2);
  // Navigate takes a starting handle and a direction, and returns a handle or 0 if nothing is
  // there. As the checks below show, direction 0 gives the root, 1 the parent, 2 the first child,
  // 4 the next sibling and 5 the previous one. The message is a multipart root holding an
  // alternative part and then menu.pdf.
  const int root = m.Navigate(0, 0);
  ASSERT_NE(root, 0);
  EXPECT_TRUE(m.Part(root)->Multipart());
  const int alternative = m.Navigate(root, 2);
  EXPECT_EQ(m.Part(alternative)->ContentSubtype(), "alternative");
  const int attachment = m.Navigate(alternative, 4);
  EXPECT_EQ(m.Part(attachment)->FileName(), "menu.pdf");
  // The attachment is the last child, so there is no next sibling.
  EXPECT_EQ(m.Navigate(attachment, 4), 0);
  EXPECT_EQ(m.Navigate(attachment, 5), alternative);
  EXPECT_EQ(m.Navigate(alternative, 1), root);
  const int plain = m.FindTextPart("plain");
  EXPECT_EQ(m.Part(plain)->Text(), u"Friday at noon works for me.\r\n");
  // The plain text is the first child of the alternative part, so searching by subtype and walking
  // the tree lead to the same handle.
  EXPECT_EQ(m.Navigate(alternative, 2), plain);
  EXPECT_EQ(m.Part(m.FindTextPart("html"))->ContentType(), "text");
  // A handle that belongs to no part gives 0 instead of an exception.
  EXPECT_EQ(m.Navigate(12345, 2), 0);
}

TEST(StoreTest, BadStoreFilesNameThePlace) {
  struct Row {
    const char* text;
    const char* message;
  };
  // Places are written as a path with indexes from 0, while JSON syntax errors give line and
  // column from 1. In the first row the second line has two blanks, the 9 characters of "folders"
  // with its quotes, a colon, a blank and the bracket, which makes 14, so the stray comma is at
  // column 15.
  const Row rows[] = {
      {"{\n  \"folders\": [,]\n}", "bad.json: not JSON (line 2, column 15)"},
      {"{\"folders\": 3}", "bad.json: folders: expected an array"},
      {"{\"folders\": [], \"extra\": 1}", "bad.json: unknown key \"extra\""},
      {"{\"folders\": [{\"id\": 2}]}", "bad.json: folders[0]: missing \"name\""},
      {"{\"folders\": [{\"name\": \"A\", \"id\": 1}]}",
       "bad.json: folders[0].id: folder ids 0 and 1 are reserved"},
      {"{\"folders\": [{\"name\": \"A\", \"kind\": \"spam\"}]}",
       "bad.json: folders[0].kind: unknown folder kind \"spam\""},
      {"{\"folders\": [{\"name\": \"A\", \"kind\": \"inbox\"}, {\"name\": \"B\", \"kind\": \"inbox\"}]}",
       "bad.json: folders[1].kind: a second folder of this kind"},
      {"{\"folders\": [{\"name\": \"A\", \"messages\": [{\"state\": \"8\"}]}]}",
       "bad.json: folders[0].messages[0].state: expected an integer"},
      {"{\"folders\": [{\"name\": \"A\", \"messages\": [{\"id\": 4}, {\"id\": 4}]}]}",
       "bad.json: folders[0].messages[1].id: message id 4 is used twice"},
      {"{\"folders\": [{\"name\": \"A\", \"messages\": [{\"mime\": {\"type\": \"multipart/mixed\"}}]}]}",
       "bad.json: folders[0].messages[0].mime.parts: a multipart part needs an array \"parts\""},
      {"{\"folders\": [{\"name\": \"A\", \"messages\": [{\"mime\": {\"type\": \"text\"}}]}]}",
       "bad.json: folders[0].messages[0].mime.type: expected \"type/subtype\""},
      {"{\"folders\": [{\"name\": \"A\", \"folders\": [{\"name\": \"\"}]}]}",
       "bad.json: folders[0].folders[0].name: a folder name is not empty"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    try {
      ParseStore(row.text, "bad.json");
      ADD_FAILURE() << "accepted";
    } catch (const StoreError& e) {
      // Only the start is compared, so an error may go on with further detail after the expected
      // text.
      EXPECT_EQ(std::string(e.what()).substr(0, std::string(row.message).size()), row.message) << e.what();
    }
  }
  EXPECT_THROW(LoadStoreFile(kSamples + "/no-such-file.json"), StoreError);
}

TEST(StoreTest, WrittenStoreReadsBackTheSame) {
  const Store store = LoadStoreFile(kSamples + "/store.json");
  const std::string once = StoreToJson(store);
  const Store again = ParseStore(once, "again.json");
  // Writing, reading and writing again must give the same text, which would show a field that is
  // written but not read back. A field lost already in the first writing wouldn't show here, hence
  // the separate check of the part count.
  EXPECT_EQ(StoreToJson(again), once);
  EXPECT_EQ(again.FindMessage(2)->PartCount(), store.FindMessage(2)->PartCount());
}

TEST(StoreTest, ChangesReportCodesAndParents) {
  Store store;
  std::vector<StoreChange> changes;
  // The listener holds a reference to changes, so the vector must exist for as long as the store
  // reports.
  store.SetListener([&](const StoreChange& c) { changes.push_back(c); });
  const int a = store.CreateFolder(Store::kRootId, u"A");
  const int b = store.CreateFolder(a, u"B");
  store.RenameFolder(b, u"B2");
  // Moves b out of a, so that deleting a at the end doesn't take b with it.
  store.MoveFolder(b, Store::kRootId);
  const int msg = store.AddMessage(a, Message{});
  const int copy = store.CloneMessage(msg, a);
  store.SetState(copy, kStateUnsent);
  store.Commit(copy);
  store.RemoveMessage(copy);
  store.DeleteFolder(a);
  struct Row {
    int code, folderId, objId, newParentId;
  };
  // Ten calls give eleven reports, because deleting folder a first reports the removal of msg,
  // which is still in it, and then its own. In folder reports objId is the parent, with 1 standing
  // for the top level; in message reports folderId is the folder and objId the message. The move
  // names the old parent a in objId and the new one, the root, as 0 in newParentId. A clone is
  // reported with the same code as an added message.
  const Row expected[] = {
      {0x201, a, 1, 0},    {0x201, b, a, 0},    {0x220, b, a, 0},    {0x240, b, a, 0},
      {0x101, a, msg, 0},  {0x101, a, copy, 0}, {0x108, a, copy, 0}, {0x110, a, copy, 0},
      {0x104, a, copy, 0}, {0x104, a, msg, 0},  {0x204, a, 1, 0},
  };
  // Fatal, since the loop reads expected[i] for each change received.
  ASSERT_EQ(changes.size(), std::size(expected));
  for (std::size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(changes[i].code, expected[i].code);
    EXPECT_EQ(changes[i].folderId, expected[i].folderId);
    EXPECT_EQ(changes[i].objId, expected[i].objId);
    EXPECT_EQ(changes[i].newParentId, expected[i].newParentId);
  }
  EXPECT_NE(copy, msg);
  EXPECT_EQ(store.FindFolder(b)->parent, Store::kRootId);
}

TEST(StoreTest, BadOperationsChangeNothing) {
  Store store;
  const int a = store.CreateFolder(Store::kRootId, u"A");
  const int b = store.CreateFolder(a, u"B");
  std::vector<StoreChange> changes;
  // Set after the two folders are created, so changes stays empty unless one of the refused calls
  // below reports something.
  store.SetListener([&](const StoreChange& c) { changes.push_back(c); });
  EXPECT_THROW(store.MoveFolder(a, b), StoreError);  // below itself
  EXPECT_THROW(store.CreateFolder(99, u"X"), StoreError);
  EXPECT_THROW(store.RenameFolder(Store::kRootId, u"X"), StoreError);
  // The root holds folders only; a message needs a folder below it.
  EXPECT_THROW(store.AddMessage(Store::kRootId, Message{}), StoreError);
  EXPECT_THROW(store.RemoveMessage(42), StoreError);
  EXPECT_TRUE(changes.empty());
  // The refused move must leave the parent link alone, or a and b would form a loop that no longer
  // hangs from the root.
  EXPECT_EQ(store.FindFolder(a)->parent, Store::kRootId);
}

// 0 is no message's id, though the index marks its free entries with it.
TEST(StoreTest, IdZeroFindsNoMessage) {
  Store store = LoadStoreFile(kSamples + "/store.json");
  const std::size_t count = store.MessageCount();
  EXPECT_FALSE(store.FindMessage(0));
  EXPECT_THROW(store.RemoveMessage(0), StoreError);
  EXPECT_THROW(store.SetState(0, kStateUnsent), StoreError);
  // Together with the unchanged state of message 1, this shows that the refused calls touched no
  // other entry.
  EXPECT_EQ(store.MessageCount(), count);
  EXPECT_EQ(store.FindMessage(1)->State(), 0);
}

TEST(StoreTest, NormalizedSubjectDropsReplyPrefixes) {
  // Prefixes are dropped repeatedly and in any case: "Re: ", "RE: " and "Fwd: " go one after the
  // other until "Hello" is left. "Regards" starts with the same two letters but has no colon after
  // them, so it stays whole.
  EXPECT_EQ(NormalizeSubject(u"Re: RE: Fwd: Hello"), u"Hello");
  EXPECT_EQ(NormalizeSubject(u"Hello"), u"Hello");
  EXPECT_EQ(NormalizeSubject(u"Regards"), u"Regards");
}

TEST(StoreTest, EmlFilesAreImportedInNameOrder) {
  Store store = LoadStoreFile(kSamples + "/store.json");
  // Taken before the import, as the folder may already hold messages from the sample file.
  const int before = static_cast<int>(store.FindFolder(7)->messages.size());
  const std::vector<int> ids = ImportEmlDirectory(store, 7, kSamples + "/eml");
  // Fatal, because ids[0] and ids[1] are read below; they follow the order of the file names.
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(static_cast<int>(store.FindFolder(7)->messages.size()), before + 2);
  const StoredMessage plain = store.FindMessage(ids[0]);
  EXPECT_EQ(plain.Header(header::Subject), u"Plain text from a file");
  EXPECT_NE(plain.Header(header::From).find(u"ann@example.com"), std::u16string::npos);
  // The umlauts show that the text is decoded from the file's character set into UTF-16, and the
  // line ends are expected as \r\n.
  EXPECT_EQ(plain.Part(plain.FindTextPart("plain"))->Text(), u"Grüße aus der Datei.\r\nSecond line.\r\n");
  const StoredMessage alt = store.FindMessage(ids[1]);
  EXPECT_EQ(alt.Header(header::Subject), u"Café tonight");
  // PartAt takes a position counted from 0, unlike Part, which takes a handle.
  EXPECT_TRUE(alt.PartAt(0).Multipart());
  EXPECT_EQ(alt.Part(alt.FindTextPart("plain"))->Text(), u"Café at eight?");
  EXPECT_NE(alt.Part(alt.FindTextPart("html"))->Text().find(u"<b>eight</b>"), std::u16string::npos);
}

TEST(StoreTest, AFolderWithABadEmlFileAddsNothing) {
  // The random number in the name keeps runs at the same time, or leftovers of an earlier one,
  // from sharing a directory.
  const auto dir =
      std::filesystem::temp_directory_path() / ("qp-sim-eml-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  // The good file sorts before the bad one, so an import that added messages as it went would
  // leave this one behind.
  std::filesystem::copy_file(kSamples + "/eml/01-plain.eml", dir / "01.eml");
  // The temporary stream is destroyed at the end of the statement, which closes the file before
  // the import reads it.
  std::ofstream(dir / "02.eml", std::ios::binary) << "";
  Store store;
  const int a = store.CreateFolder(Store::kRootId, u"A");
  try {
    ImportEmlDirectory(store, a, dir.string());
    ADD_FAILURE() << "accepted";
  } catch (const StoreError& e) {
    // The error has to name the file at fault, since the caller passed only the directory.
    EXPECT_NE(std::string(e.what()).find("02.eml"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(store.FindFolder(a)->messages.empty());
  // A missing directory must also come out as StoreError, not as an exception of std::filesystem.
  EXPECT_THROW(ImportEmlDirectory(store, a, (dir / "missing").string()), StoreError);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace sim
