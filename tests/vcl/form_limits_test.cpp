// Stored forms from hostile hands: values beyond their type's range and texts too large or too full to be
// read in bounded memory and time are refused with the line; nothing half-built stays behind.
#include <gtest/gtest.h>

#include "test_classes.h"

namespace {

std::string Module(const std::string& body) {
  return "object M: TTestModule\n" + body + "end\n";
}

std::string Repeated(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

TEST(FormLimitsTest, RefusesWhatCannotBeHeld) {
  vcltest::RegisterTestClasses();
  const struct {
    const char* what;
    std::string text;
    std::string message;
  } rows[] = {
      {"lowest integer negated", Module("  Tag = -$8000000000000000\n"),
       "Line 2: expected an integer from -2147483648 to 2147483647 for TTestModule.Tag but found "
       "-9223372036854775808"},
      {"design position beyond 32 bits", Module("  object B: TTestBar\n    Left = 4294967296\n  end\n"),
       "Line 3: expected an integer from -2147483648 to 2147483647 for TTestBar.Left but found the integer "
       "4294967296"},
      {"too many components", Module(Repeated("  object B: TTestBar\n  end\n", 1000)),
       "Line 2000: expected at most 1000 components but found 'object'"},
      {"too many values",
       Module("  object B: TTestBar\n    Font.Lines = (\n" + Repeated("'x'\n", 100000) + ")\n  end\nend\n"),
       "Line 100000: expected at most 100000 properties and values but found a string"},
      {"too large", Module("  AddinName = '" + std::string(16 * 1024 * 1024, 'x') + "'\n"),
       "Line 1: expected a form of at most 16777216 bytes but found 16777259 bytes"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto module = vcl::CreateNew<vcltest::TTestModule>(nullptr);
    try {
      vcl::ReadComponentText(row.text, *module);
      ADD_FAILURE() << "accepted";
    } catch (const vcl::EReadError& e) {
      EXPECT_EQ(e.Message(), row.message);
    }
    // Some rows fail inside B, after it was begun, so it must have been freed again.
    EXPECT_EQ(module->ComponentCount(), 0);
  }
}

}  // namespace
