// Fuzzer of the stored-form reader: any text either loads into the test classes or raises EReadError, and
// what loads, written back, reads again into the same text.
#include <cstdio>
#include <cstdlib>

#include "test_classes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (vcltest::RegisterTestClasses(), true);
  (void)registered;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto module = vcl::CreateNew<vcltest::TTestModule>(nullptr);
  try {
    vcl::ReadComponentText(text, *module);
  } catch (const vcl::EReadError&) {
    return 0;
  }
  const std::string written = vcl::WriteComponentText(*module);
  auto again = vcl::CreateNew<vcltest::TTestModule>(nullptr);
  try {
    vcl::ReadComponentText(written, *again);
  } catch (const vcl::EReadError& e) {
    std::fprintf(stderr, "the written form does not read again: %s\n%s", e.what(), written.c_str());
    std::abort();
  }
  const std::string rewritten = vcl::WriteComponentText(*again);
  if (rewritten != written) {
    std::fprintf(stderr, "the form changed on its way round:\n%s---\n%s", written.c_str(), rewritten.c_str());
    std::abort();
  }
  return 0;
}
