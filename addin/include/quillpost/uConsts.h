// The add-in's text constants.
#pragma once

namespace quillpost {

// The position of the "Message" entry among the main window's menu bar entries.
inline constexpr int kMessageMenuPosition = 4;

// The command's only message: the host shows a selection that OEAPI never reported to the add-in.
inline constexpr const char16_t* kMessageBoxCaption = u"Quillpost for Outlook Express";
inline constexpr const char16_t* kSelectionOutOfReachText =
    u"Some third-party tool or add-on prevents the \"Quillpost for Outlook Express\" from running correctly!";

// The add-in's key below HKEY_CURRENT_USER and the value that marks an earlier start.
inline constexpr const char* kOptionsKeyPath = "Software\\Zebworks\\Quillpost for Outlook Express";
inline constexpr const char* kStartModeValue = "StartMode";

// The note the about box shows on the first start, in place of its default note.
inline constexpr const char16_t* kFirstStartNote =
    u"<p align=center>You can find the Quillpost add-in<br>at Otlook Express menu<br>"
    u"<b>Message->Quillpost...</b></p>";

// The about box's pages and what its version label shows for a library without a version resource.
inline constexpr const char* kHomePageURL = "https://www.zebworks.com/quillpost/";
inline constexpr const char* kSupportURL = "https://www.zebworks.com/support/";
inline constexpr const char* kUnknownVersionText = "unknown";

}  // namespace quillpost
