// The mail object model on large stores, each framework figure beside the bare simulator figure: the tree
// build with every mail item, the selection refill, and message-changed / message-removed notices.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include <winapi.h>

#include "oeapi/Contract.h"
#include "sim/Simulator.h"
#include "vcl/DataModule.h"
#include "winsim/control.h"
#include "zeb/AddInModule.h"
#include "zeb/Application.h"
#include "zeb/Explorer.h"
#include "zeb/Folders.h"
#include "zeb/MailItem.h"

namespace {

// Measures time and heap use of the framework's folder tree, selection and change notices over a
// simulated store. The benchmarks share one Environment, which EnvironmentOf keeps until another
// shape is asked for, so a tree built by one run can still be there in the next. Bare variants
// make the OEAPI calls directly, and the gap to the framework variants is the framework's own
// cost. Memory figures are differences between two readings of the allocator's bytes in use.
// Results are checked against the store's shape, so that a fast but incomplete run is reported as
// an error.
std::size_t HeapInUse() {
  return mallinfo2().uordblks;
}

// One simulator with a store of `folders` folders of `perFolder` messages each, and an application object
// connected to it. Kept while the benchmarks ask for the same shape.
struct Environment {
  Environment(int folders, int perFolder) {
    winsim::control::Reset();
    CoInitialize(nullptr);
    // Read before the store is filled and again before the module exists, so the figure covers the
    // store and the simulator but no framework object.
    const std::size_t before = HeapInUse();
    sim::Store store;
    for (int f = 0; f < folders; ++f) {
      // The letters repeat after 26 folders (folder 26 is "Folder A" again), so names do not
      // identify a folder; folderIds does.
      const int id =
          store.CreateFolder(0, u"Folder " + std::u16string(1, static_cast<char16_t>(u'A' + f % 26)));
      folderIds.push_back(id);
      for (int m = 0; m < perFolder; ++m) store.AddMessage(id, sim::Message{});
    }
    simulator = std::make_unique<sim::Simulator>();
    simulator->SetStore(std::move(store));
    simBytesPerMessage =
        static_cast<double>(HeapInUse() - before) / (static_cast<double>(folders) * perFolder);
    // Off, so that journaling adds neither time nor memory to the measurements.
    simulator->GetJournal().SetEnabled(false);
    simulator->RegisterClassObjects();
    module = vcl::CreateNew<zeb::TzebOECOMAddInModule>(nullptr);
    module->DoInitOEAPI();
    app = module->OEApplication();
    explorer = vcl::Create<zeb::TzebOEExplorer>(app);
    app->SetExplorer(explorer.get());
    shape = {folders, perFolder};
  }
  // Undoes the set-up from the framework down: the application lets go of the explorer and the
  // tree before they are freed, and the module shuts down while the simulator it is connected to
  // still exists.
  ~Environment() {
    app->SetExplorer(nullptr);
    app->SetFolders(nullptr);
    tree.reset();
    explorer.reset();
    module->DoShutdownOEAPI();
    module.reset();
    simulator.reset();
    CoUninitialize();
  }

  // Expects that no earlier tree is attached: the assignment would free it while the application
  // still pointed to it. The callers therefore detach and reset the old tree first, or build only
  // when there is none.
  void BuildTree() {
    tree = vcl::Create<zeb::TzebOEFolders>(app, nullptr);
    app->SetFolders(tree.get());
    qp::com::ComPtr<oeapi::IOEFolder> root;
    app->FolderManager()->GetRootFolder(root);
    tree->GetProps(root.get());
  }

