// Tests of emulated timers on the virtual clock: due times, coalescing, replacing, killing, Sleep,
// GetMessage.
#include <gtest/gtest.h>

#include <vector>

#include <winapi.h>
#include "winsim/control.h"

namespace {

namespace ctl = winsim::control;

struct Tick {
  HWND hwnd;
  UINT_PTR id;
  DWORD time;  // GetTickCount when it was handled
};
std::vector<Tick> windowTicks;
std::vector<Tick> procTicks;
std::vector<Tick> otherProcTicks;

LRESULT CALLBACK TimerWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER) windowTicks.push_back({hwnd, wParam, GetTickCount()});
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void CALLBACK RecordingTimerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD time) {
  EXPECT_EQ(msg, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(time, GetTickCount());
  procTicks.push_back({hwnd, id, time});
}

void CALLBACK OtherTimerProc(HWND hwnd, UINT, UINT_PTR id, DWORD time) {
  otherProcTicks.push_back({hwnd, id, time});
}

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctl::Reset();
    windowTicks.clear();
    procTicks.clear();
    otherProcTicks.clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = TimerWindowProc;
    wc.lpszClassName = "QpTimers";
    ASSERT_NE(RegisterClassA(&wc), 0);
    window_ =
        CreateWindowExA(0, "QpTimers", "", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { ctl::Reset(); }

  // Advances the clock by `ms`, pumps, and answers how many window ticks that gave.
  static size_t Step(DWORD ms) {
    size_t before = windowTicks.size();
    ctl::AdvanceTime(ms);
    ctl::PumpMessages();
    return windowTicks.size() - before;
  }

  HWND window_ = nullptr;
};

TEST_F(TimerTest, AWindowTimerFiresWhenDueOncePerPeriodAndStopsWhenKilled) {
  EXPECT_EQ(SetTimer(window_, 7, 100, nullptr), 7u);
  struct Row {
    DWORD advance;
    size_t ticks;
  } rows[] = {
      {99, 0},   // t=99: not yet
      {1, 1},    // t=100
      {350, 1},  // t=450: the periods that passed unread coalesce into one message
      {49, 0},   // t=499: the period keeps its phase (next due at 500)
      {1, 1},    // t=500
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(GetTickCount() + r.advance);
    EXPECT_EQ(Step(r.advance), r.ticks);
  }
  ASSERT_EQ(windowTicks.size(), 3u);
  EXPECT_EQ(windowTicks[0].id, 7u);
  EXPECT_EQ(windowTicks[0].hwnd, window_);
  EXPECT_EQ(windowTicks[0].time, 100u);

  EXPECT_TRUE(KillTimer(window_, 7));
  EXPECT_EQ(Step(1000), 0u);
  EXPECT_FALSE(KillTimer(window_, 7));
  EXPECT_EQ(ctl::TimerCount(), 0u);
}

TEST_F(TimerTest, RunForDeliversEveryPeriodAtItsTime) {
  SetTimer(window_, 1, 100, nullptr);
  ctl::RunFor(1000);
  ASSERT_EQ(windowTicks.size(), 10u);
  for (size_t i = 0; i < windowTicks.size(); ++i) EXPECT_EQ(windowTicks[i].time, 100u * (i + 1));
  EXPECT_EQ(ctl::CurrentTime(), 1000u);
}

TEST_F(TimerTest, ThreadTimersCallTheirProcedureAndAreReplacedById) {
  UINT_PTR id = SetTimer(nullptr, 0, 50, RecordingTimerProc);
  ASSERT_NE(id, 0u);
  UINT_PTR another = SetTimer(nullptr, 0, 50, OtherTimerProc);
  EXPECT_NE(another, id);
  EXPECT_TRUE(KillTimer(nullptr, another));

  ctl::AdvanceTime(50);
  ctl::PumpMessages();
  ASSERT_EQ(procTicks.size(), 1u);
  EXPECT_EQ(procTicks[0].id, id);
  EXPECT_EQ(procTicks[0].hwnd, nullptr);
  EXPECT_EQ(procTicks[0].time, 50u);

  // The same id replaces the timer: new procedure, new period from now.
  EXPECT_EQ(SetTimer(nullptr, id, 200, OtherTimerProc), id);
  ctl::AdvanceTime(199);
  ctl::PumpMessages();
  EXPECT_TRUE(otherProcTicks.empty());
  ctl::AdvanceTime(1);
  ctl::PumpMessages();
  EXPECT_EQ(otherProcTicks.size(), 1u);
  EXPECT_EQ(procTicks.size(), 1u);
  EXPECT_EQ(ctl::TimerCount(), 1u);

  // A window timer of the same id is replaced too.
  SetTimer(window_, 3, 100, nullptr);
  SetTimer(window_, 3, 300, nullptr);
  EXPECT_EQ(Step(299), 0u);
  EXPECT_EQ(Step(1), 1u);
}

TEST_F(TimerTest, SleepMovesTheClockWithoutDispatching) {
  SetTimer(nullptr, 0, 100, RecordingTimerProc);
  Sleep(250);
  EXPECT_EQ(GetTickCount(), 250u);
  EXPECT_TRUE(procTicks.empty());
  ctl::PumpMessages();
  EXPECT_EQ(procTicks.size(), 1u);
}

TEST_F(TimerTest, GetMessageLetsTimePassUntilTheNextTimer) {
  SetTimer(window_, 9, 250, nullptr);
  MSG msg;
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(msg.wParam, 9u);
  EXPECT_EQ(GetTickCount(), 250u);
  // A due timer's message survives a peek that does not remove it.
  ctl::AdvanceTime(250);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST_F(TimerTest, TimersOfADestroyedWindowGoAndBadRequestsFail) {
  SetTimer(window_, 1, 100, nullptr);
  SetTimer(window_, 2, 10, nullptr);
  EXPECT_EQ(ctl::TimerCount(), 2u);
  DestroyWindow(window_);
  EXPECT_EQ(ctl::TimerCount(), 0u);

  SetLastError(0);
  EXPECT_EQ(SetTimer(window_, 1, 100, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // Elapse below the minimum is raised to 10 ms.
  UINT_PTR id = SetTimer(nullptr, 0, 0, RecordingTimerProc);
  ctl::AdvanceTime(9);
  ctl::PumpMessages();
  EXPECT_TRUE(procTicks.empty());
  ctl::AdvanceTime(1);
  ctl::PumpMessages();
  ASSERT_EQ(procTicks.size(), 1u);
  EXPECT_EQ(procTicks[0].id, id);
}

}  // namespace
