// Packing a message's content into the bytes the store keeps (read back by StoredMessage).
#pragma once

#include <string>

#include "sim/Store.h"

namespace sim {

// Append the packed form; a StoreError for a part without a handle.
void PackMessage(std::string& out, const Message& message);
void PackMessage(std::string& out, const Store::RawMessage& message);

}  // namespace sim