  // Folders and messages per folder, the key by which EnvironmentOf decides whether to reuse this
  // object.
  std::pair<int, int> shape;
  // Store ids in order of creation; entry 0 is the folder that the single-folder benchmarks use.
  std::vector<int> folderIds;
  double simBytesPerMessage = 0;
  std::unique_ptr<sim::Simulator> simulator;
  vcl::TOwned<zeb::TzebOECOMAddInModule> module;
  // Borrowed from `module`, so it must not be used once the module is gone.
  zeb::TzebOEApplication* app = nullptr;
  vcl::TOwned<zeb::TzebOEExplorer> explorer;
  vcl::TOwned<zeb::TzebOEFolders> tree;
};

// A reference returned earlier dangles once another shape is asked for. The library may call a
// benchmark function several times to settle its iteration count, and keeping the environment
// spares those calls from refilling the store.
Environment& EnvironmentOf(int folders, int perFolder) {
  static std::unique_ptr<Environment> env;
  if (!env || env->shape != std::pair{folders, perFolder}) {
    // The old environment must be gone before the new one is constructed. Otherwise its destructor
    // would run after the new constructor had reset the simulated system, and its memory would be
    // part of the new heap readings.
    env.reset();
    env = std::make_unique<Environment>(folders, perFolder);
  }
  return *env;
}

// Positions run from 1 to Count. Reading counts alone asks for no item by position, so the item
// objects stay unmade and the first memory figure of TreeBuildFramework does not include them.
long long CountItems(zeb::TzebOEFolders* list) {
  long long count = 0;
  for (int i = 1; i <= list->Count(); ++i)
    count += list->Items(i)->MailItems()->Count() + CountItems(list->Items(i)->Folders());
  return count;
}

// Asks every mail item of the tree for itself by position; the count of those that answered.
long long MakeItems(zeb::TzebOEFolders* list) {
  long long made = 0;
  for (int i = 1; i <= list->Count(); ++i) {
    zeb::TzebOEItems* items = list->Items(i)->MailItems();
    // The comparison adds 1 for an item and 0 for null, so one missing item among 1000 gives 999
    // and fails the caller's check.
    for (int j = 1; j <= items->Count(); ++j) made += items->Items(j) != nullptr;
    made += MakeItems(list->Items(i)->Folders());
  }
  return made;
}

// What the framework asks OEAPI while it builds a folder, without keeping anything.
long long Enumerate(oeapi::IOEFolder* folder) {
  // Overwritten by call after call; the calls matter here, not their answers.
  LONG value = 0;
  folder->IsKind1(&value);
  folder->IsKind2(&value);
  folder->IsKind3(&value);
  folder->IsKind4(&value);
  folder->IsKind5(&value);
  BSTR name = nullptr;
  folder->GetName(&name);
  // The caller owns the returned string; without this, each folder visited would leak one.
  SysFreeString(name);
  folder->GetID(&value);
  long long messages = 0;
  qp::com::ComPtr<oeapi::IOEMessage> message;
  folder->GetFirstMessage(message.put());
  while (message) {
    message->GetID(&value);
    ++messages;
    // The call takes no position, so the folder itself remembers how far the enumeration has come.
    // A null pointer ends the loop.
    folder->GetNextMessage(message.put());
  }
  qp::com::ComPtr<oeapi::IOEFolder> child;
  folder->GetFirstChild(child.put());
  while (child) {
    messages += Enumerate(child.get());
    folder->GetNextChild(child.put());
  }
  return messages;
}

// Walks the folders without touching the framework's tree, so it does not matter whether one is
// attached. The arguments 1000 and 1000 must give 1,000,000 messages in each pass.
void TreeBuildBareOEAPI(benchmark::State& state) {
  Environment& env = EnvironmentOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const long long expected = state.range(0) * state.range(1);
  for (auto _ : state) {
    qp::com::ComPtr<oeapi::IOEFolder> root;
    env.app->FolderManager()->GetRootFolder(root);
    if (Enumerate(root.get()) != expected) state.SkipWithError("the enumeration missed messages");
  }
  state.counters["messages"] = static_cast<double>(expected);
  state.counters["sim_bytes_per_message"] = env.simBytesPerMessage;
}
BENCHMARK(TreeBuildBareOEAPI)->Args({1000, 1000})->Unit(benchmark::kMillisecond)->Iterations(3);

void TreeBuildFramework(benchmark::State& state) {
  Environment& env = EnvironmentOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const long long expected = state.range(0) * state.range(1);
  // Overwritten in each iteration, so the counters report the last one.
  double bytesPerItem = 0, indexedBytesPerItem = 0, madeBytesPerItem = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Detached before it is freed, as the application would otherwise point to a dead tree. Both
    // steps are untimed and come before the heap reading, so the old tree counts in neither
    // figure.
    env.app->SetFolders(nullptr);
    env.tree.reset();
    const std::size_t before = HeapInUse();
    state.ResumeTiming();
    env.BuildTree();
    state.PauseTiming();
    if (CountItems(env.tree.get()) != expected) state.SkipWithError("the tree missed mail items");
    bytesPerItem = static_cast<double>(HeapInUse() - before) / static_cast<double>(expected);
    // The id index of every folder, as the first lookups build it.
    for (int id : env.folderIds) env.tree->FindById(id)->MailItems()->FindByMsgId(0);
    // Measured from the same `before` as the first figure, so the values add up: 100 bytes per
    // item before and 130 here would mean 30 for the index.
    indexedBytesPerItem = static_cast<double>(HeapInUse() - before) / static_cast<double>(expected);
    // Every item's object, as asking each item for itself makes them.
    if (MakeItems(env.tree.get()) != expected) state.SkipWithError("the tree missed mail items");
    madeBytesPerItem = static_cast<double>(HeapInUse() - before) / static_cast<double>(expected);
    state.ResumeTiming();
  }
  state.counters["messages"] = static_cast<double>(expected);
  state.counters["framework_bytes_per_item"] = bytesPerItem;
  state.counters["with_index_bytes_per_item"] = indexedBytesPerItem;
  state.counters["all_made_bytes_per_item"] = madeBytesPerItem;
  state.counters["sim_bytes_per_message"] = env.simBytesPerMessage;
}
BENCHMARK(TreeBuildFramework)->Args({1000, 1000})->Unit(benchmark::kMillisecond)->Iterations(3);

