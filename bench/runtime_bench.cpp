// The add-in runtime's hooks and its whole start and stop: sent messages through the installed window hook
// and key events through the keyboard hook, each beside a hook that only passes the call on; start-up and
// shutdown of the runtime on a store of a million messages.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include <winapi.h>

#include "large_store.h"
#include "sim/Simulator.h"
#include "vcl/DataModule.h"
#include "winsim/control.h"
#include "zeb/AddInModule.h"
#include "zeb/Application.h"
#include "zeb/Folders.h"
#include "zeb/Hooks.h"
#include "zeb/MailItem.h"

namespace {

constexpr int kMessages = 1000000;

HHOOK passHook = nullptr;
LRESULT CALLBACK PassThrough(int code, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(passHook, code, wParam, lParam);
}

long received = 0;
LRESULT CALLBACK CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) ++received;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

struct KeyCounter : vcl::TObject {
  void KeyDown(vcl::TObject*, zeb::TzebOEKeyInfo&) { ++calls; }
  long calls = 0;
};

// A running application object in the simulated host: its main window (which the hooks watch) and a module
// with an OnKeyDown handler.
struct Runtime {
  explicit Runtime(const std::string& store = {}) {
    winsim::control::Reset();
    CoInitialize(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = &CountingProc;
    wc.lpszClassName = "Bench Main";
    RegisterClassA(&wc);
    main = CreateWindowExA(0, "Bench Main", "Main", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                           nullptr, nullptr);
    simulator = std::make_unique<sim::Simulator>();
    if (!store.empty()) simulator->LoadStore(store);
    simulator->GetJournal().SetEnabled(false);
    simulator->RegisterClassObjects();
    simulator->SetMainWindow(main);
    module = vcl::CreateNew<zeb::TzebOECOMAddInModule>(nullptr);
    module->SetOnKeyDown(zeb::TzebOEKeyDownEvent(&keys, &KeyCounter::KeyDown));
  }
  ~Runtime() {
    module.reset();
    simulator.reset();
    DestroyWindow(main);
    CoUninitialize();
    winsim::control::Reset();
  }
  HWND main = nullptr;
  std::unique_ptr<sim::Simulator> simulator;
  vcl::TOwned<zeb::TzebOECOMAddInModule> module;
  KeyCounter keys;
};

void SendMessages(benchmark::State& state, bool installed) {
  Runtime runtime;
  runtime.module->DoInitOEAPI();
  if (!installed) {
    zeb::RemoveHooks();
    passHook = SetWindowsHookExA(WH_CALLWNDPROCRET, &PassThrough, nullptr, GetCurrentThreadId());
  }
  if (winsim::control::HookCount(WH_CALLWNDPROCRET) != 1) {
    state.SkipWithError("the window hook is not installed");
    return;
  }
  received = 0;
  for (auto _ : state)
    for (int i = 0; i < kMessages; ++i) SendMessageA(runtime.main, WM_USER, 0, 0);
  if (received != static_cast<long>(state.iterations()) * kMessages)
    state.SkipWithError("messages were lost");
  if (!installed) UnhookWindowsHookEx(passHook);
  runtime.module->DoShutdownOEAPI();
  state.SetItemsProcessed(state.iterations() * kMessages);
}
void CallWndHookSent(benchmark::State& state) {
  SendMessages(state, true);
}
void PassThroughSent(benchmark::State& state) {
  SendMessages(state, false);
}
BENCHMARK(CallWndHookSent)->Unit(benchmark::kMillisecond);
BENCHMARK(PassThroughSent)->Unit(benchmark::kMillisecond);

// Key events without a modifier, each as the keyboard hook receives it (a first press of S).
void KeyEvents(benchmark::State& state, HOOKPROC hook) {
  Runtime runtime;
  runtime.module->DoInitOEAPI();
  LRESULT results = 0;
  for (auto _ : state)
    for (int i = 0; i < kMessages; ++i) results += hook(HC_ACTION, 'S', 0x001F0001);
  benchmark::DoNotOptimize(results);
  if (results != 0 || runtime.keys.calls != 0) state.SkipWithError("a key without a modifier was reported");
  if (hook == &zeb::KeyboardHook && zeb::KeyboardHookHandle() == nullptr)
    state.SkipWithError("the keyboard hook is not installed");
  runtime.module->DoShutdownOEAPI();
  state.SetItemsProcessed(state.iterations() * kMessages);
}
void KeyboardHookKeys(benchmark::State& state) {
  KeyEvents(state, &zeb::KeyboardHook);
}
void PassThroughKeys(benchmark::State& state) {
  KeyEvents(state, &PassThrough);
}
BENCHMARK(KeyboardHookKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(PassThroughKeys)->Unit(benchmark::kMillisecond);

// The store file is written once per run.
const std::string& LargeStore() {
  static const std::string path = [] {
    std::string file = "/tmp/qp_runtime_bench_store.json";
    if (!qp::bench::WriteLargeStore(file, kMessages, 10)) file.clear();
    return file;
  }();
  return path;
}

long ItemsOf(const zeb::TzebOEFolders& folders) {
  long items = 0;
  for (int i = 1; i <= folders.Count(); ++i) {
    const zeb::TzebOEFolder* folder = folders.Items(i);
    items += folder->MailItems()->Count() + ItemsOf(*folder->Folders());
  }
  return items;
}

// Start-up (the whole model with every mail item, the hooks, the bars) or shutdown, the other untimed.
void StartOrStop(benchmark::State& state, bool timeStart) {
  if (LargeStore().empty()) {
    state.SkipWithError("the store file could not be written");
    return;
  }
  Runtime runtime(LargeStore());
  long items = 0;
  for (auto _ : state) {
    if (!timeStart) state.PauseTiming();
    runtime.module->DoInitOEAPI();
    if (timeStart) state.PauseTiming();
    items = ItemsOf(*runtime.module->OEApplication()->Folders());
    if (!timeStart) state.ResumeTiming();
    runtime.module->DoShutdownOEAPI();
    if (timeStart) state.ResumeTiming();
  }
  if (items != kMessages) state.SkipWithError("the model does not hold every message");
  state.SetItemsProcessed(state.iterations() * kMessages);
}
void RuntimeStartup(benchmark::State& state) {
  StartOrStop(state, true);
}
void RuntimeShutdown(benchmark::State& state) {
  StartOrStop(state, false);
}
BENCHMARK(RuntimeStartup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RuntimeShutdown)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
