// winsim test control: the emulated registry's faults, contents and backing file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "winsim/types.h"

namespace winsim::control {

// What a refused key path turns away with ERROR_ACCESS_DENIED. A refusal covers the key and every key below
// it; an empty path refuses the whole root.
enum class RegistryRefusal : unsigned {
  None = 0,
  Create = 1,  // RegCreateKeyEx on the key (even when it exists), as for a user without rights
  Write = 2,   // setting or deleting values, deleting the key; opening still works
  Open = 4,    // RegOpenKeyEx with any access
  All = 7,
};
constexpr RegistryRefusal operator|(RegistryRefusal a, RegistryRefusal b) {
  return static_cast<RegistryRefusal>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool operator&(RegistryRefusal a, RegistryRefusal b) {
  return (static_cast<unsigned>(a) & static_cast<unsigned>(b)) != 0;
}

// root: HKEY_CLASSES_ROOT, HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE; path: backslash-separated, ANSI
// (Windows-1252), case-insensitive. RegistryRefusal::None lifts the refusal of that path.
WINSIM_EXPORT void RefuseRegistryKey(HKEY root, const std::string& path, RegistryRefusal what);
WINSIM_EXPORT void ClearRegistryRefusals();

// Deletes every key and value (and rewrites the backing file when there is one).
WINSIM_EXPORT void ClearRegistry();

// The whole registry, or one key with its subtree, in the "Windows Registry Editor Version 5.00" text
// format (UTF-8). ExportRegistryKey gives nothing when the key does not exist. The machine's classes
// (HKEY_LOCAL_MACHINE\Software\Classes) are written, and exported, as HKEY_CLASSES_ROOT sections, and a text
// may name them either way; the user's classes stay below HKEY_CURRENT_USER. Through the registry functions
// HKEY_CLASSES_ROOT shows the user's classes over the machine's, and new keys go to the machine's.
WINSIM_EXPORT std::string DumpRegistry();
WINSIM_EXPORT std::optional<std::string> ExportRegistryKey(HKEY root, const std::string& path);
// Grows with every call that may change the registry (whether or not it did) and whenever the backing file
// is bound or read again: while it stands still, the contents, and so DumpRegistry, are the same.
WINSIM_EXPORT std::uint64_t RegistryChangeCount();

// Replaces the registry's contents with a text in that format. On a malformed text the registry is left
// unchanged and the error ("line N: ...") is returned; so is the backing file's error while it is malformed.
WINSIM_EXPORT std::optional<std::string> ImportRegistryText(const std::string& text);

// The backing file. Empty: the registry lives in memory only. Setting a file reads it at the next registry
// call (a missing file is an empty registry); every change is in the file when its call returns (appended as
// a section that overrides what stands before it; the file is rewritten compact, temp file + rename, when
// small or when the appended part outgrows the rest), and what another process changed since the file was
// last read is read before the next call. The start value is the environment variable WINSIM_REGISTRY.
WINSIM_EXPORT void SetRegistryFile(const std::string& path);
WINSIM_EXPORT std::string RegistryFile();

// Why the backing file cannot be used ("registry file 'F', line N: reason"), or nothing when it can. While
// the file is malformed every registry call answers ERROR_BADDB, and the file is neither read into the
// registry nor written: programs report this and stop, and the user mends the file.
WINSIM_EXPORT std::optional<std::string> RegistryLoadError();

// Reset() (winsim/control.h) empties the in-memory registry, closes every handle, lifts every refusal and
// binds the file that WINSIM_REGISTRY names at that moment (read at the next call), without touching any
// file.

}  // namespace winsim::control
