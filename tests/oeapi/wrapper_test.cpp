// The zebOEIntf wrappers against fakes of OEAPI's objects: connecting, forwarding, events, failures, counts.
#include <gtest/gtest.h>
#include <oeapi/zebOEIntf.h>
#include <winsim/control.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "fakes.h"
#include "vcl/Streaming.h"

namespace {

using namespace oeapi_test;
using oeapi::TOEAPIInit;
using oeapi::TOEAPIObj;
using oeapi::TOEButton;
using oeapi::TOEFolderManager;
using oeapi::TOEIdentity;
using oeapi::TOEMenuItem;
using qp::com::ComPtr;

// Receives events and writes "<tag>:<sender> a b ..." for each.
class Listener : public vcl::TObject {
 public:
  // Must be set to the wrapper under test before events are fired; an event with another sender is
  // logged as ":other" and fails the comparison.
  vcl::TObject* expectedSender = nullptr;
  std::vector<std::string> log;

  // The tag is fixed at compile time, so one handler signature can serve many events and the log
  // still tells which binding was called. The digit in the name is the number of integers the
  // event carries.
  template <int Tag>
  void H0(vcl::TObject* sender) {
    Add(Tag, sender, {});
  }
  template <int Tag>
  void H1(vcl::TObject* sender, int a) {
    Add(Tag, sender, {a});
  }
  template <int Tag>
  void H2(vcl::TObject* sender, int a, int b) {
    Add(Tag, sender, {a, b});
  }
  template <int Tag>
  void H3(vcl::TObject* sender, int a, int b, int c) {
    Add(Tag, sender, {a, b, c});
  }
  template <int Tag>
  void H4(vcl::TObject* sender, int a, int b, int c, int d) {
    Add(Tag, sender, {a, b, c, d});
  }

 private:
  void Add(int tag, vcl::TObject* sender, std::initializer_list<int> args) {
    // The line is built from tag, sender and arguments: tag 12 with 66049 and 0 from the expected
    // wrapper gives "12:self 66049 0".
    std::string text = std::to_string(tag) + (sender == expectedSender ? ":self" : ":other");
    for (int a : args) text += " " + std::to_string(a);
    log.push_back(text);
  }
};

class OeapiWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // These are static members and would carry over from one test to the next. The creation counts
    // are compared with fixed numbers, and one test turns the identity's answer off, so each test
    // starts from the same values.
    FakeAPIObj::created = 0;
    FakeIdentity::created = 0;
    FakeIdentity::answer = true;
  }
  void TearDown() override {
    CoUninitialize();
    winsim::control::Reset();
  }
  // A main-object wrapper connected to a new object, whose events the listener expects from it.
  static vcl::TOwned<TOEAPIObj> ConnectedMain(Listener& listener) {
    // The fake's class must be registered before this is called. The listener has to outlive the
    // returned wrapper, which calls it through whatever handlers the test sets.
    auto api = vcl::Create<TOEAPIObj>(nullptr);
    listener.expectedSender = api.get();
    api->SetConnectKind(vcl::ckNewInstance);
    api->Connect();
    return api;
  }
};

std::string MessageOf(const std::function<void()>& action) {
  // Gives the outcome of an action as one text, so that tables can hold the expected exception
  // type, code and message together. The general vcl::Exception is caught last and takes just what
  // the two handlers above did not; other exceptions pass through to gtest.
  try {
    action();
  } catch (const vcl::EAssertionFailed& e) {
    return "EAssertionFailed: " + e.Message();
  } catch (const vcl::EOleSysError& e) {
    return "EOleSysError " + std::to_string(e.ErrorCode()) + ": " + e.Message();
  } catch (const vcl::Exception& e) {
    return "Exception: " + e.Message();
  }
  return "no exception";
}

// ---- Connecting
// ------------------------------------------------------------------------------------------------

TEST_F(OeapiWrapperTest, NewInstanceConnectCreatesANewObjectByClassId) {
  ClassRegistration registration(oeapi::CLSID_OEAPIObj, qp::com::CreateInstanceOf<FakeAPIObj>);
  ASSERT_EQ(registration.Status(), S_OK);
  auto first = vcl::Create<TOEAPIObj>(nullptr);
  auto second = vcl::Create<TOEAPIObj>(nullptr);
  first->SetConnectKind(vcl::ckNewInstance);
  second->SetConnectKind(vcl::ckNewInstance);
  EXPECT_FALSE(first->IsConnected());

  first->Connect();
  // The static pointer moves on with each object made, so the first object's address is saved
  // before the second wrapper connects.
  FakeAPIObj* firstObject = FakeAPIObj::last;
  second->Connect();
  second->Connect();  // connected already: nothing happens

  EXPECT_TRUE(first->IsConnected());
  // Three Connect calls make two objects, since the repeated one on the connected wrapper creates
  // nothing.
  EXPECT_EQ(FakeAPIObj::created, 2);
  EXPECT_NE(firstObject, FakeAPIObj::last);
  const std::vector<GUID> requests = winsim::control::ComCreationRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(IsEqualGUID(requests[0], oeapi::CLSID_OEAPIObj));
  // The object was asked for its interface, and its events are advised.
  EXPECT_EQ(firstObject->log.QueriesFor(oeapi::IID_IOEAPIObj), 1);
  EXPECT_EQ(firstObject->Point(oeapi::DIID_IOEAPIObjEvents)->ConnectionCount(), 1u);
  EXPECT_TRUE(first->EventsConnected());
}

