// Mail items against the simulated OEAPI: the body-part search, bodies and their caches, the subject by
// copy, recipients' address lines, sending, marks, the item list and what a failing OEAPI leaves.
#include <algorithm>
#include <filesystem>
#include <random>

#include "ModelFixture.h"
#include "sim/Journal.h"
#include "zeb/Selection.h"

namespace model_test {
namespace {

using sim::MimePart;
using zeb::TzebOEMailItem;

// Given to CreateFolder as the Inbox's id, so tests can name the folder without asking the store.
constexpr int kFolder = 2;

// One MIME tree per row: a root part and children, each child optionally with children of its own.
struct Node {
  const char* type;
  const char* subtype;
  // The content of a leaf part. Container parts in the tables use an empty text.
  const char16_t* text;
  std::vector<Node> children;
};

// The part is added before its children because they need its handle as their parent. The
// outermost call passes 0, meaning no parent, and children keep the order in which they are
// listed, which the search below depends on.
int AddTree(sim::Message& m, int parent, const Node& node) {
  const int handle = m.AddPart(parent, Part(node.type, node.subtype, node.text));
  for (const Node& child : node.children) AddTree(m, handle, child);
  return handle;
}

class MailItemTest : public ModelTest {
 protected:
  int inbox = 0;
  int drafts = 0;

  // The Inbox id is fixed while the Drafts id is chosen by the store, so tests must use the drafts
  // member rather than a number.
  void BuildStore() override {
    inbox = Store().CreateFolder(0, u"Inbox", sim::FolderKind::Inbox, kFolder);
    drafts = Store().CreateFolder(0, u"Drafts", sim::FolderKind::Drafts);
  }
  // Takes the message by value and moves it into the store, so a caller that is finished with its
  // message passes it with std::move. The result is the message id.
  int Add(sim::Message m, int folder = kFolder) { return Store().AddMessage(folder, std::move(m)); }
};

// The search looks at all parts of one level, and if none fits it goes on to the children of that
// level's first part. With an alternative container first and a text attachment second, "attached"
// is found on that level and "inner" is never reached. With a PDF first, which has no children,
// the search ends and the text under the second part stays unfound.
TEST_F(MailItemTest, TheBodyPartIsSearchedLevelByLevelAlongFirstChildren) {
  struct Case {
    const char* name;
    Node tree;
    std::u16string plain, html;
  };
  const Case cases[] = {
      {"a direct text part", {"text", "plain", u"direct", {}}, u"direct", u""},
      {"text on the second level",
       {"multipart",
        "mixed",
        u"",
        {{"multipart",
          "alternative",
          u"",
          {{"text", "plain", u"inner", {}}, {"text", "html", u"<p>in</p>", {}}}}}},
       u"inner",
       u"<p>in</p>"},
      {"a level is searched whole before going down: the attachment wins",
       {"multipart",
        "mixed",
        u"",
        {{"multipart", "alternative", u"", {{"text", "plain", u"inner", {}}}},
         {"text", "plain", u"attached", {}}}},
       u"attached",
       u""},
      {"a part under the second child of a level is not found",
       {"multipart",
        "mixed",
        u"",
        {{"application", "pdf", u"", {}},
         {"multipart", "alternative", u"", {{"text", "plain", u"hidden", {}}}}}},
       u"",
       u""},
      {"letter case of type and subtype matters",
       {"multipart",
        "mixed",
        u"",
        {{"multipart", "alternative", u"", {{"text", "plain", u"inner", {}}}},
         {"Text", "plain", u"shouted type", {}},
         {"text", "Plain", u"shouted subtype", {}}}},
       u"inner",
       u""},
  };
  // Kept in the order of the cases, so the same index serves both in the second loop.
  std::vector<int> ids;
  // All messages go into the store before the model starts, because the items are made from what
  // the folder holds at that moment.
  for (const Case& c : cases) {
    sim::Message m;
    AddTree(m, 0, c.tree);
    ids.push_back(Add(std::move(m)));
  }
  StartModel();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    TzebOEMailItem* item = Item(kFolder, ids[i]);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetBody(), cases[i].plain);
    EXPECT_EQ(item->GetHTMLBody(), cases[i].html);
    // The length counts UTF-16 units of the plain text: 6 for "direct", and 0 where no plain part
    // is found.
    EXPECT_EQ(item->GetBodyLength(), static_cast<int>(cases[i].plain.size()));
  }
}

