// The simulated mail client's start-up and shutdown order and the run's output.
#include "sim/host/Host.h"

#include <ostream>

#include "sim/CaseFold.h"
#include "sim/Text.h"
#include "sim/host/HostPlatform.h"
#include "sim/host/RegistryChanges.h"

namespace sim {

// Runs a simulated mail client around a simulator, its windows and a plug-in loader, all of which
// report through Print. Start creates the main window, loads and initialises the plug-ins, then
// shows the window; Shutdown releases the plug-ins and reports what they left behind. Each takes
// effect once, and the destructor shuts down a host that is still running.
Host::Host(HostOptions options) : options_(std::move(options)) {
  SimulatorOptions simOptions;
  simOptions.processName = options_.processName;
  simulator_ = std::make_unique<Simulator>(simOptions);
  // The callbacks capture this, so the host must stay at its address while its parts live.
  HostLog log = [this](const std::string& line) { Print(line); };
  windows_ = std::make_unique<HostWindows>(*simulator_, log, options_.contentDelay);
  plugins_ = std::make_unique<PluginLoader>(*simulator_, log);
  simulator_->SetPluginChangeLog([this](const std::string& line) { Print("host: " + line); });
  simulator_->RegisterClassObjects();
}

Host::~Host() {
  try {
    if (Running()) Shutdown();
  } catch (...) {
    // Nothing may leave a destructor; the plug-ins are released below in any case.
  }
  // The simulator closes its message windows before the host's main window, their owner, goes.
  plugins_.reset();
  simulator_.reset();
  windows_.reset();
}

std::string Host::MainCaption() const {
  return SameTextAnyCase(options_.processName, "winmail.exe") ? "Windows Mail" : "Outlook Express";
}

void Host::Start() {
  if (started_) return;
  started_ = true;
  windows_->Create(MainCaption());
  simulator_->SetMainWindow(windows_->MainWindow());
  Print("host: main window \"" + MainCaption() + "\" created");
  // Taken before the plug-ins load, so that changes they make while loading show up in the
  // comparison at shutdown.
  if (options_.reportRegistryChanges) registryAtStart_ = hostplatform::RegistryText();
  plugins_->Load();
  plugins_->FireInit();
  windows_->Show();
  Settle();
}

void Host::Shutdown() {
  if (!Running()) return;
  // Set before the work starts, so it holds even if a later step throws.
  shutDown_ = true;
  plugins_->Shutdown();
  // Messages still queued are handled before the held objects are counted.
  hostplatform::PumpMessages();
  if (const std::size_t held = simulator_->HandedOutObjectCount())
    Print("host: " + std::to_string(held) + " OEAPI objects still held after the plug-ins were released");
  // The comparison needs both snapshots; without reportRegistryChanges the first is missing and
  // nothing is printed.
  if (const auto now = hostplatform::RegistryText(); now && registryAtStart_)
    for (const RegistryKeyChange& change : RegistryKeyChanges(*registryAtStart_, *now))
      Print(std::string("host: registry key ") + KindName(change.kind) +
            (change.hasValues ? "" : " (no values)") + ": " + change.key);
  Print("host: shut down");
}

void Host::Wait(DWORD ms) {
  hostplatform::PassTime(ms);
  windows_->SyncMessageWindows();
}

void Host::Settle() {
  hostplatform::PumpMessages();
  windows_->SyncMessageWindows();
}

void Host::Print(const std::string& line, bool searchable) {
  // A line that is not searchable goes to the echo stream only and is kept out of output_.
  if (searchable) {
    output_ += line;
    output_ += '\n';
  }
  if (options_.echo) *options_.echo << line << '\n' << std::flush;
}

}  // namespace sim
