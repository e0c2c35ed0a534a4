// Connection points and event sinks: advise, firing in order, unadvise (also during a firing), failing sinks.
#include "qp/com/connection_point.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qp/com/event_sink.h"
#include "qp/com/object.h"
#include "qp/com/variant.h"
#include "test_interfaces.h"

using namespace qp::com;

namespace {

// Drives connection points through a small source with two declared event interfaces, checking
// delivery, connection bookkeeping and object lifetimes. Each fixture test gets a live source_ in
// SetUp and gives it up in TearDown, so a connection that still holds the source fails the test.
// EventSinks built on lambdas record decoded calls, while RawSink keeps what arrives in
// DISPPARAMS. Sinks are attached either by Advise, which hands back a cookie, or by an
// EventConnection that unadvises when it is destroyed. Several tests let a sink change the
// connections, or drop the source, from inside its own callback.
constexpr IID kTestEvents = {0x5A0C2001, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x01}};
constexpr IID kOtherEvents = {0x5A0C2002, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x02}};
constexpr IID kUndeclaredEvents = {
    0x5A0C2003, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x03}};

bool gSourceDestroyed = false;

class Source final : public ComObject<Source, ITestA, ConnectionPointContainer> {
 public:
  Source() {
    // The order of these two calls is the order in which EnumConnectionPoints lists the points.
    AddConnectionPoint(kTestEvents);
    AddConnectionPoint(kOtherEvents);
  }
  LONG STDMETHODCALLTYPE A() override { return 0; }

 private:
  ~Source() override { gSourceDestroyed = true; }
};

// A sink written by hand, to see the DISPPARAMS exactly as the source builds them.
class RawSink final : public ComObject<RawSink, IDispatch> {
 public:
  explicit RawSink(HRESULT answer) : answer_(answer) {}
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    ++calls;
    lastId = id;
    lastFlags = flags;
    // Emptied on each call, so the vector describes the latest event only. The values keep the
    // order of rgvarg: Fire with 10, 20, 30 leaves 30, 20, 10 here.
    reversedArgs.clear();
    for (UINT i = 0; i < params->cArgs; ++i) reversedArgs.push_back(VariantToInt32(params->rgvarg[i]));
    return answer_;
  }
  int calls = 0;
  DISPID lastId = 0;
  WORD lastFlags = 0;
  std::vector<int> reversedArgs;

 private:
  ~RawSink() override = default;
  HRESULT answer_;
};

// Owns its strings, so an entry stays readable after the VARIANTs of the firing are gone.
struct Received {
  DISPID id;
  std::vector<std::u16string> args;  // each argument as text
};

class ComConnectionPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSourceDestroyed = false;
    source_ = Make<Source>();
  }
  // Runs after the locals of the test body are gone, so the object count of zero covers the test's
  // sinks as well as the source.
  void TearDown() override {
    source_.reset();
    EXPECT_TRUE(gSourceDestroyed) << "connections must not keep the source alive";
    EXPECT_EQ(Server::Instance().ObjectCount(), 0);
  }

  // The sink keeps a reference to the log, not a copy, so the log must outlive the sink: tests
  // declare it first.
  ComPtr<EventSink> Recorder(std::vector<Received>& log) {
    return Make<EventSink>(kTestEvents, [&log](DISPID id, std::span<const VARIANT> args) {
      Received r{id, {}};
      for (const VARIANT& v : args) r.args.push_back(VariantToU16(v));
      log.push_back(r);
    });
  }
  // Takes the route of an outside client: QueryInterface for the container, then
  // FindConnectionPoint. The caller owns the returned reference.
  ComPtr<IConnectionPoint> Point(REFIID iid) {
    ComPtr<IConnectionPointContainer> container = source_.query<IConnectionPointContainer>();
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(iid, point.put()), S_OK);
    return point;
  }
  // Hands out the concrete point without a counted reference, and needs a non-empty source_.
  ConnectionPoint& Events() { return *source_->Point(kTestEvents); }

  ComPtr<Source> source_;
};

