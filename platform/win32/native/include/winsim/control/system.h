// winsim test control: process image path, module names and message boxes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "winsim/types.h"

namespace winsim::control {

// The path GetModuleFileName(NULL) answers. Default: the environment variable WINSIM_PROCESS_IMAGE, else
// "C:\Program Files\Outlook Express\msimn.exe". ANSI (Windows-1252). Reset() restores the default.
WINSIM_EXPORT void SetProcessImagePath(const std::string& path);
WINSIM_EXPORT std::string ProcessImagePath();

// Makes GetModuleFileName of a library handle answer this path instead of the library's file path
// (an empty path removes the override).
WINSIM_EXPORT void SetModuleFileName(HMODULE module, const std::string& path);

// Message boxes: every MessageBoxA/W call is recorded and answered at once, never blocking.
struct MessageBoxRecord {
  HWND owner = nullptr;
  std::string caption;    // UTF-8
  std::string text;       // UTF-8
  UINT type = 0;          // MB_* flags as passed
  int answer = 0;         // the id returned to the caller
  HWND dialog = nullptr;  // a dialog window (below), still open while the responder runs; null: a message box
};
// The answer: the next queued answer if any, else the responder's result if one is set, else IDOK for an
// MB_OK box and the first button's id otherwise (IDOK, IDABORT, IDYES, IDYES, IDRETRY, IDCANCEL).
using MessageBoxResponder = std::function<int(const MessageBoxRecord&)>;
WINSIM_EXPORT void QueueMessageBoxAnswer(int answer);
WINSIM_EXPORT void SetMessageBoxResponder(MessageBoxResponder responder);  // empty function: none
WINSIM_EXPORT std::vector<MessageBoxRecord> MessageBoxes();                // in call order
WINSIM_EXPORT void ClearMessageBoxes();

// Dialog windows: a top-level window with WS_EX_DLGMODALFRAME is a dialog. The first time it is activated
// after being shown it is recorded like a message box (caption: its text; text: the texts of its descendants that have one,
// in creation order, joined by " | "; type 0) and answered the same way: WM_COMMAND with the answer's id
// (BN_CLICKED, lParam: its child of that id or NULL) is posted to it, as a user's Enter or Esc would send.
// Logged as: Dialog caption="..." text="..." answer=IDOK

// WINSIM_DIALOG_LOG=<file>: each message box is appended to the file as one readable line:
//   MessageBox caption="..." text="..." type=0x00000030 answer=IDOK
// (quotes, backslashes, CR and LF escaped as \" \\ \r \n). Other dialogs of the emulation use the same log.
WINSIM_EXPORT void AppendDialogLog(const std::string& line);

// Reset() clears the records, the queue and the responder, and restores the process image path.

}  // namespace winsim::control
