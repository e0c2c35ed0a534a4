// Failure macros, the logging hook and the COM-boundary helper.
#include "qp/com/result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using qp::com::ComBoundary;
using qp::com::ComError;
using qp::com::FailureInfo;

namespace {

// Checks how failed statuses and C++ exceptions turn into an HRESULT, and what the failure logger
// hears on the way. The fixture installs Record as the logger for the length of a test; Record
// appends to two vectors that SetUp empties, and the tests compare them with the returned
// statuses. The first tests cover the macros and the throwing function on their own, the later
// ones the boundary that catches what a callable throws.
std::vector<FailureInfo> gFailures;
// The texts as they were during the report: a logger may not keep the pointers (an exception's message
// goes with the exception).
std::vector<std::string> gExpressions;
// Both vectors grow together, so an index means the same report in each. A null expression is
// stored as an empty text, because a std::string cannot be built from null.
void Record(const FailureInfo& info) {
  gFailures.push_back(info);
  gExpressions.push_back(info.expression ? info.expression : "");
}

class ComResultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gFailures.clear();
    gExpressions.clear();
    // The call hands back the logger it replaces. TearDown needs it, as the hook lives outside the
    // fixture and Record would otherwise stay installed after the test.
    previous_ = qp::com::SetFailureLogger(&Record);
  }
  void TearDown() override { qp::com::SetFailureLogger(previous_); }
  qp::com::FailureLogger previous_ = nullptr;
};

HRESULT Fails() {
  return E_ACCESSDENIED;
}
// S_FALSE is 1, a success other than S_OK, so a macro that compared with S_OK instead of testing
// for failure would be caught.
HRESULT Succeeds() {
  return S_FALSE;
}
// The success comes first, so the macro has to let S_FALSE through before it meets a failure.
// reachedEnd tells an early return inside the macro from a run to the end.
HRESULT ReturnIfFailed(bool fail, bool* reachedEnd) {
  QP_RETURN_IF_FAILED(Succeeds());
  if (fail) QP_RETURN_IF_FAILED(Fails());
  *reachedEnd = true;
  return S_OK;
}

TEST_F(ComResultTest, ReturnIfFailedReturnsTheStatusAndReportsTheExpression) {
  bool reachedEnd = false;
  EXPECT_EQ(ReturnIfFailed(false, &reachedEnd), S_OK);
  EXPECT_TRUE(reachedEnd);
  EXPECT_TRUE(gFailures.empty()) << "S_FALSE is a success";

  reachedEnd = false;
  EXPECT_EQ(ReturnIfFailed(true, &reachedEnd), E_ACCESSDENIED);
  EXPECT_FALSE(reachedEnd);
  // Fatal, because the next lines index the first entry. The count is one since Succeeds() ran
  // before Fails() and left no report.
  ASSERT_EQ(gFailures.size(), 1u);
  EXPECT_EQ(gFailures[0].code, E_ACCESSDENIED);
  EXPECT_STREQ(gFailures[0].expression, "Fails()");
  EXPECT_NE(std::strstr(gFailures[0].file, "result_test.cpp"), nullptr);
  EXPECT_GT(gFailures[0].line, 0);
}

TEST_F(ComResultTest, ThrowIfFailedCarriesTheCodeAndTheExpression) {
  EXPECT_NO_THROW(qp::com::ThrowIfFailed(S_FALSE));
  try {
    // The message is the macro's argument as text plus the code in hex; E_ACCESSDENIED is
    // 0x80070005.
    QP_THROW_IF_FAILED(Fails());
    FAIL() << "must throw";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Code(), E_ACCESSDENIED);
    EXPECT_STREQ(e.what(), "Fails() (0x80070005)");
  }
  try {
    // The plain function has no expression text, so its message falls back to the bare code.
    qp::com::ThrowIfFailed(E_NOINTERFACE);
    FAIL() << "must throw";
  } catch (const std::runtime_error& e) {  // ComError is a runtime_error
    EXPECT_STREQ(e.what(), "COM error 0x80004002");
  }
  ASSERT_EQ(gFailures.size(), 2u);
  // The second report comes from the function, not the macro, and still names this file: the
  // caller's position is recorded.
  EXPECT_NE(std::strstr(gFailures[1].file, "result_test.cpp"), nullptr);
}

