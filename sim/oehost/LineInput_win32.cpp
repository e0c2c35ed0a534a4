// The win32 host reads plain lines: it has no line editor.
#include <io.h>

#include <cstdio>

#include "LineInput.h"

namespace oehost {

bool StandardInputIsTerminal() {
  return _isatty(_fileno(stdin)) != 0;
}

std::unique_ptr<LineInput> OpenLineEditor(Completer, const std::string&) {
  return nullptr;
}

}  // namespace oehost
