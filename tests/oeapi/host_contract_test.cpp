// What the zebOEIntf wrappers promise whatever OEAPI they run against: the same cases against the test
// fakes and against the simulator (calls reach the host, adopted objects hear their clicks until they let go,
// a raising handler is reported and costs the host nothing, the init object's start and shutdown).
#include <gtest/gtest.h>
#include <oeapi/zebOEIntf.h>
#include <sim/Simulator.h>
#include <winsim/control.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fakes.h"
#include "qp/com/result.h"
#include "qp/com/strings.h"

namespace {

using oeapi::TOEAPIInit;
using oeapi::TOEAPIObj;
using oeapi::TOEButton;
using oeapi::TOEMenuItem;
using qp::com::ComPtr;

// The calls of one operation in a host's record, as "Operation(args)" (the interface name dropped).
std::vector<std::string> CallsOf(const std::vector<std::string>& record, std::string_view operation) {
  // Both record styles are accepted: the simulator writes "IOEButton.SetTooltip(...)" while the
  // fakes write "SetTooltip(...)". Either way the returned text starts at the operation name, so
  // one expected string serves both hosts.
  std::vector<std::string> calls;
  for (const std::string& line : record) {
    const std::size_t dot = line.find('.');
    // A dot counts as the end of an interface name just when it stands before the first
    // parenthesis. In SetCaption("Quillpost...") the first dot belongs to the argument, so start
    // stays 0 and the line is kept whole.
    const std::size_t start = dot != std::string::npos && dot < line.find('(') ? dot + 1 : 0;
    // The opening parenthesis is part of the comparison, so asking for "SetPicture" does not also
    // collect "SetPicture2(0)".
    if (line.compare(start, operation.size() + 1, std::string(operation) + "(") == 0)
      calls.push_back(line.substr(start));
  }
  return calls;
}

// The sinks advised on an object's connection point for eventIid, counted through the COM interfaces.
std::size_t SinksOn(IUnknown* object, REFIID eventIid) {
  // An object without connection points, or without a point for this event interface, counts as 0,
  // the same answer as a point nobody is advised on. A check for 0 therefore means "nobody
  // listens", while a check for 1 also proves that the point exists.
  ComPtr<IConnectionPointContainer> container;
  if (FAILED(object->QueryInterface(__uuidof(IConnectionPointContainer), container.put_void()))) return 0;
  ComPtr<IConnectionPoint> point;
  if (FAILED(container->FindConnectionPoint(eventIid, point.put()))) return 0;
  ComPtr<IEnumConnections> connections;
  if (FAILED(point->EnumConnections(connections.put()))) return 0;
  std::size_t count = 0;
  // Next hands out one connection at a time and stops answering S_OK at the end. Each CONNECTDATA
  // carries a reference of its own to the sink, which the caller has to release; without that the
  // count itself would keep the sinks alive.
  for (CONNECTDATA data{}; connections->Next(1, &data, nullptr) == S_OK; ++count) data.pUnk->Release();
  return count;
}

// ---- The two hosts
// ---------------------------------------------------------------------------------------------

// The fakes of tests/oeapi/fakes.h, registered as OEAPI's classes; menu items and buttons made directly.
class FakeHost {
 public:
  FakeHost()
      : api_(oeapi::CLSID_OEAPIObj, qp::com::CreateInstanceOf<oeapi_test::FakeAPIObj>),
        init_(oeapi::CLSID_OEAPIInit, qp::com::CreateInstanceOf<oeapi_test::FakeInit>) {}