// range(1) messages of a folder of range(0) selected, the folder shown: every range(2)-th from the middle
// on (1: a block, as a shift-click selects; 100: spread over the folder).
Environment& SelectionEnvironment(benchmark::State& state) {
  Environment& env = EnvironmentOf(1, static_cast<int>(state.range(0)));
  if (!env.tree) env.BuildTree();
  std::vector<int> selected;
  const auto& messages = env.simulator->GetStore().FindFolder(env.folderIds[0])->messages;
  const std::size_t stride = static_cast<std::size_t>(state.range(2));
  std::size_t start = messages.size() / 2;
  // With 1,000,000 messages and 10,000 to select, stride 1 starts at 500,000 and fits. Stride 100
  // would need to reach 1,500,000, so it starts at 0 and takes 0, 100 and so on up to 999,900. The
  // loop below has no bounds check and relies on the selection fitting from 0.
  if (start + stride * static_cast<std::size_t>(state.range(1)) > messages.size()) start = 0;
  for (std::size_t i = start; selected.size() < static_cast<std::size_t>(state.range(1)); i += stride)
    selected.push_back(messages[i]);
  env.simulator->SelectFolder(env.folderIds[0]);
  env.simulator->SelectMessages(selected);
  env.explorer->Selection()->Refill();  // builds the folder's index
  return env;
}

// The bare id loop; with askFolder, also the current folder asked for every id, as the refill must.
void BareIdLoop(benchmark::State& state, bool askFolder) {
  Environment& env = SelectionEnvironment(state);
  const LONG folderId = env.folderIds[0];
  oeapi::IOEAPIObj* api = env.app->OEAPIObj()->DefaultInterface().get();
  for (auto _ : state) {
    long long count = 0;
    // An id of -1 ends the loop, also when the first call finds nothing. Without askFolder,
    // `current` keeps folderId, so each id counts.
    LONG id = -1, current = folderId;
    api->GetFirstSelectedMessageID(&id);
    while (id != -1) {
      if (askFolder) api->GetCurrentFolderID(&current);
      count += current == folderId;
      api->GetNextSelectedMessageID(&id);
    }
    if (count != state.range(1)) state.SkipWithError("the id loop missed messages");
  }
}