TEST_F(MailItemTest, RealMultipartMessagesFindTheirBodies) {
  // The expected texts below are matched to these ids by position, so the import must deliver the
  // three samples in the same order as the cases. A further file in the directory fails the count
  // check.
  const std::vector<int> ids =
      sim::ImportEmlDirectory(Store(), kFolder, std::string(QP_SIM_SAMPLES) + "/eml/multipart");
  ASSERT_EQ(ids.size(), 3u);
  StartModel();
  struct Case {
    const char* name;
    std::u16string plain, html;
  };
  const Case cases[] = {
      {"Cyrillic, text beside HTML under a mixed root", u"Отчёт за квартал во вложении.\r\n",
       u"<html><body><p>Отчёт за <b>квартал</b> во вложении.</p></body></html>"},
      {"Chinese, a text attachment beside the body container", u"附件：笔记\r\n", u""},
      {"Latin-1, alternative root", u"Schöne Grüße aus Köln.",
       u"<html><body><p>Schöne Grüße aus <i>Köln</i>.</p></body></html>"},
  };
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    TzebOEMailItem* item = Item(kFolder, ids[i]);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetBody(), cases[i].plain);
    EXPECT_EQ(item->GetHTMLBody(), cases[i].html);
  }
  EXPECT_EQ(Item(kFolder, ids[0])->GetSubject(), u"Отчёт за квартал");
  zeb::TzebOERecipients* from = Item(kFolder, ids[1])->Recipients();
  // Stops the test before Items(1), which raises on an empty list.
  ASSERT_GE(from->Count(), 1);
  EXPECT_EQ(from->Items(1)->Name(), u"张伟");
  EXPECT_EQ(from->Items(1)->Address(), u"zhang@example.cn");
}

TEST_F(MailItemTest, SettersWriteThePartAndKeepTheCacheOnlyWhenOEAPITookTheText) {
  sim::Message m;
  AddTree(m, 0,
          {"multipart",
           "alternative",
           u"",
           {{"text", "plain", u"old", {}}, {"text", "html", u"<p>old</p>", {}}}});
  const int id = Add(std::move(m));
  StartModel();
  TzebOEMailItem* item = Item(kFolder, id);
  item->SetBody(u"Привет");
  item->SetHTMLBody(u"<p>Привет</p>");
  EXPECT_EQ(item->BodyCache(), u"Привет");
  EXPECT_EQ(item->HTMLBodyCache(), u"<p>Привет</p>");
  {
    // Read from the store directly and not through the item, so text that got no further than the
    // item's cache would fail here.
    const sim::StoredMessage stored = Store().FindMessage(id);
    EXPECT_EQ(stored.Part(stored.FindTextPart("plain")).Text(), u"Привет");
    EXPECT_EQ(stored.Part(stored.FindTextPart("html")).Text(), u"<p>Привет</p>");
  }

  // A refused write keeps the earlier cache; a message that cannot be had gives the last text.
  simulator->GetFaults().AnswerNothing("IOEMessage.SetBodyText");
  // The write is refused, so the cache must still show the text that OEAPI last accepted and not
  // "lost".
  item->SetBody(u"lost");
  EXPECT_EQ(item->BodyCache(), u"Привет");
  simulator->GetFaults().AnswerNothing("IOEFolder.GetMessage");
  // The item gives up the message it holds and has to ask for it again, which now fails. While it
  // still held the message, the fault on GetMessage would have no effect.
  item->ReleaseMessage();
  // Without the message, GetBody falls back on the cached text, but GetBodyLength does not use the
  // cache and answers 0.
  EXPECT_EQ(item->GetBody(), u"Привет");
  EXPECT_EQ(item->GetBodyLength(), 0);
  const sim::StoredMessage stored = Store().FindMessage(id);
  EXPECT_EQ(stored.Part(stored.FindTextPart("plain")).Text(), u"Привет");
}

TEST_F(MailItemTest, WindowsMailClearsTheSelectionOfAChangedSelectedMessageAndSaveSelectsItAgain) {
  struct Case {
    const char* name;
    bool windowsMail, selected;
    // The full list of selection calls expected, including the one the test makes itself when it
    // selects the message.
    std::vector<std::string> selectionCalls;
  };
  const Case cases[] = {
      {"Outlook Express, selected", false, true, {"IOEAPIObj.SetSelectedMessage(1)"}},
      {"Windows Mail, not selected", true, false, {}},
      {"Windows Mail, selected",
       true,
       true,
       {"IOEAPIObj.SetSelectedMessage(1)", "IOEAPIObj.SetSelectedMessage(-1)",
        "IOEAPIObj.SetSelectedMessage(1)"}},
  };
  const int id = Add(SimpleMessage(u"s"));
  // The expected journal lines spell the id out as 1, so the test cannot go on with another id.
  ASSERT_EQ(id, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartModel(c.windowsMail);
    TzebOEMailItem* item = Item(kFolder, id);
    // Cleared after the start, so that the calls counted below come from this case alone.
    simulator->GetJournal().Clear();
    // A selected message has to be selected in two places: in OEAPI, by id, and in the explorer's
    // Selection, by item.
    if (c.selected) {
      app->OEAPIObj()->SetSelectedMessage(id);
      explorer->Selection()->Add(item);
    }
    item->SetBody(u"changed");
    // The flag is set by the change when both conditions hold. It tells Save that a selection was
    // taken away and has to be put back; Save then clears it.
    EXPECT_EQ(item->Reselect(), c.windowsMail && c.selected);
    item->Save();
    EXPECT_FALSE(item->Reselect());
    // For Windows Mail with a selection the calls are 1 from the test, -1 when the body changes,
    // and 1 again from Save. Outlook Express leaves just the first.
    EXPECT_EQ(simulator->GetJournal().Filter("IOEAPIObj.SetSelectedMessage"), c.selectionCalls);
    EXPECT_EQ(simulator->GetJournal().Filter("IOEMessage.Commit").size(), 1u);
    StopModel();
  }
}

