// Firing an event allocates nothing per firing for up to eight sinks (this program counts its allocations).
#include <counting_new.h>
#include <event_source.h>
#include <gtest/gtest.h>

#include <vector>

#include "qp/com/connection_point.h"
#include "qp/com/event_sink.h"
#include "qp/com/object.h"

using namespace qp::com;

namespace {

// Counts heap allocations around a hundred firings with one, two and eight connected sinks and
// expects none. The sinks add up what they receive, so a firing that delivered nothing could not
// pass.
constexpr IID kEvents = {0x5A0C2101, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x11}};

TEST(ComFireAllocationTest, FiringToUpToEightSinksAllocatesNothing) {
  constexpr int kFirings = 100;
  for (int sinkCount : {1, 2, 8}) {
    SCOPED_TRACE(sinkCount);
    ComPtr<qp_testing::EventSource> source = Make<qp_testing::EventSource>(kEvents);
    long delivered = 0, sum = 0;
    std::vector<ComPtr<EventSink>> sinks;
    std::vector<EventConnection> connections;
    for (int i = 0; i < sinkCount; ++i) {
      sinks.push_back(Make<EventSink>(kEvents, [&](DISPID, std::span<const VARIANT> args) {
        ++delivered;
        for (const VARIANT& v : args) sum += v.lVal;
      }));
      connections.emplace_back(source->Identity(), kEvents, sinks.back()->Identity());
    }
    ConnectionPoint& point = source->Events();

    // Read after the sinks and connections are built, so their allocations and the growth of the
    // vectors stay out of the difference.
    const long long before = qp_testing::Allocations();
    for (int i = 0; i < kFirings; ++i) point.Fire(13, std::int32_t{1}, std::int32_t{2});
    const long long allocations = qp_testing::Allocations() - before;

    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(delivered, kFirings * sinkCount);
    // Each call adds 1 + 2 = 3: with eight sinks, 800 calls give 2400.
    EXPECT_EQ(sum, 3L * kFirings * sinkCount);
  }
}

// Guards the zero above against a counter that does not count. The vector object and its buffer
// make two allocations; a library may add more.
TEST(ComFireAllocationTest, TheCounterSeesAnAllocation) {
  const long long before = qp_testing::Allocations();
  auto held = std::make_unique<std::vector<int>>(3);
  EXPECT_GE(qp_testing::Allocations() - before, 2);
}

}  // namespace
