// TQuillpostOEClass: the add-in's COM class (coclass QuillpostOEClass), a TzebOEAddin with its own dual
// interface IQuillpostOEClass as the default one.
#pragma once

#include "quillpost/QuillpostOE_TLB.h"
#include "quillpost/zebOEAddin.h"
#include "vcl/ComObj.h"

namespace quillpost {

class TQuillpostOEClass final : public vcl::TAutoObjectOf<TQuillpostOEClass, TzebOEAddin, IQuillpostOEClass> {
 public:
  TQuillpostOEClass() = default;

 private:
  ~TQuillpostOEClass() override = default;
};

inline constexpr vcl::TComClass kQuillpostOEClass = vcl::ComClassOf<TQuillpostOEClass>("TQuillpostOEClass");

}  // namespace quillpost
