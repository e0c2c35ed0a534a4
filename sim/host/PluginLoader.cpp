// OEAPI's plug-in loading: the registry list, creation by ProgID, init and shutdown, release in order.
#include "sim/host/PluginLoader.h"

#include <winapi.h>

#include <algorithm>
#include <cctype>

#include "qp/com/registry.h"
#include "qp/com/result.h"
#include "qp/com/strings.h"
#include "qp/com/unique.h"

namespace sim {
namespace {

// A missing key gives an empty list, not an error. Values that are not REG_SZ are passed over; the
// value's data is the ProgID, its name only labels the entry in the log.
std::vector<PluginListEntry> ReadRoot(HKEY root, const char* rootName) {
  std::vector<PluginListEntry> entries;
  qp::com::UniqueHKey key = qp::com::reg::TryOpenKey(root, kPluginListKey);
  if (!key) return entries;
  for (const auto& value : qp::com::reg::Values<char>(key.get()))
    if (value.type == REG_SZ) entries.push_back({rootName, value.name, *qp::com::reg::StringOf(value)});
  return entries;
}

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// unsigned char parameters matter because tolower is undefined for negative values.
bool SameProgId(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

// The user's entries come first, so when both roots list a ProgID, Load takes the user's and skips
// the machine's.
std::vector<PluginListEntry> ReadPluginList() {
  std::vector<PluginListEntry> list = ReadRoot(HKEY_CURRENT_USER, "HKEY_CURRENT_USER");
  std::vector<PluginListEntry> machine = ReadRoot(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE");
  list.insert(list.end(), machine.begin(), machine.end());
  return list;
}

PluginLoader::PluginLoader(Simulator& simulator, HostLog log) : simulator_(simulator), log_(std::move(log)) {}

// Only releases the plug-ins; the shutdown event is fired by Shutdown alone.
PluginLoader::~PluginLoader() {
  Release();
}

// One entry's failure is logged and the rest still load. A failed ProgID is not remembered, so a
// later entry with the same one is tried again. The result counts all plug-ins held, including
// those from an earlier call.
std::size_t PluginLoader::Load() {
  std::vector<PluginListEntry> list = ReadPluginList();
  if (list.empty() && log_) log_(std::string("host: no plug-ins listed under ") + kPluginListKey);
  for (const PluginListEntry& entry : list) {
    std::string where = entry.root + " \"" + entry.valueName + "\"";
    if (std::any_of(plugins_.begin(), plugins_.end(),
                    [&](const Plugin& p) { return SameProgId(p.progId, entry.progId); })) {
      if (log_) log_("host: plug-in " + entry.progId + " (" + where + ") is loaded already; skipped");
      continue;
    }
    CLSID clsid{};
    // An empty ProgID gets an error code here and so shares the failure path below.
    HRESULT hr = entry.progId.empty()
                     ? CO_E_CLASSSTRING
                     : CLSIDFromProgID(qp::com::Ole(qp::com::AnsiToWide(entry.progId)), &clsid);
    qp::com::ComPtr<IUnknown> object;
    if (SUCCEEDED(hr)) {
      hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUnknown), object.put_void());
      // Success without an object counts as failure, so plugins_ holds no null object at this
      // point.
      if (SUCCEEDED(hr) && !object) hr = E_POINTER;
    }
    if (FAILED(hr)) {
      if (log_)
        log_("host: plug-in " + (entry.progId.empty() ? std::string("\"\"") : entry.progId) + " (" + where +
             ") not loaded: " + qp::com::FormatHResult(hr));
      continue;
    }
    plugins_.push_back({entry.progId, std::move(object)});
    if (log_) log_("host: plug-in " + entry.progId + " loaded (" + where + ")");
  }
  return plugins_.size();
}

void PluginLoader::FireInit() {
  // Set before the call, so Shutdown still fires its event if FireInit throws partway.
  initFired_ = true;
  simulator_.FireInit();
  if (log_) log_("host: init fired (" + std::to_string(simulator_.InitObjectCount()) + " init objects)");
}

// Clearing initFired_ keeps a second call from firing shutdown again. The plug-ins hear of the
// shutdown while they are still held.
void PluginLoader::Shutdown() {
  if (initFired_) {
    simulator_.FireShutdown();
    if (log_) log_("host: shutdown fired");
    initFired_ = false;
  }
  Release();
  // Comes after Release because COM can unload a plug-in's DLL only once its objects are gone.
  CoFreeUnusedLibraries();
}

// Goes in load order. Each line is logged after the reset, so its count shows what that plug-in
// left behind.
void PluginLoader::Release() {
  for (Plugin& plugin : plugins_) {
    plugin.object.reset();
    // A plug-in that let go of OEAPI's init object leaves none behind.
    if (log_)
      log_("host: plug-in " + plugin.progId + " released (" + std::to_string(simulator_.InitObjectCount()) +
           " init objects left)");
  }
  plugins_.clear();
}

std::vector<std::string> PluginLoader::Loaded() const {
  std::vector<std::string> ids;
  for (const Plugin& plugin : plugins_) ids.push_back(plugin.progId);
  return ids;
}

}  // namespace sim