TEST_F(OeapiWrapperTest, IdentityConnectsWithoutEventsAndForwards) {
  ClassRegistration registration(oeapi::CLSID_OEIdentity, qp::com::CreateInstanceOf<FakeIdentity>);
  auto identity = vcl::Create<TOEIdentity>(nullptr);
  identity->SetConnectKind(vcl::ckNewInstance);
  identity->Connect();
  ASSERT_NE(FakeIdentity::last, nullptr);
  EXPECT_FALSE(identity->EventsConnected());
  // The fake identity does offer this connection point, so 0 means that the wrapper did not
  // advise, and not that there was nothing to advise on.
  EXPECT_EQ(FakeIdentity::last->Point(oeapi::DIID_IOEAPIObjEvents)->ConnectionCount(), 0u);

  std::u16string id = u"stale";
  // The fake answers each call with kFakeStatus; getting it back shows that the wrapper passes the
  // host's own HRESULT on unchanged.
  EXPECT_EQ(identity->GetCurrentIdentityID(id), kFakeStatus);
  EXPECT_EQ(id, u"{5E1B7C2A-0000-4000-8000-000000000001}");
  FakeIdentity::answer = false;
  EXPECT_EQ(identity->GetCurrentIdentityID(id), kFakeStatus);
  EXPECT_EQ(id, u"");  // emptied first; the host left it unset
}

TEST_F(OeapiWrapperTest, FirstForwardingCallConnects) {
  ClassRegistration registration(oeapi::CLSID_OEAPIObj, qp::com::CreateInstanceOf<FakeAPIObj>);
  auto api = vcl::Create<TOEAPIObj>(nullptr);
  api->SetConnectKind(vcl::ckNewInstance);
  // Connect is not called here. The forwarding call needs the interface, finds the wrapper
  // unconnected and connects it first, following its connect kind.
  EXPECT_EQ(api->OpenSelectedMessage(), kFakeStatus);
  EXPECT_TRUE(api->IsConnected());
  ASSERT_NE(FakeAPIObj::last, nullptr);
  // Connecting leaves no entry in the log, so the one call recorded is the forwarded one.
  EXPECT_EQ(FakeAPIObj::last->log.calls, std::vector<std::string>{"OpenSelectedMessage()"});
}

TEST_F(OeapiWrapperTest, ConnectFailuresRaise) {
  struct Row {
    const char* name;
    // Sets up the cause of the failure. The second row needs no action, because this test
    // registers no class and the creation fails by itself.
    std::function<void()> prepare;
    std::string expected;
  };
  const Row rows[] = {
      {"creation refused", [] { winsim::control::FailComCreation(oeapi::CLSID_OEAPIObj, E_ACCESSDENIED); },
       "EOleSysError " + std::to_string(E_ACCESSDENIED) + ": OLE error 80070005"},
      {"class not available", [] {},
       "EOleSysError " + std::to_string(REGDB_E_CLASSNOTREG) + ": OLE error 80040154"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears the refusal planned by the first row, which would otherwise answer in place of the
    // second row's missing class.
    winsim::control::ClearComFaults();
    row.prepare();
    auto api = vcl::Create<TOEAPIObj>(nullptr);
    api->SetConnectKind(vcl::ckNewInstance);
    EXPECT_EQ(MessageOf([&] { api->Connect(); }), row.expected);
    // The value must turn into 0 even though the call raises, which fixes the order inside the
    // wrapper: the out argument is emptied before the interface is asked for.
    LONG id = 5;
    EXPECT_EQ(MessageOf([&] { api->GetObjectID(id); }),
              row.expected);  // the forwarding call's Connect raises
    EXPECT_EQ(id, 0);
    // Neither the direct Connect nor the one made by the forwarding call may leave the wrapper
    // marked as connected.
    EXPECT_FALSE(api->IsConnected());
  }
}

// Keeps the object it makes, so that a test can look at it after the wrapper let go.
ComPtr<FakeIdentity> gHeldIdentity;
HRESULT CreateHeldIdentity(REFIID riid, void** ppv) {
  // The global holds one reference and a successful query adds the caller's. Once the caller has
  // released everything, the count is back to 1, which the test below checks.
  gHeldIdentity = qp::com::Make<FakeIdentity>();
  return gHeldIdentity->QueryInterface(riid, ppv);
}

TEST_F(OeapiWrapperTest, ServerWithoutTheInterfaceRaisesAndLeavesNoAdvise) {
  // The "main object" class makes an object that has the events' connection point but not IOEAPIObj.
  ClassRegistration registration(oeapi::CLSID_OEAPIObj, CreateHeldIdentity);
  auto api = vcl::Create<TOEAPIObj>(nullptr);
  api->SetConnectKind(vcl::ckNewInstance);
  // The object is created without trouble; the query for the main interface is what fails, so the
  // error is E_NOINTERFACE and not a creation error.
  EXPECT_EQ(MessageOf([&] { api->Connect(); }),
            "EOleSysError " + std::to_string(E_NOINTERFACE) + ": Interface not supported");
  ASSERT_TRUE(gHeldIdentity);
  EXPECT_FALSE(api->IsConnected());
  // The object does have the events' connection point, so an advise left behind by the failed
  // Connect would show up here.
  EXPECT_EQ(gHeldIdentity->Point(oeapi::DIID_IOEAPIObjEvents)->ConnectionCount(), 0u);
  // The one reference left is the global's own; a higher count would mean that the failed Connect
  // kept a pointer.
  EXPECT_EQ(gHeldIdentity->RefCount(), 1);
  // Lets the fake go inside the test, before TearDown calls CoUninitialize.
  gHeldIdentity.reset();
}

TEST_F(OeapiWrapperTest, OtherConnectKinds) {
  ClassRegistration registration(oeapi::CLSID_OEAPIObj, qp::com::CreateInstanceOf<FakeAPIObj>);
  struct Row {
    vcl::TConnectKind kind;
    std::string expected;
    bool connected;
  };
  // No object is running in this test, so asking for a running one raises, while "running or new"
  // goes on to create one. The attach kind has nothing to create: Connect returns quietly and
  // leaves the wrapper unconnected.
  const Row rows[] = {
      {vcl::ckRunningOrNew, "no exception", true},
      {vcl::ckRunningInstance,
       "EOleSysError " + std::to_string(static_cast<HRESULT>(0x800401E3)) + ": Operation unavailable", false},
      {vcl::ckRemote, "EOleSysError " + std::to_string(E_NOTIMPL) + ": Remote servers are not supported",
       false},
      {vcl::ckAttachToInterface, "no exception", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.kind));
    // Each row gets a new wrapper, so a connection made by one kind cannot influence the next.
    auto api = vcl::Create<TOEAPIObj>(nullptr);
    api->SetConnectKind(row.kind);
    EXPECT_EQ(MessageOf([&] { api->Connect(); }), row.expected);
    EXPECT_EQ(api->IsConnected(), row.connected);
  }
}

