// Components (ownership, order, removal notification), method pointers with guarded firing,
// collections and object lists.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <vcl/Classes.h>
#include <vcl/Contnrs.h>

namespace {

// Checks how components are owned, freed and announced, and then how method pointers, collections
// and object lists behave. Probe objects report their end through the vector that gLog points to,
// and the tests compare the log as a whole, so the order of events counts as much as the events.
// ComponentTest sets gLog before each test body and clears it afterwards; while it is null, the
// destructors log nothing. The collection and object list tests use the same fixture for its log,
// and the method pointer tests do without it.
std::vector<std::string>* gLog = nullptr;

// Logs its end and the removal notices it receives.
class TProbe : public vcl::TComponent {
  VCL_CLASS(TProbe, vcl::TComponent)
 public:
  explicit TProbe(vcl::TComponent* owner, std::string label = {})
      : TComponent(owner), label_(std::move(label)) {}
  // Logs before it frees the victim, so the victim's own entries come after this probe's. The
  // victim must still be alive at this point, because victim_ is not reset when the victim goes by
  // another route.
  ~TProbe() override {
    if (gLog) gLog->push_back("free " + label_);
    if (victim_) vcl::FreeAndNil(victim_);
  }
  void SetVictim(vcl::TComponent* victim) { victim_ = victim; }
  vcl::TComponent* Watched() const { return watched_; }
  // Asks c to tell this probe when it is freed, which is what lets Notification reset watched_.
  // Null clears the pointer and registers nowhere.
  void SetWatched(vcl::TComponent* c) {
    watched_ = c;
    if (c) c->FreeNotification(this);
  }

 protected:
  // Notices arrive for components of the same owner as well as for those registered through
  // FreeNotification, so the pointer is compared before watched_ is reset. Without the reset,
  // Watched() would return a dangling pointer.
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == vcl::opRemove) {
      if (gLog) gLog->push_back(label_ + " hears removal");
      if (component == watched_) watched_ = nullptr;
    }
  }

 private:
  std::string label_;
  vcl::TComponent* victim_ = nullptr;
  vcl::TComponent* watched_ = nullptr;
};

class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override { gLog = &log_; }
  // log_ goes with the fixture, so a probe destroyed later must not find a pointer to it.
  void TearDown() override { gLog = nullptr; }
  std::vector<std::string> log_;
};

// Three components give six entries: two notices and "free a", one notice and "free b", then "free
// c" with nobody left to hear it. No probe logs its own removal.
TEST_F(ComponentTest, OwnerFreesComponentsInOrderAndOthersHearIt) {
  {
    auto owner = vcl::Create<vcl::TComponent>(nullptr);
    auto* a = vcl::CreateComponent<TProbe>(owner.get(), "a");
    auto* b = vcl::CreateComponent<TProbe>(owner.get(), "b");
    vcl::CreateComponent<TProbe>(owner.get(), "c");
    ASSERT_EQ(owner->ComponentCount(), 3);
    EXPECT_EQ(owner->Components(0), a);
    EXPECT_EQ(b->ComponentIndex(), 1);
    EXPECT_EQ(a->Owner(), owner.get());
  }
  // Each one's removal reaches the later ones while it is still whole, then it is freed.
  const std::vector<std::string> expected = {"b hears removal", "c hears removal", "free a",
                                             "c hears removal", "free b",          "free c"};
  EXPECT_EQ(log_, expected);
}

// A direct free runs the probe's destructor first and sends the notices after it, so "free b"
// comes before both. When the owner does the freeing, the notices come first.
TEST_F(ComponentTest, ComponentFreedEarlyLeavesOwnerAndNotifiesTheOthers) {
  auto owner = vcl::Create<vcl::TComponent>(nullptr);
  auto* a = vcl::CreateComponent<TProbe>(owner.get(), "a");
  vcl::TComponent* b = vcl::CreateComponent<TProbe>(owner.get(), "b");
  auto* c = vcl::CreateComponent<TProbe>(owner.get(), "c");
  c->SetWatched(b);  // same owner: told once, through the owner
  vcl::FreeAndNil(b);
  EXPECT_EQ(b, nullptr);
  ASSERT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(owner->Components(1), c);
  EXPECT_EQ(c->Watched(), nullptr);
  const std::vector<std::string> expected = {"free b", "a hears removal", "c hears removal"};
  EXPECT_EQ(log_, expected);
  (void)a;
}

