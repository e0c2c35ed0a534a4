// Firing one event with two arguments through a connection point to N sinks.
#include <benchmark/benchmark.h>

#include <vector>

#include "qp/com/com.h"

using namespace qp::com;

namespace {

constexpr IID kBenchEvents = {0x5A0C4001, 0x5555, 0x4666, {0x87, 0x77, 0x88, 0x88, 0x99, 0x99, 0xAA, 0x01}};

class Source final : public ComObject<Source, ConnectionPointContainer> {
 public:
  Source() { AddConnectionPoint(kBenchEvents); }

 private:
  ~Source() override = default;
};

void BM_FireToSinks(benchmark::State& state) {
  ComPtr<Source> source = Make<Source>();
  long received = 0;
  std::vector<ComPtr<EventSink>> sinks;
  std::vector<EventConnection> connections;
  for (int i = 0; i < state.range(0); ++i) {
    sinks.push_back(Make<EventSink>(kBenchEvents, [&received](DISPID, std::span<const VARIANT> args) {
      received += static_cast<long>(args.size());
    }));
    connections.emplace_back(source->Identity(), kBenchEvents, sinks.back()->Identity());
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(source->Fire(kBenchEvents, 13, std::int32_t{1}, std::int32_t{2}));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  benchmark::DoNotOptimize(received);
}
BENCHMARK(BM_FireToSinks)->Arg(1)->Arg(8)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
