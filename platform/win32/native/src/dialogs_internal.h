// winsim: answering a message box or a dialog window (the responder, the queue, the record, the log).
#pragma once

#include "winsim/control.h"

namespace winsim::dialogs {

// Records, logs and answers; call without the desktop's lock (the responder may use windows).
int Answer(control::MessageBoxRecord record);

}  // namespace winsim::dialogs
