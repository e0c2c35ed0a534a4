// The kind of a message window: OEAPI reports 1 for a read window and 2 for a compose window.
#pragma once

#include <cstdint>

namespace zeb {

enum TzebOEInspectorBarType : std::uint8_t { ibtMailRead, ibtMailCompose };

}  // namespace zeb
