// TzebOERecipient and TzebOERecipients: the addresses of a stored message and the parse of its address
// headers.
#include <algorithm>

#include "vcl/SysUtils.h"
#include "vcl/TypInfo.h"
#include "zeb/Selection.h"

namespace zeb {
namespace {

// Blanks and control characters off both ends.
std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
  return text;
}

}  // namespace

TzebOERecipient::TzebOERecipient(TzebOERecipients* Recipients)
    : oeApplication_(Recipients->OEApplication()), recipients_(Recipients) {}

// A recipient freed on its own takes itself out of the collection's list, so the list never holds
// a dangling pointer. When the collection itself is being destroyed, it has already nulled
// recipients_ and the search is skipped.
TzebOERecipient::~TzebOERecipient() {
  if (recipients_) {
    auto& list = recipients_->list_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  recipients_ = nullptr;
  oeApplication_ = nullptr;
}

TzebOERecipients::TzebOERecipients(TzebOEApplication* OEApplication, TzebOEMailItem* Item)
    : oeApplication_(OEApplication), item_(Item) {}

TzebOERecipients::~TzebOERecipients() {
  // Each recipient would search the list to leave it (quadratic in a long list): they leave it at once.
  std::vector<TzebOERecipient*> list;
  // The swap leaves list_ empty before anything is freed; the back pointers must all be cleared
  // before the first Free, because the recipient's destructor reads them.
  list.swap(list_);
  for (TzebOERecipient* recipient : list) recipient->recipients_ = nullptr;
  for (TzebOERecipient* recipient : list) recipient->Free();
  oeApplication_ = nullptr;
  item_ = nullptr;
}

TzebOERecipient* TzebOERecipients::Add(std::u16string Name, std::u16string Address, std::uint8_t Kind) {
  auto recipient = vcl::Create<TzebOERecipient>(this);
  recipient->name_ = std::move(Name);
  recipient->address_ = std::move(Address);
  recipient->kind_ = Kind;
  // The smart pointer holds the recipient until the list has it, so a push_back that throws still
  // frees it. After release the collection's destructor is what frees it.
  list_.push_back(recipient.get());
  return recipient.release();
}

// Index counts from 1, so 0 and Count() + 1 both end in the list index error.
TzebOERecipient* TzebOERecipients::Items(int Index) const {
  if (Index < 1 || Index > Count()) vcl::ListIndexError(Index);
  return list_[static_cast<std::size_t>(Index - 1)];
}

// Splits the header at semicolons and adds one recipient per entry that is not blank, all with the
// same Kind. Entries are views into Text, so its buffer must outlive the call; Add gets copies.
void TzebOERecipients::ParseAddresses(std::u16string_view Text, std::uint8_t Kind) {
  std::vector<std::u16string_view> entries;
  for (auto semicolon = Text.find(u';'); semicolon != Text.npos; semicolon = Text.find(u';')) {
    entries.push_back(Trim(Text.substr(0, semicolon)));
    Text.remove_prefix(semicolon + 1);
  }
  // What follows the last semicolon, or the whole text when there is none, is an entry too.
  entries.push_back(Trim(Text));
  for (std::u16string_view entry : entries) {
    if (entry.empty()) continue;
    const auto lt = entry.find(u'<');
    const auto gt = entry.find(u'>');
    if (lt == entry.npos && gt == entry.npos) {
      Add(std::u16string(entry), std::u16string(entry), Kind);
      continue;
    }
    // Positions counted from 1, 0 for a missing mark: the address lies strictly between them.
    const long ltPos = lt == entry.npos ? 0 : static_cast<long>(lt) + 1;
    const long gtPos = gt == entry.npos ? 0 : static_cast<long>(gt) + 1;
    // For "Ann" <a@b> with its quotes, the marks are at positions 7 and 11, so count is 3 and
    // substr(7, 3) gives a@b. A missing > makes count negative and the address empty; a missing <
    // gives ltPos 0, so the address starts at the entry's beginning.
    const long count = gtPos - ltPos - 1;
    const std::u16string address(
        count > 0 ? Trim(entry.substr(static_cast<std::size_t>(ltPos), static_cast<std::size_t>(count)))
                  : std::u16string_view());
    std::u16string name;
    // With nothing in front of the bracket, the address also serves as the name.
    if (entry.front() == u'<') {
      name = address;
    } else {
      std::u16string_view before =
          ltPos > 0 ? Trim(entry.substr(0, static_cast<std::size_t>(ltPos - 1))) : u"";
      if (!before.empty() && before.front() == u'"' && before.back() == u'"') {
        before.remove_prefix(1);
        // A lone quote mark is both front and back, so the view is already empty here and must not
        // be shortened again.
        if (!before.empty()) before.remove_suffix(1);
        before = Trim(before);
      }
      name = before;
    }
    Add(std::move(name), address, Kind);
  }
}

}  // namespace zeb
