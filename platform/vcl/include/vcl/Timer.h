// TTimer: a component that fires OnTimer every Interval milliseconds on the thread that created it.
#pragma once

#include "vcl/Classes.h"
#include "vcl/Events.h"
#include "vcl/TypInfo.h"

namespace vcl {

// A system timer runs while Enabled, Interval is not 0, OnTimer is assigned and the component is neither
// being loaded nor designed. Changing Enabled or Interval, or assigning OnTimer, starts the period anew.
// The ticks arrive through the thread's message loop. An Exception raised by the handler goes to
// Application().HandleException; no exception leaves the tick.
class TTimer : public TComponent {
  VCL_CLASS(TTimer, TComponent)
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  bool Enabled() const noexcept { return enabled_; }
  void SetEnabled(bool enabled);
  unsigned Interval() const noexcept { return interval_; }  // milliseconds
  void SetInterval(unsigned interval);
  const TNotifyEvent& OnTimer() const noexcept { return onTimer_; }
  void SetOnTimer(const TNotifyEvent& event);

  // Whether a system timer is running now.
  bool Running() const noexcept { return id_ != 0; }

  static void DescribeClass(TClassBuilder<TTimer>& c);

 protected:
  // Fires OnTimer with this timer as Sender.
  virtual void Timer();
  void Loaded() override;

 private:
  friend struct TimerAccess;
  void UpdateTimer();
  void StopTimer() noexcept;

  bool enabled_ = true;
  unsigned interval_ = 1000;
  TNotifyEvent onTimer_;
  UINT_PTR id_ = 0;
};

}  // namespace vcl