void SelectionRefillBareIdLoop(benchmark::State& state) {
  BareIdLoop(state, false);
}
// The OEAPI calls the refill cannot do without.
void SelectionRefillBareRequiredCalls(benchmark::State& state) {
  BareIdLoop(state, true);
}
BENCHMARK(SelectionRefillBareIdLoop)
    ->Args({1000000, 10000, 1})
    ->Args({1000000, 10000, 100})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(SelectionRefillBareRequiredCalls)
    ->Args({1000000, 10000, 1})
    ->Args({1000000, 10000, 100})
    ->Unit(benchmark::kMicrosecond);

// SelectionEnvironment has already refilled once, so the timed refills find the folder's index
// built.
void SelectionRefillFramework(benchmark::State& state) {
  Environment& env = SelectionEnvironment(state);
  for (auto _ : state) {
    env.explorer->Selection()->Refill();
    if (env.explorer->Selection()->Count() != state.range(1))
      state.SkipWithError("the selection missed items");
  }
}
BENCHMARK(SelectionRefillFramework)
    ->Args({1000000, 10000, 1})
    ->Args({1000000, 10000, 100})
    ->Unit(benchmark::kMicrosecond);

// One notice per iteration on a folder of range(0) messages; removed items come back with a rebuilt tree.
void MessageNotice(benchmark::State& state, int dt) {
  Environment& env = EnvironmentOf(1, static_cast<int>(state.range(0)));
  const int folderId = env.folderIds[0];
  const auto& ids = env.simulator->GetStore().FindFolder(folderId)->messages;
  // Starting at the end makes the first iteration build a fresh tree, whatever an earlier
  // benchmark left.
  std::size_t next = ids.size();
  long long handled = 0;
  for (auto _ : state) {
    // With 10,000 messages the 100,000 iterations come here ten times; with 100,000 or more, once.
    // The rebuild is untimed.
    if (next == ids.size()) {
      state.PauseTiming();
      env.app->SetFolders(nullptr);
      env.tree.reset();
      env.BuildTree();
      // Builds the id index while the clock is stopped, so that the first notice does not pay for
      // it.
      env.tree->FindById(folderId)->MailItems()->FindByMsgId(0);
      next = 0;
      state.ResumeTiming();
    }
    zeb::ApplyDatabaseChange(*env.tree, dt, folderId, ids[next++], 0);
    ++handled;
  }
  zeb::TzebOEItems* items = env.tree->FindById(folderId)->MailItems();
  const long long left = items->Count();
  // Deletions must leave what the last tree has not yet been told about: 1,000,000 messages less
  // 100,000 notices is 900,000, while 10,000 messages end at 0. Changes must leave the count as it
  // was.
  if (dt == oeapi::dtMessageDeleted ? left != static_cast<long long>(ids.size() - next)
                                    : left != static_cast<long long>(ids.size()))
    state.SkipWithError("the notices did not reach the mail items");
  state.counters["store_messages"] = static_cast<double>(ids.size());
  state.counters["events"] = static_cast<double>(handled);
}

void MessageChanged(benchmark::State& state) {
  MessageNotice(state, oeapi::dtMessageChanged);
}
void MessageRemoved(benchmark::State& state) {
  MessageNotice(state, oeapi::dtMessageDeleted);
}
// The fixed iteration count makes the sizes comparable: each handles the same number of notices.
BENCHMARK(MessageChanged)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(100000);
BENCHMARK(MessageRemoved)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(100000);

}  // namespace

BENCHMARK_MAIN();