// Both orders meet in this log. The owner removes a, so its notices precede "free a"; a's
// destructor frees b directly, so "free b" precedes the notice to c.
TEST_F(ComponentTest, ChildDestructorMayFreeASibling) {
  {
    auto owner = vcl::Create<vcl::TComponent>(nullptr);
    auto* a = vcl::CreateComponent<TProbe>(owner.get(), "a");
    auto* b = vcl::CreateComponent<TProbe>(owner.get(), "b");
    vcl::CreateComponent<TProbe>(owner.get(), "c");
    a->SetVictim(b);  // freeing a frees b, which is later in the list
  }
  // b leaves its slot while the owner's loop runs; the loop skips it and frees c once.
  const std::vector<std::string> expected = {"b hears removal", "c hears removal", "free a",
                                             "free b",          "c hears removal", "free c"};
  EXPECT_EQ(log_, expected);
}

// A module-like owner whose components keep a reference to it and use it when they go.
class TLogOwner : public vcl::TComponent {
  VCL_CLASS(TLogOwner, vcl::TComponent)
 public:
  explicit TLogOwner(vcl::TComponent* owner) : TComponent(owner) {}
  // Copies the entries out just before they are destroyed with this object. What a component added
  // after this point would not reach the log.
  ~TLogOwner() override {
    if (gLog) *gLog = entries;
  }
  std::vector<std::string> entries;
};

class TModuleUser : public vcl::TComponent {
  VCL_CLASS(TModuleUser, vcl::TComponent)
 public:
  // The cast is unchecked, so the owner passed in must be a TLogOwner.
  explicit TModuleUser(vcl::TComponent* owner) : TComponent(owner), module_(static_cast<TLogOwner*>(owner)) {}
  ~TModuleUser() override {
    // The number is the count of entries before this one, so the first user writes 0 and the
    // second 1. The vector belongs to the owner and has to be alive here.
    module_->entries.push_back("user gone, " + std::to_string(module_->entries.size()));
  }

 private:
  TLogOwner* module_;
};

// Freeing the components from TComponent's own destructor would be too late: entries is a member
// of the derived class and would already be gone. The two lines in log_ show that the users went
// before ~TLogOwner made its copy.
TEST_F(ComponentTest, ComponentsGoWhileTheirOwnerIsStillWhole) {
  auto owner = vcl::Create<TLogOwner>(nullptr);
  vcl::CreateComponent<TModuleUser>(owner.get());
  vcl::CreateComponent<TModuleUser>(owner.get());
  owner.reset();  // the sanitizer build would see a use of the destroyed list otherwise
  EXPECT_EQ(log_, (std::vector<std::string>{"user gone, 0", "user gone, 1"}));
}

// The watcher and the watched component have different owners, so the notice can reach the watcher
// only through FreeNotification.
TEST_F(ComponentTest, FreeNotificationAcrossOwners) {
  auto ownerA = vcl::Create<vcl::TComponent>(nullptr);
  auto ownerB = vcl::Create<vcl::TComponent>(nullptr);
  auto* watcher = vcl::CreateComponent<TProbe>(ownerA.get(), "watcher");
  vcl::TComponent* list = vcl::CreateComponent<vcl::TComponent>(ownerB.get());
  watcher->SetWatched(list);
  vcl::FreeAndNil(list);
  EXPECT_EQ(watcher->Watched(), nullptr);
  // And the other way round: a freed watcher is forgotten by the watched component.
  vcl::TComponent* other = vcl::CreateComponent<vcl::TComponent>(ownerB.get());
  watcher->SetWatched(other);
  watcher->Free();
  ownerB.reset();  // frees `other`, which must not notify the freed watcher
  // Free also took the watcher off its owner's list, so ownerA will not free it a second time.
  EXPECT_EQ(ownerA->ComponentCount(), 0);
}

TEST_F(ComponentTest, TakeComponentHandsOwnershipToTheCaller) {
  auto owner = vcl::Create<vcl::TComponent>(nullptr);
  auto* a = vcl::CreateComponent<TProbe>(owner.get(), "a");
  // The component leaves the list and loses its Owner, so from here the returned TOwned is what
  // frees it.
  vcl::TOwned<TProbe> taken = vcl::TakeComponent(a);
  EXPECT_EQ(owner->ComponentCount(), 0);
  EXPECT_EQ(taken->Owner(), nullptr);
  taken.reset();
  EXPECT_EQ(log_.back(), "free a");
}

