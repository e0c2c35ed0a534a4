// Records the events an OEAPI object fires (for tests and the host's `expect`): DISPID and integer arguments.
#pragma once

#include <winapi.h>

#include <functional>
#include <vector>

#include "qp/com/com.h"

namespace sim {

class EventRecorder {
 public:
  struct Event {
    DISPID dispid = 0;
    std::vector<long> args;
    bool operator==(const Event&) const = default;
  };
  // Advises a sink on source's connection point for eventIid (throws qp::com::ComError when refused).
  EventRecorder(IUnknown* source, REFIID eventIid)
      : sink_(qp::com::Make<qp::com::EventSink>(eventIid,
                                                [this](DISPID dispid, std::span<const VARIANT> args) {
                                                  Event e{dispid, {}};
                                                  for (const VARIANT& v : args)
                                                    e.args.push_back(v.vt == VT_I4 ? v.lVal : -9999);
                                                  events_.push_back(e);
                                                  if (onEvent) onEvent(e);
                                                })),
        connection_(source, eventIid, sink_.get()) {}
  ~EventRecorder() {
    connection_.Disconnect();
    sink_->Clear();
  }
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;

  const std::vector<Event>& Events() const { return events_; }
  std::vector<Event> Of(DISPID dispid) const {
    std::vector<Event> out;
    for (const auto& e : events_)
      if (e.dispid == dispid) out.push_back(e);
    return out;
  }
  void Clear() { events_.clear(); }
  // Runs inside the event, after it was recorded (for example to call back into the host).
  std::function<void(const Event&)> onEvent;

 private:
  std::vector<Event> events_;
  qp::com::ComPtr<qp::com::EventSink> sink_;
  qp::com::EventConnection connection_;
};

}  // namespace sim
