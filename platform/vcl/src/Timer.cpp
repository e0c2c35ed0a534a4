// TTimer: runs a thread timer (SetTimer with a timer procedure) while the timer is enabled and useful.
#include "vcl/Timer.h"

#include <map>
#include <mutex>

#include "vcl/Forms.h"

namespace vcl {

// The timer procedure knows only the timer id; this table leads it back to the component.
struct TimerAccess {
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::map<UINT_PTR, TTimer*>& Timers() {
    static std::map<UINT_PTR, TTimer*> timers;
    return timers;
  }

  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    TTimer* timer = nullptr;
    {
      // The lock covers only the lookup. The event handler may change or stop the timer, and
      // StopTimer takes this same non-recursive mutex, so holding it during the call would
      // deadlock.
      std::lock_guard<std::mutex> lock(Mutex());
      auto it = Timers().find(id);
      if (it != Timers().end()) timer = it->second;
    }
    // A tick already queued when the timer was killed finds no entry and is dropped.
    if (!timer) return;
    // Nothing may unwind into the system's dispatching code, not even from the exception handler.
    const auto report = [timer](Exception& e) noexcept {
      try {
        Application().HandleException(timer, e);
      } catch (...) {
      }
    };
    try {
      timer->Timer();
    } catch (Exception& e) {
      report(e);
    } catch (std::exception& e) {
      Exception wrapped(e.what());
      report(wrapped);
    } catch (...) {
      Exception wrapped("External exception in a timer event");
      report(wrapped);
    }
  }
};

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() {
  enabled_ = false;
  StopTimer();
}

void TTimer::DescribeClass(TClassBuilder<TTimer>& c) {
  c.Property("Enabled", &TTimer::Enabled, &TTimer::SetEnabled).Default(true);
  c.Property("Interval", &TTimer::Interval, &TTimer::SetInterval).Default(1000);
  c.Property("OnTimer", &TTimer::OnTimer, &TTimer::SetOnTimer);
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  UpdateTimer();
}

void TTimer::SetInterval(unsigned interval) {
  if (interval == interval_) return;
  interval_ = interval;
  UpdateTimer();
}

void TTimer::SetOnTimer(const TNotifyEvent& event) {
  onTimer_ = event;
  UpdateTimer();
}

void TTimer::Timer() {
  if (onTimer_.Assigned()) onTimer_(this);
}

// UpdateTimer starts nothing while csLoading is set, so properties set during loading take effect
// through this call, made after the inherited one.
void TTimer::Loaded() {
  TComponent::Loaded();
  UpdateTimer();
}

// Does nothing when no timer runs, so repeated calls are harmless. Thread timers belong to the
// thread that created them, so this has to run there.
void TTimer::StopTimer() noexcept {
  if (!id_) return;
  KillTimer(nullptr, id_);
  std::lock_guard<std::mutex> lock(TimerAccess::Mutex());
  TimerAccess::Timers().erase(id_);
  id_ = 0;
}

// Any change replaces the timer and restarts the full interval: a new handler set 900 ms into a
// 1000 ms wait first fires 1000 ms later.
void TTimer::UpdateTimer() {
  StopTimer();
  TComponentState state = ComponentState();
  if (!enabled_ || interval_ == 0 || !onTimer_.Assigned() || state.Contains(csLoading) ||
      state.Contains(csDesigning) || state.Contains(csDestroying))
    return;
  // Without a window the system picks the id, and that id is the table key Tick receives. Ticks
  // arrive through this thread's message dispatch, so none can come before the entry is stored.
  UINT_PTR id = SetTimer(nullptr, 0, interval_, &TimerAccess::Tick);
  if (!id) throw Exception("Not enough timers available");
  std::lock_guard<std::mutex> lock(TimerAccess::Mutex());
  TimerAccess::Timers()[id] = this;
  id_ = id;
}

}  // namespace vcl
