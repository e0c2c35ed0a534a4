// The class factory, the class table behind DllGetClassObject, and the server counts behind DllCanUnloadNow.
#include "qp/com/factory.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "qp/com/strings.h"
#include "test_interfaces.h"

using qp::com::ClassEntry;
using qp::com::ComError;
using qp::com::ComObject;
using qp::com::ComPtr;
using qp::com::Server;

namespace {

// Looks up class factories in a two-entry table, creates objects through them and follows the
// server's counts of objects, factories and locks. The fixture demands that the module could be
// unloaded before and after each test, so a leaked reference or lock shows up at once. One table
// entry builds a working object; the other throws the exception that gThrowWhat selects, which a
// test must set before it calls CreateInstance. Failing calls start with a non-null result
// pointer, so the null checked afterwards must have been written by the call.
class Widget final : public ComObject<Widget, ITestA> {
 public:
  LONG STDMETHODCALLTYPE A() override { return 7; }

 private:
  ~Widget() override = default;
};

// The constructor throws before there is an object to release, so CreateInstanceOf has to turn the
// exception into a status itself. TearDown then shows that the failed construction left nothing in
// the server's object count.
class Exploding final : public ComObject<Exploding, ITestA> {
 public:
  Exploding() { throw ComError(E_ACCESSDENIED, "cannot start"); }
  LONG STDMETHODCALLTYPE A() override { return 0; }

 private:
  ~Exploding() override = default;
};

constexpr CLSID kWidgetClsid = {0x5A0C1001, 0x2222, 0x4333, {0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x01}};
constexpr CLSID kThrowingClsid = {
    0x5A0C1002, 0x2222, 0x4333, {0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x02}};
// Deliberately absent from kClasses, for the lookup that has to fail.
constexpr CLSID kOtherClsid = {0x5A0C1003, 0x2222, 0x4333, {0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x03}};

HRESULT gThrowWhat = S_OK;  // which exception the throwing class raises (see below)
// Raises one of three kinds of exception: bad_alloc for E_OUTOFMEMORY, ComError for
// E_ACCESSDENIED, and runtime_error for other values, which is where the E_FAIL row ends up.
HRESULT CreateThrowing(REFIID, void** ppv) {
  *ppv = nullptr;
  if (gThrowWhat == E_OUTOFMEMORY) throw std::bad_alloc();
  if (gThrowWhat == E_ACCESSDENIED) throw ComError(E_ACCESSDENIED, "refused");
  throw std::runtime_error("constructor failed");
}

const ClassEntry kClasses[] = {
    {kWidgetClsid, &qp::com::CreateInstanceOf<Widget>},
    {kThrowingClsid, &CreateThrowing},
};

class ComFactoryTest : public ::testing::Test {
 protected:
  // A fatal check: with something left alive, the exact counts compared in the tests would mean
  // nothing, so the body does not run.
  void SetUp() override {
    ASSERT_EQ(qp::com::CanUnloadNow(), S_OK) << "a previous test left something alive";
  }
  void TearDown() override { EXPECT_EQ(qp::com::CanUnloadNow(), S_OK); }

