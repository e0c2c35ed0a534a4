// winsim test control: the folder of the host that stands for drive C: of the emulated system.
#pragma once

#include <string>

#include "winsim/types.h"

namespace winsim::control {

// The host folder for "C:\". Empty: there is no drive, every path is missing. The start value is the
// environment variable WINSIM_ROOT. Reset() binds it again and forgets kept attributes; it closes every
// open file and search.
WINSIM_EXPORT void SetFileSystemRoot(const std::string& hostFolder);
WINSIM_EXPORT std::string FileSystemRoot();

// The host path of a Windows path on drive C: (UTF-8, existing parts matched without regard to case);
// empty when there is no drive or the path is not on it.
WINSIM_EXPORT std::string HostPath(const std::string& windowsPath);

// Open file and search handles, for leak checks.
WINSIM_EXPORT std::size_t OpenFileCount();

}  // namespace winsim::control