// ---- The assertion
// ---------------------------------------------------------------------------------------------

TEST_F(OeapiWrapperTest, ForwardingWithoutInterfaceRaisesTheAssertion) {
  // The line number at the end changes whenever the source is edited, so the pattern takes any
  // number that does not begin with 0. The rest must match to the letter, since regex_match
  // compares the whole text.
  const std::regex expected(
      "EAssertionFailed: DefaultInterface is NULL\\. Component is not connected to Server\\. You must call "
      "'Connect' or 'ConnectTo' before this operation \\(zebOEIntf\\.cpp, line [1-9][0-9]*\\)");
  struct Row {
    const char* name;
    std::function<std::string()> call;
  };
  const Row rows[] = {
      // The adopting classes need no connect kind: they have no server to create.
      {"TOEMenuItem.GetID",
       [] {
         auto w = vcl::Create<TOEMenuItem>(nullptr);
         // Starts at 7 so that the row can also check the out argument. If it is not 0 after the
         // exception, the row returns a text the pattern rejects.
         LONG id = 7;
         std::string m = MessageOf([&] { w->GetID(id); });
         return id == 0 ? m : "out argument not emptied";
       }},
      {"TOEButton.SetCaption",
       [] {
         auto w = vcl::Create<TOEButton>(nullptr);
         return MessageOf([&] { w->SetCaption(u"x"); });
       }},
      {"TOEAPIObj.GetMsgWnd",
       [] {
         auto w = vcl::Create<TOEAPIObj>(nullptr);
         // With this kind the implicit Connect creates nothing and does not raise, so the call
         // goes on to the missing interface and its assertion. With ckNewInstance the same call
         // would try to create the object and fail with an OLE error instead.
         w->SetConnectKind(vcl::ckAttachToInterface);
         ComPtr<oeapi::IOEMsgWnd> window;
         return MessageOf([&] { w->GetMsgWnd(1, window); });
       }},
      {"TOEFolderManager.GetRootFolder",
       [] {
         auto w = vcl::Create<TOEFolderManager>(nullptr);
         w->SetConnectKind(vcl::ckAttachToInterface);
         ComPtr<oeapi::IOEFolder> folder;
         return MessageOf([&] { w->GetRootFolder(folder); });
       }},
      {"TOEIdentity.GetCurrentIdentityID",
       [] {
         auto w = vcl::Create<TOEIdentity>(nullptr);
         w->SetConnectKind(vcl::ckAttachToInterface);
         std::u16string id;
         return MessageOf([&] { w->GetCurrentIdentityID(id); });
       }},
      {"TOEAPIInit.DefaultInterface",
       [] {
         auto w = vcl::Create<TOEAPIInit>(nullptr);
         w->SetConnectKind(vcl::ckAttachToInterface);
         // Asking for the interface is enough to raise; the assertion does not depend on a
         // forwarding call.
         return MessageOf([&] { w->DefaultInterface(); });
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string message = row.call();
    EXPECT_TRUE(std::regex_match(message, expected)) << message;
  }
  // Shows that the assertion was reached without any attempt at creation, for the classes with a
  // connect kind set and for those without.
  EXPECT_TRUE(winsim::control::ComCreationRequests().empty()) << "no wrapper tried to create its object";
}

// ---- Forwarding
// ------------------------------------------------------------------------------------------------

TEST_F(OeapiWrapperTest, MainObjectForwardsEveryOperationWithItsArguments) {
  ClassRegistration registration(oeapi::CLSID_OEAPIObj, qp::com::CreateInstanceOf<FakeAPIObj>);
  auto api = vcl::Create<TOEAPIObj>(nullptr);
  api->SetConnectKind(vcl::ckNewInstance);
  api->Connect();
  // The reference stays valid because the connected wrapper holds the object to the end of the
  // test.
  FakeAPIObj& fake = *FakeAPIObj::last;
  // From here on the fake fills the out arguments; without this it would leave them unset.
  fake.answer = true;

  LONG value = 0;
  ComPtr<oeapi::HostMenu> menu;
  ComPtr<oeapi::IOEMsgWnd> window;
  ComPtr<oeapi::IOEToolbar> toolbar;
  struct Row {
    std::function<HRESULT()> call;
    std::string expectedCall;
  };
  // One row for each call, with the text the fake logs. Out arguments do not appear in it:
  // GetMsgWndMenu takes the menu as a third argument and is logged as "GetMsgWndMenu(2, 6)".
  const Row rows[] = {
      {[&] { return api->GetObjectID(value); }, "GetObjectID()"},
      {[&] { return api->GetMenu(4, menu); }, "GetMenu(4)"},
      {[&] { return api->GetMsgWnd(66048, window); }, "GetMsgWnd(66048)"},
      {[&] { return api->CreateMsgWndToolbar(3, toolbar); }, "CreateMsgWndToolbar(3)"},
      {[&] { return api->GetMsgWndStandardToolbar(2, toolbar); }, "GetMsgWndStandardToolbar(2)"},
      {[&] { return api->GetStandardToolbar(toolbar); }, "GetStandardToolbar()"},
      {[&] { return api->ReleaseToolbars(); }, "ReleaseToolbars()"},
      {[&] { return api->ReleaseMenus(); }, "ReleaseMenus()"},
      {[&] { return api->SendStoredMessage(12, 345); }, "SendStoredMessage(12, 345)"},
      {[&] { return api->GetMainWindowHandle(value); }, "GetMainWindowHandle()"},
      {[&] { return api->GetCurrentFolderID(value); }, "GetCurrentFolderID()"},
      {[&] { return api->GetFirstSelectedMessageID(value); }, "GetFirstSelectedMessageID()"},
      {[&] { return api->GetNextSelectedMessageID(value); }, "GetNextSelectedMessageID()"},
      {[&] { return api->SetSelectedMessage(-1); }, "SetSelectedMessage(-1)"},
      {[&] { return api->OpenSelectedMessage(); }, "OpenSelectedMessage()"},
      {[&] { return api->GetMsgWndMenu(2, 6, menu); }, "GetMsgWndMenu(2, 6)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expectedCall);
    // Emptied before each call, so the comparison fails both for a wrong operation and for an
    // extra one.
    fake.log.calls.clear();
    EXPECT_EQ(row.call(), kFakeStatus);
    EXPECT_EQ(fake.log.calls, std::vector<std::string>{row.expectedCall});
  }
  // Answers come back through the out arguments.
  EXPECT_EQ(api->GetObjectID(value), kFakeStatus);
  // 42 is the value the fake gives for an object id when it answers, so it must have travelled
  // from the host into the caller's variable.
  EXPECT_EQ(value, 42);
  api->GetMenu(1, menu);
  EXPECT_TRUE(menu);
}

TEST_F(OeapiWrapperTest, OutArgumentsAreEmptiedFirst) {
  ClassRegistration registration(oeapi::CLSID_OEAPIObj, qp::com::CreateInstanceOf<FakeAPIObj>);
  auto api = vcl::Create<TOEAPIObj>(nullptr);
  api->SetConnectKind(vcl::ckNewInstance);
  api->Connect();  // the fake leaves every out argument unset

  // Starts at 99 because the fake writes nothing: a 0 afterwards can only come from the wrapper.
  LONG value = 99;
  api->GetCurrentFolderID(value);
  EXPECT_EQ(value, 0);
  value = 99;
  api->GetFirstSelectedMessageID(value);
  EXPECT_EQ(value, 0);

  // Kept in a second pointer so that the reference count can be read after the out argument has
  // been emptied.
  ComPtr<FakeMenu> old = qp::com::Make<FakeMenu>();
  ComPtr<oeapi::HostMenu> menu(old.get());
  // One reference belongs to old and one to menu. The call must bring this down to 1; writing null
  // over the pointer without a release would leave it at 2.
  EXPECT_EQ(old->RefCount(), 2);
  api->GetMenu(0, menu);
  EXPECT_FALSE(menu);
  EXPECT_EQ(old->RefCount(), 1);  // the previous reference was released, not overwritten
}

template <class Wrapper, class Fake>
void CheckControlForwarding(const std::vector<std::pair<std::function<HRESULT(Wrapper&)>, std::string>>& rows,
                            REFIID eventIid) {
  // Shared by menu items and buttons. Each row's call runs on one connected wrapper, so the rows
  // must not depend on the state an earlier row left behind; Destroy is just logged and does not
  // end the connection.
  ComPtr<Fake> fake = qp::com::Make<Fake>(eventIid);
  auto wrapper = vcl::Create<Wrapper>(nullptr);
  wrapper->SetConnectKind(vcl::ckAttachToInterface);
  wrapper->ConnectTo(fake.get());
  for (const auto& [call, expected] : rows) {
    SCOPED_TRACE(expected);
    fake->log.calls.clear();
    // Checks the status and the logged text together: the host's answer must come back and its
    // operation must have been called once with these arguments.
    EXPECT_EQ(call(*wrapper), kFakeStatus);
    EXPECT_EQ(fake->log.calls, std::vector<std::string>{expected});
  }
  LONG value = 5;
  wrapper->GetID(value);
  EXPECT_EQ(value, 0);  // emptied, left unset
  // Until now the fake left out arguments unset, which made GetID give 0. With answers switched
  // on, the same call gives 42.
  fake->answer = true;
  wrapper->GetID(value);
  EXPECT_EQ(value, 42);
  wrapper->GetChecked(value);
  EXPECT_EQ(value, 1);
}

TEST_F(OeapiWrapperTest, MenuItemForwards) {
  using Rows = std::vector<std::pair<std::function<HRESULT(TOEMenuItem&)>, std::string>>;
  // Receives the out arguments of the rows. Its value is not looked at here, because
  // CheckControlForwarding checks answers with a variable of its own.
  LONG v = 0;
  CheckControlForwarding<TOEMenuItem, FakeMenuItem>(
      Rows{
          {[&](TOEMenuItem& w) { return w.GetID(v); }, "GetID()"},
          {[](TOEMenuItem& w) { return w.Destroy(); }, "Destroy()"},
          {[](TOEMenuItem& w) { return w.SetEnabled(0); }, "SetEnabled(0)"},
          {[](TOEMenuItem& w) { return w.SetCheckable(1); }, "SetCheckable(1)"},
          {[](TOEMenuItem& w) { return w.SetChecked(1); }, "SetChecked(1)"},
          {[&](TOEMenuItem& w) { return w.GetChecked(v); }, "GetChecked()"},
          {[](TOEMenuItem& w) { return w.SetVisible(0); }, "SetVisible(0)"},
          {[](TOEMenuItem& w) { return w.SetCaption(u"&Quillpost..."); }, "SetCaption(\"&Quillpost...\")"},
      },
      oeapi::DIID_IOEMenuItemEvents);
}

TEST_F(OeapiWrapperTest, ButtonForwards) {
  using Rows = std::vector<std::pair<std::function<HRESULT(TOEButton&)>, std::string>>;
  LONG v = 0;
  ComPtr<FakeMenu> picture = qp::com::Make<FakeMenu>();  // any IDispatch stands for a picture here
  // In the log a picture that was passed shows as 1 and a null one as 0, so the two picture rows
  // cover both cases.
  CheckControlForwarding<TOEButton, FakeButton>(
      Rows{
          {[](TOEButton& w) { return w.Destroy(); }, "Destroy()"},
          {[&](TOEButton& w) { return w.GetID(v); }, "GetID()"},
          {[](TOEButton& w) { return w.SetEnabled(1); }, "SetEnabled(1)"},
          {[](TOEButton& w) { return w.SetVisible(1); }, "SetVisible(1)"},
          {[](TOEButton& w) { return w.SetCaption(u"Quillpost..."); }, "SetCaption(\"Quillpost...\")"},
          {[](TOEButton& w) { return w.SetPopup(1); }, "SetPopup(1)"},
          {[](TOEButton& w) { return w.SetCheckable(1); }, "SetCheckable(1)"},
          {[](TOEButton& w) { return w.SetChecked(0); }, "SetChecked(0)"},
          {[&](TOEButton& w) { return w.GetChecked(v); }, "GetChecked()"},
          {[](TOEButton& w) { return w.SetTooltip(u"Send again"); }, "SetTooltip(\"Send again\")"},
          {[&](TOEButton& w) { return w.SetPicture(picture.get()); }, "SetPicture(1)"},
          {[](TOEButton& w) { return w.SetPicture2(nullptr); }, "SetPicture2(0)"},
      },
      oeapi::DIID_IOEButtonEvents);
}

// ---- ConnectTo
// -------------------------------------------------------------------------------------------------

template <class Wrapper, class Fake>
void CheckConnectTo(REFIID iid, REFIID eventIid) {
  // Both fakes are held by the test alone at first, so a count of 1 later on means that the
  // wrapper gave back all it took.
  ComPtr<Fake> first = qp::com::Make<Fake>(eventIid);
  ComPtr<Fake> second = qp::com::Make<Fake>(eventIid);
  Listener listener;
  auto wrapper = vcl::Create<Wrapper>(nullptr);
  // Set before events are fired, so that the log reads ":self" when the wrapper passes itself as
  // the sender.
  listener.expectedSender = wrapper.get();
  wrapper->SetConnectKind(vcl::ckAttachToInterface);
  wrapper->ConnectTo(first.get());
  // The handlers are set after connecting and still hear the events below, so the order of
  // ConnectTo and setting a handler does not matter for these two classes.
  wrapper->SetOnClick(vcl::TNotifyEvent(&listener, &Listener::H0<1>));
  wrapper->SetOnMsgWndClick({&listener, &Listener::H1<2>});

  EXPECT_EQ(first->log.QueriesFor(iid), 0) << "adopted without a query for the interface id";
  EXPECT_EQ(first->Point(eventIid)->ConnectionCount(), 1u);
  EXPECT_EQ(FireInts(*first, eventIid, 1, {}), 1u);
  // DISPID 2 is the click in a message window and carries one integer, which must reach the
  // handler unchanged.
  EXPECT_EQ(FireInts(*first, eventIid, 2, {66048}), 1u);
  EXPECT_EQ(listener.log, (std::vector<std::string>{"1:self", "2:self 66048"}));

  // A second ConnectTo lets go of the first object.
  wrapper->ConnectTo(second.get());
  EXPECT_EQ(first->Point(eventIid)->ConnectionCount(), 0u);
  // Besides the sink, the interface pointer has to be released too, or the first object would
  // outlive its use.
  EXPECT_EQ(first->RefCount(), 1);
  EXPECT_EQ(second->log.QueriesFor(iid), 0);
  listener.log.clear();
  // Fired with DISPID 1, which would add "1:self" to the log if the wrapper were still advised on
  // the first object.
  FireInts(*first, eventIid, 1, {});
  FireInts(*second, eventIid, 2, {7});
  EXPECT_EQ(listener.log, std::vector<std::string>{"2:self 7"});

  // Destruction disconnects.
  wrapper.reset();
  // Both the advise and the reference on the second object must be gone, although Disconnect was
  // not called by hand.
  EXPECT_EQ(second->Point(eventIid)->ConnectionCount(), 0u);
  EXPECT_EQ(second->RefCount(), 1);
}

TEST_F(OeapiWrapperTest, MenuItemConnectToAdoptsWithoutQuery) {
  CheckConnectTo<TOEMenuItem, FakeMenuItem>(oeapi::IID_IOEMenuItem, oeapi::DIID_IOEMenuItemEvents);
}

TEST_F(OeapiWrapperTest, ButtonConnectToAdoptsWithoutQuery) {
  CheckConnectTo<TOEButton, FakeButton>(oeapi::IID_IOEButton, oeapi::DIID_IOEButtonEvents);
}

// ---- Events
// ----------------------------------------------------------------------------------------------------

TEST_F(OeapiWrapperTest, EveryMainObjectEventReachesItsHandlerInOrder) {
  ClassRegistration registration(oeapi::CLSID_OEAPIObj, qp::com::CreateInstanceOf<FakeAPIObj>);
  Listener listener;
  auto api = ConnectedMain(listener);
  FakeAPIObj& fake = *FakeAPIObj::last;

  // Each tag equals the DISPID of its event, so a handler wired to the wrong event shows up as a
  // wrong first number in the log.
  api->SetOnToolbarButtonClicked({&listener, &Listener::H2<1>});
  api->SetOnMenuItemClicked({&listener, &Listener::H2<2>});
  api->SetOnFolderSelectionChanged({&listener, &Listener::H1<3>});
  api->SetOnMessageSelectionChanged({&listener, &Listener::H0<4>});
  api->SetOnCurrentMessageChanged({&listener, &Listener::H1<5>});
  api->SetOnMessageDownloadStarted({&listener, &Listener::H0<6>});
  api->SetOnMessageDownloadFinished({&listener, &Listener::H0<7>});
  api->SetOnNewMessageInOutbox({&listener, &Listener::H1<8>});
  api->SetOnToolbarButtonMsgWndClicked({&listener, &Listener::H3<9>});
  api->SetOnSendButtonMsgWndClicked({&listener, &Listener::H1<10>});
  api->SetOnNewMsgWnd({&listener, &Listener::H1<11>});
  api->SetOnMsgWndClosed({&listener, &Listener::H2<12>});
  api->SetOnDatabaseChange({&listener, &Listener::H4<13>});
  api->SetOnMsgWndMenuItemClicked({&listener, &Listener::H3<14>});

  struct Row {
    DISPID dispid;
    std::vector<int> args;
    std::string expected;
  };
  // The arguments within a row differ from one another, which shows their order. COM carries event
  // arguments last first, so a wrapper reading them the wrong way round would log "1:self 4 3" for
  // the first row. The 0x101 in row 13 is logged in decimal as 257.
  const Row rows[] = {
      {1, {3, 4}, "1:self 3 4"},
      {2, {4, 17}, "2:self 4 17"},
      {3, {12}, "3:self 12"},
      {4, {}, "4:self"},
      {5, {345}, "5:self 345"},
      {6, {}, "6:self"},
      {7, {}, "7:self"},
      {8, {346}, "8:self 346"},
      {9, {3, 4, 66048}, "9:self 3 4 66048"},
      {10, {66048}, "10:self 66048"},
      {11, {66049}, "11:self 66049"},
      {12, {66049, 0}, "12:self 66049 0"},
      {13, {0x101, 12, 347, -1}, "13:self 257 12 347 -1"},
      {14, {6, 18, 66050}, "14:self 6 18 66050"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    listener.log.clear();
    // One sink reached means that the wrapper is advised once; a second advise would call the
    // handler twice.
    EXPECT_EQ(FireInts(fake, oeapi::DIID_IOEAPIObjEvents, row.dispid, row.args), 1u);
    EXPECT_EQ(listener.log, std::vector<std::string>{row.expected});
  }

  // Unknown DISPIDs do nothing; so does every event once its handler is cleared.
  listener.log.clear();
  // 0 and 15 lie just outside the known range of 1 to 14. Four arguments are sent, as many as the
  // longest event takes, so a missing argument cannot be the reason for the silence.
  for (DISPID unknown : {-1, 0, 15, 1000}) FireInts(fake, oeapi::DIID_IOEAPIObjEvents, unknown, {1, 2, 3, 4});
  api->ClearEventHandlers();
  // The wrapper is still connected here. The events arrive at its sink as before and find no
  // handler to call.
  for (const Row& row : rows) FireInts(fake, oeapi::DIID_IOEAPIObjEvents, row.dispid, row.args);
  EXPECT_TRUE(listener.log.empty());
}

TEST_F(OeapiWrapperTest, EventArgumentsAreConvertedToIntegers) {
  ClassRegistration registration(oeapi::CLSID_OEAPIObj, qp::com::CreateInstanceOf<FakeAPIObj>);
  Listener listener;
  auto api = ConnectedMain(listener);
  api->SetOnMsgWndClosed({&listener, &Listener::H2<12>});
  // A host may send other integer kinds or text; each argument goes through the variant conversion.
  FakeAPIObj::last->Point(oeapi::DIID_IOEAPIObjEvents)
      ->Fire(oeapi::dispids::OEAPIObj::OnMsgWndClosed, std::u16string(u"66051"), true);
  // The text "66051" becomes the number 66051. The Boolean true becomes -1, because that is the
  // value a VARIANT uses for true.
  EXPECT_EQ(listener.log, std::vector<std::string>{"12:self 66051 -1"});
  // Too few arguments: the handler is not called (the sink answers success all the same).
  listener.log.clear();
  // The event needs two integers and gets one. The result is still 1, since it counts sinks that
  // took the call and not handlers that ran.
  EXPECT_EQ(FireInts(*FakeAPIObj::last, oeapi::DIID_IOEAPIObjEvents, 12, {66051}), 1u);
  EXPECT_TRUE(listener.log.empty());
}

TEST_F(OeapiWrapperTest, InitAndFolderManagerEventsReachTheirHandlers) {
  ClassRegistration initClass(oeapi::CLSID_OEAPIInit, qp::com::CreateInstanceOf<FakeInit>);
  ClassRegistration folderClass(oeapi::CLSID_OEFolderManager, qp::com::CreateInstanceOf<FakeFolders>);

  Listener listener;
  auto init = vcl::Create<TOEAPIInit>(nullptr);
  auto folders = vcl::Create<TOEFolderManager>(nullptr);
  init->SetConnectKind(vcl::ckNewInstance);
  folders->SetConnectKind(vcl::ckNewInstance);
  init->SetOnInitOEAPI({&listener, &Listener::H0<1>});  // the init object gets its handlers before connecting
  init->SetOnShutdownOEAPI({&listener, &Listener::H0<2>});
  init->Connect();
  folders->Connect();
  folders->SetOnFolderCreated({&listener, &Listener::H1<11>});
  folders->SetOnFolderDeleted({&listener, &Listener::H1<12>});
  folders->SetOnFolderRenamed({&listener, &Listener::H1<13>});
  folders->SetOnFolderMoved({&listener, &Listener::H1<14>});
  folders->SetOnFolderUnreadChanged({&listener, &Listener::H1<15>});
  folders->SetOnNewMessage({&listener, &Listener::H2<16>});

  // One listener serves two wrappers, so the expected sender is switched before each group of
  // events.
  listener.expectedSender = init.get();
  FireInts(*FakeInit::last, oeapi::DIID_IOEAPIInitEvents, 1, {});
  FireInts(*FakeInit::last, oeapi::DIID_IOEAPIInitEvents, 2, {});
  // 3 and -1 are not events of the init object and must leave no trace in the log.
  FireInts(*FakeInit::last, oeapi::DIID_IOEAPIInitEvents, 3, {});
  FireInts(*FakeInit::last, oeapi::DIID_IOEAPIInitEvents, -1, {});
  EXPECT_EQ(listener.log, (std::vector<std::string>{"1:self", "2:self"}));

  listener.log.clear();
  listener.expectedSender = folders.get();
  // Runs from one below to one above the known range of 1 to 6. Event 1 arrives with 21 and 30 and
  // logs "11:self 21", since an argument beyond those needed is ignored; event 6 takes both and
  // logs "16:self 26 30".
  for (DISPID d = 0; d <= 7; ++d)
    FireInts(*FakeFolders::last, oeapi::DIID_IOEFolderManagerEvents, d, {20 + d, 30});
  EXPECT_EQ(listener.log, (std::vector<std::string>{"11:self 21", "12:self 22", "13:self 23", "14:self 24",
                                                    "15:self 25", "16:self 26 30"}));

  ComPtr<oeapi::IOEFolder> folder;
  EXPECT_EQ(folders->GetFolder(12, folder), kFakeStatus);
  EXPECT_EQ(folders->GetRootFolder(folder), kFakeStatus);
  EXPECT_EQ(FakeFolders::last->log.calls, (std::vector<std::string>{"GetFolder(12)", "GetRootFolder()"}));
}

TEST_F(OeapiWrapperTest, DisconnectStopsEventsAndReleasesTheServer) {
  ClassRegistration registration(oeapi::CLSID_OEAPIObj, qp::com::CreateInstanceOf<FakeAPIObj>);
  Listener listener;
  auto api = ConnectedMain(listener);
  // The test's own reference keeps the fake alive after Disconnect, so its connection point and
  // reference count can still be read.
  ComPtr<FakeAPIObj> fake(FakeAPIObj::last);
  api->SetOnNewMsgWnd({&listener, &Listener::H1<11>});
  FireInts(*fake, oeapi::DIID_IOEAPIObjEvents, 11, {1});
  ComPtr<IDispatch> staleSink(api->EventDispatch());  // as a host would keep it if it ignored the unadvise
  ASSERT_TRUE(staleSink);

  api->Disconnect();
  VARIANT arg;
  VariantInit(&arg);
  // Builds the event by hand, because after Disconnect the fake no longer has a sink to fire at.
  // One VARIANT with the integer 3 is the single argument, with no named ones.
  arg.vt = VT_I4;
  arg.lVal = 3;
  DISPPARAMS params = {&arg, nullptr, 1, 0};
  // A host may still call the sink late. It has to answer success without touching the handler, so
  // 3 must not appear in the log checked below.
  EXPECT_EQ(staleSink->Invoke(11, GUID{}, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  EXPECT_FALSE(api->IsConnected());
  EXPECT_EQ(fake->Point(oeapi::DIID_IOEAPIObjEvents)->ConnectionCount(), 0u);
  EXPECT_EQ(fake->RefCount(), 1);
  EXPECT_EQ(FireInts(*fake, oeapi::DIID_IOEAPIObjEvents, 11, {2}), 0u);
  // Just the event fired before Disconnect is there; neither the late call with 3 nor the fired 2
  // came through.
  EXPECT_EQ(listener.log, std::vector<std::string>{"11:self 1"});
  api->Disconnect();  // twice is fine

  // Reconnecting makes a new object; destruction disconnects it.
  api->Connect();
  ComPtr<FakeAPIObj> second(FakeAPIObj::last);
  // The first fake is still held, so its address cannot have been used again and different
  // pointers do mean different objects.
  EXPECT_NE(second.get(), fake.get());
  EXPECT_EQ(second->Point(oeapi::DIID_IOEAPIObjEvents)->ConnectionCount(), 1u);
  // Destroying a connected wrapper has to do the same as Disconnect: end the advise and release
  // the object.
  api.reset();
  EXPECT_EQ(second->Point(oeapi::DIID_IOEAPIObjEvents)->ConnectionCount(), 0u);
  EXPECT_EQ(second->RefCount(), 1);
}

// ---- Server data and instance counts
// ---------------------------------------------------------------------------

TEST_F(OeapiWrapperTest, EachClassHasARecordOfItsOwnForItsInterface) {
  struct Row {
    const char* name;
    // A reference to the class's own record and not a copy, so the checks look at the data the
    // wrapper connects with.
    vcl::TServerData& data;
    GUID interfaceId;  // of the wrapper's default interface type
    bool events;
  };
  const Row rows[] = {
      {"TOEIdentity", TOEIdentity::ClassServerData(), __uuidof(TOEIdentity::Interface), false},
      {"TOEAPIInit", TOEAPIInit::ClassServerData(), __uuidof(TOEAPIInit::Interface), true},
      {"TOEMenuItem", TOEMenuItem::ClassServerData(), __uuidof(TOEMenuItem::Interface), true},
      {"TOEButton", TOEButton::ClassServerData(), __uuidof(TOEButton::Interface), true},
      {"TOEAPIObj", TOEAPIObj::ClassServerData(), __uuidof(TOEAPIObj::Interface), true},
      {"TOEFolderManager", TOEFolderManager::ClassServerData(), __uuidof(TOEFolderManager::Interface), true},
  };
  // An all-zero event id in the record means that the class has no events, and the wrapper then
  // does not advise.
  const GUID none = {};
  std::vector<GUID> seen;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(IsEqualGUID(row.data.IntfIID, row.interfaceId)) << "the record queries another interface";
    EXPECT_EQ(!IsEqualGUID(row.data.EventIID, none), row.events);
    // Each class id is compared with all those before it. Two wrappers sharing one record would
    // have the same id and fail here.
    for (const GUID& other : seen) EXPECT_FALSE(IsEqualGUID(other, row.data.ClassID)) << "a shared record";
    seen.push_back(row.data.ClassID);
  }
}

template <class Wrapper>
void CheckInstanceCount(const char* name) {
  SCOPED_TRACE(name);
  vcl::TServerData& data = Wrapper::ClassServerData();
  // Measured against the count at the start, so wrappers alive elsewhere would not disturb the
  // check.
  const int before = data.InstanceCount;
  {
    auto a = vcl::Create<Wrapper>(nullptr);
    // The address is compared: the instance must use the very record of its class, or the count
    // below would be kept somewhere else.
    EXPECT_EQ(a->ServerData(), &data);
    EXPECT_EQ(data.InstanceCount, before + 1);
    {
      // The inner scope ends b before a, so the count is seen going up and down one step at a
      // time.
      auto b = vcl::Create<Wrapper>(nullptr);
      EXPECT_EQ(data.InstanceCount, before + 2);
    }
    EXPECT_EQ(data.InstanceCount, before + 1);
  }
  EXPECT_EQ(data.InstanceCount, before);
  // An owned wrapper is counted until its owner frees it.
  {
    vcl::TComponent owner(nullptr);
    // The result is not kept, because the owner frees the component at the end of the scope.
    // Freeing it here as well would destroy it twice.
    vcl::CreateComponent<Wrapper>(&owner);
    EXPECT_EQ(data.InstanceCount, before + 1);
  }
  EXPECT_EQ(data.InstanceCount, before);
}

TEST_F(OeapiWrapperTest, InstanceCountsFollowConstructionAndDestruction) {
  CheckInstanceCount<TOEIdentity>("TOEIdentity");
  CheckInstanceCount<TOEAPIInit>("TOEAPIInit");
  CheckInstanceCount<TOEMenuItem>("TOEMenuItem");
  CheckInstanceCount<TOEButton>("TOEButton");
  CheckInstanceCount<TOEAPIObj>("TOEAPIObj");
  CheckInstanceCount<TOEFolderManager>("TOEFolderManager");
  // Counts are per class.
  auto api = vcl::Create<TOEAPIObj>(nullptr);
  // An absolute number this time: the checks above must have left no wrapper behind, and the
  // main-object wrapper must not count for the button class.
  EXPECT_EQ(TOEAPIObj::ClassServerData().InstanceCount, 1);
  EXPECT_EQ(TOEButton::ClassServerData().InstanceCount, 0);
}

// ---- Class registry
// --------------------------------------------------------------------------------------------

TEST_F(OeapiWrapperTest, ClassesArePublishedInTheRegistry) {
  // The streaming test below calls this too, so registering the classes more than once in a
  // process has to work.
  oeapi::RegisterOEIntfClasses();
  struct Row {
    const char* className;
    // A sample of the published names and not the full list; a property missing from the registry
    // could not be read from a stored form.
    std::vector<const char*> properties;
  };
  const Row rows[] = {
      {"TOEIdentity", {"ConnectKind", "AutoConnect", "RemoteMachineName"}},
      {"TOEAPIInit", {"ConnectKind", "OnInitOEAPI", "OnShutdownOEAPI"}},
      {"TOEMenuItem", {"OnClick", "OnMsgWndClick"}},
      {"TOEButton", {"OnClick", "OnMsgWndClick"}},
      {"TOEAPIObj", {"OnToolbarButtonClicked", "OnDatabaseChange", "OnMsgWndMenuItemClicked"}},
      {"TOEFolderManager", {"OnFolderCreated", "OnNewMessage"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.className);
    vcl::TClass cls = vcl::FindClass(row.className);
    ASSERT_NE(cls, nullptr);
    for (const char* property : row.properties) EXPECT_NE(cls->FindProperty(property), nullptr) << property;
  }
  // Created by class name, the wrapper is a working component.
  vcl::TOwned<vcl::TComponent> made = vcl::FindClass("TOEAPIObj")->Create(nullptr);
  // Create returns the base component type, so the cast proves that the registry made the class
  // asked for and not merely some component.
  EXPECT_NE(dynamic_cast<TOEAPIObj*>(made.get()), nullptr);
  const vcl::TPropInfo* kind = vcl::FindClass("TOEAPIObj")->FindProperty("ConnectKind");
  ASSERT_NE(kind, nullptr);
  // Sets the enumeration through its property record, the way a reader without knowledge of the
  // class would. Reading it back with the accessor shows that both reach the same field.
  kind->SetOrd(made.get(), vcl::ckNewInstance);
  EXPECT_EQ(static_cast<TOEAPIObj*>(made.get())->ConnectKind(), vcl::ckNewInstance);
}

// A stored form's root whose published method a wrapper's event is bound to by name.
class TWrapperTestRoot : public vcl::TComponent {
  VCL_CLASS(TWrapperTestRoot, vcl::TComponent)
 public:
  explicit TWrapperTestRoot(vcl::TComponent* owner) : TComponent(owner) {}
  // Collects the window ids in order of arrival, so a test sees both that the bound method ran and
  // what it was given.
  std::vector<int> windows;
  void ApiNewMsgWnd(vcl::TObject*, int msgWndId) { windows.push_back(msgWndId); }
  static void DescribeClass(vcl::TClassBuilder<TWrapperTestRoot>& c) {
    // Publishes the method under the name the form text uses in "OnNewMsgWnd = ApiNewMsgWnd".
    // Without this entry the reader would have no method to bind to that name.
    c.Method("ApiNewMsgWnd", &TWrapperTestRoot::ApiNewMsgWnd);
  }
};

TEST_F(OeapiWrapperTest, StoredFormCreatesAndAutoConnectsAWrapper) {
  // The fake's class has to be available before the form is read, because AutoConnect creates the
  // object during the reading.
  ClassRegistration registration(oeapi::CLSID_OEAPIObj, qp::com::CreateInstanceOf<FakeAPIObj>);
  // The reader finds the wrapper by the class name in the text, so the classes must be registered
  // first.
  oeapi::RegisterOEIntfClasses();
  TWrapperTestRoot root(nullptr);
  vcl::ReadComponentText(
      "object WrapperTestRoot: TWrapperTestRoot\n"
      "  object Api: TOEAPIObj\n"
      "    ConnectKind = ckNewInstance\n"
      "    AutoConnect = True\n"
      "    OnNewMsgWnd = ApiNewMsgWnd\n"
      "  end\n"
      "end\n",
      root);
  // The reader made the component under the root, which owns it; the pointer is borrowed and valid
  // as long as root lives.
  auto* api = dynamic_cast<TOEAPIObj*>(root.FindComponent("Api"));
  ASSERT_NE(api, nullptr);
  EXPECT_TRUE(api->IsConnected());  // AutoConnect connected it once the form was read
  ASSERT_NE(FakeAPIObj::last, nullptr);
  // Runs the whole chain: the fake fires, the sink calls the handler bound by name, and the root's
  // method stores 66052.
  FireInts(*FakeAPIObj::last, oeapi::DIID_IOEAPIObjEvents, oeapi::dispids::OEAPIObj::OnNewMsgWnd, {66052});
  EXPECT_EQ(root.windows, std::vector<int>{66052});
  // Written back, the wrapper keeps what was set.
  const std::string written = vcl::WriteComponentText(root);
  EXPECT_NE(written.find("ConnectKind = ckNewInstance"), std::string::npos) << written;
  EXPECT_NE(written.find("OnNewMsgWnd = ApiNewMsgWnd"), std::string::npos) << written;
}

}  // namespace
