// Firing one event with two arguments through a connection point to N sinks, beside calling a sink's Invoke
// directly; each reports the allocations per fire (the program counts its allocations).
#include <benchmark/benchmark.h>
#include <counting_new.h>
#include <event_source.h>

#include <vector>

#include "qp/com/com.h"

using namespace qp::com;

namespace {

constexpr IID kBenchEvents = {0x5A0C4001, 0x5555, 0x4666, {0x87, 0x77, 0x88, 0x88, 0x99, 0x99, 0xAA, 0x01}};

// A sink that counts its deliveries and the arguments' sum, so that a lost or garbled call shows.
ComPtr<EventSink> CountingSink(long& delivered, long& sum) {
  return Make<EventSink>(kBenchEvents, [&delivered, &sum](DISPID, std::span<const VARIANT> args) {
    ++delivered;
    for (const VARIANT& v : args) sum += v.lVal;
  });
}

// Checks that every iteration reached every sink with both arguments, and reports allocations per fire.
void Finish(benchmark::State& state, long delivered, long sum, long long allocations, long sinks) {
  const long expected = static_cast<long>(state.iterations()) * sinks;
  if (delivered != expected || sum != expected * 3) {
    state.SkipWithError("not every sink got the event with its arguments");
    return;
  }
  state.SetItemsProcessed(expected);
  state.counters["allocs/fire"] =
      static_cast<double>(allocations) /
      static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void BM_FireToSinks(benchmark::State& state) {
  ComPtr<qp_testing::EventSource> source = Make<qp_testing::EventSource>(kBenchEvents);
  long delivered = 0, sum = 0;
  std::vector<ComPtr<EventSink>> sinks;
  std::vector<EventConnection> connections;
  for (int i = 0; i < state.range(0); ++i) {
    sinks.push_back(CountingSink(delivered, sum));
    connections.emplace_back(source->Identity(), kBenchEvents, sinks.back()->Identity());
  }
  ConnectionPoint& point = source->Events();
  const long long before = qp_testing::Allocations();
  for (auto _ : state) benchmark::DoNotOptimize(point.Fire(13, std::int32_t{1}, std::int32_t{2}));
  Finish(state, delivered, sum, qp_testing::Allocations() - before, state.range(0));
}
BENCHMARK(BM_FireToSinks)->Arg(1)->Arg(8)->Arg(64);

// The same event handed to one sink's Invoke by hand: the floor a connection point adds to.
void BM_InvokeSinkDirectly(benchmark::State& state) {
  long delivered = 0, sum = 0;
  ComPtr<EventSink> sink = CountingSink(delivered, sum);
  IDispatch* events = sink.get();
  const long long before = qp_testing::Allocations();
  for (auto _ : state) {
    VARIANT args[2];  // the last argument first
    VariantInit(&args[0]);
    args[0].vt = VT_I4;
    args[0].lVal = 2;
    VariantInit(&args[1]);
    args[1].vt = VT_I4;
    args[1].lVal = 1;
    DISPPARAMS params{args, nullptr, 2, 0};
    benchmark::DoNotOptimize(
        events->Invoke(13, GUID{}, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
  }
  Finish(state, delivered, sum, qp_testing::Allocations() - before, 1);
}
BENCHMARK(BM_InvokeSinkDirectly);

}  // namespace

BENCHMARK_MAIN();
