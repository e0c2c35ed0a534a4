// Fault injection state of the simulated OEAPI.
#include "sim/Faults.h"

namespace sim {

void Faults::AnswerNothing(std::string operation) {
  nothing_.insert(std::move(operation));
}

bool Faults::AnswersNothing(std::string_view operation) const {
  return nothing_.find(operation) != nothing_.end();
}

void Faults::FailOperation(std::size_t n, HRESULT hr) {
  // Counted from now: after 5 operations, n = 2 arms number 7. Zero disarms.
  failAt_ = n ? operations_ + n : 0;
  failWith_ = hr;
}

std::optional<HRESULT> Faults::CountOperation() {
  // Counts first, so n = 1 hits the very next operation.
  if (++operations_ != failAt_) return std::nullopt;
  // Disarmed after one hit; later operations pass until FailOperation is called again.
  failAt_ = 0;
  ++injected_;
  return failWith_;
}

void Faults::FailCreation(const CLSID& clsid, HRESULT hr) {
  // Keeps one entry per class, so a repeated call replaces the result.
  for (auto& entry : creation_) {
    if (IsEqualGUID(entry.first, clsid)) {
      entry.second = hr;
      return;
    }
  }
  creation_.emplace_back(clsid, hr);
}

std::optional<HRESULT> Faults::CreationFailure(const CLSID& clsid) const {
  for (const auto& entry : creation_)
    if (IsEqualGUID(entry.first, clsid)) return entry.second;
  return std::nullopt;
}

void Faults::NoWindowInstance(long templateId, long msgWndId) {
  noInstance_.emplace(templateId, msgWndId);
}

bool Faults::HasNoWindowInstance(long templateId, long msgWndId) const {
  // An entry stored with window id 0 covers all windows of its template.
  return noInstance_.count({templateId, 0}) > 0 || noInstance_.count({templateId, msgWndId}) > 0;
}

void Faults::Clear() {
  nothing_.clear();
  creation_.clear();
  noInstance_.clear();
  operations_ = failAt_ = injected_ = 0;
  failWith_ = E_FAIL;
}

}  // namespace sim