TEST_F(MailItemTest, SetSubjectLeavesTheCopysIdInTheItemAndDeletesTheOriginal) {
  const int id = Add(SimpleMessage(u"Old subject"));
  StartModel();
  TzebOEMailItem* item = Item(kFolder, id);
  item->SetSubject(u"Новая тема");
  // A new subject is made by copying the message, so the stored message has a new id. Code that
  // keeps an id across SetSubject must read it again from the item.
  EXPECT_NE(item->MsgId(), id);
  EXPECT_FALSE(Store().FindMessage(id));
  // Looked up by the item's new id, which shows that the id belongs to a stored message and is not
  // just different from the old one.
  const sim::StoredMessage copy = Store().FindMessage(item->MsgId());
  ASSERT_TRUE(copy);
  // The copy has to be in the folder of the original, since the item stays in that folder's list.
  EXPECT_EQ(copy.FolderId(), kFolder);
  EXPECT_EQ(copy->Header(sim::header::Subject), u"Новая тема");
  EXPECT_EQ(item->GetSubject(), u"Новая тема");
  // The list's lookup follows the new id.
  EXPECT_EQ(Folder(kFolder)->MailItems()->FindByMsgId(item->MsgId()), item);
  EXPECT_EQ(Folder(kFolder)->MailItems()->FindByMsgId(id), nullptr);
}

TEST_F(MailItemTest, AFailingCopyDeletesNothing) {
  // Two ways to fail: no copy comes back, or a copy comes back whose id cannot be read. In both
  // the item could not be pointed at the copy, so the original must stay.
  for (const char* failing : {"IOEMessage.CloneToFolder", "IOEMessage.GetID"}) {
    SCOPED_TRACE(failing);
    // Each pass adds a message of its own and starts a new model, so the second does not depend on
    // what the first left behind.
    const int id = Add(SimpleMessage(u"Keep me"));
    StartModel();
    TzebOEMailItem* item = Item(kFolder, id);
    // Set after the item has been found, so the failure falls inside SetSubject.
    simulator->GetFaults().AnswerNothing(failing);
    item->SetSubject(u"changed");
    EXPECT_EQ(item->MsgId(), id);
    EXPECT_TRUE(Store().FindMessage(id));
    simulator->GetFaults().Clear();
    StopModel();
  }
}

TEST_F(MailItemTest, ToAndCcAreWrittenFromTheRecipients) {
  sim::Message m = SimpleMessage(u"s");
  // The sender is set as well, to show that it appears in neither line.
  m.headers[sim::header::From] = u"Ann <ann@example.com>";
  m.headers[sim::header::To] = u"\"Борис Иванов\" <boris@example.ru>; \"\" <bare@example.com>";
  m.headers[sim::header::Cc] = u"Carol <carol@example.com>";
  const int id = Add(std::move(m));
  Add(SimpleMessage(u"no recipients"));
  StartModel();
  EXPECT_EQ(Item(kFolder, id)->GetTo(), u"Борис Иванов <boris@example.ru>;<bare@example.com>;");
  EXPECT_EQ(Item(kFolder, id)->GetCC(), u"Carol <carol@example.com>;");
  // Relies on the store giving out consecutive ids, so that the message added second has the next
  // one. With no recipients the line is empty, without a lone semicolon.
  EXPECT_EQ(Item(kFolder, id + 1)->GetTo(), u"");
}

