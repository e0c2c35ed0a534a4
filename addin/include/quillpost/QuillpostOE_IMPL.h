// TAddInModule: the Quillpost add-in module, built from its stored form forms/TAddInModule.dfm.
#pragma once

#include "zeb/AddInModule.h"

namespace quillpost {

class TAddInModule : public zeb::TzebOECOMAddInModule {
  VCL_CLASS(TAddInModule, zeb::TzebOECOMAddInModule)
 public:
  explicit TAddInModule(vcl::TComponent* owner);
};

}  // namespace quillpost
