// The simulated mail client as a whole: the simulator's core, the host's windows, the plug-in loader and
// the run's output.
#pragma once

#include <winapi.h>

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "sim/Simulator.h"
#include "sim/host/HostWindows.h"
#include "sim/host/PluginLoader.h"

namespace sim {

struct HostOptions {
  std::string processName = "msimn.exe";  // decides the main window's caption
  DWORD contentDelay = HostWindows::kDefaultContentDelay;
  std::ostream* echo = nullptr;  // every output line is also written here as it comes
  bool reportRegistryChanges =
      false;  // at shutdown, the keys changed since start-up (where the platform tells)
};

class Host {
 public:
  explicit Host(HostOptions options = {});  // registers the simulator's class objects
  ~Host();                                  // shuts down when still running
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  Simulator& GetSimulator() { return *simulator_; }
  HostWindows& Windows() { return *windows_; }
  PluginLoader& Plugins() { return *plugins_; }

  // Main window (hidden) handed to the simulator, plug-ins loaded, init fired, main window shown; the
  // content appears after the content delay. Once per host.
  void Start();
  // Shutdown fired, plug-ins released. The windows stay until the host is destroyed.
  void Shutdown();
  bool Started() const { return started_; }
  bool Running() const { return started_ && !shutDown_; }

  // Lets virtual time pass (messages and timers pumped), then numbers new message windows.
  void Wait(DWORD ms);
  // Pumps what is queued and numbers new message windows; run after every action.
  void Settle();

  // "Outlook Express", or "Windows Mail" in winmail.exe.
  std::string MainCaption() const;
  // Every line goes to the echo stream; `searchable` lines also to Output(), which `expect output` reads
  // (the script's own trace, echo texts and expectation results are not searchable).
  void Print(const std::string& line, bool searchable = true);
  const std::string& Output() const { return output_; }

 private:
  HostOptions options_;
  std::string output_;
  std::unique_ptr<Simulator> simulator_;
  std::unique_ptr<HostWindows> windows_;
  std::unique_ptr<PluginLoader> plugins_;
  std::optional<std::string> registryAtStart_;  // before the plug-ins are loaded, where the platform gives it
  bool started_ = false;
  bool shutDown_ = false;
};

}  // namespace sim