TEST_F(ComConnectionPointTest, AFiredEventReachesTheSinkWithItsIdAndArgumentsInOrder) {
  std::vector<Received> log;
  ComPtr<EventSink> sink = Recorder(log);
  EventConnection connection(source_->Identity(), kTestEvents, sink->Identity());
  EXPECT_TRUE(connection.Connected());

  EXPECT_EQ(Events().Fire(13, std::int32_t{1}, u"two", std::int32_t{3}, true), 1u);
  EXPECT_EQ(Events().Fire(4), 1u);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].id, 13);
  // VARIANT_TRUE reads as "-1": the conversion to text runs without VARIANT_ALPHABOOL.
  EXPECT_EQ(log[0].args, (std::vector<std::u16string>{u"1", u"two", u"3", u"-1"}));
  EXPECT_EQ(log[1].id, 4);
  EXPECT_TRUE(log[1].args.empty());
}

TEST_F(ComConnectionPointTest, DispParamsHoldTheLastArgumentFirst) {
  ComPtr<RawSink> raw = Make<RawSink>(S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(Point(kTestEvents)->Advise(raw->Identity(), &cookie), S_OK);
  source_->Fire(kTestEvents, 9, std::int32_t{10}, std::int32_t{20}, std::int32_t{30});
  EXPECT_EQ(raw->lastId, 9);
  EXPECT_EQ(raw->lastFlags, DISPATCH_METHOD);
  EXPECT_EQ(raw->reversedArgs, (std::vector<int>{30, 20, 10}));
  EXPECT_EQ(Point(kTestEvents)->Unadvise(cookie), S_OK);
}

TEST_F(ComConnectionPointTest, UnadviseStopsDeliveryAndAnUnknownCookieIsRefused) {
  std::vector<Received> log;
  ComPtr<EventSink> sink = Recorder(log);
  ComPtr<IConnectionPoint> point = Point(kTestEvents);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink->Identity(), &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  ASSERT_EQ(point->Unadvise(cookie), S_OK);
  EXPECT_EQ(Events().Fire(1, std::int32_t{5}), 0u);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(sink->RefCount(), 1) << "the point let the sink go";

  // The cookie just spent, zero, and an arbitrary number: a cookie is good for one Unadvise.
  const DWORD bad[] = {cookie, 0u, 12345u};
  for (DWORD c : bad) {
    SCOPED_TRACE(c);
    EXPECT_EQ(point->Unadvise(c), CONNECT_E_NOCONNECTION);
  }
}

TEST_F(ComConnectionPointTest, EventConnectionUnadvisesWhenItGoes) {
  std::vector<Received> log;
  ComPtr<EventSink> sink = Recorder(log);
  {
    EventConnection connection(source_->Identity(), kTestEvents, sink->Identity());
    EXPECT_EQ(Events().ConnectionCount(), 1u);
    // The move hands over the existing connection: the count stays 1 and the emptied object
    // reports itself unconnected, so only moved unadvises at the closing brace.
    EventConnection moved(std::move(connection));
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(Events().ConnectionCount(), 1u);
  }
  EXPECT_EQ(Events().ConnectionCount(), 0u);
  Events().Fire(1);
  EXPECT_TRUE(log.empty());

  EventConnection refused;
  // The same refusal in both forms: Connect returns the status, while the constructor, having no
  // result, throws ComError.
  EXPECT_EQ(refused.Connect(source_->Identity(), kUndeclaredEvents, sink->Identity()),
            CONNECT_E_NOCONNECTION);
  EXPECT_FALSE(refused.Connected());
  EXPECT_THROW(EventConnection(source_->Identity(), kUndeclaredEvents, sink->Identity()), ComError);
}

TEST_F(ComConnectionPointTest, ASinkThatUnadvisesDuringTheFiringIsSafe) {
  std::vector<std::string> calls;
  ComPtr<IConnectionPoint> point = Point(kTestEvents);
  // The first sink's callback captures these by reference, so it uses the values that Advise
  // stores after the callback was made.
  DWORD firstCookie = 0, secondCookie = 0, thirdCookie = 0;
  // The first sink unadvises itself and the third; the second still gets the event, the third does not.
  ComPtr<EventSink> first = Make<EventSink>(kTestEvents, [&](DISPID, std::span<const VARIANT>) {
    calls.push_back("first");
    EXPECT_EQ(point->Unadvise(firstCookie), S_OK);
    EXPECT_EQ(point->Unadvise(thirdCookie), S_OK);
  });
  ComPtr<EventSink> second =
      Make<EventSink>(kTestEvents, [&](DISPID, std::span<const VARIANT>) { calls.push_back("second"); });
  ComPtr<EventSink> third =
      Make<EventSink>(kTestEvents, [&](DISPID, std::span<const VARIANT>) { calls.push_back("third"); });
  ASSERT_EQ(point->Advise(first->Identity(), &firstCookie), S_OK);
  ASSERT_EQ(point->Advise(second->Identity(), &secondCookie), S_OK);
  ASSERT_EQ(point->Advise(third->Identity(), &thirdCookie), S_OK);
  first.reset();  // only the connection holds it now: it must survive its own Unadvise

  // First and second are counted. Third was connected when the firing began, but its connection is
  // gone before its turn comes, so it is neither called nor counted.
  EXPECT_EQ(Events().Fire(2), 2u);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(Events().ConnectionCount(), 1u);
  EXPECT_EQ(point->Unadvise(secondCookie), S_OK);
}

TEST_F(ComConnectionPointTest, WhatASinkDoesDuringTheFiringLeavesTheOthersTheirEvent) {
  // The first sink acts on the point (or on itself) while it is called (inner: from a firing it started);
  // the second still gets the event, and the next firing shows what the action left.
  using Act = std::function<void(ConnectionPoint&, EventSink & self, DWORD selfCookie, bool inner)>;
  struct Row {
    const char* name;
    Act act;
    std::vector<std::string> firstFiring, secondFiring;
  };
  // Declared before the table because the first row's action captures it by reference; the loop
  // puts a new sink in it for each row.
  ComPtr<EventSink> late;
  const Row rows[] = {
      {"advises another sink",
       [&](ConnectionPoint& point, EventSink&, DWORD, bool) {
         DWORD cookie = 0;
         // A connection made during a firing waits for the next one. The action runs again in the
         // second firing and connects late a second time, yet the log shows a single late line,
         // because that new connection also has to wait.
         EXPECT_EQ(point.Advise(late->Identity(), &cookie), S_OK);
       },
       {"first 1 2", "second 1 2"},
       {"first 1 2", "second 1 2", "late 1 2"}},
      {"clears itself",
       [](ConnectionPoint&, EventSink& self, DWORD, bool) { self.Clear(); },
       {"first 1 2", "second 1 2"},
       {"second 1 2"}},
      {"fires again and unadvises itself in the inner firing",
       [](ConnectionPoint& point, EventSink&, DWORD selfCookie, bool inner) {
         // The outer firing logs "first 1 2" and starts the inner one. That logs "first 5 6",
         // drops the first connection and goes on to "second 5 6". The outer firing then resumes
         // with "second 1 2", and the next firing finds the second sink alone.
         if (inner)
           EXPECT_EQ(point.Unadvise(selfCookie), S_OK);
         else
           point.Fire(7, std::int32_t{5}, std::int32_t{6});
       },
       {"first 1 2", "first 5 6", "second 5 6", "second 1 2"},
       {"second 1 2"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> log;
    auto note = [&log](const char* who, std::span<const VARIANT> args) {
      std::string line = who;
      for (const VARIANT& v : args) line += " " + std::to_string(VariantToInt32(v));
      log.push_back(line);
    };
    late = Make<EventSink>(kTestEvents, [&](DISPID, std::span<const VARIANT> args) { note("late", args); });
    ConnectionPoint& point = Events();
    DWORD firstCookie = 0, secondCookie = 0;
    // A plain pointer, because first is released before the firing and the point must then be the
    // sink's only owner. It is set once Make has returned, before any event.
    EventSink* firstSink = nullptr;
    int depth = 0;
    ComPtr<EventSink> first = Make<EventSink>(kTestEvents, [&](DISPID, std::span<const VARIANT> args) {
      note("first", args);
      ++depth;
      // Depth is 1 in a call from the outer firing and 2 in a call from a firing that the action
      // started, which is what inner reports.
      row.act(point, *firstSink, firstCookie, depth > 1);
      --depth;
    });
    firstSink = first.get();
    ComPtr<EventSink> second =
        Make<EventSink>(kTestEvents, [&](DISPID, std::span<const VARIANT> args) { note("second", args); });
    ASSERT_EQ(point.Advise(first->Identity(), &firstCookie), S_OK);
    ASSERT_EQ(point.Advise(second->Identity(), &secondCookie), S_OK);
    first.reset();  // only the point holds it: it must outlive whatever it does to itself

    EXPECT_EQ(point.Fire(7, std::int32_t{1}, std::int32_t{2}), 2u);  // the outer firing's own calls
    EXPECT_EQ(log, row.firstFiring);
    log.clear();
    point.Fire(7, std::int32_t{1}, std::int32_t{2});
    EXPECT_EQ(log, row.secondFiring);

    // The rows leave different connections behind, for instance two to late after the first row.
    // They must go before the next row, since the point is reused and the callbacks refer to
    // locals of this iteration.
    ComPtr<IEnumConnections> connections;
    ASSERT_EQ(point.EnumConnections(connections.put()), S_OK);
    for (CONNECTDATA data{}; connections->Next(1, &data, nullptr) == S_OK;) {
      // Next returned pUnk with a reference for the caller; without this Release the sink would
      // leak and fail the object count in TearDown.
      data.pUnk->Release();
      EXPECT_EQ(point.Unadvise(data.dwCookie), S_OK);
    }
    // Its callback refers to note, which ends with this iteration.
    late.reset();
  }
}

TEST_F(ComConnectionPointTest, ManyArgumentsArriveInOrder) {
  // More arguments than a firing copies without allocating.
  std::vector<Received> log;
  ComPtr<EventSink> sink = Recorder(log);
  EventConnection connection(source_->Identity(), kTestEvents, sink->Identity());
  std::vector<VARIANT> args(kInlineArgs + 3);
  std::vector<std::u16string> expected;
  for (std::size_t i = 0; i < args.size(); ++i) {
    VariantInit(&args[i]);
    args[i].vt = VT_I4;
    // Plain VT_I4 values own nothing, so the array needs no VariantClear. Distinct numbers from
    // 100 up make a swapped or missing argument visible.
    args[i].lVal = static_cast<LONG>(100 + i);
    const std::string text = std::to_string(100 + i);
    expected.emplace_back(text.begin(), text.end());
  }
  EXPECT_EQ(Events().FireVariants(5, args), 1u);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].args, expected);
}

TEST_F(ComConnectionPointTest, AFailingSinkDoesNotStopTheOthers) {
  ComPtr<RawSink> failing = Make<RawSink>(E_FAIL);
  ComPtr<RawSink> working = Make<RawSink>(S_OK);
  // The failing sink is connected first, so its E_FAIL comes back before the working one is
  // called.
  EventConnection a(source_->Identity(), kTestEvents, failing->Identity());
  EventConnection b(source_->Identity(), kTestEvents, working->Identity());
  // The result counts sinks called, not sinks that succeeded.
  EXPECT_EQ(Events().Fire(3, std::int32_t{1}), 2u);
  EXPECT_EQ(failing->calls, 1);
  EXPECT_EQ(working->calls, 1);
}

TEST_F(ComConnectionPointTest, ASinkMayDropTheLastReferenceToTheSourceWhileItFires) {
  // The source goes during the first sink's call; its point still ends the firing, nested or not, and the
  // later sinks get their event.
  for (const bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "from a nested firing" : "from the firing");
    // The first pass leaves source_ empty, so the second needs a new source.
    if (!source_) source_ = Make<Source>();
    gSourceDestroyed = false;
    ComPtr<Source>* holder = &source_;
    std::vector<std::string> calls;
    // This reference holds nothing. Once the source is dropped, the running firing itself has to
    // keep the point usable until the outermost Fire returns.
    ConnectionPoint& events = Events();
    int depth = 0;
    ComPtr<EventSink> dropping = Make<EventSink>(kTestEvents, [&](DISPID, std::span<const VARIANT>) {
      ++depth;
      // In the nested pass, Fire(1) calls this sink at depth 1, which starts Fire(2); that calls
      // it at depth 2, where the source is dropped. Later then gets event 2 from the inner firing
      // and event 1 from the outer one.
      if (nested && depth == 1) {
        events.Fire(2);
      } else if (*holder) {
        holder->reset();
        calls.push_back(gSourceDestroyed ? "dropped: source gone" : "dropped: source alive");
      }
      --depth;
    });
    ComPtr<EventSink> later = Make<EventSink>(kTestEvents, [&](DISPID id, std::span<const VARIANT>) {
      calls.push_back("later " + std::to_string(id));
    });
    // Both cookies go into one variable, because the connections end with the point and are not
    // unadvised.
    DWORD cookie = 0;
    ASSERT_EQ(events.Advise(dropping->Identity(), &cookie), S_OK);
    ASSERT_EQ(events.Advise(later->Identity(), &cookie), S_OK);
    EXPECT_EQ(events.Fire(1), 2u);
    EXPECT_TRUE(gSourceDestroyed);
    EXPECT_EQ(calls, nested ? (std::vector<std::string>{"dropped: source gone", "later 2", "later 1"})
                            : (std::vector<std::string>{"dropped: source gone", "later 1"}));
    // The point let both sinks go when it went.
    EXPECT_EQ(dropping->RefCount(), 1);
    EXPECT_EQ(later->RefCount(), 1);
  }
}