  // A failed lookup is reported but still returns, with an empty pointer, so a caller that goes on
  // to use the factory should test it first.
  ComPtr<IClassFactory> Factory(REFCLSID clsid) {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(qp::com::GetClassObject(kClasses, clsid, __uuidof(IClassFactory), factory.put_void()), S_OK);
    return factory;
  }
};

TEST_F(ComFactoryTest, AnotherClsidIsNotAvailableAndTheResultIsNull) {
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(qp::com::GetClassObject(kClasses, kOtherClsid, __uuidof(IClassFactory), &out),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
}

TEST_F(ComFactoryTest, AFactoryWithoutTheInterfaceAnswersNoInterface) {
  void* out = reinterpret_cast<void*>(0x1);
  // The class is in the table, but its factory does not offer ITestA. The factory count of zero
  // below shows that the refused request kept no factory alive.
  EXPECT_EQ(qp::com::GetClassObject(kClasses, kWidgetClsid, __uuidof(ITestA), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Server::Instance().FactoryCount(), 0);
}

TEST_F(ComFactoryTest, CreateInstanceAnswersTheRequestedInterface) {
  ComPtr<IClassFactory> factory = Factory(kWidgetClsid);
  ASSERT_TRUE(factory);
  ComPtr<ITestA> widget;
  ASSERT_EQ(factory->CreateInstance(nullptr, __uuidof(ITestA), widget.put_void()), S_OK);
  EXPECT_EQ(widget->A(), 7);
  // Only the returned reference remains: CreateInstance released the creator's.
  EXPECT_EQ(widget->AddRef(), 2u);
  EXPECT_EQ(widget->Release(), 1u);

  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(factory->CreateInstance(nullptr, __uuidof(ITestB), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Server::Instance().ObjectCount(), 1);  // the refused object is gone
  out = reinterpret_cast<void*>(0x1);
  // The interface asked for is IUnknown, so the refusal comes from the outer object and not from
  // the interface.
  EXPECT_EQ(factory->CreateInstance(widget.get(), __uuidof(IUnknown), &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
}

TEST_F(ComFactoryTest, AnExceptionOfTheCreateFunctionBecomesAStatus) {
  struct Row {
    HRESULT thrown;
    HRESULT expected;
  };
  // Whatever the constructor raises, the request fails with E_UNEXPECTED.
  const Row rows[] = {{E_OUTOFMEMORY, E_UNEXPECTED}, {E_ACCESSDENIED, E_UNEXPECTED}, {E_FAIL, E_UNEXPECTED}};
  ComPtr<IClassFactory> factory = Factory(kThrowingClsid);
  for (const Row& row : rows) {
    SCOPED_TRACE(qp::com::FormatHResult(row.thrown));
    gThrowWhat = row.thrown;
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->CreateInstance(nullptr, __uuidof(IUnknown), &out), row.expected);
    EXPECT_EQ(out, nullptr);
  }
  // The usual create function does the same for a constructor that throws.
  void* out = reinterpret_cast<void*>(0x1);
  // Called directly, without a factory in between, so the status comes from the create function
  // itself.
  EXPECT_EQ(qp::com::CreateInstanceOf<Exploding>(__uuidof(IUnknown), &out), E_UNEXPECTED);
  EXPECT_EQ(out, nullptr);
}

TEST_F(ComFactoryTest, CanUnloadNowOnlyWithoutObjectsLocksAndFactories) {
  ComPtr<IClassFactory> factory = Factory(kWidgetClsid);
  EXPECT_EQ(Server::Instance().FactoryCount(), 1);
  EXPECT_EQ(qp::com::CanUnloadNow(), S_FALSE);

  ComPtr<ITestA> widget;
  ASSERT_EQ(factory->CreateInstance(nullptr, __uuidof(ITestA), widget.put_void()), S_OK);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  // The object and the lock both outlast the factory that made them; each alone is enough to keep
  // the module loaded.
  factory.reset();
  EXPECT_EQ(Server::Instance().FactoryCount(), 0);
  EXPECT_EQ(Server::Instance().ObjectCount(), 1);
  EXPECT_EQ(Server::Instance().LockCount(), 1);
  EXPECT_EQ(qp::com::CanUnloadNow(), S_FALSE);

  widget.reset();
  EXPECT_EQ(qp::com::CanUnloadNow(), S_FALSE);  // the lock alone keeps the module
  // The factory is gone, so the lock taken through LockServer is given back on the server
  // directly: both work on one count.
  Server::Instance().Lock(false);
  EXPECT_EQ(qp::com::CanUnloadNow(), S_OK);
  Server::Instance().Lock(false);  // an unlock too many is ignored
  EXPECT_EQ(Server::Instance().LockCount(), 0);
}

}  // namespace

namespace {

// GetModuleHandleA with null gives the module of the running executable. The test holds because
// the library code is linked into this program; inside a DLL, ThisModule would have to differ from
// it.
TEST(ComServerTest, ThisModuleOfTheProgramIsTheMainModule) {
  EXPECT_EQ(qp::com::ThisModule(), GetModuleHandleA(nullptr));
  const std::string path = qp::com::ThisModuleFileName();
  EXPECT_FALSE(path.empty());
  EXPECT_EQ(qp::com::ThisModuleFileNameW(), qp::com::AnsiToWide(path));
}

}  // namespace
