// Shared plumbing of the simulated OEAPI objects: the link to the simulator, IDispatch without type
// information, journaling, fault checks and the COM boundary.
#pragma once

#include <winapi.h>

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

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

Journal& JournalOf(SimulatorState& state);
// The fault injected for a call: S_OK when it runs, S_FALSE when it answers nothing, or the error it fails
// with. Counts the call as one operation.
HRESULT InjectedFault(SimulatorState& state, const char* operation);

// How a call's arguments are written: integers as numbers, BSTR texts quoted, C strings as they stand
// (for "nil", "picture").
inline void AddArg(JournalLine& line, long long value) {
  line.Arg(value);
}
inline void AddArg(JournalLine& line, BSTR text) {
  line.Arg(qp::com::ToU16(text));
}
inline void AddArg(JournalLine& line, const char* raw) {
  line.Raw(raw);
}

// A call's journal line, kept as its operation and arguments until RunOp writes it inside the COM
// boundary: taking it allocates nothing, so a vtable method can hand it over before the wall.
template <class... Args>
class CallLine {
  static_assert((std::is_trivially_copyable_v<Args> && ...), "a journal argument must not allocate");

 public:
  CallLine(const char* operation, Args... args) noexcept : operation_(operation), args_(args...) {}
  const char* Operation() const { return operation_; }
  JournalLine Write() const {
    JournalLine line(operation_);
    std::apply([&line](const auto&... arg) { (AddArg(line, arg), ...); }, args_);
    return line;
  }

 private:
  const char* operation_;
  std::tuple<Args...> args_;  // integers, BSTRs and C strings only: they live as long as the call
};

template <class... Args>
CallLine<Args...> Line(const char* operation, Args... args) noexcept {
  return {operation, args...};
}

// Records a call's line, formatting it only when the journal is on, and answers its injected fault (see
// InjectedFault).
template <class L>
HRESULT Journaled(SimulatorState& state, const L& line) {
  if (Journal& journal = JournalOf(state); journal.Enabled()) journal.RecordCall(line.Write().Str());
  return InjectedFault(state, line.Operation());
}

// Runs one OEAPI operation wholly inside the COM boundary: journal line, fault check, then body(state).
// The out arguments were emptied before: a faulted call leaves them so.
template <class L, class F>
HRESULT RunOp(const LinkPtr& link, const L& line, F&& body) noexcept {
  return qp::com::ComBoundary([&]() -> HRESULT {
    SimulatorState* state = link ? link->state : nullptr;
    if (!state) return E_UNEXPECTED;
    const HRESULT fault = Journaled(*state, line);
    if (fault == S_FALSE) return S_OK;
    if (FAILED(fault)) return fault;
    return body(*state);
  });
}

// A BSTR for an out argument.
inline BSTR NewBstr(const std::u16string& text) {
  return qp::com::ToBstr(text).release();
}

}  // namespace sim