  ComPtr<oeapi::IOEMenuItem> NewMenuItem() {
    // The vector keeps its own reference to the fake. The position in it is the n of
    // ClickMenuItem, and Record reads the fake's log from it even after the wrapper has let go.
    items_.push_back(qp::com::Make<oeapi_test::FakeMenuItem>(oeapi::DIID_IOEMenuItemEvents));
    return ComPtr<oeapi::IOEMenuItem>(items_.back().get());
  }
  ComPtr<oeapi::IOEButton> NewButton() {
    buttons_.push_back(qp::com::Make<oeapi_test::FakeButton>(oeapi::DIID_IOEButtonEvents));
    return ComPtr<oeapi::IOEButton>(buttons_.back().get());
  }
  // The user clicks the n-th menu item or button made (OnClick). True when the host could deliver it.
  bool ClickMenuItem(std::size_t n) {
    // FireInts returns the number of sinks reached, so a click with no listener gives false, and
    // so would a click heard by two. An index that was not made throws from at().
    return oeapi_test::FireInts(*items_.at(n), oeapi::DIID_IOEMenuItemEvents, 1, {}) == 1;
  }
  bool ClickButton(std::size_t n) {
    return oeapi_test::FireInts(*buttons_.at(n), oeapi::DIID_IOEButtonEvents, 1, {}) == 1;
  }
  std::size_t InitObjects() const { return static_cast<std::size_t>(oeapi_test::FakeInit::alive); }
  void StartAndShutdown() {
    // An init object must have been created before this runs, because the events are fired at the
    // last one made. DISPID 1 is the start and DISPID 2 the shutdown.
    oeapi_test::FireInts(*oeapi_test::FakeInit::last, oeapi::DIID_IOEAPIInitEvents, 1, {});
    oeapi_test::FireInts(*oeapi_test::FakeInit::last, oeapi::DIID_IOEAPIInitEvents, 2, {});
  }
  std::vector<std::string> Record() const {
    std::vector<std::string> record;
    // There may be no main object yet, and the record then holds just the menu items' and buttons'
    // calls. The calls are grouped by object and not by time, so their order across objects means
    // nothing.
    if (oeapi_test::FakeAPIObj::last) record = oeapi_test::FakeAPIObj::last->log.calls;
    for (const auto& item : items_)
      record.insert(record.end(), item->log.calls.begin(), item->log.calls.end());
    for (const auto& b : buttons_) record.insert(record.end(), b->log.calls.begin(), b->log.calls.end());
    return record;
  }

 private:
  oeapi_test::ClassRegistration api_, init_;
  std::vector<ComPtr<oeapi_test::FakeMenuItem>> items_;
  std::vector<ComPtr<oeapi_test::FakeButton>> buttons_;
};

// The simulator; its menu items and buttons come from its own main object, as the host hands them out.
class SimHost {
 public:
  SimHost() {
    // The class objects have to be registered before CoCreateInstance can find the main object.
    // The checks here are non-fatal ones because gtest's ASSERT macros cannot be used in a
    // constructor.
    sim_.RegisterClassObjects();
    EXPECT_EQ(CoCreateInstance(oeapi::CLSID_OEAPIObj, nullptr, CLSCTX_INPROC_SERVER, oeapi::IID_IOEAPIObj,
                               api_.put_void()),
              S_OK);
    // Menu 4 is the one the simulator addresses as "Message", so the path in ClickMenuItem depends
    // on this number.
    EXPECT_EQ(api_->GetMenu(4, menu_.put()), S_OK);
    EXPECT_EQ(api_->GetStandardToolbar(toolbar_.put()), S_OK);
  }

  ComPtr<oeapi::IOEMenuItem> NewMenuItem() {
    ComPtr<oeapi::IOEMenuItem> item;
    // The counter goes up with each item made, so the n-th item can be found again by Caption(n)
    // alone.
    menu_->AddItem(qp::com::ToBstr(Caption(items_++)).get(), item.put());
    return item;
  }
  ComPtr<oeapi::IOEButton> NewButton() {
    ComPtr<oeapi::IOEButton> button;
    toolbar_->CreateButton(qp::com::ToBstr(Caption(buttons_++)).get(), 0, 0, button.put());
    return button;
  }
  bool ClickMenuItem(std::size_t n) {
    // The simulator finds a menu item by its path and not by its object: item 0 is clicked as
    // "Message/Contract A", item 1 as "Message/Contract B".
    return sim_.ClickMenuItem("Message/" + qp::com::WideToAnsi(Caption(n)));
  }
  bool ClickButton(std::size_t n) { return sim_.ClickToolbarButton(Caption(n)); }
  std::size_t InitObjects() const { return sim_.InitObjectCount(); }
  void StartAndShutdown() {
    sim_.FireInit();
    sim_.FireShutdown();
  }
  // GetJournal is called on a non-const simulator. Casting const away is allowed because the
  // fixture creates the host as a non-const object.
  std::vector<std::string> Record() const { return const_cast<sim::Simulator&>(sim_).GetJournal().Calls(); }

 private:
  // The number becomes a letter counted from A: 0 gives "Contract A" and 1 gives "Contract B".
  // Menu items and buttons count separately and may share a caption, since one is looked up in the
  // menu and the other on the toolbar.
  static std::u16string Caption(std::size_t n) { return u"Contract " + std::u16string(1, u'A' + n); }

