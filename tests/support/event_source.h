// An object with one connection point, for tests and benchmarks that fire events at sinks.
#pragma once

#include "qp/com/connection_point.h"
#include "qp/com/object.h"

namespace qp_testing {

class EventSource final : public qp::com::ComObject<EventSource, qp::com::ConnectionPointContainer> {
 public:
  explicit EventSource(REFIID eventIid) : point_(AddConnectionPoint(eventIid)) {}
  qp::com::ConnectionPoint& Events() noexcept { return point_; }

 private:
  ~EventSource() override = default;
  qp::com::ConnectionPoint& point_;
};

}  // namespace qp_testing
