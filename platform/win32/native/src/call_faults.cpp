// winsim: counting the program's registry and file calls and failing the n-th one of a kind.
#include "call_faults.h"

#include <array>
#include <mutex>

#include "registry_state.h"
#include "winsim/control.h"
#include "winsim/kernel.h"

namespace winsim::faults {
namespace {

// count and failAt share one scale, so an armed failAt stays above count until the failing call
// reaches it.
struct KindState {
  std::size_t count = 0;
  std::size_t failAt = 0;  // absolute call number that fails, 0 when disarmed
  DWORD error = 0;
  std::vector<std::string> names;
};

struct State {
  std::mutex mutex;
  std::array<KindState, 2> kinds;
  bool recording = false;
  std::size_t injected = 0;
};

// Built on first use, so callers running during static initialization already find a constructed
// state.
State& Calls() {
  static State state;
  return state;
}

// The caller holds s.mutex. The kind's numeric value is the array index, so it must be 0 or 1.
KindState& Of(State& s, control::CallKind kind) {
  return s.kinds[static_cast<std::size_t>(kind)];
}

void ResetCalls() {
  State& s = Calls();
  std::lock_guard lock(s.mutex);
  s.kinds = {};
  s.recording = false;
  s.injected = 0;
}

// The comma expression exists to run the registration during static initialization; the constant
// only holds its result.
[[maybe_unused]] const bool registered = (control::AddResetHandler(&ResetCalls), true);

}  // namespace

// An injected failure fires once: the matching call disarms it, and later calls run until FailCall
// arms another. The failing call is counted and recorded too.
DWORD Enter(control::CallKind kind, const char* name) {
  State& s = Calls();
  std::lock_guard lock(s.mutex);
  KindState& k = Of(s, kind);
  ++k.count;
  if (s.recording) k.names.emplace_back(name);
  if (k.failAt == 0 || k.count != k.failAt) return 0;
  k.failAt = 0;
  ++s.injected;
  return k.error;
}

// The last error is left untouched when the call is to run.
DWORD Files(const char* name) {
  const DWORD error = Enter(control::CallKind::Files, name);
  if (error) SetLastError(error);
  return error;
}

}  // namespace winsim::faults

namespace winsim::control {

std::size_t CallCount(CallKind kind) {
  auto& s = faults::Calls();
  std::lock_guard lock(s.mutex);
  return faults::Of(s, kind).count;
}

void ClearCallCounts() {
  auto& s = faults::Calls();
  std::lock_guard lock(s.mutex);
  for (auto& k : s.kinds) {
    // An armed failure keeps its place counted from now.
    if (k.failAt) k.failAt -= k.count;
    k.count = 0;
    k.names.clear();
  }
}

// Switching recording off keeps the names gathered so far; ClearCallCounts or a reset drops them.
void RecordCallNames(bool on) {
  auto& s = faults::Calls();
  std::lock_guard lock(s.mutex);
  s.recording = on;
}

std::vector<std::string> CallNames(CallKind kind) {
  auto& s = faults::Calls();
  std::lock_guard lock(s.mutex);
  return faults::Of(s, kind).names;
}

// n counts from the next call: with 5 calls made, n = 1 fails the 6th. n = 0 disarms, and an error
// of 0 becomes ERROR_ACCESS_DENIED because Enter uses 0 for "runs".
void FailCall(CallKind kind, std::size_t n, DWORD error) {
  auto& s = faults::Calls();
  std::lock_guard lock(s.mutex);
  auto& k = faults::Of(s, kind);
  k.failAt = n ? k.count + n : 0;
  k.error = error ? error : ERROR_ACCESS_DENIED;
}

std::size_t InjectedCallFailures() {
  auto& s = faults::Calls();
  std::lock_guard lock(s.mutex);
  return s.injected;
}

std::size_t OpenRegistryKeyCount() {
  return reg::Registry::Get().HandleCount();
}

}  // namespace winsim::control
