// The browser control's HTML document as a message window hands it out (IOEMsgWnd.GetHTMLDocument).
//
// Only the interface ids and the IDispatch part are declared: the document's body element and the element's
// outer HTML are read through IDispatch (GetIDsOfNames with the member names below, then Invoke with
// DISPATCH_PROPERTYGET). That reaches the real browser control on Windows and the simulator's document alike,
// without depending on the long method tables of the browser's own declarations.
#pragma once

#include <winapi.h>

namespace oeapi {

inline constexpr GUID IID_IHTMLDocument2 = {
    0x332C4425, 0x26CB, 0x11D0, {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}};
inline constexpr GUID IID_IHTMLElement = {
    0x3050F1FF, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};

// Member names for GetIDsOfNames (convert with qp::com::Ole).
inline constexpr char16_t kHTMLDocumentBodyName[] =
    u"body";  // document property: the body element (VT_DISPATCH)
inline constexpr char16_t kHTMLElementOuterHTMLName[] = u"outerHTML";  // element property: BSTR

// The document's dispatch face under its own interface id; a document answers it from QueryInterface.
struct HTMLDocument2Dispatch : IDispatch {
 protected:
  ~HTMLDocument2Dispatch() = default;
};
// A document element's dispatch face under its own interface id.
struct HTMLElementDispatch : IDispatch {
 protected:
  ~HTMLElementDispatch() = default;
};

}  // namespace oeapi

// clang-format off
__CRT_UUID_DECL(oeapi::HTMLDocument2Dispatch, 0x332C4425, 0x26CB, 0x11D0, 0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19)
__CRT_UUID_DECL(oeapi::HTMLElementDispatch,   0x3050F1FF, 0x98B5, 0x11CF, 0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B)
// clang-format on
