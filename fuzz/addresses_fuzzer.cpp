// Fuzzer of ParseAddresses: any UTF-16 text gives at most one recipient per ';'-separated entry, each with
// the kind asked and a name and address cut from the text without blanks at their ends.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zeb/Selection.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

bool Trimmed(const std::u16string& s) {
  return s.empty() || (s.front() > u' ' && s.back() > u' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::uint8_t kind = data[0];
  std::u16string text;
  for (size_t i = 1; i + 1 < size; i += 2)
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  auto list = vcl::Create<zeb::TzebOERecipients>(nullptr, nullptr);
  list->ParseAddresses(text, kind);
  std::size_t entries = 1;
  for (char16_t c : text) entries += c == u';';
  if (static_cast<std::size_t>(list->Count()) > entries) Fail("more recipients than entries");
  for (int i = 1; i <= list->Count(); ++i) {
    const zeb::TzebOERecipient* r = list->Items(i);
    if (r->Kind() != kind || r->Recipients() != list.get()) Fail("a recipient of another kind or list");
    if (r->Name().empty() && r->Address().empty() && text.find_first_of(u"<>") == std::u16string::npos)
      Fail("an entry without brackets gave nothing");
    for (const std::u16string* field : {&r->Name(), &r->Address()}) {
      if (!Trimmed(*field)) Fail("a field with blanks at an end");
      if (field->find(u';') != std::u16string::npos) Fail("a field crosses a separator");
      if (text.find(*field) == std::u16string::npos) Fail("a field that is not in the text");
    }
  }
  // A second parse appends the same recipients again.
  const int first = list->Count();
  list->ParseAddresses(text, kind);
  if (list->Count() != 2 * first) Fail("a second parse gave another count");
  for (int i = 1; i <= first; ++i)
    if (list->Items(i)->Name() != list->Items(first + i)->Name() ||
        list->Items(i)->Address() != list->Items(first + i)->Address())
      Fail("a second parse gave other recipients");
  return 0;
}
