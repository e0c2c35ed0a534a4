// Format, the text helpers and the exception classes.
#include <gtest/gtest.h>

#include <vcl/SysUtils.h>

#include <string>

#include "qp/com/result.h"

namespace {

// Rows pair the wanted text with the result of the call.
TEST(Format, Table) {
  struct Row {
    std::string expected;
    std::string actual;
  };
  // All Format calls run while this table is built, before the loop and its trace, so an
  // unexpected exception ends the test without naming a row. Among the forms covered, %.3d pads
  // with zeros to 007, %.2s cuts "abcdef" to ab, %*s takes its width from the argument before the
  // text, and %1:s picks an argument by an index counted from 0.
  const Row rows[] = {
      {"The TzebOEEvents class can not be contained in the TForm class.",
       vcl::Format("The %s class can not be contained in the %s class.", "TzebOEEvents",
                   std::string("TForm"))},
      {"Quillpost error: the add-in has fired an exception.\r\nboom",
       vcl::Format("%s error: the add-in has fired an exception.\r\n%s", "Quillpost", "boom")},
      {"0 - TzebOEMenuItem", vcl::Format("%d - %s", 0, "TzebOEMenuItem")},
      {"-42|42|2A|FFFFFFFF", vcl::Format("%d|%u|%x|%x", -42, 42u, 42, -1)},
      {"100%", vcl::Format("%d%%", 100)},
      {"[   7][7   ][007][ab]", vcl::Format("[%4d][%-4d][%.3d][%.2s]", 7, 7, 7, "abcdef")},
      {"[  x]", vcl::Format("[%*s]", 3, "x")},
      {"b a", vcl::Format("%1:s %0:s", "a", "b")},
      {"List index out of bounds (-1)", vcl::Format("List index out of bounds (%d)", -1)},
      {"9223372036854775807", vcl::Format("%d", 9223372036854775807LL)},
      {"", vcl::Format("")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(row.actual, row.expected);
  }
}

TEST(Format, BadArgumentsRaiseConvertError) {
  struct Row {
    const char* format;
    // The call is wrapped so that it runs inside the try block; made directly in the table, it
    // would throw before the loop begins.
    std::function<std::string()> call;
    std::string message;
  };
  const Row rows[] = {
      {"%d", [] { return vcl::Format("%d", "text"); }, "Format '%d' invalid or incompatible with argument"},
      {"%s", [] { return vcl::Format("%s", 5); }, "Format '%s' invalid or incompatible with argument"},
      {"%s %s", [] { return vcl::Format("%s %s", "one"); }, "No argument for format '%s %s'"},
      {"%q", [] { return vcl::Format("%q", 1); }, "Format '%q' invalid or incompatible with argument"},
      {"abc%", [] { return vcl::Format("abc%"); }, "Format 'abc%' invalid or incompatible with argument"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    try {
      row.call();
      ADD_FAILURE() << "no exception";
    } catch (const vcl::EConvertError& e) {
      // The message quotes the whole format string and not just the offending part, as 'abc%'
      // shows.
      EXPECT_EQ(e.Message(), row.message);
    }
  }
}

TEST(TextHelpers, Table) {
  EXPECT_EQ(vcl::IntToStr(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(vcl::LowerCase("StAndard \xC4"), "standard \xC4");  // only A-Z
  EXPECT_EQ(vcl::UpperCase("tAddInModule"), "TADDINMODULE");
  EXPECT_EQ(vcl::Trim("\t  a b \r\n"), "a b");
  EXPECT_EQ(vcl::Trim("   "), "");
  EXPECT_TRUE(vcl::SameText("Standard", "sTANDARD"));
  EXPECT_FALSE(vcl::SameText("Standard", "Standar"));
  EXPECT_EQ(vcl::StrToInt("-12"), -12);
  EXPECT_EQ(vcl::StrToInt("$20000000"), 536870912);
  // Hexadecimal input is taken as a 32-bit pattern, so eight F digits give -1, whereas a decimal
  // number that is too large is refused below.
  EXPECT_EQ(vcl::StrToInt("$FFFFFFFF"), -1);
  // Nothing is trimmed or skipped: a leading space, trailing letters and a $ without digits are
  // all errors.
  for (const char* bad : {"", " 1", "1x", "$", "99999999999"}) {
    SCOPED_TRACE(bad);
    try {
      vcl::StrToInt(bad);
      ADD_FAILURE() << "accepted";
    } catch (const vcl::EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + std::string(bad) + "' is not a valid integer value");
    }
  }
}

TEST(TextHelpers, GuidToString) {
  const GUID guid = {0x9B84E6D2, 0x0AB3, 0x4A18, {0xAF, 0xA3, 0x6A, 0x90, 0x30, 0x88, 0x0D, 0x91}};
  // The first three fields are printed as whole numbers; the eight bytes that follow are split two
  // and six by the last hyphen.
  EXPECT_EQ(vcl::GUIDToString(guid), "{9B84E6D2-0AB3-4A18-AFA3-6A9030880D91}");
}

TEST(Exceptions, MessageHelpContextAndHierarchy) {
  try {
    // The arguments are message, error code and help context. Catching the base class and casting
    // back shows that the thrown object keeps its full type.
    throw vcl::EOleSysError("The TzebOEEvents class can not be contained in the nil class.", 30721, 7);
  } catch (const vcl::EOleError& e) {
    EXPECT_STREQ(e.what(), "The TzebOEEvents class can not be contained in the nil class.");
    EXPECT_EQ(e.HelpContext(), 7);
    EXPECT_EQ(dynamic_cast<const vcl::EOleSysError&>(e).ErrorCode(), 30721);
  }
  // At the COM boundary an OLE error keeps its status and says where it was raised; an Exception without
  // a status gets the boundary's fallback.
  const HRESULT hr = qp::com::ComBoundary([] { throw vcl::EOleSysError("no class", REGDB_E_CLASSNOTREG); });
  EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
  int line = 0;
  try {
    // The throw has to stay on the line directly after this one, because the recorded line is
    // compared with it.
    line = __LINE__ + 1;
    throw vcl::EOleSysError("here", E_FAIL);
  } catch (const qp::com::FailureCarrier& carrier) {
    EXPECT_EQ(carrier.Failure().line, line);
    // Only the file name is searched for, since the path in front of it depends on the build.
    EXPECT_NE(std::string(carrier.Failure().file).find("sysutils_test.cpp"), std::string::npos);
    EXPECT_STREQ(carrier.Failure().expression, "here");
  }
  EXPECT_EQ(qp::com::ComBoundary([] { throw vcl::Exception("plain"); }), E_UNEXPECTED);
  vcl::EReadError read("Line 1: x");
  const vcl::Exception& base = read;
  // The cast starts from a base reference, so it tests the actual class chain: a read error is
  // also a filer error.
  EXPECT_NE(dynamic_cast<const vcl::EFilerError*>(&base), nullptr);
  vcl::Exception e("a");
  e.SetMessage("b");
  EXPECT_EQ(e.Message(), "b");
}

}  // namespace
