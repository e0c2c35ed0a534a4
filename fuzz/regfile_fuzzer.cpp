// Fuzzer of the registry file reader: any bytes, read whole or as sections appended to a file, either give
// a tree or "line N: reason"; whatever tree results is written and read back to the same tree.
#include <cstdio>
#include <cstdlib>

#include "registry_store.h"

namespace {

using winsim::reg::Key;
using winsim::reg::Tree;

bool SameKey(const Key& a, const Key& b) {
  if (a.Name() != b.Name() || a.Values().size() != b.Values().size() ||
      a.Subkeys().size() != b.Subkeys().size())
    return false;
  for (size_t i = 0; i < a.Values().size(); ++i) {
    const auto& va = a.Values()[i];
    const auto& vb = b.Values()[i];
    if (va.name != vb.name || va.type != vb.type || va.data != vb.data) return false;
  }
  for (size_t i = 0; i < a.Subkeys().size(); ++i)
    if (!SameKey(*a.Subkeys()[i], *b.Subkeys()[i])) return false;
  return true;
}

void RoundTrip(const Tree& tree) {
  const std::string written = winsim::reg::FormatTree(tree);
  Tree again;
  if (auto error = winsim::reg::ParseText(written, again)) {
    std::fprintf(stderr, "the written tree does not read again: %s\n%s", error->c_str(), written.c_str());
    std::abort();
  }
  for (int root = 0; root < winsim::reg::kRootCount; ++root) {
    if (!SameKey(tree.roots[root], again.roots[root])) {
      std::fprintf(stderr, "the tree changed on its way round:\n%s", written.c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Tree whole;
  if (!winsim::reg::ParseText(text, whole)) RoundTrip(whole);
  // Sections appended to a file: a failed one leaves what came before it, which must still be sound.
  Tree appended;
  winsim::reg::ApplyText(text, appended, 2);
  RoundTrip(appended);
  return 0;
}
