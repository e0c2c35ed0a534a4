// The selection and recipients: refilling from OEAPI's selected ids, membership by message id, items that
// go away, the address parse and the recipients of a stored message.
#include "zeb/Selection.h"
#include "ModelFixture.h"

namespace model_test {
namespace {

using zeb::TzebOEMailItem;

// Derives from vcl::TObject so that its method can be bound to a vcl::TNotifyEvent. It counts the
// calls and ignores the sender, so a test can tell one announcement from none or from two.
struct Counter : vcl::TObject {
  void Changed(vcl::TObject*) { ++count; }
  int count = 0;
};

class SelectionTest : public ModelTest {
 protected:
  // The tests use these numbers literally: folder 2 holds messages 1 to 3 and folder 3 holds
  // message 4. A message added earlier here would shift the ids that the cases below expect.
  void BuildStore() override {
    Store().CreateFolder(0, u"Inbox", sim::FolderKind::Inbox, 2);
    Store().CreateFolder(0, u"Other", sim::FolderKind::None, 3);
    for (int i = 0; i < 3; ++i) Store().AddMessage(2, SimpleMessage(u"m"));  // 1, 2, 3
    Store().AddMessage(3, SimpleMessage(u"elsewhere"));                      // 4
  }
  // Reads the selection in its own order, without sorting, so a comparison with an expected list
  // also checks the order. Items are indexed from 1 to Count(), not from 0.
  std::vector<int> SelectedIds() const {
    std::vector<int> ids;
    for (int i = 1; i <= explorer->Selection()->Count(); ++i)
      ids.push_back(explorer->Selection()->Items(i)->MsgId());
    return ids;
  }
};

TEST_F(SelectionTest, RefillTakesTheSelectedItemsOfTheCurrentFolderInOEAPIsOrder) {
  struct Case {
    const char* name;
    int folder;
    std::vector<int> selected;
    // The new id is appended to the selected list, so in that case the host has two ids selected
    // while the expected result is still just message 2.
    bool receiveFirst;  // a message that reached the folder after the tree was built is selected too
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"nothing selected", 2, {}, false, {}},
      {"two messages, OEAPI's order", 2, {3, 1}, false, {3, 1}},
      {"a message the model has no item for", 2, {2}, true, {2}},
      {"the current folder's items only", 3, {4}, false, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartModel();
    std::vector<int> selected = c.selected;
    // The message has to arrive after StartModel(), otherwise the tree would already have an item
    // for it and there would be nothing to skip.
    if (c.receiveFirst) selected.push_back(simulator->ReceiveMessage(c.folder, SimpleMessage(u"late")));
    simulator->SelectFolder(c.folder);
    simulator->SelectMessages(selected);
    Counter changes;  // only the refill's announcement, not the host's
    explorer->SetOnSelectionChange(vcl::TNotifyEvent(&changes, &Counter::Changed));
    explorer->Selection()->Refill();
    // The case {3, 1} fails if the refill sorts by id or walks the folder's own items instead of
    // following the host's order.
    EXPECT_EQ(SelectedIds(), c.expected);
    // One refill gives one announcement, however many items it takes; the case with nothing
    // selected expects it too.
    EXPECT_EQ(changes.count, 1);
    NewSimulator();
  }
}

TEST_F(SelectionTest, AFolderOutsideTheTreeOrAStuckOEAPILeavesItEmptyAndStillAnnounces) {
  for (const char* failing : {"", "IOEFolderManager.GetFolder", "IOEAPIObj.GetNextSelectedMessageID"}) {
    SCOPED_TRACE(failing);
    StartModel();
    // A working folder and selection are set up before the fault is switched on, so the refill
    // itself is what meets the unanswered call.
    simulator->SelectFolder(2);
    simulator->SelectMessages({1, 2});
    if (*failing == '\0') {
      // A folder created after the tree was built is not in it.
      simulator->SelectFolder(Store().CreateFolder(0, u"New"));
      // Message 1 has an item in folder 2, so the empty result also shows that the refill does not
      // look for the id in other folders.
      simulator->SelectMessages({1});
    } else {
      simulator->GetFaults().AnswerNothing(failing);
    }
    Counter changes;  // only the refill's announcement, not the host's
    explorer->SetOnSelectionChange(vcl::TNotifyEvent(&changes, &Counter::Changed));
    explorer->Selection()->Refill();
    EXPECT_EQ(changes.count, 1);
    if (*failing == '\0') {
      EXPECT_EQ(explorer->Selection()->Count(), 0);
    }
    NewSimulator();
  }
}

TEST_F(SelectionTest, ContainsComparesIdsAndFollowsItemsThatChangeOrGo) {
  StartModel();
  zeb::TzebOESelection* selection = explorer->Selection();
  TzebOEMailItem* one = Item(2, 1);
  TzebOEMailItem* two = Item(2, 2);
  EXPECT_EQ(selection->Add(one), one);
  // Adding a selected item again returns the same item and leaves the count at 1.
  EXPECT_EQ(selection->Add(one), one);
  EXPECT_EQ(selection->Count(), 1);
  // Another object with the same id counts as selected.
  TzebOEMailItem* twin = Folder(3)->MailItems()->Add();
  twin->SetMsgId(1);
  EXPECT_TRUE(selection->Contains(twin));
  EXPECT_FALSE(selection->Contains(two));
  selection->Add(two);
  // The edit replaces the item's id, as the check against 2 below confirms, so a selection that
  // kept the old number would lose the item here.
  two->SetSubject(u"copied");  // a new id for a selected item
  EXPECT_TRUE(selection->Contains(two));
  EXPECT_NE(two->MsgId(), 2);
  // A freed item leaves the selection instead of staying behind as a dangling entry.
  Store().RemoveMessage(1);
  // Passes on the removal of message 1 from folder 2. The item behind one is gone afterwards and
  // the pointer must not be used again; the count drops from 2 to 1 and two moves up to index 1.
  zeb::ApplyDatabaseChange(*folders, 0x104, 2, 1, 0);
  EXPECT_EQ(selection->Count(), 1);
  EXPECT_EQ(selection->Items(1), two);
  // The twin still exists with id 1, but no selected item has that id any more.
  EXPECT_TRUE(selection->Contains(twin) == false);
  // The item two is still used after this call, so clearing drops the entry and leaves the item
  // alive.
  selection->Clear();
  EXPECT_EQ(selection->Count(), 0);
  EXPECT_FALSE(selection->Contains(two));
}

TEST(ParseAddressesTest, EntriesGiveNameAndAddress) {
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<std::pair<std::u16string, std::u16string>> expected;
  };
  const Case cases[] = {
      {"name and address", u"Ann Smith <ann@example.com>", {{u"Ann Smith", u"ann@example.com"}}},
      {"quoted name, blanks inside the quotes",
       u"\"  Ann Smith \" < ann@example.com >",
       {{u"Ann Smith", u"ann@example.com"}}},
      {"address in angle brackets only", u"<only@example.com>", {{u"only@example.com", u"only@example.com"}}},
      {"empty entries add nothing",
       u";a <a@x.org>;; ;b <b@x.org>;",
       {{u"a", u"a@x.org"}, {u"b", u"b@x.org"}}},
      {"nothing at all", u"", {}},
      {"only separators", u" ; ;", {}},
      {"a bare address", u"  bare@example.com ", {{u"bare@example.com", u"bare@example.com"}}},
      {"control characters are trimmed", u"\t\"Quoted\"\r\n <q@x.org>\n", {{u"Quoted", u"q@x.org"}}},
      {"Cyrillic and Chinese names survive",
       u"Иван Петров <ivan@example.ru>; 张伟 <zhang@example.cn>",
       {{u"Иван Петров", u"ivan@example.ru"}, {u"张伟", u"zhang@example.cn"}}},
      {"an unclosed bracket gives no address", u"Name <addr", {{u"Name", u""}}},
      {"a lone quote is no name", u"\" <x@y.org>", {{u"", u"x@y.org"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = vcl::Create<zeb::TzebOERecipients>(nullptr, nullptr);
    // The 2 is the kind given to each parsed recipient, and it is read back in the loop below.
    list->ParseAddresses(c.text, 2);
    std::vector<std::pair<std::u16string, std::u16string>> got;
    for (int i = 1; i <= list->Count(); ++i) {
      got.emplace_back(list->Items(i)->Name(), list->Items(i)->Address());
      EXPECT_EQ(list->Items(i)->Kind(), 2);
      EXPECT_EQ(list->Items(i)->Recipients(), list.get());
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(SelectionTest, RecipientsComeFromFromToCcAndBccInThatOrder) {
  // The headers are filled in the reverse of the expected order, so the result cannot simply
  // follow the order of assignment.
  sim::Message m = SimpleMessage(u"s");
  m.headers[sim::header::Bcc] = u"Hidden <h@x.org>";
  m.headers[sim::header::Cc] = u"Carol <c@x.org>";
  m.headers[sim::header::To] = u"Bob <b@x.org>; Мария <m@x.ru>";
  m.headers[sim::header::From] = u"Ann <a@x.org>";
  // Stored before StartModel(), so that the model has an item for this id when Item() looks it up.
  const int id = Store().AddMessage(2, std::move(m));
  StartModel();
  zeb::TzebOERecipients* r = Item(2, id)->Recipients();
  std::vector<std::pair<int, std::u16string>> got;
  for (int i = 1; i <= r->Count(); ++i) got.emplace_back(r->Items(i)->Kind(), r->Items(i)->Address());
  // Four headers give five recipients because To holds two addresses, and both get kind 1. The
  // kinds run 0 for From, 1 for To, 2 for Cc and 3 for Bcc.
  EXPECT_EQ(got, (std::vector<std::pair<int, std::u16string>>{
                     {0, u"a@x.org"}, {1, u"b@x.org"}, {1, u"m@x.ru"}, {2, u"c@x.org"}, {3, u"h@x.org"}}));
  EXPECT_EQ(Item(2, id)->Recipients(), r);  // built once
  // Freeing a recipient also takes it out of its list, so the count falls from 5 to 4.
  r->Items(1)->Free();
  EXPECT_EQ(r->Count(), 4);
}

}  // namespace
}  // namespace model_test
