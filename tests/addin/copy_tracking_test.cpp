// The add-in's copies against what users do to them in between, each case one the runtime fuzzer or the
// random sessions found: run through the harness, whose invariants must all hold.
#include <winapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "addin_harness.h"
#include "quillpost/QuillpostOE_IMPL.h"

namespace {

using qp::harness::AddinHarness;
using qp::harness::Via;
using ::testing::IsEmpty;

constexpr int kSentItems = 4;
constexpr int kTravelPlans = 4;  // in Sent Items

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The copy of a message in Sent Items stays in Sent Items; sent from a second window of it, it is a sent
// message there, and the first window's close must not delete it.
TEST(CopyTrackingTest, ACopySentFromASecondWindowSurvivesTheFirstWindowsClose) {
  AddinHarness h;
  h.Start();
  h.SelectFolder(kSentItems);
  h.SelectMessages({kTravelPlans});
  const long first = h.Command(Via::Menu);
  ASSERT_NE(first, 0);
  ASSERT_EQ(h.Copies().size(), 1u);
  const int copy = h.Copies().front();
  const long second = h.Open(copy);
  ASSERT_NE(second, 0);
  ASSERT_TRUE(h.Send(second));
  ASSERT_TRUE(h.Close(first));
  EXPECT_TRUE(h.Sim().GetStore().FindMessage(copy));
  h.Stop();
  EXPECT_THAT(h.Problems(), IsEmpty()) << Joined(h.Problems());
}

}  // namespace

// Two commands before the first copy's window opened (Ctrl+S twice: its copy's window opens only once the
// host reports the copy added): the second would have the host open its copy instead, and the first copy's
// record would wait for ever. Only the first runs.
TEST(CopyTrackingTest, ASecondCommandBeforeTheFirstCopysWindowOpensDoesNothing) {
  AddinHarness h;
  h.Start();
  h.SelectFolder(2);
  h.SelectMessages({1});
  // Behind the harness's back: its own actions wait for the window.
  h.Module()->SendSelectedAgain();
  h.Module()->SendSelectedAgain();
  h.Run(200);
  ASSERT_EQ(h.Copies().size(), 1u);
  ASSERT_EQ(h.Windows().size(), 1u);
  h.Close(h.Windows().front());
  EXPECT_THAT(h.Copies(), IsEmpty());
  // The command works again once the copy's window came.
  h.SelectMessages({1});
  EXPECT_NE(h.Command(Via::Menu), 0);
  h.Stop();
  EXPECT_THAT(h.Problems(), IsEmpty()) << Joined(h.Problems());
}
