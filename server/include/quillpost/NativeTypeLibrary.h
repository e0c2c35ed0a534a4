// The native stand-in for the type library of a plug-in library: one dual interface and the coclass that
// has it as its default, described from the identity constants generated from the library's IDL.
#pragma once

#include <array>

#include "winsim/typelib_desc.h"

namespace quillpost {

// Library, Interface, CoClass: the generated <Name>Identity structs of the IDL.
template <class Library, class Interface, class CoClass>
struct NativeTypeLibrary {
  static constexpr WORD kDualInterface =
      winsim::TypeFlag::Dual | winsim::TypeFlag::OleAutomation | winsim::TypeFlag::Dispatchable;
  static constexpr std::array<winsim::ImplementedType, 1> kCoClassInterfaces = {
      winsim::ImplementedType{Interface::Id, winsim::ImplFlag::Default}};
  static constexpr std::array<winsim::TypeDescription, 2> kTypes = {
      winsim::TypeDescription{winsim::TypeKind::Dispatch, Interface::Id, Interface::NameW,
                              Interface::HelpStringW, kDualInterface, Interface::MajorVersion,
                              Interface::MinorVersion},
      winsim::TypeDescription{winsim::TypeKind::CoClass, CoClass::Id, CoClass::NameW, CoClass::HelpStringW,
                              winsim::TypeFlag::CanCreate, CoClass::MajorVersion, CoClass::MinorVersion,
                              kCoClassInterfaces},
  };
  static constexpr winsim::TypeLibDescription kLibrary{
      Library::Id, Library::NameW, Library::HelpStringW, Library::MajorVersion, Library::MinorVersion, 0,
      0,           kTypes};

  // The answer of the library's WinsimTypeLibrary export: TYPELIB 1 is the only one.
  static const winsim::TypeLibDescription* Resource(int index) noexcept {
    return index == 1 ? &kLibrary : nullptr;
  }
};

}  // namespace quillpost
