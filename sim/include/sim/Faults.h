// Fault injection in the simulated OEAPI: operations that answer nothing, class ids whose creation fails,
// message windows without an instance of a template object.
#pragma once

#include <winapi.h>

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

  // The class object of clsid answers hr (an error) from CreateInstance.
  void FailCreation(const CLSID& clsid, HRESULT hr = E_FAIL);
  std::optional<HRESULT> CreationFailure(const CLSID& clsid) const;

  // IOEMsgWnd.GetMenuItem / GetToolbar and IOEToolbar.GetButton on a window's instance answer nil for the
  // template object with this id; msgWndId 0 means in every window.
  void NoWindowInstance(long templateId, long msgWndId = 0);
  bool HasNoWindowInstance(long templateId, long msgWndId) const;

  void Clear();

 private:
  std::set<std::string, std::less<>> nothing_;
  std::vector<std::pair<CLSID, HRESULT>> creation_;
  std::set<std::pair<long, long>> noInstance_;
};

}  // namespace sim
