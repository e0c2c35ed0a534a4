// The main window's selection of mail items (TzebOESelection) and a stored message's recipients
// (TzebOERecipient, TzebOERecipients) with the parse of address headers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/System.h"
#include "zeb/IdMap.h"

namespace zeb {

class TzebOEApplication;
class TzebOEExplorer;
class TzebOEMailItem;
class TzebOERecipients;

// Does not own its items. Membership tests compare message ids and use an index of the ids held.
class TzebOESelection : public vcl::TObject {
  VCL_CLASS(TzebOESelection, vcl::TObject)
 public:
  TzebOESelection(TzebOEApplication* OEApplication, TzebOEExplorer* Explorer);
  ~TzebOESelection() override;
  TzebOESelection(const TzebOESelection&) = delete;
  TzebOESelection& operator=(const TzebOESelection&) = delete;

  TzebOEApplication* OEApplication() const noexcept { return oeApplication_; }
  TzebOEExplorer* Explorer() const noexcept { return explorer_; }
  int Count() const noexcept { return static_cast<int>(list_.size()); }
  // 1-based; EListError outside 1..Count.
  TzebOEMailItem* Items(int Index) const;
  // Appends the item unless that very object is held; returns it.
  TzebOEMailItem* Add(TzebOEMailItem* Item);
  void Clear() noexcept;
  // True when a held item has Item's message id.
  bool Contains(const TzebOEMailItem* Item) const;

  // Fills the selection from OEAPI's selected message ids, with the mail items of the explorer's current
  // folder, then has the explorer raise its selection-change event.
  void Refill();

  // A held item that is freed leaves the selection; one whose id changes is indexed again.
  void ItemFreed(TzebOEMailItem* item) noexcept;
  void ItemIdChanged(const TzebOEMailItem* item, std::int32_t oldId, std::int32_t newId);

 private:
  // Add for an item known to have the id.
  void Add(TzebOEMailItem* item, std::int32_t id);
  void CountOut(std::int32_t id) noexcept;

  std::vector<TzebOEMailItem*> list_;
  TzebOEApplication* oeApplication_;
  TzebOEExplorer* explorer_;
  details::IdMap<std::uint32_t> ids_;  // how many held items have each id
};

// Kinds: 0 From, 1 To, 2 Cc, 3 Bcc.
class TzebOERecipient : public vcl::TObject {
  VCL_CLASS(TzebOERecipient, vcl::TObject)
 public:
  explicit TzebOERecipient(TzebOERecipients* Recipients);
  ~TzebOERecipient() override;
  TzebOERecipient(const TzebOERecipient&) = delete;
  TzebOERecipient& operator=(const TzebOERecipient&) = delete;

  const std::u16string& Address() const noexcept { return address_; }
  TzebOEApplication* OEApplication() const noexcept { return oeApplication_; }
  const std::u16string& Name() const noexcept { return name_; }
  TzebOERecipients* Recipients() const noexcept { return recipients_; }
  std::uint8_t Kind() const noexcept { return kind_; }

 private:
  friend class TzebOERecipients;
  std::u16string address_;
  TzebOEApplication* oeApplication_;
  std::u16string name_;
  TzebOERecipients* recipients_;
  std::uint8_t kind_ = 0;
};

class TzebOERecipients : public vcl::TObject {
  VCL_CLASS(TzebOERecipients, vcl::TObject)
 public:
  TzebOERecipients(TzebOEApplication* OEApplication, TzebOEMailItem* Item);
  ~TzebOERecipients() override;
  TzebOERecipients(const TzebOERecipients&) = delete;
  TzebOERecipients& operator=(const TzebOERecipients&) = delete;

  TzebOEApplication* OEApplication() const noexcept { return oeApplication_; }
  TzebOEMailItem* Item() const noexcept { return item_; }
  TzebOERecipient* Add(std::u16string Name, std::u16string Address, std::uint8_t Kind);
  int Count() const noexcept { return static_cast<int>(list_.size()); }
  // 1-based; EListError outside 1..Count.
  TzebOERecipient* Items(int Index) const;

  // Adds one recipient per ";"-separated entry of an address header: "Name <address>", "<address>" or a
  // bare address. Empty entries add nothing.
  void ParseAddresses(std::u16string_view Text, std::uint8_t Kind);

 private:
  friend class TzebOERecipient;
  std::vector<TzebOERecipient*> list_;
  TzebOEApplication* oeApplication_;
  TzebOEMailItem* item_;
};

}  // namespace zeb
