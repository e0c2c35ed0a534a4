// winsim internal: Windows paths on drive C: to host paths, for the file and shell-folder functions.
#pragma once

#include <string>
#include <string_view>

namespace winsim::files {

// The host path (UTF-8) of a Windows path on C:, existing parts matched without regard to case; empty when
// there is no drive or the path is elsewhere.
std::string Resolve(std::u16string_view windowsPath);
// Creates the missing folders of a host path below the drive; false when one cannot be made.
bool MakeFolders(const std::string& hostPath);

}  // namespace winsim::files