TEST_F(ComConnectionPointTest, AdviseRefusesASinkWithoutTheEventInterface) {
  CountingObject notASink;
  ComPtr<IConnectionPoint> point = Point(kTestEvents);
  // Starts non-zero, so the zero below shows that a refused Advise overwrites the cookie.
  DWORD cookie = 7;
  EXPECT_EQ(point->Advise(static_cast<ITestA*>(&notASink), &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(notASink.refs, 0) << "nothing kept";

  // An EventSink for another interface still answers IDispatch, which the point accepts.
  std::vector<Received> log;
  ComPtr<EventSink> other = Make<EventSink>(kOtherEvents, [&](DISPID id, std::span<const VARIANT>) {
    log.push_back({id, {}});
  });
  ASSERT_EQ(point->Advise(other->Identity(), &cookie), S_OK);
  Events().Fire(8);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

TEST_F(ComConnectionPointTest, TheContainerFindsAndEnumeratesItsPoints) {
  ComPtr<IConnectionPointContainer> container = source_.query<IConnectionPointContainer>();
  ComPtr<IConnectionPoint> missing;
  EXPECT_EQ(container->FindConnectionPoint(kUndeclaredEvents, missing.put()), CONNECT_E_NOCONNECTION);
  EXPECT_FALSE(missing);

  ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(container->EnumConnectionPoints(points.put()), S_OK);
  std::vector<IID> iids;
  for (;;) {
    ComPtr<IConnectionPoint> point;
    ULONG fetched = 0;
    if (points->Next(1, point.put(), &fetched) != S_OK) break;
    IID iid{};
    ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
    iids.push_back(iid);
    ComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(point->GetConnectionPointContainer(back.put()), S_OK);
    EXPECT_TRUE(SameObject(back.get(), container.get()));
  }
  ASSERT_EQ(iids.size(), 2u);
  EXPECT_TRUE(IsEqualIID(iids[0], kTestEvents));
  EXPECT_TRUE(IsEqualIID(iids[1], kOtherEvents));
}

TEST_F(ComConnectionPointTest, EnumConnectionsListsTheSinksWithTheirCookies) {
  ComPtr<RawSink> a = Make<RawSink>(S_OK);
  ComPtr<RawSink> b = Make<RawSink>(S_OK);
  EventConnection ca(source_->Identity(), kTestEvents, a->Identity());
  EventConnection cb(source_->Identity(), kTestEvents, b->Identity());
  ComPtr<IEnumConnections> connections;
  ASSERT_EQ(Point(kTestEvents)->EnumConnections(connections.put()), S_OK);
  CONNECTDATA data[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_TRUE(SameObject(data[0].pUnk, a->Identity()));
  EXPECT_EQ(data[0].dwCookie, ca.Cookie());
  EXPECT_TRUE(SameObject(data[1].pUnk, b->Identity()));
  EXPECT_EQ(data[1].dwCookie, cb.Cookie());
  // Only the fetched entries hold a sink, each with a reference that belongs to the caller.
  for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();
}

// Calls the sink without a point. A C++ exception must not cross a COM call, so Invoke has to
// catch what the callback throws, and it reports S_OK rather than an error.
TEST(ComEventSinkTest, InvokeAnswersSuccessEvenWhenTheCallbackThrows) {
  ComPtr<EventSink> sink =
      Make<EventSink>(kTestEvents, [](DISPID, std::span<const VARIANT>) { throw std::runtime_error("bad"); });
  ComPtr<IDispatch> events;
  ASSERT_EQ(sink->QueryInterface(kTestEvents, events.put_void()), S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(events->Invoke(1, GUID{}, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
  sink->Clear();
  EXPECT_EQ(events->Invoke(1, GUID{}, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
}

}  // namespace
