// One OEAPI call on the simulator with the call journal off, and on with a small limit.
#include <benchmark/benchmark.h>
#include <oeapi/Contract.h>
#include <winapi.h>
#include <winsim/control.h>

#include <memory>

#include "qp/com/com.h"
#include "sim/Simulator.h"

namespace {

// Times one call through the simulator's main object, with the journal off (argument 0) or on
// (argument 1). The set-up is journaled away from the measurement, and after the loop the number
// of journal lines is checked against the number of iterations.
void BM_JournaledCall(benchmark::State& state) {
  const bool journalOn = state.range(0) != 0;
  constexpr std::size_t kLimit = 1000;
  winsim::control::Reset();
  if (FAILED(CoInitialize(nullptr))) return state.SkipWithError("CoInitialize failed");
  {
    auto simulator = std::make_unique<sim::Simulator>();
    simulator->RegisterClassObjects();
    simulator->GetJournal().SetEnabled(journalOn);
    simulator->GetJournal().SetLimit(kLimit);
    qp::com::ComPtr<oeapi::IOEAPIObj> main;
    if (FAILED(CoCreateInstance(oeapi::CLSID_OEAPIObj, nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(oeapi::IOEAPIObj), main.put_void())))
      return state.SkipWithError("no IOEAPIObj");
    // Drops whatever the set-up journaled, so that the count below covers the timed calls alone.
    simulator->GetJournal().Clear();
    LONG count = 0, total = 0;
    for (auto _ : state) {
      main->GetMsgWndMenuCount(1, &count);
      total += count;
    }
    const std::size_t lines = simulator->GetJournal().Lines().size();
    // With the journal on, 300 iterations leave 300 lines and 5000 leave kLimit, 1000; with it
    // off, 0.
    const std::size_t wanted =
        journalOn ? std::min<std::size_t>(kLimit, static_cast<std::size_t>(state.iterations())) : 0;
    if (total <= 0 || lines != wanted)
      state.SkipWithError("the calls did not answer or journal as they should");
    state.counters["journal_lines"] = static_cast<double>(lines);
    main.reset();
  }
  CoUninitialize();
}
BENCHMARK(BM_JournaledCall)->ArgName("journal")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