TEST_F(ComponentTest, NamesAreIdentifiersUniqueInTheOwner) {
  auto owner = vcl::Create<vcl::TComponent>(nullptr);
  auto* a = vcl::CreateComponent<vcl::TComponent>(owner.get());
  auto* b = vcl::CreateComponent<vcl::TComponent>(owner.get());
  a->SetName("ExplorerToolbar");
  EXPECT_EQ(owner->FindComponent("explorertoolbar"), a);
  // The first name differs from the one already taken only in case and so counts as a duplicate.
  // The second starts with a digit and the third contains a space.
  const std::pair<std::string, std::string> bad[] = {
      {"explorerToolbar", "A component named explorerToolbar already exists"},
      {"1abc", "'1abc' is not a valid component name"},
      {"a b", "'a b' is not a valid component name"},
  };
  for (const auto& [name, message] : bad) {
    SCOPED_TRACE(name);
    try {
      b->SetName(name);
      ADD_FAILURE() << "accepted";
    } catch (const vcl::EComponentError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  // A refused name leaves the component as it was, here without a name.
  EXPECT_EQ(b->Name(), "");
  try {
    // The owner has two components, so 2 is the first index past the end.
    owner->Components(2);
    ADD_FAILURE();
  } catch (const vcl::EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (2)");
  }
  // CreateComponent hands back a plain pointer and relies on the owner to free the object, so a
  // null owner is refused. Create can take null because its caller holds the result in a TOwned.
  EXPECT_THROW(vcl::CreateComponent<vcl::TComponent>(nullptr), vcl::EComponentError);
}

TEST_F(ComponentTest, DesigningPassesToOwnedComponents) {
  auto owner = vcl::Create<vcl::TComponent>(nullptr);
  // Set before the child exists, so the child has to take the state over from its owner as it is
  // created.
  owner->SetDesigning(true);
  auto* a = vcl::CreateComponent<vcl::TComponent>(owner.get());
  EXPECT_TRUE(a->ComponentState().Contains(vcl::csDesigning));
  EXPECT_FALSE(a->ComponentState().Contains(vcl::csLoading));
  EXPECT_EQ(a->ClassName(), "TComponent");
  EXPECT_TRUE(TProbe::StaticClass().InheritsFrom(vcl::TComponent::StaticClass()));
  // The lookup ignores case and returns the class object itself, so addresses can be compared.
  EXPECT_EQ(vcl::FindClass("tprobe"), &TProbe::StaticClass());
}

// ---- method pointers ----

class THandler : public vcl::TObject {
 public:
  void Click(vcl::TObject* sender) {
    ++clicks;
    last = sender;
  }
  void Other(vcl::TObject*) {}
  // Fail throws an exception of the library and Crash a standard one, because FireEvent treats the
  // two differently.
  void Fail(vcl::TObject*) { throw vcl::EOleError("handler failed"); }
  void Crash(vcl::TObject*) { throw std::runtime_error("not ours"); }
  void Cancel(vcl::TObject*, bool& cancel) { cancel = true; }
  int clicks = 0;
  vcl::TObject* last = nullptr;
};

TEST(MethodPtr, AssignCompareClearCall) {
  THandler h;
  THandler h2;
  vcl::TNotifyEvent event;
  EXPECT_FALSE(event.Assigned());
  event = vcl::TNotifyEvent(&h, &THandler::Click);
  EXPECT_TRUE(event.Assigned());
  // Two method pointers are equal when both the object and the method match; the next two checks
  // change one of them at a time.
  EXPECT_EQ(event, vcl::TNotifyEvent(&h, &THandler::Click));
  EXPECT_FALSE(event == vcl::TNotifyEvent(&h, &THandler::Other));
  EXPECT_FALSE(event == vcl::TNotifyEvent(&h2, &THandler::Click));
  // h2 is just the sender here. The call goes to h, which records it in last.
  event(&h2);
  EXPECT_EQ(h.clicks, 1);
  EXPECT_EQ(h.last, &h2);
  event = nullptr;
  EXPECT_FALSE(event.Assigned());
  struct TDerived : THandler {};
  TDerived derived;
  event = vcl::TNotifyEvent(&derived, &THandler::Click);  // a method the object's base class declares
  EXPECT_EQ(event, vcl::TNotifyEvent(static_cast<THandler*>(&derived), &THandler::Click));
  event(nullptr);
  EXPECT_EQ(derived.clicks, 1);
  // The flag travels by reference through the method pointer, so what the handler sets reaches the
  // caller's variable.
  vcl::TMethodPtr<void(vcl::TObject*, bool&)> cancelEvent(&h, &THandler::Cancel);
  bool cancel = false;
  cancelEvent(nullptr, cancel);
  EXPECT_TRUE(cancel);
  // Untyped methods convert back only to their own signature.
  EXPECT_FALSE(vcl::TNotifyEvent::FromMethod(cancelEvent.Method()).Assigned());
  EXPECT_EQ(vcl::TNotifyEvent::FromMethod(vcl::TNotifyEvent(&h, &THandler::Click).Method()),
            vcl::TNotifyEvent(&h, &THandler::Click));
}

// FireEvent returns true when a handler was assigned and ran to its end. A vcl::Exception goes to
// onError and the result is false. Any other exception type, here std::runtime_error, passes
// through to the caller without reaching onError, so errors still holds one message at the end.
TEST(MethodPtr, GuardedFiringHandsExceptionsToTheErrorCallback) {
  THandler h;
  std::vector<std::string> errors;
  auto onError = [&](vcl::Exception& e) { errors.push_back(e.Message()); };
  EXPECT_FALSE(vcl::FireEvent(vcl::TNotifyEvent(), onError, &h));  // unassigned: nothing
  EXPECT_TRUE(vcl::FireEvent(vcl::TNotifyEvent(&h, &THandler::Click), onError, &h));
  EXPECT_EQ(h.clicks, 1);
  EXPECT_FALSE(vcl::FireEvent(vcl::TNotifyEvent(&h, &THandler::Fail), onError, &h));
  EXPECT_EQ(errors, std::vector<std::string>{"handler failed"});
  EXPECT_THROW(vcl::FireEvent(vcl::TNotifyEvent(&h, &THandler::Crash), onError, &h), std::runtime_error);
  EXPECT_EQ(errors.size(), 1u);
}

// ---- collections ----

class TItem : public vcl::TCollectionItem {
  VCL_CLASS(TItem, vcl::TCollectionItem)
 public:
  explicit TItem(vcl::TCollection* collection) : TCollectionItem(collection) {}
  ~TItem() override {
    if (gLog) gLog->push_back("free item " + std::to_string(value));
  }
  int value = 0;
};

TEST_F(ComponentTest, CollectionsAreZeroBasedAndOwnTheirItems) {
  // Declared before the collection so that it outlives it; the collection refers to its owner.
  vcl::TComponent owner(nullptr);
  vcl::TOwnedCollection collection(TItem::StaticClass(), &owner);
  EXPECT_EQ(collection.GetOwner(), &owner);
  // Add returns the base item type. The cast holds because the collection was given TItem's class
  // to create its items from.
  for (int i = 0; i < 3; ++i) static_cast<TItem*>(collection.Add())->value = i;
  ASSERT_EQ(collection.Count(), 3);
  EXPECT_EQ(collection.Items(2)->Index(), 2);
  EXPECT_EQ(collection.Items(0)->Collection(), &collection);
  EXPECT_EQ(collection.Items(0)->GetOwner(), &collection);
  EXPECT_EQ(collection.Items(0)->DisplayName(), "TItem");
  // Climbs from the item through its collection to the component that owns the collection.
  EXPECT_EQ(vcl::OwningComponent(collection.Items(0)), &owner);
  collection.Delete(1);
  EXPECT_EQ(log_, std::vector<std::string>{"free item 1"});
  EXPECT_EQ(static_cast<TItem*>(collection.Items(1))->value, 2);
  // The values are 0 and 2 at this point; moving the second item to index 0 turns them into 2 and
  // 0.
  collection.Items(1)->SetIndex(0);
  EXPECT_EQ(static_cast<TItem*>(collection.Items(0))->value, 2);
  // Two items remain, so -1 and 2 are the nearest indexes outside the valid range of 0 to 1.
  for (int bad : {-1, 2}) {
    SCOPED_TRACE(bad);
    try {
      collection.Items(bad);
      ADD_FAILURE();
    } catch (const vcl::EListError& e) {
      EXPECT_EQ(e.Message(), vcl::Format("List index out of bounds (%d)", bad));
    }
  }
  collection.Items(0)->Free();  // an item that frees itself leaves the collection
  EXPECT_EQ(collection.Count(), 1);
  collection.Clear();
  EXPECT_EQ(collection.Count(), 0);
}

TEST_F(ComponentTest, ObjectListOwnsRemovesAndExtracts) {
  struct TEntry : vcl::TObject {
    explicit TEntry(int v) : value(v) {}
    ~TEntry() override {
      if (gLog) gLog->push_back("free " + std::to_string(value));
    }
    int value;
  };
  vcl::TObjectList<TEntry> list;
  // The list takes ownership of a raw pointer just as it does of a TOwned, so the test must not
  // delete it.
  auto* one = new TEntry(1);
  list.Add(one);
  list.Add(vcl::Create<TEntry>(2));
  list.Add(vcl::Create<TEntry>(3));
  EXPECT_EQ(list.IndexOf(one), 0);
  EXPECT_EQ(list.Remove(one), 0);
  EXPECT_EQ(log_, std::vector<std::string>{"free 1"});
  EXPECT_EQ(list.Remove(one), -1);
  // Extract gives the object up without freeing it. With entry 1 gone, index 0 holds 2; once that
  // is out, 3 is alone in the list and index 1 is out of range.
  vcl::TOwned<TEntry> extracted = list.Extract(list.Items(0));
  EXPECT_EQ(extracted->value, 2);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_THROW(list.Items(1), vcl::EListError);
  list.Clear();
  EXPECT_EQ(log_.back(), "free 3");
}

}  // namespace
