// Interfaces and a counting fake shared by the com tests.
#pragma once

#include <winapi.h>

struct ITestA : IUnknown {
  virtual LONG STDMETHODCALLTYPE A() = 0;

 protected:
  ~ITestA() = default;
};
__CRT_UUID_DECL(ITestA, 0x5A0C0001, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01)

struct ITestB : IUnknown {
  virtual LONG STDMETHODCALLTYPE B() = 0;

 protected:
  ~ITestB() = default;
};
__CRT_UUID_DECL(ITestB, 0x5A0C0002, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x02)

// A dual-style interface: derives from IDispatch.
struct ITestDual : IDispatch {
  virtual LONG STDMETHODCALLTYPE Dual() = 0;

 protected:
  ~ITestDual() = default;
};
__CRT_UUID_DECL(ITestDual, 0x5A0C0003, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x03)

// Not implemented by anything.
struct ITestMissing : IUnknown {
 protected:
  ~ITestMissing() = default;
};
__CRT_UUID_DECL(ITestMissing, 0x5A0C0004, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x04)

// A plain, hand-written object with exact counters, for checking what ComPtr does to reference counts.
// It lives on the stack of the test; reaching zero references is recorded, not acted on.
class CountingObject final : public ITestA, public ITestB {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    ++queries;
    *ppv = nullptr;
    if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(ITestA)))
      *ppv = static_cast<ITestA*>(this);
    else if (IsEqualIID(riid, __uuidof(ITestB)))
      *ppv = static_cast<ITestB*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    ++addRefs;
    return static_cast<ULONG>(++refs);
  }
  ULONG STDMETHODCALLTYPE Release() override {
    ++releases;
    return static_cast<ULONG>(--refs);
  }
  LONG STDMETHODCALLTYPE A() override { return 1; }
  LONG STDMETHODCALLTYPE B() override { return 2; }

  long refs = 0;
  int addRefs = 0;
  int releases = 0;
  int queries = 0;
};
