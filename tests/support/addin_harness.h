// The add-in in the simulated host, in process, driven by user actions, with the add-in's invariants checked
// after every action. For tests, fuzzers and fault sweeps.
//
//   qp::harness::AddinHarness h;      // winsim reset, the host's windows and the sample store; no add-in yet
//   h.Start();                        // the add-in, and the host until its content shows
//   h.SelectFolder(2); h.SelectMessages({1});
//   long w = h.Command(Via::Menu);    // the copy's window, 0 when none opened
//   h.Close(w);
//   h.Stop();                         // shutdown, then what must have been released
//   EXPECT_THAT(h.Problems(), IsEmpty());
//
// The invariants (each problem is one line naming the step it was seen after):
// - every message the user had is there, unchanged but for its mark turned off, unless a step deleted it or
//   the user sent it on purpose;
// - a copy (a message neither the user nor the host made) goes only in a step that closed a message window
//   unsent, at most one per such window, and never once it was sent (a sent copy is then the user's);
// - the add-in's records: PendingProperty is null or one of Properties; a record awaiting its window is the
//   pending one; a record bound to a window names an open message window;
// - the registry differs from what it was before the add-in started only inside our own keys;
// - at Stop: no OEAPI object is alive, no hook and no open file is left, and windows, timers and pictures
//   are back to their counts before the add-in started.
// Actions never throw for an id the host does not know; they then do nothing and answer 0 / false.
#pragma once

#include <winapi.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sim/Simulator.h"
#include "sim/Store.h"
#include "vcl/System.h"

namespace sim {
class HostWindows;
}
namespace quillpost {
class TAddInModule;
}

namespace qp::harness {

// The sample store of sim/samples.
std::string SampleStorePath();

struct HarnessOptions {
  std::string storePath = SampleStorePath();  // empty: an empty store
  DWORD contentDelay = 300;                   // until the main window shows its content
  // Registry keys (and their sub-keys) the add-in may change, as DumpRegistry writes them.
  std::vector<std::string> ownKeys = {"HKEY_CURRENT_USER\\Software\\Zebworks\\Quillpost for Outlook Express"};
  // False: the add-in has started before (its marker is in the registry), so no about box.
  bool firstStart = true;
  // Milliseconds the host runs at the end of every action.
  DWORD stepTime = 10;
};

enum class Via { Menu, Button, Key };

class AddinHarness {
 public:
  // Resets winsim (an in-memory registry), initialises COM, makes the simulator with the store and the host's
  // main window. Throws what loading the store throws.
  explicit AddinHarness(HarnessOptions options = {});
  ~AddinHarness();  // Stop() if needed, then COM and winsim as they were
  AddinHarness(const AddinHarness&) = delete;
  AddinHarness& operator=(const AddinHarness&) = delete;

  // The add-in, then contentDelay + 200 ms of the host. Faults set on Sim() before apply from the start.
  void Start();
  // The host shuts the add-in down and closes its message windows; then the shutdown checks. Idempotent.
  void Stop();
  bool Running() const;

  // User actions; each runs the host for stepTime and checks the invariants.
  void SelectFolder(int folderId);
  void SelectMessages(const std::vector<int>& msgIds);
  // The command; answers the window it opened within 200 ms (0: none).
  long Command(Via via);
  long Open(int msgId);  // a read window, a compose window for an unsent message
  long Compose();        // a new empty compose window
  bool Edit(long msgWndId, const std::u16string& subject, const std::u16string& body);
  bool Send(long msgWndId);  // false: no such window, or the add-in cancelled
  bool Close(long msgWndId);
  int Receive(int folderId);  // the new message's id
  bool DeleteMessage(int msgId);
  int CreateFolder(int parentId, const std::u16string& name);  // the new folder's id
  bool RenameFolder(int folderId, const std::u16string& name);
  bool MoveFolder(int folderId, int newParentId);
  bool DeleteFolder(int folderId);  // with its sub-folders and messages
  void Run(DWORD ms);
  // A key pressed (with the modifiers asked, held for `repeats` auto-repeats) while `focus` has the focus.
  void Key(HWND focus, UINT vk, bool ctrl, bool shift, bool alt, int repeats = 0);
  // An OEAPI event with any arguments (Simulator::RaiseEvent). It must not report a change the invariants
  // would take for harm: a window closed or sent that is still open, a message gone that is there.
  void RaiseEvent(bool folderManager, DISPID dispid, const std::vector<long>& args);

  // What the invariants found so far, oldest first; empty when all held.
  const std::vector<std::string>& Problems() const { return problems_; }
  // Checks now (as every action does at its end); answers the problems this check found.
  std::vector<std::string> Check();

  // Open message windows, in the order they opened.
  std::vector<long> Windows() const;
  // Ids of the add-in's copies still in the store.
  std::vector<int> Copies() const;

  sim::Simulator& Sim() { return *simulator_; }
  sim::HostWindows& Host() { return *windows_; }
  quillpost::TAddInModule* Module();  // null before Start and after Stop
  int Steps() const { return step_; }
  // Every step's name, in order.
  const std::vector<std::string>& History() const { return history_; }

 private:
  struct Counts {
    std::size_t windows = 0, timers = 0, pictures = 0, files = 0, keys = 0;
  };
  template <class F>
  auto Step(const std::string& name, F&& action);
  void Snapshot(int msgId);  // the user's message as it is now
  void CheckMessages(std::vector<std::string>& out);
  void CheckRecords(std::vector<std::string>& out);
  void CheckRegistry(std::vector<std::string>& out);
  Counts Now() const;
  void Report(std::vector<std::string>& out, const std::string& line) const;

  HarnessOptions options_;
  std::unique_ptr<sim::Simulator> simulator_;
  std::unique_ptr<sim::HostWindows> windows_;
  vcl::TOwned<quillpost::TAddInModule> module_;
  bool comInitialised_ = false, stopped_ = false;

  // A user's message as it may be, and its packed bytes, which spare a comparison of the whole message
  // while they stay the same.
  struct Kept {
    sim::Message message;
    std::string packed;
  };
  std::map<int, Kept> user_;
  std::set<int> copies_;
  // What the current step does on purpose.
  std::set<int> deletedOnPurpose_;
  std::set<int> addedOnPurpose_;
  int closedUnsent_ = 0;
  std::string stepName_ = "start";
  int step_ = 0;

  std::string registryBefore_;         // as DumpRegistry wrote it at the last check
  std::uint64_t registryChanges_ = 0;  // RegistryChangeCount then
  Counts before_;
  std::vector<std::string> problems_;
  std::vector<std::string> history_;
};

}  // namespace qp::harness
