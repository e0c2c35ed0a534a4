// Reading registry text whose keys come in reverse name order and whose values are deleted from the
// front, or whose keys nest deep with each level a section of its whole path (as written): the cost per
// line must not grow with the size of the key or with the depth.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <winapi.h>

#include "winsim/control.h"

namespace {

std::string HostileText(int count) {
  std::string text = "Windows Registry Editor Version 5.00\n\n";
  char line[64];
  for (int i = count; i > 0; --i) {
    std::snprintf(line, sizeof line, "[HKEY_CURRENT_USER\\K\\k%07d]\n\n", i);
    text += line;
  }
  text += "[HKEY_CURRENT_USER\\V]\n";
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "\"v%d\"=dword:00000001\n", i);
    text += line;
  }
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "\"v%d\"=-\n", i);
    text += line;
  }
  return text;
}

// Imports the text once per iteration into a registry without a file; false (the run skipped) on an error.
bool ImportEachIteration(benchmark::State& state, const std::string& text) {
  winsim::control::Reset();
  winsim::control::SetRegistryFile("");
  for (auto _ : state) {
    if (auto error = winsim::control::ImportRegistryText(text)) {
      state.SkipWithError(error->c_str());
      return false;
    }
  }
  return true;
}

void BM_ImportReverseOrderedText(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string text = HostileText(count);
  if (!ImportEachIteration(state, text)) return;
  HKEY key = nullptr;
  DWORD subkeys = 0, values = 1;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_READ, &key) != ERROR_SUCCESS ||
      RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS ||
      subkeys != static_cast<DWORD>(count)) {
    state.SkipWithError("the keys were not all read");
  }
  RegCloseKey(key);
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "V", 0, KEY_READ, &key) != ERROR_SUCCESS ||
      RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS ||
      values != 0) {
    state.SkipWithError("the deleted values are still there");
  }
  RegCloseKey(key);
  winsim::control::Reset();
  state.SetItemsProcessed(state.iterations() * count * 3);
  state.SetComplexityN(count);
}
BENCHMARK(BM_ImportReverseOrderedText)->RangeMultiplier(8)->Range(1000, 64000)->Complexity();

// A chain of keys `depth` levels deep, each level a section of its whole path, as a written tree has it.
std::string DeepText(int depth, std::string& deepest) {
  std::string text = "Windows Registry Editor Version 5.00\n\n";
  deepest.clear();
  for (int level = 0; level < depth; ++level) {
    deepest += (level ? "\\k" : "k") + std::to_string(level % 10);
    text += "[HKEY_CURRENT_USER\\" + deepest + "]\n\"v\"=\"x\"\n\n";
  }
  return text;
}

void BM_ImportDeepWrittenTree(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  std::string deepest;
  const std::string text = DeepText(depth, deepest);
  if (!ImportEachIteration(state, text)) return;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, deepest.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    state.SkipWithError("the deepest key was not read");
  else
    RegCloseKey(key);
  winsim::control::Reset();
  state.SetItemsProcessed(state.iterations() * depth);
  state.SetComplexityN(depth);
}
BENCHMARK(BM_ImportDeepWrittenTree)->RangeMultiplier(2)->Range(64, 512)->Complexity();

}  // namespace

BENCHMARK_MAIN();
