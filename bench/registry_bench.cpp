// The emulated registry's hot paths: opening a key and reading a value, writing values to the shared file
// (many into one key, and spread over many keys), loading a large file and files of hostile shape.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <winapi.h>

#include "winsim/control.h"

namespace {

// Times the emulated registry through the ordinary Windows registry calls, while winsim::control
// chooses the file behind them. The benchmarks with a file put it in the temporary directory,
// point the emulation at it and remove it when done. The emulation's state is shared by the whole
// process, so a benchmark sets the file it needs before its first registry call. ValueCount then
// tells whether the data really arrived, so that a run which skipped work is reported as an error.
constexpr char kPlugins[] = "Software\\Nektra\\OEAPI\\Plugins";

// The process id keeps simultaneous runs apart and `what` keeps the benchmarks apart, as in
// "quillpost-bench-4711-load.reg".
std::string BenchFile(const char* what) {
  return (std::filesystem::temp_directory_path() /
          ("quillpost-bench-" + std::to_string(::getpid()) + "-" + what + ".reg"))
      .string();
}

// Opens the key if it exists and otherwise creates it with its missing parents. The caller closes
// the handle; null means failure.
HKEY CreateKey(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return nullptr;
  return key;
}

// Counts the values directly in the key, not those of subkeys. A key that cannot be opened gives
// 0, the same as an empty one, so callers compare with a count above zero.
DWORD ValueCount(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  DWORD values = 0;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                   nullptr, nullptr);
  RegCloseKey(key);
  return values;
}

void OpenAndReadValue(benchmark::State& state) {
  winsim::control::Reset();
  winsim::control::SetRegistryFile("");
  HKEY key = CreateKey(HKEY_CURRENT_USER, kPlugins);
  for (int i = 0; i < 20; ++i) {
    const std::string name = "Plugin " + std::to_string(i);
    // 12 bytes are the 11 characters of "Some.ProgID" and the terminating zero, which REG_SZ data
    // includes.
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("Some.ProgID"), 12);
  }
  RegCloseKey(key);
  char data[64];
  DWORD size = 0;
  for (auto _ : state) {
    HKEY opened = nullptr;
    RegOpenKeyExA(HKEY_CURRENT_USER, kPlugins, 0, KEY_READ, &opened);
    // The call reads this as the buffer's size and overwrites it with the data's length, 12, so it
    // has to be set again for each read.
    size = sizeof data;
    if (RegQueryValueExA(opened, "Plugin 19", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) !=
        ERROR_SUCCESS) {
      state.SkipWithError("the value was not read");
      break;
    }
    RegCloseKey(opened);
  }
  if (size != 12) state.SkipWithError("the value read is not the one written");
}
BENCHMARK(OpenAndReadValue);

// RegSetValueExW of `values` new values into the file, `perKey` to a key (so values / perKey keys). Each
// iteration starts from an empty file; the figure is the whole run.
void WriteValuesToFile(benchmark::State& state) {
  const int values = static_cast<int>(state.range(0)), perKey = static_cast<int>(state.range(1));
  const std::string file = BenchFile("write");
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(file);
    winsim::control::Reset();
    winsim::control::SetRegistryFile(file);
    state.ResumeTiming();
    HKEY key = nullptr;
    for (int i = 0; i < values; ++i) {
      // With 10,000 values and 100 to a key, this opens a new key at 0, 100, 200 and so on, "Key
      // 0" to "Key 99".
      if (i % perKey == 0) {
        RegCloseKey(key);
        key = CreateKey(HKEY_CURRENT_USER, "Software\\Bench\\Key " + std::to_string(i / perKey));
      }
      const std::string ascii = "Value " + std::to_string(i);
      // Widening byte by byte is correct because the name is plain ASCII.
      const std::u16string name(ascii.begin(), ascii.end());
      DWORD data = static_cast<DWORD>(i);
      if (RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                         sizeof data) != ERROR_SUCCESS) {
        state.SkipWithError("a value was not written");
        break;
      }
    }
    RegCloseKey(key);
  }
  // What another process reads back from the file.
  winsim::control::Reset();
  winsim::control::SetRegistryFile(file);
  std::string last = "Software\\Bench\\Key " + std::to_string((values - 1) / perKey);
  // The last key holds the remainder, or a full load when the division is even: 250 values at 100
  // to a key would leave 50 in "Key 2", while 10,000 at 100 leave 100 in "Key 99".
  DWORD expected = static_cast<DWORD>(values % perKey == 0 ? perKey : values % perKey);
  if (ValueCount(HKEY_CURRENT_USER, last) != expected) state.SkipWithError("the file lacks values written");
  state.counters["file bytes"] = static_cast<double>(std::filesystem::file_size(file));
  winsim::control::SetRegistryFile("");
  std::filesystem::remove(file);
}
BENCHMARK(WriteValuesToFile)
    ->Args({10000, 10000})
    ->Args({10000, 100})
    ->Args({1000, 1000})
    ->Unit(benchmark::kMillisecond);