TEST_F(MailItemTest, SendFreesTheItemOfAKindFiveFolderOnly) {
  Store().CreateFolder(0, u"Sent Items", sim::FolderKind::SentItems);
  const int kept = Add(SimpleMessage(u"from the inbox"));
  const int draft = Add(SimpleMessage(u"a draft"), drafts);
  StartModel();
  // The Inbox is not of kind 5, so the item and its stored message both remain after sending.
  Item(kFolder, kept)->Send();
  EXPECT_NE(Item(kFolder, kept), nullptr);
  EXPECT_TRUE(Store().FindMessage(kept));

  zeb::TzebOEItems* draftItems = Folder(drafts)->MailItems();
  ASSERT_EQ(draftItems->Count(), 1);
  // Send frees the item it is called on, so no pointer to it may be used afterwards; the checks go
  // through the list and the store.
  draftItems->Items(1)->Send();
  EXPECT_EQ(draftItems->Count(), 0);
  EXPECT_EQ(draftItems->FindByMsgId(draft), nullptr);
  EXPECT_FALSE(Store().FindMessage(draft));
  // Both messages were sent. The kind of folder decides what happens to the item, not whether the
  // message goes out.
  EXPECT_EQ(simulator->SentMessages().size(), 2u);
}

TEST_F(MailItemTest, StateAndMarksGoThroughTheMessage) {
  sim::Message unsent = SimpleMessage(u"unsent");
  // This state is what sets the two messages apart: the unsent one answers false to
  // CanBeSentAgain, the other true.
  unsent.state = sim::kStateUnsent;
  const int sent = Add(SimpleMessage(u"sent"));
  const int pending = Add(std::move(unsent));
  StartModel();
  EXPECT_TRUE(Item(kFolder, sent)->CanBeSentAgain());
  EXPECT_FALSE(Item(kFolder, pending)->CanBeSentAgain());
  Item(kFolder, sent)->SetMark(true);
  // Checked in the store, so a mark kept in the item alone would not pass.
  EXPECT_TRUE(Store().FindMessage(sent).Marked());
  Item(kFolder, sent)->SetMark(false);
  EXPECT_FALSE(Store().FindMessage(sent).Marked());
}

// Without its message (OEAPI's folder or message lookup answers nothing) an item does nothing and gives
// the empty texts; nothing is sent or deleted.
TEST_F(MailItemTest, AnItemWhoseMessageCannotBeFetchedDoesNothing) {
  // One message serves both passes, which works because nothing may delete or change it in either.
  const int id = Add(SimpleMessage(u"Unreachable", u"text"));
  for (const char* failing : {"IOEFolderManager.GetFolder", "IOEFolder.GetMessage"}) {
    SCOPED_TRACE(failing);
    StartModel();
    TzebOEMailItem* item = Item(kFolder, id);
    // The item is found first and has not fetched its message yet, so each call below runs into
    // the fault.
    simulator->GetFaults().AnswerNothing(failing);
    // Clears the calls made during the start; what the journal holds at the end comes from the
    // item's methods.
    simulator->GetJournal().Clear();
    EXPECT_EQ(item->GetBody(), u"");
    EXPECT_EQ(item->GetHTMLBody(), u"");
    EXPECT_EQ(item->GetSubject(), u"");
    EXPECT_EQ(item->GetBodyLength(), 0);
    EXPECT_FALSE(item->CanBeSentAgain());
    EXPECT_EQ(item->Recipients()->Count(), 0);
    // These five return quietly instead of throwing. The unchanged id and the journal then show
    // that SetSubject and Send really stopped early.
    item->SetBody(u"x");
    item->SetSubject(u"x");
    item->SetMark(true);
    item->Save();
    item->Send();
    EXPECT_EQ(item->MsgId(), id);
    EXPECT_TRUE(simulator->GetJournal().Filter("IOEMessage").empty());
    EXPECT_TRUE(simulator->GetJournal().Filter("IOEAPIObj.SendStoredMessage").empty());
    EXPECT_TRUE(Store().FindMessage(id));
    simulator->GetFaults().Clear();
    StopModel();
  }
}

TEST_F(MailItemTest, TheListFindsTheFirstItemOfAnIdThroughRemovalAndIdChanges) {
  StartModel();
  zeb::TzebOEItems* items = Folder(kFolder)->MailItems();
  // No message was stored, so the list holds exactly the items this test adds.
  EXPECT_EQ(items->Count(), 0);
  TzebOEMailItem* a = items->Add();
  TzebOEMailItem* b = items->Add();
  TzebOEMailItem* c = items->Add();
  // The ids are now 7, 7 and 9. For an id held twice the lookup gives the item that comes first in
  // the list, here the first one added.
  a->SetMsgId(7);
  b->SetMsgId(7);
  c->SetMsgId(9);
  EXPECT_EQ(items->Items(1), a);
  EXPECT_EQ(items->FindByMsgId(7), a);
  EXPECT_EQ(items->FindByMsgId(8), nullptr);
  c->SetMsgId(7);  // a later item taking the id does not win
  EXPECT_EQ(items->FindByMsgId(7), a);
  EXPECT_EQ(items->FindByMsgId(9), nullptr);
  // The second item moves up to position 1 and becomes the first with id 7, ahead of the third,
  // which has had that id since the step before.
  a->Free();
  EXPECT_EQ(items->FindByMsgId(7), b);
  EXPECT_EQ(items->Items(1), b);
  EXPECT_EQ(items->Count(), 2);
  b->SetMsgId(3);
  EXPECT_EQ(items->FindByMsgId(7), c);
  EXPECT_EQ(items->FindByMsgId(3), b);
  // Valid positions run from 1 to Count(), which is 2 here, so 3 and 0 lie just outside on either
  // side.
  EXPECT_THROW(items->Items(3), vcl::EListError);
  EXPECT_THROW(items->Items(0), vcl::EListError);
}

