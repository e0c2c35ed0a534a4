// The COM identity of the tiny test server, shared by the server library and the tests that load it.
#pragma once

#include <winapi.h>

// A dual interface: Add answers a sum; Ping fires Pinged(value, "pong") to the event sinks.
struct ITiny : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) = 0;
  virtual HRESULT STDMETHODCALLTYPE Ping(LONG value) = 0;

 protected:
  ~ITiny() = default;
};
__CRT_UUID_DECL(ITiny, 0x5A0C3001, 0x4444, 0x4555, 0x86, 0x66, 0x77, 0x77, 0x88, 0x88, 0x99, 0x01)

// A second dual interface on the same object, with its own type description.
struct ITinyOther : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE Name(BSTR* name) = 0;

 protected:
  ~ITinyOther() = default;
};
__CRT_UUID_DECL(ITinyOther, 0x5A0C3005, 0x4444, 0x4555, 0x86, 0x66, 0x77, 0x77, 0x88, 0x88, 0x99, 0x05)

namespace tiny {
inline constexpr CLSID kClsid = {
    0x5A0C3002, 0x4444, 0x4555, {0x86, 0x66, 0x77, 0x77, 0x88, 0x88, 0x99, 0x02}};
inline constexpr IID kEvents = {0x5A0C3003, 0x4444, 0x4555, {0x86, 0x66, 0x77, 0x77, 0x88, 0x88, 0x99, 0x03}};
inline constexpr GUID kLibid = {0x5A0C3004, 0x4444, 0x4555, {0x86, 0x66, 0x77, 0x77, 0x88, 0x88, 0x99, 0x04}};
inline constexpr char kProgId[] = "QuillpostTest.Tiny";
inline constexpr char16_t kProgIdW[] = u"QuillpostTest.Tiny";
inline constexpr char kDescription[] = "QuillpostTest Tiny Object";
inline constexpr DISPID kDispidAdd = 1;
inline constexpr DISPID kDispidPing = 2;
inline constexpr DISPID kDispidPinged = 1;
inline constexpr DISPID kDispidName = 1;
}  // namespace tiny