TEST_F(ComResultTest, ComBoundaryTurnsEveryOutcomeIntoAStatus) {
  struct Row {
    const char* name;
    int what;
    HRESULT expected;
  };
  // The number picks the branch of the lambda below. Rows 0 and 1 return, and their status passes
  // through without a report, even the failure; rows 2 to 5 throw.
  const Row rows[] = {
      {"returned success", 0, S_FALSE}, {"returned failure", 1, E_NOTIMPL}, {"ComError", 2, E_ACCESSDENIED},
      {"bad_alloc", 3, E_OUTOFMEMORY},  {"std::exception", 4, E_FAIL},      {"anything else", 5, E_FAIL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const HRESULT hr = ComBoundary(
        [&]() -> HRESULT {
          switch (row.what) {
            case 0:
              return S_FALSE;
            case 1:
              return E_NOTIMPL;
            case 2:
              throw ComError(E_ACCESSDENIED);
            case 3:
              throw std::bad_alloc();
            case 4:
              throw std::logic_error("broken");
            default:
              throw 42;
          }
        },
        E_FAIL);
    EXPECT_EQ(hr, row.expected);
  }
  EXPECT_EQ(ComBoundary([] { throw std::runtime_error("x"); }), E_UNEXPECTED) << "the default fallback";
  bool ran = false;
  EXPECT_EQ(ComBoundary([&] { ran = true; }), S_OK) << "a void callable is S_OK";
  EXPECT_TRUE(ran);
  EXPECT_EQ(gFailures.size(), 5u);  // the four exceptions of the table and the default-fallback one
}

// A class library's exception that carries a status, as the OLE errors above this layer do.
class CarryingError : public std::runtime_error, public qp::com::FailureCarrier {
 public:
  CarryingError(HRESULT code, int line) : std::runtime_error("carried"), code_(code), line_(line) {}
  // The expression points into the exception's own message, so it is valid only while the
  // exception lives; Record copies the text for that reason.
  FailureInfo Failure() const noexcept override { return {code_, what(), "carrier.cpp", line_}; }

 private:
  HRESULT code_;
  int line_;
};

TEST_F(ComResultTest, ComBoundaryReportsWhereTheFailureWasThrown) {
  struct Row {
    const char* name;
    std::function<void()> fail;
    HRESULT expected;
    const char* expression;
    const char* file;  // a part of the reported file name; null: none reported
  };
  // Shared by reference with the lambdas: each sets it when it runs, just before it throws, so the
  // check at the end of the loop sees the line of the current row.
  int line = 0;
  const Row rows[] = {
      {"ComError with a message",
       [&] {
         // The throw has to stay on the very next line, or the expected number no longer matches
         // the reported one.
         line = __LINE__ + 1;
         throw ComError(E_ACCESSDENIED, "cannot open");
       },
       E_ACCESSDENIED, "cannot open (0x80070005)", "result_test.cpp"},
      {"a failing expression",
       [&] {
         line = __LINE__ + 1;
         QP_THROW_IF_FAILED(Fails());
       },
       E_ACCESSDENIED, "Fails()", "result_test.cpp"},
      {"ThrowIfFailed",
       [&] {
         line = __LINE__ + 1;
         qp::com::ThrowIfFailed(E_NOTIMPL);
       },
       E_NOTIMPL, "COM error 0x80004001", "result_test.cpp"},
      {"a carrier of another library",
       [&] {
         line = 7;
         throw CarryingError(E_ABORT, 7);
       },
       E_ABORT, "carried", "carrier.cpp"},
      {"a carrier whose code is a success stays a failure",
       [&] {
         // 30721 is positive and so counts as a success when read as an HRESULT. The boundary
         // replaces it with the fallback E_FAIL but keeps the carrier's text, file and line.
         line = 9;
         throw CarryingError(30721, 9);
       },
       E_FAIL, "carried", "carrier.cpp"},
      {"any other exception",
       [&] {
         line = 0;
         throw std::logic_error("broken");
       },
       E_FAIL, "broken", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gFailures.clear();
    gExpressions.clear();
    EXPECT_EQ(ComBoundary(row.fail, E_FAIL), row.expected);
    ASSERT_FALSE(gFailures.empty());
    // The throwing macro and function report once by themselves before the boundary does, so there
    // can be two entries and the last one counts.
    const FailureInfo& reported = gFailures.back();  // what the boundary reported
    EXPECT_EQ(reported.code, row.expected);
    EXPECT_EQ(gExpressions.back(), row.expression);
    if (row.file) {
      ASSERT_NE(reported.file, nullptr);
      EXPECT_NE(std::strstr(reported.file, row.file), nullptr) << reported.file;
    } else {
      EXPECT_EQ(reported.file, nullptr);
    }
    EXPECT_EQ(reported.line, line);
  }
}

TEST_F(ComResultTest, ComBoundaryAllGivesOneStatusForEveryException) {
  EXPECT_EQ(qp::com::ComBoundaryAll([] { return S_FALSE; }, E_FAIL), S_FALSE);
  // The carried E_ACCESSDENIED is dropped for the given status, and so is the E_OUTOFMEMORY that
  // ComBoundary would make of the bad_alloc below.
  EXPECT_EQ(qp::com::ComBoundaryAll([]() -> HRESULT { throw ComError(E_ACCESSDENIED); }, E_FAIL), E_FAIL);
  EXPECT_EQ(qp::com::ComBoundaryAll([] { throw std::bad_alloc(); }, E_FAIL), E_FAIL);
  EXPECT_EQ(qp::com::ComBoundaryAll([] { throw 1; }, E_UNEXPECTED), E_UNEXPECTED);
  EXPECT_EQ(gFailures.size(), 3u);
}

}  // namespace
