// ComObject: the interface table, the reference count that starts at 1, and the module's live-object count.
#include "qp/com/object.h"

#include <gtest/gtest.h>

#include "qp/com/server.h"
#include "test_interfaces.h"

using qp::com::ComObject;
using qp::com::ComPtr;
using qp::com::Make;
using qp::com::Server;

namespace {

// Checks how ComObject answers QueryInterface, counts references and reports live objects to the
// server. Three small classes cover a plain interface table, a table with a dispatch interface
// plus one answered by FindInterface, and a destructor that references its own object. Destructors
// leave their mark in globals, because the object can no longer be asked once it is deleted. The
// fixture measures live objects against a baseline taken in SetUp.
bool gDestroyed = false;

class Plain final : public ComObject<Plain, ITestA, ITestB> {
 public:
  LONG STDMETHODCALLTYPE A() override { return 10; }
  LONG STDMETHODCALLTYPE B() override { return 20; }

 private:
  ~Plain() override { gDestroyed = true; }
};

class WithDual final : public ComObject<WithDual, ITestA, ITestDual> {
 public:
  LONG STDMETHODCALLTYPE A() override { return 1; }
  LONG STDMETHODCALLTYPE Dual() override { return 3; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

 protected:
  // An interface outside the table (one without methods of its own, so any IUnknown vtable serves).
  void* FindInterface(REFIID riid) noexcept override {
    // Returns a bare pointer without adding a reference; the count of 4 in the IDispatch test
    // shows that the query adds it. Null means the interface is not known here either.
    return IsEqualIID(riid, __uuidof(ITestMissing)) ? static_cast<ITestA*>(this) : nullptr;
  }

 private:
  ~WithDual() override = default;
};

// A counter rather than a flag, so that a second run of the destructor would show as 2.
int gSelfReferencingDestroyed = 0;

// Takes and drops a reference to itself while being destroyed.
class SelfReferencing final : public ComObject<SelfReferencing, ITestA> {
 public:
  LONG STDMETHODCALLTYPE A() override { return 0; }

 private:
  ~SelfReferencing() override {
    // The count has already fallen to zero when this runs. Taking a reference and dropping it
    // brings the count to zero again, which must not start a second deletion.
    ComPtr<ITestA> self(this);
    self.reset();
    ++gSelfReferencingDestroyed;
  }
};

class ComObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gDestroyed = false;
    // Comparing against the count at the start keeps objects that are alive elsewhere out of the
    // result.
    baseline_ = Server::Instance().ObjectCount();
  }
  long LiveObjects() const { return Server::Instance().ObjectCount() - baseline_; }
  long baseline_ = 0;
};

TEST_F(ComObjectTest, CountStartsAtOneAndTheLastReleaseDeletes) {
  ComPtr<Plain> object = Make<Plain>();
  EXPECT_EQ(object->RefCount(), 1);
  EXPECT_EQ(LiveObjects(), 1);
  // Detach gives up the pointer without releasing it, so the count is still 1 and the test now has
  // to release by hand. After the Release that answers 0, raw must not be used.
  Plain* raw = object.detach();
  EXPECT_EQ(raw->AddRef(), 2u);
  EXPECT_EQ(raw->Release(), 1u);
  EXPECT_FALSE(gDestroyed);
  EXPECT_EQ(raw->Release(), 0u);
  EXPECT_TRUE(gDestroyed);
  EXPECT_EQ(LiveObjects(), 0);
}

TEST_F(ComObjectTest, QueryInterfaceAnswersTheTableWithOneIdentity) {
  ComPtr<Plain> object = Make<Plain>();
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(object->QueryInterface(__uuidof(IUnknown), unknown.put_void()), S_OK);
  ComPtr<ITestA> a = object.query<ITestA>();
  ComPtr<ITestB> b = object.query<ITestB>();
  EXPECT_EQ(a->A(), 10);
  EXPECT_EQ(b->B(), 20);
  // IUnknown through any interface is the same pointer.
  ComPtr<IUnknown> viaB;
  ASSERT_EQ(b->QueryInterface(__uuidof(IUnknown), viaB.put_void()), S_OK);
  EXPECT_EQ(unknown, viaB);
  EXPECT_EQ(unknown.get(), object->Identity());
  // Five holders: object, unknown, a, b and viaB.
  EXPECT_EQ(object->RefCount(), 5);
}

TEST_F(ComObjectTest, QueryInterfaceRefusesOtherInterfacesAndClearsTheResult) {
  ComPtr<Plain> object = Make<Plain>();
  struct Row {
    const char* name;
    IID iid;
  };
  const Row rows[] = {{"ITestMissing", __uuidof(ITestMissing)},
                      {"IDispatch (no dispatch interface in the table)", __uuidof(IDispatch)},
                      {"IClassFactory", __uuidof(IClassFactory)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Preset to a non-null value, so the null below proves that a refused query clears the result.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(object->QueryInterface(row.iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  // Without a place for the result the answer is E_POINTER, even though the interface is in the
  // table.
  EXPECT_EQ(object->QueryInterface(__uuidof(ITestA), nullptr), E_POINTER);
  EXPECT_EQ(object->RefCount(), 1);
}

TEST_F(ComObjectTest, IDispatchIsAnsweredThroughAnInterfaceDerivedFromIt) {
  ComPtr<WithDual> object = Make<WithDual>();
  ComPtr<IDispatch> dispatch = object.query<IDispatch>();
  ComPtr<ITestDual> dual = object.query<ITestDual>();
  EXPECT_EQ(static_cast<IDispatch*>(dual.get()), dispatch.get());
  ComPtr<ITestMissing> extra = object.query<ITestMissing>();  // through FindInterface
  EXPECT_TRUE(extra);
  EXPECT_FALSE(object.try_query<ITestB>());
  // Held by object, dispatch, dual and extra; the failed try_query added nothing.
  EXPECT_EQ(object->RefCount(), 4);
}

TEST_F(ComObjectTest, EveryLiveObjectCountsInTheServer) {
  ComPtr<Plain> a = Make<Plain>();
  ComPtr<WithDual> b = Make<WithDual>();
  EXPECT_EQ(LiveObjects(), 2);
  a.reset();
  EXPECT_EQ(LiveObjects(), 1);
  b.reset();
  EXPECT_EQ(LiveObjects(), 0);
}

TEST_F(ComObjectTest, ADestructorMayReferenceItsOwnObject) {
  gSelfReferencingDestroyed = 0;
  ComPtr<SelfReferencing> object = Make<SelfReferencing>();
  object.reset();
  EXPECT_EQ(gSelfReferencingDestroyed, 1);
  EXPECT_EQ(LiveObjects(), 0);
}

}  // namespace
