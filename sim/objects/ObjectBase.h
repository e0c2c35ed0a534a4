// Shared plumbing of the simulated OEAPI objects: the link to the simulator, IDispatch without type
// information, journaling, fault checks and the COM boundary.
#pragma once

#include <winapi.h>

#include <memory>
#include <string>

#include "qp/com/com.h"
#include "sim/Journal.h"

namespace sim {

class SimulatorState;

// Objects handed to the plug-in may outlive the simulator; they reach it through this link, which the
// simulator clears when it goes away.
struct Link {
  SimulatorState* state = nullptr;
};
using LinkPtr = std::shared_ptr<Link>;

// IDispatch without type information: the plug-in never asks the simulated objects for any.
template <class I>
class TypelessDispatch : public I {
 public:
  using ComInterface = I;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
};

// IDispatch of an object that is only called through its vtable: it knows no names.
template <class I>
class Dispatchless : public TypelessDispatch<I> {
 public:
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

// Out arguments are emptied before anything else happens.
template <class T>
bool ClearOne(T** out) {
  if (!out) return false;
  *out = nullptr;
  return true;
}
inline bool ClearOne(LONG* out) {
  if (!out) return false;
  *out = 0;
  return true;
}
template <class... Outs>
bool ClearOut(Outs... outs) {
  return (ClearOne(outs) && ...);
}

bool Journaled(SimulatorState& state, const JournalLine& line);  // records; false when it answers nothing

// Runs one OEAPI operation: journal, fault check, then body(state) inside the COM boundary.
template <class F>
HRESULT RunOp(const LinkPtr& link, const JournalLine& line, F&& body) noexcept {
  return qp::com::ComBoundary([&]() -> HRESULT {
    SimulatorState* state = link ? link->state : nullptr;
    if (!state) return E_UNEXPECTED;
    if (!Journaled(*state, line)) return S_OK;
    return body(*state);
  });
}

// A BSTR for an out argument.
inline BSTR NewBstr(const std::u16string& text) {
  return qp::com::ToBstr(text).release();
}

}  // namespace sim
