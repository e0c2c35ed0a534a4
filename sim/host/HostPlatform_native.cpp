// The host on the emulated desktop: virtual time, recorded message boxes, a settable process image.
#include "sim/host/HostPlatform.h"

#include <winsim/control.h>

namespace sim::hostplatform {

bool Emulated() {
  return true;
}

// Pumps on both sides of the run: the first pump handles what is already waiting before virtual
// time moves on, the second what is waiting once it has.
void PassTime(DWORD ms) {
  winsim::control::PumpMessages();
  winsim::control::RunFor(ms);
  winsim::control::PumpMessages();
}

void PumpMessages() {
  winsim::control::PumpMessages();
}

// True tells the caller that the path was handed on; the real-Windows host returns false here,
// since it keeps the image Windows started.
bool SetProcessImagePath(const std::string& path) {
  winsim::control::SetProcessImagePath(path);
  return true;
}

bool SetRegistryFile(const std::string& path) {
  winsim::control::SetRegistryFile(path);
  return true;
}

std::optional<std::string> RegistryLoadError() {
  return winsim::control::RegistryLoadError();
}

std::optional<std::string> RegistryText() {
  return winsim::control::DumpRegistry();
}

bool DialogsRecorded() {
  return true;
}

bool QueueDialogAnswer(int answer) {
  winsim::control::QueueMessageBoxAnswer(answer);
  return true;
}

// Builds a new vector at each call, so the caller's list does not grow with later boxes.
std::vector<DialogRecord> Dialogs() {
  std::vector<DialogRecord> dialogs;
  for (const auto& box : winsim::control::MessageBoxes())
    dialogs.push_back({box.caption, box.text, box.type, box.answer});
  return dialogs;
}

}  // namespace sim::hostplatform
