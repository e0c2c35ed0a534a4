// Internals shared by the library's sources: component state access for the stored-form reader.
#pragma once

#include "vcl/Classes.h"

namespace vcl::detail {

extern thread_local bool gConstructingForReader;
void IncludeState(TComponent& c, TComponentStateFlag f);
void ExcludeState(TComponent& c, TComponentStateFlag f);
void CallLoaded(TComponent& c);
void SetReference(TComponent& c);

}  // namespace vcl::detail
