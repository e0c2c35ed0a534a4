// Fault injection: operations that answer nothing, the n-th operation failing, failing class creation,
// windows without instances.
#include <gtest/gtest.h>

#include "sim/testing/SimulatorFixture.h"

namespace sim {
namespace {

using qp::com::ComPtr;

class FaultsTest : public testing::SimulatorFixture {};

// Each operation armed here must return S_OK and leave its out argument empty without doing its
// work, which is the case a plug-in misses when it tests just the HRESULT.
TEST_F(FaultsTest, AnOperationThatAnswersNothingGivesEmptyOutsAndSuccess) {
  auto main = CreateMain();
  auto manager = CreateFolderManager();
  ComPtr<oeapi::IOEFolder> inbox;
  // Fetched before GetFolder itself is told to answer nothing.
  manager->GetFolder(2, inbox.put());
  ASSERT_TRUE(inbox);
  // With a message selected, the 0 read below can come only from the fault. An empty selection
  // would give -1 and a working call 1.
  simulator->SelectMessages({1});
  auto& faults = simulator->GetFaults();
  for (const char* op : {"IOEAPIObj.GetMenu", "IOEFolder.GetName", "IOEAPIObj.GetFirstSelectedMessageID",
                         "IOEFolderManager.GetFolder", "IOEAPIObj.OpenSelectedMessage"})
    faults.AnswerNothing(op);
  ComPtr<oeapi::HostMenu> menu;
  EXPECT_EQ(main->GetMenu(4, menu.put()), S_OK);
  EXPECT_FALSE(menu);
  // A value that is not null, so that the nullptr below proves that the call wrote to it. The 77
  // further down serves the same purpose.
  BSTR name = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(inbox->GetName(&name), S_OK);
  EXPECT_EQ(name, nullptr);
  LONG first = 77;
  EXPECT_EQ(main->GetFirstSelectedMessageID(&first), S_OK);
  EXPECT_EQ(first, 0);
  ComPtr<oeapi::IOEFolder> folder;
  EXPECT_EQ(manager->GetFolder(2, folder.put()), S_OK);
  EXPECT_FALSE(folder);
  EXPECT_EQ(main->OpenSelectedMessage(), S_OK);
  // The call reported success, yet no window was opened: the operation did not run.
  EXPECT_TRUE(simulator->MessageWindows().empty());
  // The calls are journaled all the same, and the other operations still answer.
  EXPECT_EQ(simulator->GetJournal().Filter("IOEAPIObj.GetMenu(").size(), 1u);
  LONG id = 0;
  inbox->GetID(&id);
  EXPECT_EQ(id, 2);
  faults.Clear();
  EXPECT_EQ(main->GetMenu(4, menu.put()), S_OK);
  EXPECT_TRUE(menu);
}

// The code given comes back through CoCreateInstance, and another class is still created.
TEST_F(FaultsTest, CreationOfAClassIdFails) {
  simulator->GetFaults().FailCreation(oeapi::CLSID_OEFolderManager, E_ACCESSDENIED);
  ComPtr<oeapi::IOEFolderManager> manager;
  EXPECT_EQ(CoCreateInstance(oeapi::CLSID_OEFolderManager, nullptr, CLSCTX_INPROC_SERVER,
                             __uuidof(oeapi::IOEFolderManager), manager.put_void()),
            E_ACCESSDENIED);
  EXPECT_FALSE(manager);
  EXPECT_TRUE(CreateMain());
  // CreateMain() returned a temporary pointer, which let go of the object at the end of its
  // statement.
  EXPECT_EQ(simulator->MainObjectCount(), 0u);  // released at once
}

TEST_F(FaultsTest, AWindowWithoutAnInstanceAnswersNil) {
  auto main = CreateMain();
  ComPtr<oeapi::HostMenu> menu;
  // Items added to this menu get an instance in each message window, which a plug-in looks up by
  // the item's id.
  main->GetMsgWndMenu(1, 4, menu.put());
  ComPtr<oeapi::IOEMenuItem> a, b;
  menu->AddItem(qp::com::ToBstr(u"A").get(), a.put());
  menu->AddItem(qp::com::ToBstr(u"B").get(), b.put());
  LONG aId = 0, bId = 0;
  a->GetID(&aId);
  b->GetID(&bId);
  // The same message twice, so the two windows differ in nothing but their number.
  const long w1 = simulator->OpenMessage(1), w2 = simulator->OpenMessage(1);
  simulator->GetFaults().NoWindowInstance(aId);      // in every window
  simulator->GetFaults().NoWindowInstance(bId, w2);  // in one
  struct Row {
    long window;
    LONG item;
    bool found;
  };
  for (const Row row : {Row{w1, aId, false}, Row{w2, aId, false}, Row{w1, bId, true}, Row{w2, bId, false}}) {
    SCOPED_TRACE(std::to_string(row.window) + "/" + std::to_string(row.item));
    ComPtr<oeapi::IOEMsgWnd> window;
    main->GetMsgWnd(row.window, window.put());
    ComPtr<oeapi::IOEMenuItem> instance;
    // The call succeeds even when there is no instance. The pointer alone tells, so a caller has
    // to test it.
    EXPECT_EQ(window->GetMenuItem(row.item, instance.put()), S_OK);
    EXPECT_EQ(static_cast<bool>(instance), row.found);
  }
}

// Arms a failure at each place in a series of three calls, for two error codes, and checks that
// just that call fails, that the others give their values and that the counts agree. Creation,
// disarming and Clear() follow.
TEST_F(FaultsTest, TheNthOperationFromNowFailsOnceAndEveryOperationIsCounted) {
  auto main = CreateMain();
  auto& faults = simulator->GetFaults();
  faults.AnswerNothing("IOEFolder.GetID");  // counted too; a failure armed on it wins
  ComPtr<oeapi::IOEFolder> inbox;
  CreateFolderManager()->GetFolder(2, inbox.put());
  ASSERT_TRUE(inbox);
  // Three operations of different objects, each with an out argument that a failure leaves empty.
  const struct {
    const char* name;
    // One signature for all steps, so that they fit in a table. The lambdas capture nothing, which
    // lets them turn into function pointers.
    HRESULT (*call)(oeapi::IOEAPIObj&, oeapi::IOEFolder&, LONG&);
    LONG value;  // what it gives when it runs
  } steps[] = {
      {"IOEAPIObj.GetFirstSelectedMessageID",
       [](oeapi::IOEAPIObj& m, oeapi::IOEFolder&, LONG& out) { return m.GetFirstSelectedMessageID(&out); },
       1},
      {"IOEFolder.GetID", [](oeapi::IOEAPIObj&, oeapi::IOEFolder& f, LONG& out) { return f.GetID(&out); }, 0},
      {"IOEAPIObj.GetCurrentFolderID",
       [](oeapi::IOEAPIObj& m, oeapi::IOEFolder&, LONG& out) { return m.GetCurrentFolderID(&out); }, 2},
  };
  // Sets the state behind the values 1 and 2 in the table.
  simulator->SelectFolder(2);
  simulator->SelectMessages({1});
  for (const HRESULT hr : {E_FAIL, E_OUTOFMEMORY}) {
    for (std::size_t n = 1; n <= std::size(steps); ++n) {
      SCOPED_TRACE(std::to_string(hr) + " at " + std::to_string(n));
      // The counters run on through the whole test, so each round is measured against what they
      // were at its start.
      const std::size_t before = faults.OperationCount(), injected = faults.InjectedFailures();
      // E_FAIL is left out of the call to test it as the default; the other code is passed.
      if (hr == E_FAIL) {
        faults.FailOperation(n);
      } else {
        faults.FailOperation(n, hr);
      }
      for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].name);
        LONG out = 77;
        const HRESULT result = steps[i].call(*main, *inbox, out);
        // With n == 2 the first call gives 1, the second returns hr with out set to 0, and the
        // third gives 2 again, since a failure fires once. For GetID the value is 0 either way, so
        // there the HRESULT makes the difference.
        EXPECT_EQ(result, i + 1 == n ? hr : S_OK);
        EXPECT_EQ(out, i + 1 == n ? 0 : steps[i].value);
      }
      EXPECT_EQ(faults.OperationCount(), before + std::size(steps));
      EXPECT_EQ(faults.InjectedFailures(), injected + 1);
    }
  }
  // A creation is an operation too; n == 0 disarms; Clear() starts the count again.
  faults.FailOperation(1, E_ACCESSDENIED);
  ComPtr<oeapi::IOEFolderManager> manager;
  EXPECT_EQ(CoCreateInstance(oeapi::CLSID_OEFolderManager, nullptr, CLSCTX_INPROC_SERVER,
                             __uuidof(oeapi::IOEFolderManager), manager.put_void()),
            E_ACCESSDENIED);
  EXPECT_FALSE(manager);
  faults.FailOperation(1);
  // Takes back the failure armed just before; the creation that follows would otherwise have been
  // hit by it.
  faults.FailOperation(0);
  EXPECT_TRUE(CreateFolderManager());
  faults.FailOperation(2);
  faults.Clear();
  EXPECT_EQ(faults.OperationCount(), 0u);
  LONG out = 0;
  EXPECT_EQ(main->GetCurrentFolderID(&out), S_OK);
  // The second call is the one that FailOperation(2) would have hit, so its success shows that
  // Clear() disarmed it as well.
  EXPECT_EQ(main->GetCurrentFolderID(&out), S_OK);
  EXPECT_EQ(faults.OperationCount(), 2u);
  EXPECT_EQ(faults.InjectedFailures(), 0u);
}

}  // namespace
}  // namespace sim