// The first call on a large file reads it whole: `keys` keys of 10 values each.
void LoadLargeFile(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  const std::string file = BenchFile("load");
  {
    std::ofstream out(file, std::ios::binary);
    out << "Windows Registry Editor Version 5.00\n\n";
    for (int k = 0; k < keys; ++k) {
      out << "[HKEY_CURRENT_USER\\Software\\Large\\Key " << k << "]\n";
      for (int v = 0; v < 10; ++v) out << "\"Value " << v << "\"=\"Data of value " << v << "\"\n";
      out << "\n";
    }
  }
  // The last key written is the one checked, as a read that stopped early would miss it.
  const std::string last = "Software\\Large\\Key " + std::to_string(keys - 1);
  for (auto _ : state) {
    // Set again in each iteration, so that the call after it has the whole file to read.
    winsim::control::SetRegistryFile(file);
    if (ValueCount(HKEY_CURRENT_USER, last) != 10) {
      state.SkipWithError("the file was not read whole");
      break;
    }
  }
  // Iterations times file size, from which the library derives bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(file)));
  winsim::control::SetRegistryFile("");
  std::filesystem::remove(file);
}
BENCHMARK(LoadLargeFile)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Hostile shapes of file: a key 512 levels deep (the most Windows allows) and a 10 MB value. Each
// iteration reads the file whole and then changes one value, which writes the file.
void LoadAndChangeHostileFile(benchmark::State& state, bool deep) {
  const std::string file = BenchFile("hostile");
  std::string key = "Software\\Hostile";
  std::string text = "Windows Registry Editor Version 5.00\n\n";
  if (deep) {
    // The two levels of "Software\Hostile" and these 510 make 512. The one-digit names keep the
    // path short: 16 characters and 510 times 3 are 1546.
    for (int level = 0; level < 510; ++level) key += "\\k" + std::to_string(level % 10);
    text += "[HKEY_CURRENT_USER\\" + key + "]\n\"v\"=\"x\"\n";
  } else {
    // 10 << 20 is 10,485,760 characters in a single value.
    text += "[HKEY_CURRENT_USER\\" + key + "]\n\"v\"=\"" + std::string(10 << 20, 'x') + "\"\n";
  }
  for (auto _ : state) {
    state.PauseTiming();
    // Written afresh because the iteration before added a value to the file. The unnamed stream
    // closes at the end of the statement, so the text is on disk before the emulation reads it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    state.ResumeTiming();
    winsim::control::SetRegistryFile(file);
    HKEY opened = nullptr;
    DWORD data = 1;
    // Opening the key needs the file's contents, and setting "w" changes them, so a pass covers
    // both the read and the write.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS ||
        RegSetValueExA(opened, "w", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) !=
            ERROR_SUCCESS) {
      state.SkipWithError("the file was not read or not written");
      break;
    }
    RegCloseKey(opened);
  }
  winsim::control::SetRegistryFile("");
  // Named anew so that the count comes from the file; it must find two values, "v" from the text
  // and "w" from the loop.
  winsim::control::SetRegistryFile(file);
  if (ValueCount(HKEY_CURRENT_USER, key) != 2) state.SkipWithError("the change is not in the file");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  winsim::control::SetRegistryFile("");
  std::filesystem::remove(file);
}
BENCHMARK_CAPTURE(LoadAndChangeHostileFile, key_512_levels, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadAndChangeHostileFile, value_10_mb, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
