// Loads the plug-ins listed in OEAPI's registry key, as OEAPI does, and drives their start and shutdown.
#pragma once

#include <winapi.h>

#include <string>
#include <vector>

#include "qp/com/com_ptr.h"
#include "sim/Simulator.h"
#include "sim/host/HostLog.h"

namespace sim {

inline constexpr const char* kPluginListKey = "Software\\Nektra\\OEAPI\\Plugins";

struct PluginListEntry {
  std::string root;       // "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE"
  std::string valueName;  // e.g. "Quillpost (QuillpostOE.QuillpostOEClass)"
  std::string progId;     // the value's data
};

// The string values of the plug-in key, HKEY_CURRENT_USER first, then HKEY_LOCAL_MACHINE, each in the
// key's value order. Values of another type are skipped.
std::vector<PluginListEntry> ReadPluginList();

class PluginLoader {
 public:
  PluginLoader(Simulator& simulator, HostLog log);
  ~PluginLoader();  // releases plug-ins still held (no shutdown event: call Shutdown first)
  PluginLoader(const PluginLoader&) = delete;
  PluginLoader& operator=(const PluginLoader&) = delete;

  // Creates every listed ProgID (CLSCTX_INPROC_SERVER) and keeps the object; a ProgID listed twice is
  // created once; a failure is logged and skipped. Returns the number loaded.
  std::size_t Load();
  // OEAPI's init event on every init object the plug-ins created.
  void FireInit();
  // OEAPI's shutdown event, then the plug-ins released in load order, then CoFreeUnusedLibraries.
  void Shutdown();

  std::vector<std::string> Loaded() const;  // ProgIDs in load order
  std::size_t Count() const { return plugins_.size(); }

 private:
  struct Plugin {
    std::string progId;
    qp::com::ComPtr<IUnknown> object;
  };
  void Release();

  Simulator& simulator_;
  HostLog log_;
  std::vector<Plugin> plugins_;
  bool initFired_ = false;
};

}  // namespace sim