// Many items over few ids, freed and renamed at random: the index always answers what a scan of the list
// in order answers, also after freed items' holes were closed.
TEST_F(MailItemTest, TheIndexAgreesWithAScanOfTheListThroughManyChanges) {
  StartModel();
  zeb::TzebOEItems* items = Folder(kFolder)->MailItems();
  // A fixed seed gives the same run of changes each time, so a failure at some step can be
  // repeated.
  std::mt19937 random(12);
  // 600 items over 100 ids give about six items for each id, so most lookups must choose the first
  // among several.
  std::uniform_int_distribution<int> id(0, 99);
  std::vector<TzebOEMailItem*> order;  // the list as it should be
  // The item joins the list first and gets its id afterwards, so the index has to follow an id
  // change for each addition too.
  auto add = [&] {
    order.push_back(items->Add());
    order.back()->SetMsgId(id(random));
  };
  for (int i = 0; i < 600; ++i) add();
  // Compares the answer for each possible id with the first match in the plain vector. Ids that
  // nobody holds are tried as well and must give null.
  auto check = [&](int step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(items->Count(), static_cast<int>(order.size()));
    for (int key = 0; key <= 99; ++key) {
      auto first = std::find_if(order.begin(), order.end(), [&](auto* item) { return item->MsgId() == key; });
      ASSERT_EQ(items->FindByMsgId(key), first == order.end() ? nullptr : *first) << key;
    }
  };
  check(-1);
  for (int step = 0; step < 3000; ++step) {
    // Of eight values, four free an item, two change an id, one adds and one reads by position.
    // The list therefore loses about three items in eight steps: from 600 it is nearly empty after
    // some 1600 steps, and the rest runs on very short lists. On an empty list all but the
    // addition do nothing.
    const int op = static_cast<int>(random() % 8);
    if (op < 4 && !order.empty()) {
      const auto at = order.begin() + static_cast<long>(random() % order.size());
      (*at)->Free();
      // Follows the Free at once, since check() reads the id of each pointer left in the vector.
      order.erase(at);
    } else if (op < 6 && !order.empty()) {
      order[random() % order.size()]->SetMsgId(id(random));
    } else if (op == 6) {
      add();
    } else if (!order.empty()) {
      // Positional access closes the holes first.
      const int index = 1 + static_cast<int>(random() % order.size());
      // The list counts from 1 and the vector from 0.
      ASSERT_EQ(items->Items(index), order[static_cast<std::size_t>(index - 1)]);
    }
    if (step % 100 == 0) check(step);
  }
  check(3000);
}

// Removing items front to back, as a folder being emptied does, closes holes while the index is in use.
TEST_F(MailItemTest, EmptyingAListInOrderFindsEveryItemUpToTheLast) {
  StartModel();
  zeb::TzebOEItems* items = Folder(kFolder)->MailItems();
  // The second round fills the list again after it was emptied, with the same ids, so nothing left
  // over from the first may get in the way.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (int i = 1; i <= 3000; ++i) items->Add()->SetMsgId(i);
    // A lookup before the first removal, for an id that no item has.
    ASSERT_EQ(items->FindByMsgId(0), nullptr);
    for (int i = 1; i <= 3000; ++i) {
      // Each pass looks for the item that is now first. When holes are closed the items move, and
      // the lookup must still lead to the right one.
      TzebOEMailItem* item = items->FindByMsgId(i);
      ASSERT_NE(item, nullptr) << i;
      ASSERT_EQ(item->MsgId(), i);
      items->DeleteItem(item);
    }
    EXPECT_EQ(items->Count(), 0);
  }
}

