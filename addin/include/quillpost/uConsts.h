// The add-in's text constants.
#pragma once

namespace quillpost {

// The add-in's key below HKEY_CURRENT_USER and the value that marks an earlier start.
inline constexpr const char* kOptionsKeyPath = "Software\\Zebworks\\Quillpost for Outlook Express";
inline constexpr const char* kStartModeValue = "StartMode";

// The note the about box shows on the first start, in place of its default note.
inline constexpr const char16_t* kFirstStartNote =
    u"<p align=center>You can find the Quillpost add-in<br>at Otlook Express menu<br>"
    u"<b>Message->Quillpost...</b></p>";

}  // namespace quillpost
