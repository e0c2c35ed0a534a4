// The tiny server's type library on the native target: the description the emulated LoadTypeLib reads.
#pragma once

#include "winsim/typelib_desc.h"

namespace tiny {

// Signatures in vtable order: Add(long, long) -> long at slot 7, Ping(long) at 8; ITinyOther::Name() -> BSTR
// at 7.
inline constexpr VARTYPE kAddParams[] = {VT_I4, VT_I4};
inline constexpr VARTYPE kPingParams[] = {VT_I4};
// Slots count from 0 through the inherited methods: IUnknown has 0 to 2, IDispatch 3 to 6, so an
// interface's first own method is 7. The last field is the result type: Add's LONG* sum is missing
// from kAddParams and appears here as VT_I4. A change to ITiny's methods or their order has to be
// repeated here.
inline constexpr winsim::MemberDescription kTinyMembers[] = {
    {kDispidAdd, u"Add", nullptr, INVOKE_FUNC, 7, kAddParams, VT_I4},
    {kDispidPing, u"Ping", nullptr, INVOKE_FUNC, 8, kPingParams, VT_EMPTY},
};
// Slot 7 and id 1 are the same as Add's; both are counted per interface, so they do not clash.
inline constexpr winsim::MemberDescription kOtherMembers[] = {
    {kDispidName, u"Name", nullptr, INVOKE_FUNC, 7, {}, VT_BSTR}};
inline constexpr winsim::MemberDescription kEventMembers[] = {{kDispidPinged, u"Pinged"}};
// Default appears twice: once for the interfaces the object implements, once with Source for the
// events it fires.
inline constexpr winsim::ImplementedType kCoclassInterfaces[] = {
    {__uuidof(ITiny), winsim::ImplFlag::Default},
    {__uuidof(ITinyOther), 0},
    {kEvents, winsim::ImplFlag::Default | winsim::ImplFlag::Source},
};
inline constexpr winsim::TypeDescription kTypes[] = {
    {winsim::TypeKind::Dispatch,
     __uuidof(ITiny),
     u"ITiny",
     u"Tiny test interface",
     winsim::TypeFlag::Dual | winsim::TypeFlag::OleAutomation | winsim::TypeFlag::Dispatchable,
     1,
     0,
     {},
     kTinyMembers},
    {winsim::TypeKind::Dispatch,
     __uuidof(ITinyOther),
     u"ITinyOther",
     u"Tiny test interface, the other one",
     winsim::TypeFlag::Dual | winsim::TypeFlag::OleAutomation | winsim::TypeFlag::Dispatchable,
     1,
     0,
     {},
     kOtherMembers},
    {winsim::TypeKind::Dispatch, kEvents, u"DTinyEvents", u"Tiny test events", 0, 1, 0, {}, kEventMembers},
    {winsim::TypeKind::CoClass,
     kClsid,
     u"Tiny",
     u"QuillpostTest Tiny Object",
     winsim::TypeFlag::CanCreate,
     1,
     0,
     kCoclassInterfaces,
     {}},
};
inline constexpr winsim::TypeLibDescription kLibrary = {
    kLibid, u"QuillpostTest", u"QuillpostTest Library", 1, 0, 0, 0, kTypes};

}  // namespace tiny
