// TTimer: ticks on the emulated clock, its start and stop conditions, errors in handlers, stored forms.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <vcl/Forms.h>
#include <vcl/Streaming.h>
#include <vcl/Timer.h>
#include "winsim/control.h"

namespace {

namespace ctl = winsim::control;

// Receives the ticks; can raise from its handler or free the timer.
class TTickClient : public vcl::TComponent {
  VCL_CLASS(TTickClient, vcl::TComponent)
 public:
  explicit TTickClient(vcl::TComponent* owner) : TComponent(owner) {}

  void Tick(vcl::TObject* sender) {
    // The tick is recorded before the handler raises or frees anything, so it is counted whichever
    // way the call ends.
    senders.push_back(sender);
    times.push_back(GetTickCount());
    if (raise) throw vcl::Exception("Tick failed");
    // std::runtime_error does not derive from vcl::Exception, so this takes a different catch path
    // from the throw above.
    if (raiseOther) throw std::runtime_error("not a VCL exception");
    // The timer may be the very sender of this tick, so its destructor can run while its own
    // handler is still active. FreeAndNil also clears toFree, so a later tick would not free it
    // again.
    if (toFree) vcl::FreeAndNil(toFree);
  }
  void Failed(vcl::TObject* sender, vcl::Exception& e) {
    failures.push_back(e.Message());
    failedSenders.push_back(sender);
  }
  // Lets the line OnTimer = Tick in a stored form find this method by name.
  static void DescribeClass(vcl::TClassBuilder<TTickClient>& c) { c.Method("Tick", &TTickClient::Tick); }

  std::vector<vcl::TObject*> senders;
  std::vector<DWORD> times;
  std::vector<std::string> failures;
  std::vector<vcl::TObject*> failedSenders;
  bool raise = false;
  bool raiseOther = false;
  vcl::TTimer* toFree = nullptr;
};

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected tick times in the tests are absolute, such as 1000 or 600, so each test needs
    // the clock back at its start.
    ctl::Reset();
    client_ = vcl::Create<TTickClient>(nullptr);
  }
  void TearDown() override {
    // The exception handler may be bound to client_, so it is taken away before the client is
    // destroyed.
    vcl::Application().SetOnException(nullptr);
    // Destroying the client also destroys the timers it owns, so they stop before the control
    // state is reset.
    client_.reset();
    ctl::Reset();
  }
  vcl::TNotifyEvent TickEvent() { return vcl::TNotifyEvent(client_.get(), &TTickClient::Tick); }

  vcl::TOwned<TTickClient> client_;
};

TEST_F(TimerTest, TicksEveryIntervalWithTheTimerAsSender) {
  auto* timer = vcl::CreateComponent<vcl::TTimer>(client_.get());
  EXPECT_TRUE(timer->Enabled());
  EXPECT_EQ(timer->Interval(), 1000u);
  EXPECT_FALSE(timer->Running());  // no handler yet
  timer->SetOnTimer(TickEvent());
  EXPECT_TRUE(timer->Running());

  // Three full periods of 1000 fit in 3500; the fourth tick would be due at 4000.
  ctl::RunFor(3500);

  std::vector<DWORD> expected = {1000, 2000, 3000};
  EXPECT_EQ(client_->times, expected);
  ASSERT_FALSE(client_->senders.empty());
  EXPECT_EQ(client_->senders[0], timer);
}

TEST_F(TimerTest, RunsOnlyWhileEnabledWithAnIntervalAndRestartsOnChanges) {
  auto* timer = vcl::CreateComponent<vcl::TTimer>(client_.get());
  timer->SetOnTimer(TickEvent());
  // A zero interval stops the timer although it is enabled and has a handler.
  timer->SetInterval(0);
  EXPECT_FALSE(timer->Running());
  timer->SetInterval(100);
  timer->SetEnabled(false);
  EXPECT_FALSE(timer->Running());
  // Moves the clock to 500 with the timer disabled, so the times below are counted from there.
  ctl::RunFor(500);
  EXPECT_TRUE(client_->times.empty());

  timer->SetEnabled(true);  // t=500: due at 600
  ctl::RunFor(150);         // t=650
  // Half of the second 100 ms period has passed. Had the old period gone on, the next tick would
  // have come at 700.
  timer->SetInterval(300);  // the period starts anew: due at 950
  ctl::RunFor(400);         // t=1050
  std::vector<DWORD> expected = {600, 950};
  EXPECT_EQ(client_->times, expected);

  timer->SetOnTimer(nullptr);
  EXPECT_FALSE(timer->Running());
  // Running() is the timer's own view; this count checks that the system timer is really gone too.
  EXPECT_EQ(ctl::TimerCount(), 0u);
  timer->SetOnTimer(TickEvent());
  EXPECT_EQ(ctl::TimerCount(), 1u);
  vcl::FreeAndNil(timer);  // the destructor stops the system timer
  EXPECT_EQ(ctl::TimerCount(), 0u);
  ctl::RunFor(1000);
  // The two ticks are those at 600 and 950; the freed timer adds none.
  EXPECT_EQ(client_->times.size(), 2u);
}

