// The emulated registry's hot paths: opening a key and reading a value, in memory and with the shared file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <winapi.h>

#include "winsim/control.h"

namespace {

void Prepare() {
  winsim::control::Reset();
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Nektra\\OEAPI\\Plugins", 0, nullptr, 0, KEY_ALL_ACCESS,
                  nullptr, &key, nullptr);
  for (int i = 0; i < 20; ++i) {
    const std::string name = "Plugin " + std::to_string(i);
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("Some.ProgID"), 12);
  }
  RegCloseKey(key);
}

void OpenAndReadValue(benchmark::State& state) {
  Prepare();
  char data[64];
  for (auto _ : state) {
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nektra\\OEAPI\\Plugins", 0, KEY_READ, &key);
    DWORD size = sizeof data;
    RegQueryValueExA(key, "Plugin 19", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    benchmark::DoNotOptimize(size);
  }
}
BENCHMARK(OpenAndReadValue);

// Every change of a file-backed registry is written through, so that other processes see it.
void WriteValueToFile(benchmark::State& state) {
  const std::string file = "/tmp/quillpost-bench-" + std::to_string(GetCurrentProcessId()) + ".reg";
  Prepare();
  winsim::control::SetRegistryFile(file);
  HKEY key = nullptr;
  RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nektra\\OEAPI\\Plugins", 0, KEY_ALL_ACCESS, &key);
  DWORD value = 0;
  for (auto _ : state) {
    ++value;
    RegSetValueExA(key, "Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  RegCloseKey(key);
  winsim::control::SetRegistryFile("");
  std::remove(file.c_str());
}
BENCHMARK(WriteValueToFile);

}  // namespace

BENCHMARK_MAIN();
