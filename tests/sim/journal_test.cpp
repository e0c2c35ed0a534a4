// The call journal: line format, filters, and the lines the simulated objects write.
#include <gtest/gtest.h>

#include "sim/testing/SimulatorFixture.h"

namespace sim {
namespace {

// The rows hold finished strings. Arg puts UTF-16 text in double quotes and leaves numbers bare,
// and a line built without Arg still gets its empty parentheses. In the fourth row the quote, the
// backslash, CR and LF each come out as a backslash escape, so an argument with line breaks still
// takes one journal line.
TEST(JournalTest, LinesAreFormattedReadably) {
  struct Row {
    std::string line, expected;
  };
  const Row rows[] = {
      {JournalLine("IOEToolbar.SetTextBelow").Arg(0).Str(), "IOEToolbar.SetTextBelow(0)"},
      {JournalLine("HostMenu.InsertItem").Arg(u"Caption").Arg(3).Str(),
       "HostMenu.InsertItem(\"Caption\", 3)"},
      {JournalLine("IOEAPIObj.ReleaseMenus").Str(), "IOEAPIObj.ReleaseMenus()"},
      {JournalLine("X.Y").Arg(u"say \"hi\"\\\r\n").Str(), "X.Y(\"say \\\"hi\\\"\\\\\\r\\n\")"},
      {JournalLine("X.Y").Arg(u"Grüße").Arg(-1).Str(), "X.Y(\"Grüße\", -1)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(row.line, row.expected);
  }
}

TEST(JournalTest, EventsAreDistinguishableAndFiltersSelect) {
  // Calls and events share one list in the order they were recorded; an event is told apart by the
  // leading "event ". Filter looks past that marker: "IOEAPIObj." selects the event line as well
  // as the call.
  Journal journal;
  journal.RecordCall("IOEAPIObj.GetMenu(4)");
  journal.RecordEvent("IOEAPIObj.OnNewMsgWnd(66048)");
  journal.RecordCall("HostMenu.AddItem(\"A\")");
  EXPECT_EQ(journal.Lines(),
            (std::vector<std::string>{"IOEAPIObj.GetMenu(4)", "event IOEAPIObj.OnNewMsgWnd(66048)",
                                      "HostMenu.AddItem(\"A\")"}));
  EXPECT_EQ(journal.Calls(), (std::vector<std::string>{"IOEAPIObj.GetMenu(4)", "HostMenu.AddItem(\"A\")"}));
  EXPECT_EQ(journal.Events(), (std::vector<std::string>{"event IOEAPIObj.OnNewMsgWnd(66048)"}));
  EXPECT_EQ(journal.Filter("IOEAPIObj."),
            (std::vector<std::string>{"IOEAPIObj.GetMenu(4)", "event IOEAPIObj.OnNewMsgWnd(66048)"}));
  // Text puts a newline after the last line too.
  EXPECT_EQ(journal.Text(),
            "IOEAPIObj.GetMenu(4)\nevent IOEAPIObj.OnNewMsgWnd(66048)\nHostMenu.AddItem(\"A\")\n");
  journal.SetEnabled(false);
  journal.RecordCall("ignored");
  journal.SetEnabled(true);
  journal.Clear();
  EXPECT_TRUE(journal.Lines().empty());
}

TEST(JournalTest, TheLimitKeepsTheMostRecentLinesAndCountsTheDropped) {
  struct Row {
    std::size_t limit;
    int recorded;
    std::vector<std::string> kept;
    std::size_t dropped;
  };
  // In the third row, five lines are recorded under a limit of 3: "1" and "2" go, "3" to "5" stay,
  // and Dropped reports 2.
  const Row rows[] = {
      {3, 2, {"1", "2"}, 0}, {3, 3, {"1", "2", "3"}, 0}, {3, 5, {"3", "4", "5"}, 2},
      {1, 4, {"4"}, 3},      {0, 2, {"2"}, 1},  // a limit of 0 keeps one line
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.limit);
    Journal journal;
    journal.SetLimit(row.limit);
    for (int i = 1; i <= row.recorded; ++i) journal.RecordCall(std::to_string(i));
    EXPECT_EQ(journal.Lines(), row.kept);
    EXPECT_EQ(journal.Dropped(), row.dropped);
  }
  Journal journal;
  // Events count against the limit just as calls do in the rows above.
  for (const char* line : {"a", "b", "c", "d"}) journal.RecordEvent(line);
  journal.SetLimit(2);  // lowering the limit drops the oldest at once
  EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"event c", "event d"}));
  EXPECT_EQ(journal.Dropped(), 2u);
  // Clear resets the dropped count together with the lines but leaves the limit in force.
  journal.Clear();
  EXPECT_EQ(journal.Dropped(), 0u);
  EXPECT_EQ(journal.Limit(), 2u);
}

class JournalObjectsTest : public testing::SimulatorFixture {};

TEST_F(JournalObjectsTest, ObjectsJournalTheirCallsInOrder) {
  auto main = CreateMain();
  // Clearing after CreateMain keeps lines from the set-up out of the exact list compared below.
  simulator->GetJournal().Clear();
  qp::com::ComPtr<oeapi::IOEToolbar> toolbar;
  main->GetStandardToolbar(toolbar.put());
  LONG taken = 0;
  // Output parameters are left out of the journal: this call is written as SetButtonSize(24, 24),
  // without taken.
  toolbar->SetButtonSize(24, 24, &taken);
  toolbar->SetStyleFlag(1);
  toolbar->SetTextBelow(0);
  qp::com::ComPtr<oeapi::IOEButton> button;
  toolbar->CreateButton(qp::com::ToBstr(u"Quillpost...").get(), 0, 0, button.put());
  // A null object argument is journalled as nil.
  button->SetPicture(nullptr);
  main->ReleaseToolbars();
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(simulator->GetJournal().Lines(),
            (std::vector<std::string>{"IOEAPIObj.GetStandardToolbar()", "IOEToolbar.SetButtonSize(24, 24)",
                                      "IOEToolbar.SetStyleFlag(1)", "IOEToolbar.SetTextBelow(0)",
                                      "IOEToolbar.CreateButton(\"Quillpost...\", 0, 0)",
                                      "IOEButton.SetPicture(nil)", "IOEAPIObj.ReleaseToolbars()"}));
  simulator->GetJournal().Clear();
  // The window id goes into the event line in decimal, so the expected text is built from the
  // returned value.
  const long w = simulator->OpenMessage(1);
  EXPECT_EQ(simulator->GetJournal().Events(),
            (std::vector<std::string>{"event IOEAPIObj.OnNewMsgWnd(" + std::to_string(w) + ")"}));
}

}  // namespace
}  // namespace sim
