// Importing .eml files needs GMime, which only the native target has.
#include "sim/Store.h"

namespace sim {

Message ParseEml(const std::string&, const std::string& sourceName) {
  throw StoreError(sourceName + ": .eml import is not available in this build");
}

std::vector<int> ImportEmlDirectory(Store&, int, const std::string& directory, std::vector<std::string>*) {
  throw StoreError(directory + ": .eml import is not available in this build");
}

}  // namespace sim
