// The store's packed messages: what goes in reads back the same, edits and removals give their room back,
// the id index survives any order of removals, and every store the program writes loads again.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "qp/com/com.h"
#include "sim/Store.h"
#include "sim/Text.h"
#include "sim/testing/SimulatorFixture.h"

namespace sim {
namespace {

MimePart Part(std::string type, std::string subtype, std::u16string text = {}) {
  MimePart p;
  p.contentType = std::move(type);
  p.contentSubtype = std::move(subtype);
  p.text = std::move(text);
  return p;
}

// A tree where a late part hangs below an early one, so handle order is not the depth-first order.
Message Tree() {
  // The parts are added as mixed, alternative, pdf, note, html, plain, while a depth-first walk
  // gives mixed, alternative, html, plain, pdf, note. A store that confuses the two orders returns
  // the wrong parts.
  Message m;
  m.date = u"Tue, 03 Mar 2026 09:00:00 +0000";
  m.headers[header::Subject] = u"Re: Caf\u00e9 \U0001F600";
  m.headers[header::From] = u"Ann <ann@example.com>";
  // A header that is present but empty must come back as present, not vanish.
  m.headers[77] = u"";
  const int mixed = m.AddPart(0, Part("multipart", "mixed"));
  const int alternative = m.AddPart(mixed, Part("multipart", "alternative"));
  MimePart pdf = Part("application", "pdf");
  pdf.fileName = "menu.pdf";
  // The length is given because the data starts with a zero byte; built from the bare literal, the
  // string would be empty.
  pdf.bytes = std::string("\0\x01\xff%PDF", 7);
  m.AddPart(mixed, pdf);
  MimePart note = Part("text", "plain", u"an inline note");
  note.disposition = "inline";
  note.fileName = "note.txt";
  m.AddPart(mixed, note);
  m.AddPart(alternative, Part("text", "html", u"<b>late</b>"));
  m.AddPart(alternative, Part("text", "plain", u"late plain"));
  return m;
}

TEST(MessageTableTest, WhatGoesInReadsBackTheSame) {
  struct Row {
    const char* name;
    Message message;
  };
  Message lone;  // surrogates without their pair, as an OEAPI caller may hand them in
  // The literal is split because a hex escape takes in as many hex digits as follow: without the
  // break, the "b" would become part of the escape.
  lone.headers[header::Subject] = std::u16string(
      u"a\xD800"
      u"b\xDC00");
  lone.AddPart(0, Part("text", "plain", std::u16string(u"\xDFFF")));
  Message normalized;  // a normalized subject of its own stays as it was given
  normalized.headers[header::Subject] = u"Re: one";
  normalized.headers[header::NormalizedSubject] = u"another";
  Message empty;
  Row rows[] = {
      {"tree", Tree()}, {"lone surrogates", lone}, {"own normalized", normalized}, {"empty", empty}};
  Store store;
  const int folder = store.CreateFolder(Store::kRootId, u"F");
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int id = store.AddMessage(folder, row.message);
    // The expected message is the input plus what the store fills in itself: the id, the folder,
    // and the two additions below.
    Message expected = row.message;
    expected.id = id;
    expected.folderId = folder;
    // A message without parts is stored with one default part.
    if (expected.parts.empty()) expected.AddPart(0, MimePart{});
    // The normalized subject is derived only if there is a subject and the caller gave no
    // normalized one, so "another" stays in the third row.
    if (!expected.headers.count(header::NormalizedSubject) && expected.headers.count(header::Subject))
      expected.headers[header::NormalizedSubject] = NormalizeSubject(expected.headers[header::Subject]);
    const StoredMessage stored = store.FindMessage(id);
    EXPECT_EQ(stored.ToMessage(), expected);
    // The view answers as the message does, for every handle and location.
    for (int handle = 0; handle <= static_cast<int>(expected.parts.size()) + 1; ++handle)
      for (int location = 0; location <= 6; ++location)
        EXPECT_EQ(stored.Navigate(handle, location), expected.Navigate(handle, location))
            << handle << location;
    // The tree has two text/plain parts, the inline note and the late one, so both lookups must
    // agree on which of them is chosen.
    for (const char* subtype : {"plain", "html"})
      EXPECT_EQ(stored.FindTextPart(subtype), expected.FindTextPart(subtype)) << subtype;
  }
}

TEST(MessageTableTest, ReplacedAndRemovedContentGivesItsRoomBack) {
  Store store;
  const int folder = store.CreateFolder(Store::kRootId, u"F");
  const int kept = store.AddMessage(folder, Tree());
  Message big;
  big.AddPart(0, Part("text", "plain", std::u16string(1000, u'x')));
  const int edited = store.AddMessage(folder, big);
  // Each round stores 1000 characters, 20 million over the loop. Even at one byte each that is
  // more than the 16,777,216 bytes allowed below, so the check passes only if replaced content
  // gives its room back.
  for (int i = 0; i < 20000; ++i) {
    // The first character changes from round to round, so a stale copy would show. The last round
    // is 19999, and 19999 % 26 is 5, so the text read back begins with "f".
    big.parts[0].text[0] = static_cast<char16_t>(u'a' + i % 26);
    store.ReplaceContent(edited, big);
  }
  EXPECT_LT(store.PackedBytes(), 16u << 20) << "20 MB were replaced";
  EXPECT_EQ(store.FindMessage(edited)->PartAt(0).Text(), big.parts[0].text);
  EXPECT_EQ(store.FindMessage(kept)->ToMessage().parts, Tree().parts);

  std::vector<int> ids;
  // This time all 20,000 messages are present at once before the first is removed, so the store
  // has to grow and then shrink again.
  for (int i = 0; i < 20000; ++i) ids.push_back(store.AddMessage(folder, big));
  for (int id : ids) store.RemoveMessage(id);
  EXPECT_LT(store.PackedBytes(), 16u << 20);
  // The untouched message must survive the reclaiming around it.
  EXPECT_EQ(store.FindMessage(kept)->ToMessage().parts, Tree().parts);
}

TEST(MessageTableTest, IdsAreFoundAfterAnyOrderOfRemovals) {
  Store store;
  const int folder = store.CreateFolder(Store::kRootId, u"F");
  // The fixed seed makes every run go through the same sequence, so a failure can be repeated.
  std::mt19937 random(7);
  std::map<int, std::u16string> present;
  for (int round = 0; round < 20000; ++round) {
    // An id from 1 to 5000. Each round flips it: a present message is removed, an absent one is
    // added under that same id. With 20,000 rounds an id is flipped four times on average, so ids
    // also return after a removal.
    const int id = static_cast<int>(random() % 5000) + 1;
    if (present.count(id)) {
      store.RemoveMessage(id);
      present.erase(id);
    } else {
      Message m;
      m.headers[header::Subject] = u"#" + FromUtf8Lossy(std::to_string(id));
      store.AddMessage(folder, m, id);
      present[id] = m.headers[header::Subject];
    }
  }
  EXPECT_EQ(store.MessageCount(), present.size());
  // Every id is looked up, the absent ones too: a removed message must not be found, and a present
  // one must carry its own subject.
  for (int id = 1; id <= 5000; ++id) {
    const StoredMessage m = store.FindMessage(id);
    ASSERT_EQ(static_cast<bool>(m), present.count(id) == 1) << id;
    if (m) {
      EXPECT_EQ(m.Header(header::Subject), present[id]) << id;
    }
  }
}

TEST(MessageTableTest, PlainAndOtherMessagesLoadAlike) {
  // The same messages, once as plain keys and once with a key that sends them the other way.
  const std::string plain =
      R"({"id": 5, "state": 8, "marked": true, "unread": false, "date": "d", "subject": "Re: S\u00fc",)"
      R"( "from": "f", "to": "t", "cc": "c", "bcc": "b", "body": "x\r\n"})";
  // Cuts off the closing brace and appends an empty "headers" object. It adds no data, so both
  // forms must give the same message and the same JSON.
  const std::string other = plain.substr(0, plain.size() - 1) + R"(, "headers": {}})";
  const auto load = [](const std::string& message) {
    return ParseStore(R"({"folders": [{"name": "A", "messages": [)" + message + "]}]}", "s.json");
  };
  const Store a = load(plain), b = load(other);
  EXPECT_EQ(a.FindMessage(5).ToMessage(), b.FindMessage(5).ToMessage());
  EXPECT_EQ(a.FindMessage(5).Header(header::NormalizedSubject), u"S\u00fc");
  EXPECT_EQ(StoreToJson(a), StoreToJson(b));
  // A repeated key: the last one counts, as in any document.
  const Store repeated = load(R"({"subject": "first", "subject": "last"})");
  EXPECT_EQ(repeated.FindMessage(1).Header(header::Subject), u"last");
}

class MessageTableObjectsTest : public testing::SimulatorFixture {};

TEST_F(MessageTableObjectsTest, AMultipartWithEveryPartDeletedIsWrittenAndLoadsAgain) {
  auto manager = CreateFolderManager();
  qp::com::ComPtr<oeapi::IOEFolder> folder;
  manager->GetFolder(2, folder.put());
  ASSERT_TRUE(folder);
  qp::com::ComPtr<oeapi::IOEMessage> message;
  folder->GetMessage(2, message.put());
  ASSERT_TRUE(message);
  LONG root = 0, child = 0, isMulti = 0;
  message->GetBodyHandle(0, 0, &root);
  message->IsMultipart(root, &isMulti);
  ASSERT_EQ(isMulti, 1);
  // Asks for the first child again after each deletion instead of stepping on from a deleted part.
  // The loop ends when the handle comes back as 0.
  for (message->GetBodyHandle(root, 2, &child); child; message->GetBodyHandle(root, 2, &child))
    ASSERT_EQ(message->DeleteBody(child), S_OK);

  const std::string written = StoreToJson(simulator->GetStore());
  Store again;
  ASSERT_NO_THROW(again = ParseStore(written, "again.json"));
  const StoredMessage reloaded = again.FindMessage(2);
  ASSERT_TRUE(reloaded);
  // The emptied container is still there as a multipart, and loading has not put a default part in
  // its place or below it.
  EXPECT_EQ(reloaded.PartCount(), 1u);
  EXPECT_TRUE(reloaded.PartAt(0).Multipart());
  EXPECT_EQ(reloaded.ToMessage(), simulator->GetStore().FindMessage(2).ToMessage());
  // Writing the reloaded store gives the same text, so nothing was lost or added on the way.
  EXPECT_EQ(StoreToJson(again), written);
}

}  // namespace
}  // namespace sim