// Items added by id get their objects only when asked for. Over many additions, removals and id changes
// the list answers what a scan of a model of it answers, made or not, and an object, once made, stays.
TEST_F(MailItemTest, ItemsMadeOnlyWhenAskedForAgreeWithAScanOfTheList) {
  StartModel();
  zeb::TzebOEItems* items = Folder(kFolder)->MailItems();
  std::mt19937 random(31);
  // Negative ids and 0 too: an id not made yet is kept in the slot as it is.
  std::uniform_int_distribution<int> id(-30, 29);
  // Models one place in the list: its id, and the object once one has been handed out. Null means
  // that none was made yet; once set, the list must give that same pointer until the entry is
  // removed.
  struct Entry {
    int id;
    TzebOEMailItem* made;
  };
  std::vector<Entry> order;
  auto firstOf = [&](int key) {
    return std::find_if(order.begin(), order.end(), [&](const Entry& e) { return e.id == key; });
  };
  // Uses the lookup that is told not to make objects, so checking does not turn unmade items into
  // made ones. It answers null both for an unknown id and for an item not made yet, and held tells
  // the two apart.
  auto check = [&](int step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(items->Count(), static_cast<int>(order.size()));
    for (int key = -30; key <= 29; ++key) {
      auto first = firstOf(key);
      bool held = false;
      ASSERT_EQ(items->FindByMsgId(key, false, held), first == order.end() ? nullptr : first->made) << key;
      ASSERT_EQ(held, first != order.end()) << key;
    }
  };
  for (int i = 0; i < 400; ++i) {
    const int key = id(random);
    items->AddId(key);
    order.push_back({key, nullptr});
  }
  check(-1);
  for (int step = 0; step < 3000; ++step) {
    // Of ten values, 0 to 2 delete by id, 3 and 4 read by position, 5 looks up by id, 6 changes an
    // id, 7 frees an object, 8 and 9 add. When the list is empty, 3 and 4 also fall through to the
    // addition, so it fills again.
    const int op = static_cast<int>(random() % 10);
    if (op < 3) {
      // Removes the first item of an id, made or not, as a message-removed notice does.
      const int key = id(random);
      auto first = firstOf(key);
      // The result says whether an item was removed, so an id that nobody holds must give false.
      ASSERT_EQ(items->DeleteByMsgId(key), first != order.end());
      if (first != order.end()) order.erase(first);
    } else if (op < 5 && !order.empty()) {
      const int index = 1 + static_cast<int>(random() % order.size());
      Entry& entry = order[static_cast<std::size_t>(index - 1)];
      // Reading by position makes the object if there is none, and it must carry the id that was
      // stored for that place.
      TzebOEMailItem* item = items->Items(index);
      ASSERT_EQ(item->MsgId(), entry.id);
      if (entry.made) {
        ASSERT_EQ(item, entry.made);
      }
      entry.made = item;
    } else if (op == 5) {
      const int key = id(random);
      auto first = firstOf(key);
      // This form of the lookup makes the object, unlike the one in check().
      TzebOEMailItem* item = items->FindByMsgId(key);
      ASSERT_EQ(item != nullptr, first != order.end());
      if (item) {
        if (first->made) {
          ASSERT_EQ(item, first->made);
        }
        first->made = item;
      }
    } else if (op == 6) {
      // An id can be changed through an object alone, so the choice is among the made entries. The
      // pointers stay valid because the vector neither grows nor shrinks in this block.
      std::vector<Entry*> made;
      for (Entry& e : order)
        if (e.made) made.push_back(&e);
      if (!made.empty()) {
        Entry* e = made[random() % made.size()];
        e->id = id(random);
        // The model and the item change together. The entry keeps its place in the list, so it may
        // come before or behind others that have the new id.
        e->made->SetMsgId(e->id);
      }
    } else if (op == 7) {
      // Positions and not pointers here, because the entry has to be erased from the vector
      // afterwards.
      std::vector<std::size_t> made;
      for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i].made) made.push_back(i);
      if (!made.empty()) {
        const std::size_t at = made[random() % made.size()];
        order[at].made->Free();
        order.erase(order.begin() + static_cast<long>(at));
      }
    } else {
      const int key = id(random);
      items->AddId(key);
      order.push_back({key, nullptr});
    }
    if (step % 100 == 0) check(step);
  }
  check(3000);
}

