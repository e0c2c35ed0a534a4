// ComPtr: every verb's effect on the reference count of a counting fake.
#include "qp/com/com_ptr.h"

#include <gtest/gtest.h>

#include <string>

#include "test_interfaces.h"

using qp::com::ComError;
using qp::com::ComPtr;

namespace {

// Runs ComPtr through its operations on CountingObject instances and reads their counters after
// each step. The refs field gives the current balance, while addRefs and releases are running
// totals that reveal a needless pair which would cancel out in refs. The objects are locals that
// start at zero references and are still read after dropping back to zero, so the fake must not
// delete itself on the last Release. Later tests cover queries, their failures and comparison.
TEST(ComPtrTest, ConstructFromRawAddsAReferenceAndDestructorReleasesIt) {
  CountingObject object;
  {
    ComPtr<ITestA> p(&object);
    EXPECT_EQ(object.refs, 1);
    EXPECT_EQ(p.get(), static_cast<ITestA*>(&object));
  }
  EXPECT_EQ(object.refs, 0);
  EXPECT_EQ(object.addRefs, 1);
  EXPECT_EQ(object.releases, 1);
}

TEST(ComPtrTest, AttachAndDetachMoveOwnershipWithoutCounting) {
  CountingObject object;
  object.refs = 1;  // the reference the caller owns
  ComPtr<ITestA> p;
  p.attach(&object);
  EXPECT_EQ(object.addRefs, 0);
  ITestA* raw = p.detach();
  EXPECT_EQ(raw, static_cast<ITestA*>(&object));
  EXPECT_FALSE(p);
  EXPECT_EQ(object.releases, 0);
  EXPECT_EQ(object.refs, 1);
  // Takes the detached reference back without counting, so refs is still 1. Attaching null then
  // releases it: refs 0, releases 1.
  p.attach(raw);
  p.attach(nullptr);  // releases the held one
  EXPECT_EQ(object.refs, 0);
  EXPECT_EQ(object.releases, 1);
}

TEST(ComPtrTest, PutReleasesTheHeldReferenceFirst) {
  CountingObject first;
  CountingObject second;
  ComPtr<ITestA> p(&first);
  // The held reference has to go before the address is handed out, because a callee writes to an
  // out parameter without releasing what was there.
  ITestA** out = p.put();
  EXPECT_EQ(first.refs, 0);
  EXPECT_EQ(*out, nullptr);
  second.refs = 1;  // as an out parameter hands it over
  *out = &second;
  EXPECT_EQ(p.get(), static_cast<ITestA*>(&second));
  void** outVoid = p.put_void();
  EXPECT_EQ(second.refs, 0);
  EXPECT_EQ(*outVoid, nullptr);
}

TEST(ComPtrTest, CopyFromAddsAReferenceAndToleratesNull) {
  CountingObject object;
  ComPtr<ITestA> a = ComPtr<ITestA>::copy_from(&object);
  ComPtr<ITestA> b = a;
  EXPECT_EQ(object.refs, 2);
  ComPtr<ITestA> none = ComPtr<ITestA>::copy_from(nullptr);
  EXPECT_FALSE(none);
  // A non-null marker that is never dereferenced: finding null afterwards proves that copy_to
  // wrote to the output.
  ITestA* out = reinterpret_cast<ITestA*>(0x1);
  none.copy_to(&out);
  EXPECT_EQ(out, nullptr);
  a.copy_to(&out);
  EXPECT_EQ(object.refs, 3);
  // The raw pointer owns the reference copy_to added, so it is released by hand: refs goes from 3
  // to 2. Assigning the empty pointer to b then drops it to 1, held by a.
  out->Release();
  b = none;
  EXPECT_EQ(object.refs, 1);
}

TEST(ComPtrTest, MoveTransfersWithoutCounting) {
  CountingObject object;
  ComPtr<ITestA> a(&object);
  ComPtr<ITestA> b(std::move(a));
  EXPECT_FALSE(a);
  ComPtr<ITestA> c;
  c = std::move(b);
  // Still the single AddRef from construction after a move construction and a move assignment.
  EXPECT_EQ(object.addRefs, 1);
  EXPECT_EQ(object.releases, 0);
  c.reset();
  EXPECT_EQ(object.refs, 0);
  c.reset();  // a null reset does nothing
  EXPECT_EQ(object.releases, 1);
}

TEST(ComPtrTest, QueryAnswersTheInterfaceAndThrowsForAMissingOne) {
  CountingObject object;
  ComPtr<ITestA> a(&object);
  ComPtr<ITestB> b = a.query<ITestB>();
  EXPECT_EQ(b->B(), 2);
  EXPECT_EQ(object.refs, 2);
  int line = 0;
  try {
    // Must stay directly above the query: the + 1 names the next line, and anything inserted
    // between them breaks the check of Failure().line.
    line = __LINE__ + 1;
    (void)a.query<ITestMissing>();
    FAIL() << "query of a missing interface must throw";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Code(), E_NOINTERFACE);
    // The failure names the caller, not the smart pointer's header.
    EXPECT_NE(std::string(e.Failure().file).find("com_ptr_test.cpp"), std::string::npos) << e.Failure().file;
    EXPECT_EQ(e.Failure().line, line);
  }
  // The failed query left the count alone: one reference each for a and b.
  EXPECT_EQ(object.refs, 2);
  EXPECT_THROW((void)ComPtr<ITestA>().query<ITestB>(), ComError);
}

TEST(ComPtrTest, TryQueryGivesNullAndQueryToGivesTheStatus) {
  CountingObject object;
  ComPtr<ITestA> a(&object);
  EXPECT_FALSE(a.try_query<ITestMissing>());
  EXPECT_TRUE(a.try_query<ITestB>());
  EXPECT_EQ(object.refs, 1);  // the temporary was released

  ITestMissing* missing = reinterpret_cast<ITestMissing*>(0x1);
  EXPECT_EQ(a.query_to(&missing), E_NOINTERFACE);
  EXPECT_EQ(missing, nullptr);
  ITestB* b = nullptr;
  EXPECT_EQ(a.query_to(&b), S_OK);
  EXPECT_EQ(object.refs, 2);
  b->Release();
  // After the Release above, b still holds the old address. A query on an empty pointer must
  // therefore clear the output as well as return E_POINTER.
  EXPECT_EQ(ComPtr<ITestA>().query_to(&b), E_POINTER);
  EXPECT_EQ(b, nullptr);
}

TEST(ComPtrTest, ComparesByPointerAndIdentity) {
  CountingObject object;
  CountingObject other;
  ComPtr<ITestA> a(&object);
  ComPtr<ITestA> a2(&object);
  ComPtr<ITestA> c(&other);
  // The cast selects the IUnknown reached through ITestA, the interface that a holds.
  ComPtr<IUnknown> unknownOfA(static_cast<ITestA*>(&object));
  EXPECT_TRUE(a == a2);
  EXPECT_FALSE(a == c);
  EXPECT_TRUE(ComPtr<ITestA>() == nullptr);
  EXPECT_FALSE(a == nullptr);
  EXPECT_TRUE(a == unknownOfA);
  ComPtr<ITestB> b = a.query<ITestB>();
  // The two pointers have different interface types, so identity must be settled per object, not
  // by comparing them directly. Two nulls count as the same object; null and an object do not.
  EXPECT_TRUE(qp::com::SameObject(a.get(), b.get()));
  EXPECT_FALSE(qp::com::SameObject(a.get(), c.get()));
  EXPECT_TRUE(qp::com::SameObject(nullptr, nullptr));
  EXPECT_FALSE(qp::com::SameObject(a.get(), nullptr));
}

}  // namespace
