// winsim internal: the registry's key tree and its "Windows Registry Editor Version 5.00" text form.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "winsim/registry.h"

namespace winsim::reg {

enum Root : int { kClassesRoot = 0, kCurrentUser = 1, kLocalMachine = 2, kRootCount = 3 };
extern const char* const kRootNames[kRootCount];

// Windows' limits: keys nest at most 512 levels below a root, a key's name has at most 255 characters.
constexpr size_t kMaxDepth = 512;
constexpr size_t kMaxKeyName = 255;

struct Value {
  std::u16string name;  // empty: the default value
  DWORD type = 0;
  std::vector<uint8_t> data;  // string types as UTF-16LE, as Windows keeps them
};

class Key {
 public:
  explicit Key(std::u16string name = {}) : name_(std::move(name)) {}
  ~Key();  // frees the subtree without recursion, however deep it is
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  Key(Key&&) noexcept = default;
  Key& operator=(Key&&) noexcept = default;

  const std::u16string& Name() const { return name_; }
  // Subkeys are listed in case-insensitive name order, the order Windows enumerates them in.
  const std::vector<std::unique_ptr<Key>>& Subkeys() const;
  const std::vector<Value>& Values() const;  // in creation order

  Key* FindSubkey(std::u16string_view name) const;
  Key* AddSubkey(std::u16string name);  // returns the existing key of that name if there is one
  bool RemoveSubkey(std::u16string_view name);
  const Value* FindValue(std::u16string_view name) const;
  void SetValue(std::u16string name, DWORD type, std::vector<uint8_t> data);
  bool RemoveValue(std::u16string_view name);
  void Clear();

 private:
  // Changes cost a hash lookup, whatever the order of the names (a file may list thousands of keys in
  // reverse order, or delete values from the front): the lists keep the order of arrival with removed
  // entries marked, and are sorted and closed up when next listed.
  void SettleSubkeys() const;
  void SettleValues() const;

  std::u16string name_;
  bool removed_ = false;  // taken out of its parent, which drops it when it next settles
  mutable std::vector<std::unique_ptr<Key>> subkeys_;
  mutable bool subkeysUnsettled_ = false;
  std::unordered_map<std::u16string, Key*> subkeyIndex_;  // case-folded name -> subkey
  mutable std::vector<Value> values_;
  mutable bool valuesUnsettled_ = false;
  mutable std::vector<bool> valueRemoved_;                    // parallel to values_
  mutable std::unordered_map<std::u16string, size_t> index_;  // case-folded name -> position in values_
};

struct Tree {
  Key roots[kRootCount];
  void Clear() {
    for (auto& root : roots) root.Clear();
  }
};

// String data as the registry keeps it, UTF-16LE; an odd last byte is ignored.
std::u16string FromUtf16Bytes(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ToUtf16Bytes(std::u16string_view text);

// Splits a backslash-separated path into names; runs of backslashes and a trailing one are ignored.
std::vector<std::u16string> SplitPath(std::u16string_view path);
std::string JoinPath(int root, const std::vector<std::u16string>& path);  // UTF-8, "HKEY_...\a\b"

// The text form: the header line, then one [section] per key in tree order, each followed by a blank line.
std::string FormatTree(const Tree& tree);
std::string FormatSubtree(int root, const std::vector<std::u16string>& path, const Key& key);

// Sections that record one change, to be read after the text they follow: a key created (with the keys
// above it), a value set or deleted, a key deleted.
std::string KeySection(int root, const std::vector<std::u16string>& path);
std::string ValueSection(int root, const std::vector<std::u16string>& path, const Value& value);
std::string ValueDeletionSection(int root, const std::vector<std::u16string>& path, std::u16string_view name);
std::string KeyDeletionSection(int root, const std::vector<std::u16string>& path);

// Parses a text into `tree` (which is cleared first). Returns "line N: reason" when the text is malformed.
// Accepts UTF-8 (with or without a byte-order mark) and UTF-16LE with its byte-order mark.
std::optional<std::string> ParseText(std::string_view text, Tree& tree);
// Applies sections that continue a text already read into `tree` (no header line); `firstLine` numbers the
// first line of `text` in the whole file.
std::optional<std::string> ApplyText(std::string_view text, Tree& tree, size_t firstLine);

// Root names: HKEY_CLASSES_ROOT / HKCR, HKEY_CURRENT_USER / HKCU, HKEY_LOCAL_MACHINE / HKLM (any case).
std::optional<int> RootFromName(std::string_view name);

}  // namespace winsim::reg
