// What the host does differently on the emulated desktop and on real Windows: time, dialogs, process image.
#pragma once

#include <winapi.h>

#include <optional>
#include <string>
#include <vector>

namespace sim::hostplatform {

// A message box the process has shown.
struct DialogRecord {
  std::string caption, text;  // UTF-8
  UINT type = 0;
  int answer = 0;
};

// Whether time is virtual (the emulation).
bool Emulated();
// Whether the message boxes of the process are recorded and answered (always on the emulation; on Windows
// those of the host's own thread).
bool DialogsRecorded();

// Lets `ms` of time pass on the calling thread, pumping its messages so that every timer period is seen.
void PassTime(DWORD ms);
// Dispatches everything the calling thread's queue holds now (a WM_QUIT stays pending).
void PumpMessages();

// The path GetModuleFileName(NULL) answers; false when the platform cannot change it.
bool SetProcessImagePath(const std::string& path);
// The file the registry lives in; false when the platform cannot change it.
bool SetRegistryFile(const std::string& path);
// Why the registry's file cannot be used (it names the file and line), or nothing.
std::optional<std::string> RegistryLoadError();

// The whole registry as a "Windows Registry Editor Version 5.00" text; nothing when the platform cannot
// give it.
std::optional<std::string> RegistryText();
// The answer for the next message box; false when dialogs cannot be answered in advance.
bool QueueDialogAnswer(int answer);
std::vector<DialogRecord> Dialogs();

}  // namespace sim::hostplatform