  // Declared first so that it is destroyed last: the interface pointers below are released while
  // the simulator still exists.
  sim::Simulator sim_;
  ComPtr<oeapi::IOEAPIObj> api_;
  ComPtr<oeapi::HostMenu> menu_;
  ComPtr<oeapi::IOEToolbar> toolbar_;
  std::size_t items_ = 0, buttons_ = 0;
};

// ---- The cases
// -------------------------------------------------------------------------------------------------

std::vector<std::string> gFailures;
void RecordFailure(const qp::com::FailureInfo& info) {
  // A failure without an expression is stored as empty text, so the size of gFailures still counts
  // each reported failure.
  gFailures.push_back(info.expression ? info.expression : "");
}

class Listener : public vcl::TObject {
 public:
  std::vector<std::string> log;
  bool raise = false;
  void Click(vcl::TObject*) {
    // The click is logged before the handler raises, so the log shows that the handler was entered
    // even when it fails.
    log.push_back("click");
    if (raise) throw vcl::Exception("the handler failed");
  }
  void Init(vcl::TObject*) { log.push_back("init"); }
  void Shutdown(vcl::TObject*) { log.push_back("shutdown"); }
};

template <class Host>
class OeapiHostContractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Failures are recorded from the start, the host's own set-up included.
    gFailures.clear();
    // The logger in place before the test is kept and put back in TearDown; RecordFailure would
    // otherwise go on collecting failures after this test.
    previousLogger_ = qp::com::SetFailureLogger(&RecordFailure);
    winsim::control::Reset();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // The host is made after CoInitialize because its constructor already works with COM: one host
    // registers classes, the other also creates an object.
    host_ = std::make_unique<Host>();
  }
  void TearDown() override {
    qp::com::SetFailureLogger(previousLogger_);
    // The host holds COM references and class registrations, so it has to go before
    // CoUninitialize.
    host_.reset();
    CoUninitialize();
    winsim::control::Reset();
  }

  // A wrapper adopting what the host hands out: its clicks arrive until it lets go of the object.
  template <class Wrapper, class I>
  void CheckAdopted(ComPtr<I> (Host::*make)(), bool (Host::*click)(std::size_t), REFIID eventIid) {
    // The two member pointers let the same steps run for menu items and buttons on either host.
    // The objects are made in the order first, second, so click(0) means first and click(1) means
    // second.
    Host& host = *host_;
    const ComPtr<I> first = (host.*make)();
    const ComPtr<I> second = (host.*make)();
    ASSERT_TRUE(first && second);
    Listener listener;
    auto wrapper = vcl::Create<Wrapper>(nullptr);
    wrapper->ConnectTo(first.get());
    wrapper->SetOnClick({&listener, &Listener::Click});
    EXPECT_EQ(SinksOn(first.get(), eventIid), 1u);
    EXPECT_TRUE((host.*click)(0));
    EXPECT_EQ(listener.log, std::vector<std::string>{"click"});

    // Connecting to the second object must end the advise on the first. The click on the first
    // afterwards has its result ignored, because what counts is that the listener does not hear
    // it.
    wrapper->ConnectTo(second.get());
    EXPECT_EQ(SinksOn(first.get(), eventIid), 0u);
    (host.*click)(0);
    EXPECT_TRUE((host.*click)(1));
    // Two entries from three clicks: one from the first object while it was adopted and one from
    // the second. A third entry would mean that the wrapper still listens to the first.
    EXPECT_EQ(listener.log, (std::vector<std::string>{"click", "click"}));

    // The local pointers keep both host objects alive past the wrapper, so the sinks can still be
    // counted after its destruction.
    wrapper.reset();
    EXPECT_EQ(SinksOn(second.get(), eventIid), 0u);
  }

  std::unique_ptr<Host> host_;
  qp::com::FailureLogger previousLogger_ = nullptr;
};

using Hosts = ::testing::Types<FakeHost, SimHost>;
class HostNames {
 public:
  template <class T>
  static std::string GetName(int) {
    // Every type other than FakeHost is called "Simulator", so a third host in the list would need
    // a name of its own here.
    return std::is_same_v<T, FakeHost> ? "Fakes" : "Simulator";
  }
};
TYPED_TEST_SUITE(OeapiHostContractTest, Hosts, HostNames);