TEST_F(TimerTest, AnExceptionInTheHandlerGoesToTheApplicationAndTheTimerGoesOn) {
  auto* timer = vcl::CreateComponent<vcl::TTimer>(client_.get());
  timer->SetInterval(100);
  timer->SetOnTimer(TickEvent());
  vcl::Application().SetOnException(
      vcl::TMethodPtr<void(vcl::TObject*, vcl::Exception&)>(client_.get(), &TTickClient::Failed));
  // One tick falls in each run of 100: the first raises a VCL exception, the second a standard
  // one, the third returns normally. All three are in times, because Tick records before it
  // throws.
  client_->raise = true;
  ctl::RunFor(100);
  client_->raise = false;
  client_->raiseOther = true;
  ctl::RunFor(100);
  client_->raiseOther = false;
  ctl::RunFor(100);

  EXPECT_EQ(client_->times.size(), 3u);
  // The handler takes a vcl::Exception, yet the text of the standard exception arrives as well, so
  // it is passed on in that form.
  std::vector<std::string> expected = {"Tick failed", "not a VCL exception"};
  EXPECT_EQ(client_->failures, expected);
  ASSERT_FALSE(client_->failedSenders.empty());
  EXPECT_EQ(client_->failedSenders[0], timer);
}

TEST_F(TimerTest, AHandlerMayFreeItsTimerAndADesignedTimerNeverRuns) {
  auto* timer = vcl::CreateComponent<vcl::TTimer>(client_.get());
  timer->SetInterval(100);
  client_->toFree = timer;
  timer->SetOnTimer(TickEvent());
  // Time enough for five ticks; the first one frees the timer, so the other four never come.
  ctl::RunFor(500);
  EXPECT_EQ(client_->times.size(), 1u);
  // The freed timer has also left its owner's list, so the client will not destroy it a second
  // time.
  EXPECT_EQ(client_->ComponentCount(), 0);
  EXPECT_EQ(ctl::TimerCount(), 0u);

  auto* designed = vcl::CreateComponent<vcl::TTimer>(client_.get());
  // Set before the handler is assigned; the handler is the last condition to be met, and assigning
  // it first would start the timer.
  designed->SetDesigning(true);
  designed->SetOnTimer(TickEvent());
  EXPECT_FALSE(designed->Running());
}

TEST_F(TimerTest, ATimerReadFromAStoredFormStartsOnceLoaded) {
  // The reader creates Timer1 from its class name in the text, so the class must be registered
  // first.
  vcl::RegisterClasses<vcl::TTimer>();
  // The existing client is the root that is filled in, so Tick is looked up on it and Timer1
  // becomes its component.
  vcl::ReadComponentText(
      "object Client: TTickClient\n"
      "  object Timer1: TTimer\n"
      "    Interval = 100\n"
      "    OnTimer = Tick\n"
      "  end\n"
      "end\n",
      *client_);
  auto* timer = dynamic_cast<vcl::TTimer*>(client_->FindComponent("Timer1"));
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->Interval(), 100u);
  EXPECT_TRUE(timer->Running());
  EXPECT_EQ(ctl::TimerCount(), 1u);  // started once, not once per property
  ctl::RunFor(250);
  std::vector<DWORD> expected = {100, 200};
  EXPECT_EQ(client_->times, expected);
  // Enabled still has its default, so the written form leaves it out.
  EXPECT_EQ(vcl::WriteComponentText(*client_).find("Enabled"), std::string::npos);  // default not written
}

}  // namespace