// A message-removed or message-changed notice for an item never made: a handler is given an item with the
// message's id; without one, no object is made and the same trace texts are passed.
TEST_F(MailItemTest, NoticesForItemsNeverMadeReachHandlersAsItems) {
  struct Listener : vcl::TObject {
    // Notes the id and not the pointer, since the item of a remove event does not outlive the
    // notice.
    void Seen(vcl::TObject*, TzebOEMailItem* item) { seen.push_back(item->MsgId()); }
    std::vector<int> seen;
  } listener;
  const int changed = Add(SimpleMessage(u"c"));
  const int removed = Add(SimpleMessage(u"r"));
  // The notices are applied without changing the store, so both messages are still there for the
  // second pass.
  for (bool handled : {false, true}) {
    SCOPED_TRACE(handled);
    StartModel();
    zeb::TzebOEItems* items = Folder(kFolder)->MailItems();
    items->SetOnItemChange(handled ? zeb::TzebOEItemEvent(&listener, &Listener::Seen)
                                   : zeb::TzebOEItemEvent());
    items->SetOnItemRemove(handled ? zeb::TzebOEItemEvent(&listener, &Listener::Seen)
                                   : zeb::TzebOEItemEvent());
    Record();
    Traces().clear();
    zeb::ApplyDatabaseChange(*app->Folders(), oeapi::dtMessageChanged, kFolder, changed, 0);
    bool held = false;
    // With a handler the notice had to make an object, and it stays in the list. Without one the
    // lookup gives null, although held shows that the item is there.
    EXPECT_EQ(items->FindByMsgId(changed, false, held) != nullptr, handled);
    EXPECT_TRUE(held);
    zeb::ApplyDatabaseChange(*app->Folders(), oeapi::dtMessageDeleted, kFolder, removed, 0);
    EXPECT_EQ(items->FindByMsgId(removed, false, held), nullptr);
    EXPECT_FALSE(held);
    // The changed message's item is left, whether its object was made or not.
    EXPECT_EQ(items->Count(), 1);
    // The same six texts are expected in both passes: the trace must not reveal whether an object
    // was made.
    EXPECT_EQ(Traces(),
              (std::vector<std::string>{"+ TzebOEItems.DoItemChange", "- TzebOEItems.DoItemChange",
                                        "+ TzebOEFolders.DoFolderChange", "- TzebOEFolders.DoFolderChange",
                                        "+ TzebOEItems.DoItemRemove", "- TzebOEItems.DoItemRemove"}));
    zeb::SetTraceRecorder(nullptr);
    StopModel();
  }
  // The listener lives through both passes but was assigned in the second alone, hence one entry
  // for each notice.
  EXPECT_EQ(listener.seen, (std::vector<int>{changed, removed}));
}

// Handlers of the item events: an Exception goes to the module's error report, and the item gives up its
// message in every case.
TEST_F(MailItemTest, ItemEventsReleaseTheMessageAndReportHandlerExceptions) {
  struct Listener : vcl::TObject {
    // Serves both events. It notes the call before it may throw, so the raising call is in the
    // list too.
    void Changed(vcl::TObject* sender, TzebOEMailItem* item) {
      seen.push_back(std::string(sender ? "list" : "nil") + " " + std::to_string(item->MsgId()));
      if (raise) throw vcl::Exception("handler failed");
    }
    std::vector<std::string> seen;
    bool raise = false;
  } listener;
  const int id = Add(SimpleMessage(u"s"));
  const int doomed = Add(SimpleMessage(u"t"));
  StartModel();
  zeb::TzebOEItems* items = Folder(kFolder)->MailItems();
  items->SetOnItemChange(zeb::TzebOEItemEvent(&listener, &Listener::Changed));
  items->SetOnItemRemove(zeb::TzebOEItemEvent(&listener, &Listener::Changed));
  Record();
  TzebOEMailItem* item = items->FindByMsgId(id);
  // Makes the item hold its message; otherwise there would be nothing for the event to release.
  ASSERT_TRUE(item->GetMessage());
  listener.raise = true;
  items->DoItemChange(item);
  simulator->GetJournal().Clear();
  EXPECT_TRUE(item->GetMessage());
  // One new call to the folder proves that the item had given up its message although the handler
  // raised. Had it still held the message, the count would be 0.
  EXPECT_EQ(simulator->GetJournal().Filter("IOEFolder.GetMessage").size(), 1u);
  EXPECT_EQ(dialogs.size(), 1u);
  EXPECT_NE(dialogs[0].find("handler failed"), std::string::npos);
  // From here on the handler returns normally, so the removal adds no error report to the expected
  // trace.
  listener.raise = false;
  items->DeleteItem(items->FindByMsgId(doomed));
  EXPECT_EQ(listener.seen, (std::vector<std::string>{"list 1", "list 2"}));
  EXPECT_EQ(items->Count(), 1);
  EXPECT_TRUE(Store().FindMessage(doomed));  // the item goes, the stored message stays
  // The error report lies inside the change event, between its "+" and "-" texts, so the event is
  // finished properly after the handler fails. The removal has no report.
  const std::vector<std::string> expected{"+ TzebOEItems.DoItemChange",     "+ TzebOECOMAddInModule.DoError",
                                          "- TzebOECOMAddInModule.DoError", "- TzebOEItems.DoItemChange",
                                          "+ TzebOEItems.DoItemRemove",     "- TzebOEItems.DoItemRemove"};
  EXPECT_EQ(Traces(), expected);
}

