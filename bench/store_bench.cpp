// The simulator's message store at scale: loading, walking, folder walks, lookups and deletes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <oeapi/Contract.h>
#include <winapi.h>
#include <winsim/control.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "large_store.h"
#include "qp/com/com.h"
#include "sim/Simulator.h"
#include "sim/Store.h"

namespace {

using qp::com::ComPtr;

// The generated store of that many messages in 50 folders, written once per run.
const std::string& StoreFile(long messages) {
  static std::map<long, std::string> files;
  auto& path = files[messages];
  if (path.empty()) {
    path = (std::filesystem::temp_directory_path() / ("qp-store-" + std::to_string(messages) + ".json"))
               .string();
    if (!qp::bench::WriteLargeStore(path, messages, 50)) path.clear();
  }
  return path;
}

// A field of /proc/self/status in KiB (VmHWM: the peak resident size), 0 when unknown.
double StatusKiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1));
  return 0;
}

// Heap bytes in use; unlike the resident size it does not depend on what earlier runs left free.
double HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// The bytes of every text and content the store holds, as it holds them.
double TextBytes(const sim::Store& store) {
  double bytes = 0;
  for (int folderId : store.FolderOrder())
    for (int id : store.FindFolder(folderId)->messages)
      bytes += static_cast<double>(store.FindMessage(id)->TextBytes());
  return bytes;
}

// Load the store file and read every message's subject in folder order.
void BM_StoreLoadAndWalk(benchmark::State& state) {
  const long messages = state.range(0);
  const std::string& path = StoreFile(messages);
  if (path.empty()) return state.SkipWithError("the store file cannot be written");
  double perMessage = 0;
  for (auto _ : state) {
    const double before = HeapBytes();
    sim::Store store = sim::LoadStoreFile(path);
    long seen = 0;
    std::size_t subjects = 0;
    for (int folderId : store.FolderOrder())
      for (int id : store.FindFolder(folderId)->messages) {
        subjects += store.FindMessage(id)->Header(sim::header::Subject).size();
        ++seen;
      }
    benchmark::DoNotOptimize(subjects);
    if (seen != messages) return state.SkipWithError("not every message was loaded");
    state.PauseTiming();
    perMessage = (HeapBytes() - before - TextBytes(store)) / static_cast<double>(messages);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * messages);
  state.counters["peak_MiB"] = StatusKiB("VmHWM") / 1024.0;
  state.counters["heap_B_per_msg_beyond_texts"] = perMessage;
}
BENCHMARK(BM_StoreLoadAndWalk)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A simulator on COM with the given store, and its folder manager.
struct Host {
  explicit Host(sim::Store store) {
    winsim::control::Reset();
    CoInitialize(nullptr);
    simulator = std::make_unique<sim::Simulator>();
    simulator->SetStore(std::move(store));
    simulator->RegisterClassObjects();
    CoCreateInstance(oeapi::CLSID_OEFolderManager, nullptr, CLSCTX_INPROC_SERVER,
                     __uuidof(oeapi::IOEFolderManager), manager.put_void());
  }
  ~Host() {
    manager = nullptr;
    simulator.reset();
    CoUninitialize();
  }
  ComPtr<oeapi::IOEFolder> Folder(int id) {
    ComPtr<oeapi::IOEFolder> folder;
    if (manager) manager->GetFolder(id, folder.put());
    return folder;
  }
  std::unique_ptr<sim::Simulator> simulator;
  ComPtr<oeapi::IOEFolderManager> manager;
};

sim::Store FlatFolders(int folders) {
  sim::Store store;
  for (int i = 0; i < folders; ++i)
    store.CreateFolder(sim::Store::kRootId, u"Folder " + std::u16string(1, u'a'));
  return store;
}

sim::Store OneFolder(long messages) {
  sim::Store store;
  const int folder = store.CreateFolder(sim::Store::kRootId, u"Inbox", sim::FolderKind::Inbox);
  store.ReserveMessages(static_cast<std::size_t>(messages));
  for (long i = 0; i < messages; ++i) {
    sim::Message m;
    m.headers[sim::header::Subject] = u"Status report";
    store.AddMessage(folder, std::move(m));
  }
  return store;
}

// GetFirstFolder, then GetNextFolder until there is none.
void BM_FolderWalk(benchmark::State& state) {
  const int folders = static_cast<int>(state.range(0));
  Host host(FlatFolders(folders));
  if (!host.manager) return state.SkipWithError("no folder manager");
  for (auto _ : state) {
    int seen = 0;
    ComPtr<oeapi::IOEFolder> folder;
    host.manager->GetFirstFolder(folder.put());
    while (folder) {
      ++seen;
      ComPtr<oeapi::IOEFolder> next;
      host.manager->GetNextFolder(next.put());
      folder = std::move(next);
    }
    if (seen != folders) return state.SkipWithError("the walk missed folders");
  }
  state.SetItemsProcessed(state.iterations() * folders);
}
BENCHMARK(BM_FolderWalk)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// IOEFolder.GetMessage on a held folder, every message id in turn.
void BM_GetMessage(benchmark::State& state) {
  const long messages = state.range(0);
  Host host(OneFolder(messages));
  ComPtr<oeapi::IOEFolder> folder = host.Folder(2);
  if (!folder) return state.SkipWithError("no folder");
  LONG id = 0;
  for (auto _ : state) {
    id = id % messages + 1;
    ComPtr<oeapi::IOEMessage> message;
    folder->GetMessage(id, message.put());
    if (!message) return state.SkipWithError("a message was not found");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetMessage)->Arg(10'000)->Arg(1'000'000);

// IOEFolder.DeleteMessage (permanent) for every message of one folder, in list order.
void BM_DeleteAllOfAFolder(benchmark::State& state) {
  const long messages = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    auto host = std::make_unique<Host>(OneFolder(messages));
    ComPtr<oeapi::IOEFolder> folder = host->Folder(2);
    if (!folder) return state.SkipWithError("no folder");
    state.ResumeTiming();
    for (LONG id = 1; id <= messages; ++id) folder->DeleteMessage(id, 1);
    state.PauseTiming();
    const bool empty = host->simulator->GetStore().FindFolder(2)->messages.empty();
    folder = nullptr;
    host.reset();
    state.ResumeTiming();
    if (!empty) return state.SkipWithError("messages were left");
  }
  state.SetItemsProcessed(state.iterations() * messages);
}
BENCHMARK(BM_DeleteAllOfAFolder)->Arg(160'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// ParseEml on one message of that many small text parts.
void BM_EmlManyParts(benchmark::State& state) {
  const long parts = state.range(0);
  std::string eml =
      "From: a@example.com\nSubject: parts\nMIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=\"p\"\n\n";
  for (long i = 0; i < parts; ++i) eml += "--p\nContent-Type: text/plain\n\npart\n";
  eml += "--p--\n";
  for (auto _ : state) {
    const sim::Message m = sim::ParseEml(eml, "parts.eml");
    if (static_cast<long>(m.parts.size()) != parts + 1) return state.SkipWithError("parts were lost");
  }
  state.SetItemsProcessed(state.iterations() * parts);
}
BENCHMARK(BM_EmlManyParts)->Arg(25'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
