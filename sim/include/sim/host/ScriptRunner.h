// Runs a parsed oehost script against a host, and prints what the host shows.
#pragma once

#include <optional>
#include <string>

#include "sim/host/Host.h"
#include "sim/host/Script.h"

namespace sim {

// Runs every command in order; a failed expectation or a step that cannot be done is reported with its
// line and the run goes on. Returns 0 when everything held, 1 otherwise. A host still running at the end
// is shut down unless `shutdownAtEnd` is false.
int RunScript(Host& host, const Script& script, bool shutdownAtEnd = true);

// What `show` prints: part "" (everything) | menus | toolbars | folders | messages | windows | dialogs.
std::string ShowHost(Host& host, const std::string& part = "");
// One message window (its number as the script counts): fields, menus and toolbars.
std::string ShowMessageWindow(Host& host, int number);

// Menu captions and button captions as the script names them: "&File" matches "File", "Quillpost..."
// matches "Quillpost...     Ctrl+S" (the accelerator after a tab or two blanks is left out), any case.
bool CaptionMatches(const std::u16string& caption, const std::string& name);

// Folders by name ("Inbox") or by path, from the top folder ("Local Folders/Projects/Archive") or below it
// ("Projects/Archive"), in any case (SameTextAnyCase); nullopt if none.
std::optional<int> FindFolder(Simulator& simulator, const std::string& nameOrPath);

}  // namespace sim
