// The folder tree against the simulated OEAPI: building it, lookups by id, and keeping it in step with
// OEAPI's database changes (events, freeing, moving, and which folder gives up its interface).
#include <functional>
#include <set>

#include "ModelFixture.h"

namespace model_test {
namespace {

using zeb::TzebOEFolder;
using zeb::TzebOEFolders;

// Writes every folder and item event of the tree as "<event> <list's folder or top>:<folder or message>".
struct EventLog : vcl::TObject {
  // A list without a parent folder is the outermost one, which holds the root. So a folder
  // directly under the root is logged with "0:", and "top" would stand for the root itself.
  static std::string Owner(vcl::TObject* list) {
    TzebOEFolder* parent = static_cast<TzebOEFolders*>(list)->ParentFolder();
    return parent ? std::to_string(parent->ID()) : "top";
  }
  void Add(vcl::TObject* list, TzebOEFolder* f) {
    lines.push_back("add " + Owner(list) + ":" + std::to_string(f->ID()));
  }
  void Change(vcl::TObject* list, TzebOEFolder* f) {
    lines.push_back("change " + Owner(list) + ":" + std::to_string(f->ID()));
  }
  // The id is turned into text during the event, so the log stays readable after the folder has
  // been freed.
  void Remove(vcl::TObject* list, TzebOEFolder* f) {
    lines.push_back("remove " + Owner(list) + ":" + std::to_string(f->ID()));
  }
  // Item lines leave out the list, since message ids are unique in the test store.
  void ItemChange(vcl::TObject*, zeb::TzebOEMailItem* item) {
    lines.push_back("item-change " + std::to_string(item->MsgId()));
  }
  void ItemRemove(vcl::TObject*, zeb::TzebOEMailItem* item) {
    lines.push_back("item-remove " + std::to_string(item->MsgId()));
  }
  // Goes down through the tree as it is now. Folders that join later have no handlers in their own
  // lists, so this must run after the tree is built and before the change under test.
  void Listen(TzebOEFolders* list) {
    list->SetOnFolderAdd(zeb::TzebOEFolderEvent(this, &EventLog::Add));
    list->SetOnFolderChange(zeb::TzebOEFolderEvent(this, &EventLog::Change));
    list->SetOnFolderRemove(zeb::TzebOEFolderEvent(this, &EventLog::Remove));
    // Items counts from 1, so the loop includes Count() itself.
    for (int i = 1; i <= list->Count(); ++i) {
      TzebOEFolder* f = list->Items(i);
      f->MailItems()->SetOnItemChange(zeb::TzebOEItemEvent(this, &EventLog::ItemChange));
      f->MailItems()->SetOnItemRemove(zeb::TzebOEItemEvent(this, &EventLog::ItemRemove));
      Listen(f->Folders());
    }
  }
  std::vector<std::string> lines;
};

// Visits a folder before the folders below it, which gives the pre-order that the expected id
// lists use. For the store below that is 0, 2, 3, 4, 5.
void Walk(TzebOEFolders* list, const std::function<void(TzebOEFolder*)>& visit) {
  for (int i = 1; i <= list->Count(); ++i) {
    visit(list->Items(i));
    Walk(list->Items(i)->Folders(), visit);
  }
}

// root 0 { Inbox 2 [msg 1, msg 2], B 3 { C 4 [msg 3] }, Drafts 5 }
class FoldersTest : public ModelTest {
 protected:
  // Folder ids are given outright, and B must exist before C can be put under it. The messages get
  // ids 1, 2 and 3 in the order they are added; the tests name them by these numbers.
  void BuildStore() override {
    Store().CreateFolder(0, u"Inbox", sim::FolderKind::Inbox, 2);
    Store().CreateFolder(0, u"B", sim::FolderKind::None, 3);
    Store().CreateFolder(3, u"C", sim::FolderKind::None, 4);
    Store().CreateFolder(0, u"Drafts", sim::FolderKind::Drafts, 5);
    Store().AddMessage(2, SimpleMessage(u"one"));
    Store().AddMessage(2, SimpleMessage(u"two"));
    Store().AddMessage(4, SimpleMessage(u"three"));
  }
  std::vector<int> PreOrder() {
    std::vector<int> ids;
    Walk(folders, [&](TzebOEFolder* f) { ids.push_back(f->ID()); });
    return ids;
  }
};

TEST_F(FoldersTest, TheTreeIsBuiltDepthFirstWithEveryFoldersMailItems) {
  StartModel();
  // The outer list holds a single folder, the root with id 0; the Inbox and the others are in that
  // folder's own list.
  ASSERT_EQ(folders->Count(), 1);
  EXPECT_EQ(PreOrder(), (std::vector<int>{0, 2, 3, 4, 5}));
  struct Row {
    int id;
    std::u16string name;
    int kind, items, subFolders;
  };
  const Row rows[] = {
      {2, u"Inbox", 1, 2, 0}, {3, u"B", 0, 0, 1}, {4, u"C", 0, 1, 0}, {5, u"Drafts", 5, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    TzebOEFolder* f = Folder(r.id);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Name(), r.name);
    EXPECT_EQ(f->Kind(), r.kind);
    EXPECT_EQ(f->MailItems()->Count(), r.items);
    EXPECT_EQ(f->Folders()->Count(), r.subFolders);
    // Building the tree leaves no folder holding its interface. Tests that watch an interface
    // being given up must therefore fetch it first.
    EXPECT_FALSE(f->HoldsFolderIntf());
  }
  EXPECT_EQ(Folder(2)->MailItems()->Items(1)->MsgId(), 1);
  EXPECT_EQ(Folder(2)->MailItems()->Items(2)->MsgId(), 2);
  EXPECT_EQ(Folder(4)->ParentList(), Folder(3)->Folders());
}

TEST_F(FoldersTest, WithoutAFolderManagerTheTreeStaysEmpty) {
  // The fault has to be set before the model starts, because the tree is built during the start.
  simulator->GetFaults().FailCreation(oeapi::CLSID_OEFolderManager);
  StartModel();
  EXPECT_EQ(folders->Count(), 0);
  EXPECT_EQ(folders->FindById(0), nullptr);
  EXPECT_EQ(folders->AddById(2), nullptr);
}

// Folders made without an interface have id 0, as the root has: the first in pre-order wins, searched
// from the list asked, never outside it.
TEST_F(FoldersTest, FindByIdGivesTheFirstInPreOrderBelowTheListAsked) {
  StartModel();
  // The one under Drafts is made first although Inbox comes earlier in pre-order, so the checks
  // tell position in the tree from order of creation.
  TzebOEFolder* underDrafts = vcl::Create<TzebOEFolder>(app, Folder(5)->Folders()).release();
  TzebOEFolder* underInbox = vcl::Create<TzebOEFolder>(app, Folder(2)->Folders()).release();
  TzebOEFolders* top = Folder(0)->Folders();
  EXPECT_EQ(folders->FindById(0), Folder(0));
  // This list lies below the root and does not contain it, so id 0 leads to the folder under Inbox
  // here, while the outer list gives the root.
  EXPECT_EQ(top->FindById(0), underInbox);
  EXPECT_EQ(Folder(5)->Folders()->FindById(0), underDrafts);
  // Folder 2 is in the tree but beside folder 3, not below it.
  EXPECT_EQ(Folder(3)->Folders()->FindById(2), nullptr);
  EXPECT_EQ(Folder(3)->Folders()->FindById(4), Folder(4));
  EXPECT_EQ(folders->FindById(99), nullptr);
  underInbox->Free();
  EXPECT_EQ(top->FindById(0), underDrafts);
  underDrafts->Free();
  EXPECT_EQ(top->FindById(0), nullptr);
}

TEST_F(FoldersTest, DatabaseChangesKeepTheTreeInStep) {
  struct Case {
    const char* name;
    // Changes the store and returns the notices OEAPI reports, as {dt, folderId, objId, newParentId}.
    std::function<std::vector<std::array<int, 4>>(sim::Store&)> change;
    // Lines in the form EventLog writes, with -1 in place of the new folder's id.
    std::vector<std::string> events;
    std::vector<int> treeAfter;  // pre-order ids; the new folder's id shows as -1
    std::set<int> withoutIntf;   // folders of the tree without an interface afterwards (-1: the new one)
  };
  const Case cases[] = {
      {"a folder created under Inbox",
       [](sim::Store& s) {
         // The second number is the folder and the third its parent. The parent, folder 2, gives
         // up its interface, and the new folder has not taken one yet.
         return std::vector<std::array<int, 4>>{{0x201, s.CreateFolder(2, u"N"), 2, 0}};
       },
       {"add 2:-1"},
       {0, 2, -1, 3, 4, 5},
       {2, -1}},
      {"a created folder reported twice is added once",
       [](sim::Store& s) {
         // The id is kept so that the same notice can be sent twice; the second finds the folder
         // already in the tree and raises no event.
         const int id = s.CreateFolder(2, u"N");
         return std::vector<std::array<int, 4>>{{0x201, id, 2, 0}, {0x201, id, 2, 0}};
       },
       {"add 2:-1"},
       {0, 2, -1, 3, 4, 5},
       {2, -1}},
      {"parent 1 stands for the root",
       [](sim::Store& s) {
         // The store puts the folder under 0 while the notice names parent 1. The expected event
         // and the place after Drafts show that 1 was read as 0.
         return std::vector<std::array<int, 4>>{{0x201, s.CreateFolder(0, u"N"), 1, 0}};
       },
       {"add 0:-1"},
       {0, 2, 3, 4, 5, -1},
       {0, -1}},
      {"a deleted folder goes with its mail items",
       [](sim::Store& s) {
         s.DeleteFolder(4);
         return std::vector<std::array<int, 4>>{{0x204, 4, 3, 0}};
       },
       {"remove 3:4"},
       {0, 2, 3, 5},
       {3}},
      {"a delete under the wrong parent changes nothing",
       [](sim::Store&) {
         // Folder 4 is under 3, but the notice names 2. Nothing is removed, yet the named parent
         // still gives up its interface.
         return std::vector<std::array<int, 4>>{{0x204, 4, 2, 0}};
       },
       {},
       {0, 2, 3, 4, 5},
       {2}},
      {"a renamed folder reads its name again",
       [](sim::Store& s) {
         s.RenameFolder(3, u"Renamed");
         return std::vector<std::array<int, 4>>{{0x220, 3, 0, 0}};
       },
       {"change 0:3"},
       {0, 2, 3, 4, 5},
       {3}},
      {"a moved folder joins its new parent",
       [](sim::Store& s) {
         s.MoveFolder(4, 5);
         // Old parent 3, new parent 5. Folder 4 leaves one list and joins the other, so two events
         // are expected; 3 keeps its interface while 5 and the moved folder have none.
         return std::vector<std::array<int, 4>>{{0x240, 4, 3, 5}};
       },
       {"remove 3:4", "add 5:4"},
       {0, 2, 3, 5, 4},
       {4, 5}},
      {"a folder moved under a parent the tree does not know is gone",
       [](sim::Store& s) {
         // This folder is made without a notice, so the tree never hears of it and cannot place
         // the moved folder there. The old parent keeps its interface.
         const int unknown = s.CreateFolder(0, u"Unknown");
         s.MoveFolder(4, unknown);
         return std::vector<std::array<int, 4>>{{0x240, 4, 3, unknown}};
       },
       {"remove 3:4"},
       {0, 2, 3, 5},
       {}},
      {"a removed message loses its item",
       [](sim::Store& s) {
         s.RemoveMessage(1);
         return std::vector<std::array<int, 4>>{{0x104, 2, 1, 0}};
       },
       {"item-remove 1"},
       {0, 2, 3, 4, 5},
       {2}},
      {"a changed message: the item's event, then the folder's",
       [](sim::Store& s) {
         s.SetMarked(1, true);
         return std::vector<std::array<int, 4>>{{0x108, 2, 1, 0}};
       },
       {"item-change 1", "change 0:2"},
       {0, 2, 3, 4, 5},
       {2}},
      {"a change of a message without an item still changes the folder",
       [](sim::Store&) {
         // No item has message id 99, so there is no item event; the folder's event and the loss
         // of its interface do not depend on finding one.
         return std::vector<std::array<int, 4>>{{0x110, 2, 99, 0}};
       },
       {"change 0:2"},
       {0, 2, 3, 4, 5},
       {2}},
      {"notices for folders the tree does not hold change nothing",
       [](sim::Store&) {
         return std::vector<std::array<int, 4>>{
             {0x104, 77, 1, 0}, {0x108, 77, 1, 0}, {0x201, 78, 77, 0}, {0x220, 77, 0, 0}, {0x240, 77, 3, 5}};
       },
       {},
       {0, 2, 3, 4, 5},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartModel();
    // Each folder takes its interface first. Any that is without one after the notices has given
    // it up, or is new.
    Walk(folders, [](TzebOEFolder* f) { ASSERT_TRUE(f->GetFolderIntf()); });
    EventLog log;
    log.Listen(folders);
    // Holds because BuildStore uses ids up to 5 and the simulator is replaced after each case.
    // Adding a folder to BuildStore means changing this number.
    const int newId = 6;  // the next folder id of the store
    // The change function runs once, before the loop body, so the store is in its final state when
    // the first notice is applied.
    for (const auto& [dt, folderId, objId, newParentId] : c.change(Store()))
      zeb::ApplyDatabaseChange(*folders, dt, folderId, objId, newParentId);
    std::vector<std::string> expected;
    for (std::string line : c.events) {
      // Turns "add 2:-1" into "add 2:6". This works because no other number in these lines is
      // negative.
      if (auto at = line.find("-1"); at != std::string::npos) line.replace(at, 2, std::to_string(newId));
      expected.push_back(line);
    }
    EXPECT_EQ(log.lines, expected);
    std::vector<int> tree;
    for (int id : c.treeAfter) tree.push_back(id == -1 ? newId : id);
    EXPECT_EQ(PreOrder(), tree);
    std::set<int> without;
    Walk(folders, [&](TzebOEFolder* f) {
      // The reverse mapping: id 6 is noted as -1, to match the way the table is written.
      if (!f->HoldsFolderIntf()) without.insert(f->ID() == newId ? -1 : f->ID());
    });
    EXPECT_EQ(without, c.withoutIntf);
    // The lookup by id must agree with the walk for each folder left, moved and new ones included.
    for (int id : tree) EXPECT_EQ(Folder(id)->ID(), id);
    NewSimulator();
  }
}

// A handler's Exception goes to the module's error report; anything else passes out of the notice. The
// folder gives up its interface either way.
TEST_F(FoldersTest, FolderEventHandlersThatRaise) {
  struct Raiser : vcl::TObject {
    void Changed(vcl::TObject*, TzebOEFolder*) {
      if (other) throw std::runtime_error("not ours");
      throw vcl::Exception("handler failed");
    }
    bool other = false;
  } raiser;
  StartModel();
  // Items(1) is the root. Folder 3 is in the root's list, so a change of it raises the event there
  // and not on folder 3's own list.
  folders->Items(1)->Folders()->SetOnFolderChange(zeb::TzebOEFolderEvent(&raiser, &Raiser::Changed));
  Store().RenameFolder(3, u"Renamed");
  ASSERT_TRUE(Folder(3)->GetFolderIntf());
  zeb::ApplyDatabaseChange(*folders, 0x220, 3, 0, 0);
  EXPECT_EQ(Folder(3)->Name(), u"Renamed");
  EXPECT_FALSE(Folder(3)->HoldsFolderIntf());
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_NE(dialogs[0].find("handler failed"), std::string::npos);
  raiser.other = true;
  // The first notice made the folder give up its interface, so it is fetched again; otherwise the
  // check after the throw would prove nothing.
  ASSERT_TRUE(Folder(3)->GetFolderIntf());
  EXPECT_THROW(zeb::ApplyDatabaseChange(*folders, 0x220, 3, 0, 0), std::runtime_error);
  EXPECT_FALSE(Folder(3)->HoldsFolderIntf());
  // Still the one dialog from before: the standard exception went to the caller and was not
  // reported.
  EXPECT_EQ(dialogs.size(), 1u);
}

TEST_F(FoldersTest, ARenameReadsTheNewNameAndAFailingReadLeavesItEmpty) {
  StartModel();
  Store().RenameFolder(3, u"Архив");
  zeb::ApplyDatabaseChange(*folders, 0x220, 3, 0, 0);
  EXPECT_EQ(Folder(3)->Name(), u"Архив");
  // With the folder out of reach the name becomes empty. The old name is not kept, so an empty
  // name can mean a failed read.
  simulator->GetFaults().AnswerNothing("IOEFolderManager.GetFolder");
  zeb::ApplyDatabaseChange(*folders, 0x220, 3, 0, 0);
  EXPECT_EQ(Folder(3)->Name(), u"");
}

}  // namespace
}  // namespace model_test
