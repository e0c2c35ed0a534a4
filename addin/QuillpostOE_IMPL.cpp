// TAddInModule and the library's one class factory, made when the library is loaded.
#include "quillpost/QuillpostOE_IMPL.h"

#include "quillpost/QuillpostOEClass.h"
#include "quillpost/QuillpostOE_TLB.h"
#include "quillpost/zebOEFactory.h"
#include "vcl/ComServ.h"

namespace quillpost {

TAddInModule::TAddInModule(vcl::TComponent* owner) : zeb::TzebOECOMAddInModule(owner) {}

namespace {

const bool factoryCreated = [] {
  vcl::ComServer().AddFactory<TzebOEFactory>(kQuillpostOEClass, identity::QuillpostOEClassIdentity::Id,
                                             &TAddInModule::StaticClass());
  return true;
}();

}  // namespace
}  // namespace quillpost