TYPED_TEST(OeapiHostContractTest, ForwardingCallsReachTheHostWithTheirArguments) {
  auto api = vcl::Create<TOEAPIObj>(nullptr);
  api->SetConnectKind(vcl::ckNewInstance);
  api->Connect();
  auto item = vcl::Create<TOEMenuItem>(nullptr);
  item->ConnectTo(this->host_->NewMenuItem().get());
  auto button = vcl::Create<TOEButton>(nullptr);
  button->ConnectTo(this->host_->NewButton().get());

  struct Row {
    std::function<void()> call;
    const char* operation;
    std::string expected;
  };
  const Row rows[] = {
      {[&] { api->SetSelectedMessage(-1); }, "SetSelectedMessage", "SetSelectedMessage(-1)"},
      {[&] { api->ReleaseToolbars(); }, "ReleaseToolbars", "ReleaseToolbars()"},
      {[&] { item->SetCaption(u"Renamed"); }, "SetCaption", "SetCaption(\"Renamed\")"},
      {[&] { item->SetVisible(0); }, "SetVisible", "SetVisible(0)"},
      {[&] { button->SetTooltip(u"Send it again"); }, "SetTooltip", "SetTooltip(\"Send it again\")"},
      {[&] { button->SetChecked(1); }, "SetChecked", "SetChecked(1)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    // The count is taken before and after the call, so calls left in the record by the set-up do
    // not matter. The operation must appear exactly once more, and the last entry is then the one
    // just made.
    const std::size_t before = CallsOf(this->host_->Record(), row.operation).size();
    row.call();
    const std::vector<std::string> calls = CallsOf(this->host_->Record(), row.operation);
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back(), row.expected);
  }
}

TYPED_TEST(OeapiHostContractTest, AdoptedMenuItemsHearTheirClicksUntilTheyLetGo) {
  this->template CheckAdopted<TOEMenuItem, oeapi::IOEMenuItem>(
      &TypeParam::NewMenuItem, &TypeParam::ClickMenuItem, oeapi::DIID_IOEMenuItemEvents);
}

TYPED_TEST(OeapiHostContractTest, AdoptedButtonsHearTheirClicksUntilTheyLetGo) {
  this->template CheckAdopted<TOEButton, oeapi::IOEButton>(&TypeParam::NewButton, &TypeParam::ClickButton,
                                                           oeapi::DIID_IOEButtonEvents);
}

TYPED_TEST(OeapiHostContractTest, ARaisingHandlerIsReportedAndTheHostSeesSuccess) {
  Listener listener;
  listener.raise = true;
  auto item = vcl::Create<TOEMenuItem>(nullptr);
  item->ConnectTo(this->host_->NewMenuItem().get());
  item->SetOnClick({&listener, &Listener::Click});

  // The host still sees its click delivered although the handler raised: the exception must not
  // pass through the sink into the host.
  EXPECT_TRUE(this->host_->ClickMenuItem(0));
  ASSERT_EQ(gFailures.size(), 1u);
  EXPECT_NE(gFailures[0].find("the handler failed"), std::string::npos) << gFailures[0];
  // What the host is answered, seen directly.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // A direct Invoke with the click's DISPID and no arguments shows the HRESULT itself, which the
  // host's click does not reveal. The handler raises again here, hence the second recorded
  // failure.
  EXPECT_EQ(item->EventDispatch()->Invoke(1, GUID{}, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(gFailures.size(), 2u);
  // The wrapper stays connected and hears the next click.
  listener.raise = false;
  EXPECT_TRUE(this->host_->ClickMenuItem(0));
  // The three entries are the host's first click, the direct Invoke and the last click. The last
  // one did not raise, so the failure count stays at 2.
  EXPECT_EQ(listener.log, (std::vector<std::string>{"click", "click", "click"}));
  EXPECT_EQ(gFailures.size(), 2u);
}

TYPED_TEST(OeapiHostContractTest, TheInitObjectReportsStartAndShutdown) {
  Listener listener;
  auto init = vcl::Create<TOEAPIInit>(nullptr);
  init->SetConnectKind(vcl::ckNewInstance);
  init->SetOnInitOEAPI({&listener, &Listener::Init});  // before connecting, as the framework does
  init->SetOnShutdownOEAPI({&listener, &Listener::Shutdown});
  init->Connect();
  EXPECT_EQ(this->host_->InitObjects(), 1u);
  // Start and shutdown are fired after Connect, because the fakes send them to the last init
  // object created.
  this->host_->StartAndShutdown();
  EXPECT_EQ(listener.log, (std::vector<std::string>{"init", "shutdown"}));
  // Freed, the wrapper lets the object go.
  init.reset();
  // The count drops to 0 only if the wrapper released its references; a sink or interface pointer
  // left behind would keep the object alive.
  EXPECT_EQ(this->host_->InitObjects(), 0u);
}

}  // namespace
