// The exception report behind the add-in's guarded handlers: every kind of raised object is traced and
// logged and the handler ends normally; the log keeps under its limit; a log that cannot be written is
// left alone.
#include <winapi.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "quillpost/qpAbout.h"
#include "quillpost/qpExceptionReport.h"
#include "vcl/SysUtils.h"
#include "winsim/control.h"
#include "zeb/Trace.h"

namespace {

using quillpost::Guarded;
using quillpost::kExceptionLogLimit;

// Derives from nothing, so a handler can learn its type name but has no message to ask for.
struct NotAnException {};

// The recorder lambda set in SetUp captures nothing and reaches the list through this function.
// The list outlives each test, so it has to be cleared before use.
std::vector<std::string>& Traced() {
  static std::vector<std::string> texts;
  return texts;
}

// Splits a log at its blank lines. Each block keeps the line end of its last line (the + 2), and
// the search goes on behind the whole separator (the + 4). For "a\r\n\r\nb\r\n\r\n" the separators
// are found at 1 and 6, the blocks are "a\r\n" and "b\r\n", and start ends at 10, the size of the
// log.
std::vector<std::string> Blocks(const std::string& log) {
  std::vector<std::string> blocks;
  std::size_t start = 0;
  for (std::size_t end; (end = log.find("\r\n\r\n", start)) != std::string::npos; start = end + 4)
    blocks.push_back(log.substr(start, end - start + 2));
  // An empty log passes with no blocks; text behind the last separator fails here.
  EXPECT_EQ(start, log.size()) << "the log ends inside a block";
  return blocks;
}

// "<time> <handler>", then Class, Message (continued lines indented) and Version.
const std::regex kReport(
    "(\\d{4})-(\\d\\d)-(\\d\\d) (\\d\\d):(\\d\\d):(\\d\\d) (\\S+)\r\n  Class: ([^\r\n]*)\r\n"
    "  Message: ((?:[^\r\n]*\r\n    )*[^\r\n]*)\r\n  Version: ([^\r\n]*)\r\n");

// The message of a report (for long ones, where a regular expression would be slow).
std::string MessageOf(const std::string& block) {
  const std::size_t start = block.find("\r\n  Message: ");
  const std::size_t end = block.find("\r\n  Version: ");
  // Without this, a missing label would send npos into the arithmetic below; the placeholder makes
  // the caller's comparison fail readably instead.
  if (start == std::string::npos || end == std::string::npos || end < start) return "<no message>";
  // 13 is the length of the label searched for above, its leading line end included.
  return block.substr(start + 13, end - start - 13);
}

// Gives each test an empty simulated drive in a temporary folder of its own and records the traces
// in place of the recorder set before.
class ExceptionReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::control::Reset();
    root_ = std::filesystem::temp_directory_path() / ("qp-report-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(root_);
    winsim::control::SetFileSystemRoot(root_.string());
    // The real path of what the add-in sees as
    // C:\Users\User\AppData\Local\Quillpost\exceptions.log. The tests read and write it directly,
    // past the simulated file calls.
    log_ = root_ / "Users" / "User" / "AppData" / "Local" / "Quillpost" / "exceptions.log";
    Traced().clear();
    previous_ = zeb::SetTraceRecorder([](std::string_view text) { Traced().emplace_back(text); });
  }
  void TearDown() override {
    zeb::SetTraceRecorder(previous_);
    // Counted before the reset below, so that a log file the report left open is still seen.
    EXPECT_EQ(winsim::control::OpenFileCount(), 0u);
    winsim::control::Reset();
    std::filesystem::remove_all(root_);
  }

