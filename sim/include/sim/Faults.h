// Fault injection in the simulated OEAPI: operations that answer nothing, the n-th operation failing,
// class ids whose creation fails, message windows without an instance of a template object.
#pragma once

#include <winapi.h>

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

class Faults {
 public:
  // The operation (for example "IOEAPIObj.GetMenu" or "HostMenu.AddItem") answers S_OK without doing
  // anything; its out arguments are nil, 0 or the empty string.
  void AnswerNothing(std::string operation);
  bool AnswersNothing(std::string_view operation) const;
  bool SomeAnswerNothing() const noexcept { return !nothing_.empty(); }

  // Every operation (each call of a simulated OEAPI method, and each creation of an OEAPI class) is
  // counted. The n-th from now (1: the next one) fails once with hr instead of running; its out arguments
  // are nil, 0 or the empty string. n == 0 disarms.
  void FailOperation(std::size_t n, HRESULT hr = E_FAIL);
  std::size_t OperationCount() const { return operations_; }
  std::size_t InjectedFailures() const { return injected_; }
  // Counts one operation; the error it fails with when it is the armed one.
  std::optional<HRESULT> CountOperation();

  // The class object of clsid answers hr (an error) from CreateInstance.
  void FailCreation(const CLSID& clsid, HRESULT hr = E_FAIL);
  std::optional<HRESULT> CreationFailure(const CLSID& clsid) const;

  // IOEMsgWnd.GetMenuItem / GetToolbar and IOEToolbar.GetButton on a window's instance answer nil for the
  // template object with this id; msgWndId 0 means in every window.
  void NoWindowInstance(long templateId, long msgWndId = 0);
  bool HasNoWindowInstance(long templateId, long msgWndId) const;

  // Lifts every fault and clears the counts.
  void Clear();

 private:
  std::set<std::string, std::less<>> nothing_;
  std::vector<std::pair<CLSID, HRESULT>> creation_;
  std::set<std::pair<long, long>> noInstance_;
  std::size_t operations_ = 0;
  std::size_t failAt_ = 0;  // the operation number that fails, 0 when disarmed
  HRESULT failWith_ = E_FAIL;
  std::size_t injected_ = 0;
};

}  // namespace sim