TEST_F(MailItemTest, AMessageWindowsItemWorksThroughTheWindow) {
  StartModel();
  const long compose = simulator->ComposeMessage();
  qp::com::ComPtr<oeapi::IOEMsgWnd> window;
  app->OEAPIObj()->GetMsgWnd(compose, window);
  ASSERT_TRUE(window);
  // Made directly for a message window and in no folder's list; it works through the window it is
  // given next.
  auto item = vcl::Create<zeb::TzebOEItem>(app, zeb::ibtMailCompose);
  item->SetMsgWnd(window);
  item->SetSubject(u"Тема");
  item->SetTo(u"a@x.org");
  item->SetCC(u"c@x.org");
  item->SetBody(u"Текст");
  // Reads the window's contents from the simulator, so the setters are checked apart from the
  // item's own getters.
  const auto view = simulator->MessageWindow(compose);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->subject, u"Тема");
  EXPECT_EQ(view->to, u"a@x.org");
  EXPECT_EQ(view->cc, u"c@x.org");
  EXPECT_EQ(view->body, u"Текст");
  EXPECT_EQ(item->GetSubject(), u"Тема");
  EXPECT_EQ(item->GetTo(), u"a@x.org");
  EXPECT_EQ(item->GetCC(), u"c@x.org");
  EXPECT_EQ(item->GetBody(), u"Текст");
  // Five Cyrillic letters count as 5: the length is in characters, not in bytes of an encoding.
  EXPECT_EQ(item->GetBodyLength(), 5);
  // A whole document is set, but the getter returns the body element alone, so the html tags
  // around it are missing from the answer.
  item->SetHTMLBody(u"<html><body><p>Привет</p></body></html>");
  EXPECT_EQ(item->GetHTMLBody(), u"<body><p>Привет</p></body>");

  // A read window is not sent; a compose window is.
  const long read = simulator->OpenMessage(Add(SimpleMessage(u"read me")));
  auto reader = vcl::Create<zeb::TzebOEItem>(app, zeb::ibtMailRead);
  qp::com::ComPtr<oeapi::IOEMsgWnd> readWindow;
  app->OEAPIObj()->GetMsgWnd(read, readWindow);
  reader->SetMsgWnd(readWindow);
  simulator->GetJournal().Clear();
  reader->Send();
  item->Send();
  // Both items were told to send, yet the journal holds one call.
  EXPECT_EQ(simulator->GetJournal().Filter("IOEMsgWnd.Send"), std::vector<std::string>{"IOEMsgWnd.Send()"});
}

TEST_F(MailItemTest, TheHTMLBodyFailuresNameWhatCouldNotBeReached) {
  StartModel();
  const long compose = simulator->ComposeMessage();
  // Each case breaks the way to the HTML body one step further along: no window, no document, no
  // body element. The message must name the step that failed.
  struct Case {
    const char* failing;  // nullptr: no window at all
    const char* message;
  };
  const Case cases[] = {
      {nullptr, "The HTMLBody property cannot be got. IOEMsgWnd is not accessible."},
      {"IOEMsgWnd.GetHTMLDocument",
       "The HTMLBody property cannot be got. IHTMLDocument2(IDispatch) is not accessible."},
      {"IHTMLDocument2.body", "The HTMLBody property cannot be got. Body is not accessible."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A new item for each case, so that no window is left over from the one before.
    auto item = vcl::Create<zeb::TzebOEItem>(app, zeb::ibtMailCompose);
    if (c.failing) {
      qp::com::ComPtr<oeapi::IOEMsgWnd> window;
      app->OEAPIObj()->GetMsgWnd(compose, window);
      item->SetMsgWnd(window);
      // Set after the window has been fetched, so the failure falls inside GetHTMLBody.
      simulator->GetFaults().AnswerNothing(c.failing);
    }
    try {
      item->GetHTMLBody();
      // Reached just when nothing was thrown. Without it a getter that returned quietly would pass
      // the test.
      ADD_FAILURE() << "no exception";
    } catch (const vcl::Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    simulator->GetFaults().Clear();
  }
  // Without a window the plain body, its length and the subject come back empty, and setting the
  // subject or sending does nothing. The HTML body is the exception: it raises.
  auto windowless = vcl::Create<zeb::TzebOEItem>(app, zeb::ibtMailCompose);
  EXPECT_EQ(windowless->GetBody(), u"");
  EXPECT_EQ(windowless->GetBodyLength(), 0);
  EXPECT_EQ(windowless->GetSubject(), u"");
  windowless->SetSubject(u"x");
  windowless->Send();
  try {
    windowless->SetHTMLBody(u"<p>x</p>");
    ADD_FAILURE() << "no exception";
  } catch (const vcl::Exception& e) {
    // The setter has a text of its own, "cannot be set", where the getter says "cannot be got".
    EXPECT_EQ(e.Message(), "The HTMLBody property cannot be set. IOEMsgWnd is not accessible.");
  }
}

}  // namespace
}  // namespace model_test
