// The library's type library on the native target, described from the same identity as the IDL.
#include <array>

#include "qp/com/server.h"
#include "quillpost/QuillpostOE_TLB.h"
#include "winsim/typelib_desc.h"

namespace {

using namespace quillpost::identity;

constexpr WORD kDualInterface =
    winsim::TypeFlag::Dual | winsim::TypeFlag::OleAutomation | winsim::TypeFlag::Dispatchable;

constexpr std::array<winsim::ImplementedType, 1> kCoClassInterfaces = {
    winsim::ImplementedType{IQuillpostOEClassIdentity::Id, winsim::ImplFlag::Default}};

const std::array<winsim::TypeDescription, 2> kTypes = {
    winsim::TypeDescription{winsim::TypeKind::Dispatch, IQuillpostOEClassIdentity::Id,
                            IQuillpostOEClassIdentity::NameW, IQuillpostOEClassIdentity::HelpStringW,
                            kDualInterface, IQuillpostOEClassIdentity::MajorVersion,
                            IQuillpostOEClassIdentity::MinorVersion},
    winsim::TypeDescription{winsim::TypeKind::CoClass, QuillpostOEClassIdentity::Id,
                            QuillpostOEClassIdentity::NameW, QuillpostOEClassIdentity::HelpStringW,
                            winsim::TypeFlag::CanCreate, QuillpostOEClassIdentity::MajorVersion,
                            QuillpostOEClassIdentity::MinorVersion, kCoClassInterfaces},
};

const winsim::TypeLibDescription kLibrary{QuillpostOEIdentity::Id,
                                          QuillpostOEIdentity::NameW,
                                          QuillpostOEIdentity::HelpStringW,
                                          QuillpostOEIdentity::MajorVersion,
                                          QuillpostOEIdentity::MinorVersion,
                                          0,
                                          0,
                                          kTypes};

}  // namespace

QP_COM_EXPORT const winsim::TypeLibDescription* WinsimTypeLibrary(int index) {
  return index == 1 ? &kLibrary : nullptr;
}