  // Read as binary, so the line ends arrive as written. A log that does not exist gives an empty
  // string.
  std::string Log() const {
    std::ifstream in(log_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Replaces any earlier log. The folder is made first because a test may call this before any
  // report has created it.
  void WriteLog(const std::string& text) const {
    std::filesystem::create_directories(log_.parent_path());
    std::ofstream(log_, std::ios::binary) << text;
  }
  std::filesystem::path root_;
  std::filesystem::path log_;
  zeb::TraceRecorder previous_ = nullptr;
};

TEST_F(ExceptionReportTest, EveryKindOfRaisedObjectIsTracedAndLoggedAndTheHandlerEndsNormally) {
  struct Case {
    const char* handler;
    std::function<void()> raise;
    const char* className;
    const char* message;  // as the log holds it, UTF-8
  };
  // The byte E9 of the first message must come out as the UTF-8 pair C3 A9. In the second, both
  // kinds of line end become "\r\n" and each continued line gets four spaces, so the blank line
  // inside the message cannot pass for the separator between reports.
  const Case cases[] = {
      {"OnAddinInitialize", [] { throw vcl::EOleError("Caf\xE9 is closed"); }, "vcl::EOleError",
       "Caf\xC3\xA9 is closed"},
      {"SendSelectedAgain", [] { throw std::runtime_error("first\nsecond\r\n\r\nlast"); },
       "std::runtime_error", "first\r\n    second\r\n    \r\n    last"},
      {"OnAddinFinalize", [] { throw 42; }, "int", ""},
      {"zebOEEvents1InspectorClose", [] { throw NotAnException{}; }, "(anonymous namespace)::NotAnException",
       ""},
  };
  // The log is not cleared between the cases, so it must grow by exactly one block each time.
  std::size_t reports = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handler);
    Traced().clear();
    Guarded(c.handler, c.raise);
    ASSERT_EQ(Traced().size(), 1u);
    // rfind with position 0 matches only at the start, so this asks for a prefix; the rest of the
    // trace is left open.
    EXPECT_EQ(Traced()[0].rfind(std::string("! ") + c.handler + ": " + c.className + ": ", 0), 0u)
        << Traced()[0];

    const std::vector<std::string> blocks = Blocks(Log());
    ASSERT_EQ(blocks.size(), ++reports);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(blocks.back(), m, kReport)) << blocks.back();
    EXPECT_EQ(m[7], c.handler);
    EXPECT_EQ(m[8], c.className);
    EXPECT_EQ(m[9], c.message);
    EXPECT_EQ(m[10], "3.1.4.15");
    // The log's year and month are turned into what tm wants: years since 1900 and months from 0.
    // The -1 for tm_isdst leaves summer time to mktime, and two minutes of slack allow for a slow
    // run.
    std::tm when{};
    when.tm_year = std::stoi(m[1]) - 1900;
    when.tm_mon = std::stoi(m[2]) - 1;
    when.tm_mday = std::stoi(m[3]);
    when.tm_hour = std::stoi(m[4]);
    when.tm_min = std::stoi(m[5]);
    when.tm_sec = std::stoi(m[6]);
    when.tm_isdst = -1;
    EXPECT_LT(std::abs(std::difftime(std::mktime(&when), std::time(nullptr))), 120.0) << "not local time now";
  }

  Traced().clear();
  bool ran = false;
  // A handler that raises nothing must run and leave neither a trace nor a block.
  Guarded("OnAddinStartupComplete", [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(Traced().empty());
  EXPECT_EQ(Blocks(Log()).size(), reports);
}

TEST_F(ExceptionReportTest, ALongMessageIsCutSoOneReportCannotFillTheLog) {
  Guarded("SendSelectedAgain", [] { throw vcl::Exception(std::string(3 * kExceptionLogLimit, 'x')); });
  const std::vector<std::string> blocks = Blocks(Log());
  ASSERT_EQ(blocks.size(), 1u);
  // The limit counts the characters kept from the message; the " ..." that marks the cut comes on
  // top.
  EXPECT_EQ(MessageOf(blocks[0]), std::string(quillpost::kExceptionMessageLimit, 'x') + " ...");
}

TEST_F(ExceptionReportTest, TheLogStaysUnderItsLimitAndKeepsTheNewestWholeReports) {
  // Numbered reports of about 4 KiB until the reports written are well over twice the limit.
  const std::string filler(4000, 'y');
  int written = 0;
  // Stops at two and a half times the limit, so the log has to be trimmed on the way.
  for (std::size_t total = 0; total < 5 * kExceptionLogLimit / 2; ++written) {
    Guarded("OnAddinInitialize", [&] {
      char number[16];
      std::snprintf(number, sizeof number, "%06d ", written);
      // Six digits and a space go before the filler; the checks below take the message apart at
      // position 6.
      throw std::runtime_error(number + filler);
    });
    const auto size = std::filesystem::file_size(log_);
    // Checked after every report, since an overshoot that a later trim repairs would not show at
    // the end.
    ASSERT_LE(size, kExceptionLogLimit) << "after report " << written;
    total += 4100;
  }
  const std::vector<std::string> blocks = Blocks(Log());
  ASSERT_FALSE(blocks.empty());
  // Whole reports, consecutive, ending with the last one; only older ones went.
  int expected = written - static_cast<int>(blocks.size());
  // If 40 reports were written and 15 remain, the oldest one left must be number 25. Zero would
  // mean that nothing was ever dropped.
  EXPECT_GT(expected, 0);
  // Trimming must not throw away too much either: about half the limit has to remain, less two
  // reports of 4100 bytes.
  EXPECT_GE(blocks.size() * 4100, kExceptionLogLimit / 2 - 8200);
  const std::regex head(
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d OnAddinInitialize\r\n  Class: std::runtime_error");
  for (const std::string& block : blocks) {
    SCOPED_TRACE(block.substr(0, 80));
    // Only the first 100 characters go to the regular expression, anchored at the block's start;
    // the long message is compared as plain text.
    ASSERT_TRUE(std::regex_search(block.substr(0, 100), head, std::regex_constants::match_continuous));
    EXPECT_EQ(MessageOf(block).substr(6), " " + filler);
    EXPECT_EQ(std::stoi(MessageOf(block).substr(0, 6)), expected++);
  }
}

TEST_F(ExceptionReportTest, AForeignOrDamagedLogIsBoundedAndTheReportStartsABlockOfItsOwn) {
  // Well-formed blocks to at least twice the limit, then a tail without a separator, as if writing
  // had stopped midway.
  const std::string junkBlocks = [] {
    std::string text;
    while (text.size() < 2 * kExceptionLogLimit) text += "junk line\r\n\r\n";
    return text + "cut short";
  }();
  struct Case {
    const char* name;
    std::string before;
    std::string keptStart;  // what the log begins with afterwards
  };
  const Case cases[] = {
      {"a short line without an end", "half a line", "half a line\r\n\r\n"},
      {"three times the limit without a separator", std::string(3 * kExceptionLogLimit, 'z'), ""},
      {"twice the limit of blocks, cut short", junkBlocks, "junk line\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Overwrites what the previous case left, so each one starts from its own damage.
    WriteLog(c.before);
    Guarded("OnAddinBeginShutdown", [] { throw vcl::Exception("after the damage"); });
    const std::string log = Log();
    EXPECT_LE(log.size(), kExceptionLogLimit);
    EXPECT_EQ(log.rfind(c.keptStart, 0), 0u) << log.substr(0, 40);
    const std::vector<std::string> blocks = Blocks(log);
    ASSERT_FALSE(blocks.empty());
    std::smatch m;
    // The whole last block must match, so no remnant of the old text may stick to the front of the
    // new report.
    ASSERT_TRUE(std::regex_match(blocks.back(), m, kReport)) << blocks.back();
    EXPECT_EQ(m[9], "after the damage");
  }
}

TEST_F(ExceptionReportTest, ALogThatCannotBeWrittenIsLeftAloneAfterTheTrace) {
  const std::filesystem::path folder = log_.parent_path();
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::function<void()> mend;
    bool logThere;  // the earlier log, which must stay as it was
  };
  // Shared by the spoil and mend of the last case, which hold it by reference.
  HANDLE held = INVALID_HANDLE_VALUE;
  const std::u16string logPath = u"C:\\Users\\User\\AppData\\Local\\Quillpost\\exceptions.log";
  // Points into logPath, which therefore has to live as long as the cases do.
  const WCHAR* wideLog = reinterpret_cast<const WCHAR*>(logPath.c_str());
  const Case cases[] = {
      {"no drive", [] { winsim::control::SetFileSystemRoot(""); },
       [this] { winsim::control::SetFileSystemRoot(root_.string()); }, false},
      {"a file where the folder belongs",
       [&] {
         // Only the parent is made as a folder; a plain file then takes the name that the log's
         // folder needs.
         std::filesystem::create_directories(folder.parent_path());
         std::ofstream(folder) << "in the way";
         ASSERT_TRUE(std::filesystem::is_regular_file(folder));
       },
       [&] { std::filesystem::remove(folder); }, false},
      {"a read-only log",
       [&] {
         WriteLog("kept\r\n\r\n");
         ASSERT_TRUE(SetFileAttributesW(wideLog, FILE_ATTRIBUTE_READONLY));
       },
       [&] { ASSERT_TRUE(SetFileAttributesW(wideLog, FILE_ATTRIBUTE_NORMAL)); }, true},
      {"a log held open without sharing",
       [&] {
         WriteLog("kept\r\n\r\n");
         // Share mode 0 refuses every other open of the file until mend closes this handle.
         held = CreateFileW(wideLog, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         ASSERT_NE(held, INVALID_HANDLE_VALUE);
       },
       [&] { CloseHandle(held); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder);
    c.spoil();
    Traced().clear();
    Guarded("OnAddinFinalize", [] { throw vcl::EOleError("nowhere to write"); });
    // Undone before the checks: a failing ASSERT would otherwise leave the test with the handle
    // still open or the drive missing.
    c.mend();
    ASSERT_EQ(Traced().size(), 1u);
    // The trace must be complete even though the log could not take the report.
    EXPECT_EQ(Traced()[0], "! OnAddinFinalize: vcl::EOleError: nowhere to write");
    EXPECT_EQ(std::filesystem::exists(log_), c.logThere);
    if (c.logThere) {
      EXPECT_EQ(Log(), "kept\r\n\r\n");
    }
  }
  // The same report goes to a log that can be written.
  std::filesystem::remove_all(folder);
  Guarded("OnAddinFinalize", [] { throw vcl::EOleError("somewhere to write"); });
  EXPECT_EQ(Blocks(Log()).size(), 1u);
}

TEST_F(ExceptionReportTest, AReportOutsideACatchBlockSaysSoAndAFailingTraceDoesNotEscape) {
  quillpost::ReportException(nullptr);
  ASSERT_EQ(Traced().size(), 1u);
  EXPECT_EQ(Traced()[0], "! unknown handler: none: no exception is being handled");

  ASSERT_EQ(Blocks(Log()).size(), 1u);
  EXPECT_NE(Log().find(" unknown handler\r\n  Class: none\r\n"), std::string::npos);

  // A recorder that itself throws must neither escape from Guarded nor keep the report out of the
  // log. TearDown puts the earlier recorder back.
  zeb::SetTraceRecorder([](std::string_view) { throw std::bad_alloc(); });
  Guarded("OnAddinInitialize", [] { throw vcl::Exception("while the trace fails"); });
  const std::vector<std::string> blocks = Blocks(Log());
  // The first block is the report made without an exception, the second the one whose trace
  // failed.
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_NE(blocks[1].find("  Message: while the trace fails\r\n"), std::string::npos);
}

}  // namespace
