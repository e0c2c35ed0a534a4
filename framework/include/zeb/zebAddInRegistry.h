// TAddInRegistry: the framework's registry accessor, the platform's registry class under the framework's
// name.
#pragma once

#include "vcl/Registry.h"

namespace zeb {

class TAddInRegistry : public vcl::TRegistry {
 public:
  using vcl::TRegistry::TRegistry;
};

}  // namespace zeb
