// winsim: the registry's test controls: refusals, contents, import and export, the backing file.
#include <utility>

#include "codepage.h"
#include "registry_state.h"
#include "winsim/control/registry.h"

namespace winsim::control {
namespace {

using reg::Edit;
using reg::Registry;

// Handed to Change as its second callable where the edit itself is all there is to do.
constexpr auto kNothingMore = [] {};

std::vector<std::u16string> PathOf(const std::string& ansi) {
  return reg::SplitPath(cp::AnsiToWide(ansi));
}

}  // namespace

void RefuseRegistryKey(HKEY root, const std::string& path, RegistryRefusal what) {
  // A handle that is not a predefined root is ignored, with no sign to the caller.
  if (auto index = Registry::PredefinedRoot(root)) Registry::Get().SetRefusal(*index, PathOf(path), what);
}

void ClearRegistryRefusals() {
  Registry::Get().ClearRefusals();
}

void ClearRegistry() {
  auto& r = Registry::Get();
  r.Change(
      [&](Edit& edit) {
        r.tree().Clear();
        edit.whole = true;
        return ERROR_SUCCESS;
      },
      kNothingMore);
}

std::string DumpRegistry() {
  auto& r = Registry::Get();
  std::string text;
  r.Read([&] {
    text = reg::FormatTree(r.tree());
    return ERROR_SUCCESS;
  });
  return text;
}

std::uint64_t RegistryChangeCount() {
  return Registry::Get().ChangeCount();
}

// Answers nullopt both for a handle that is not a predefined root and for a path with a missing
// subkey, since `text` is filled only once the whole path has been walked.
std::optional<std::string> ExportRegistryKey(HKEY root, const std::string& path) {
  auto index = Registry::PredefinedRoot(root);
  if (!index) return std::nullopt;
  auto& r = Registry::Get();
  std::optional<std::string> text;
  r.Read([&] {
    std::vector<std::u16string> canonical;
    reg::Key* key = &r.tree().roots[*index];
    for (const auto& name : PathOf(path)) {
      if (!(key = key->FindSubkey(name))) return ERROR_FILE_NOT_FOUND;
      // Collects each name as the key itself holds it, not as the caller spelled it, for use in
      // the exported text.
      canonical.push_back(key->Name());
    }
    text = reg::FormatSubtree(*index, canonical, *key);
    return ERROR_SUCCESS;
  });
  return text;
}

std::optional<std::string> ImportRegistryText(const std::string& text) {
  reg::Tree parsed;
  // Parsing goes into a separate tree before Change is called, so malformed text leaves the
  // current registry untouched.
  if (auto error = reg::ParseText(text, parsed)) return error;
  auto& r = Registry::Get();
  LONG rc = r.Change(
      [&](Edit& edit) {
        // An import replaces the contents of every root and merges nothing. The old contents move
        // into `parsed` and are destroyed when this function returns.
        for (int i = 0; i < reg::kRootCount; ++i) std::swap(r.tree().roots[i], parsed.roots[i]);
        edit.whole = true;
        return ERROR_SUCCESS;
      },
      kNothingMore);
  if (rc == ERROR_BADDB) return r.LoadError();
  return std::nullopt;
}

void SetRegistryFile(const std::string& path) {
  Registry::Get().SetFile(path);
}

std::string RegistryFile() {
  return Registry::Get().File();
}

std::optional<std::string> RegistryLoadError() {
  return Registry::Get().LoadError();
}

}  // namespace winsim::control
