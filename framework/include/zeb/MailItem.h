// Mail items: TzebOEItem (the message of an open message window), TzebOEMailItem (a stored message of a
// folder) and TzebOEItems (the mail items of one folder, with their change and removal events).
#pragma once

#include <oeapi/Contract.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "qp/com/com_ptr.h"
#include "vcl/Events.h"
#include "vcl/System.h"
#include "zeb/IdMap.h"
#include "zeb/InspectorBarType.h"

namespace zeb {

class TzebOEApplication;
class TzebOEFolder;
class TzebOEItems;
class TzebOEMailItem;
class TzebOERecipients;

using TzebOEItemEvent = vcl::TMethodPtr<void(vcl::TObject* Sender, TzebOEMailItem* Item)>;

// Works on the window's interface; without one the getters give empty texts and the setters do nothing.
class TzebOEItem : public vcl::TObject {
  VCL_CLASS(TzebOEItem, vcl::TObject)
 public:
  explicit TzebOEItem(TzebOEApplication* OEApplication);
  TzebOEItem(TzebOEApplication* OEApplication, TzebOEInspectorBarType Kind);
  ~TzebOEItem() override;
  TzebOEItem(const TzebOEItem&) = delete;
  TzebOEItem& operator=(const TzebOEItem&) = delete;

  TzebOEApplication* OEApplication() const noexcept { return oeApplication_; }
  const qp::com::ComPtr<oeapi::IOEMsgWnd>& MsgWnd() const noexcept;
  void SetMsgWnd(qp::com::ComPtr<oeapi::IOEMsgWnd> msgWnd);
  TzebOEInspectorBarType Kind() const noexcept { return extra_ ? extra_->kind : ibtMailRead; }
  const std::u16string& HTMLBodyCache() const noexcept;

  virtual std::u16string GetBody();
  virtual void SetBody(const std::u16string& Value);
  virtual std::int32_t GetBodyLength();
  virtual std::u16string GetCC();
  virtual void SetCC(const std::u16string& Value);
  // Raises vcl::Exception when the window, its document or the document's body cannot be reached.
  virtual std::u16string GetHTMLBody();
  virtual void SetHTMLBody(const std::u16string& Value);
  virtual std::u16string GetSubject();
  virtual void SetSubject(const std::u16string& Value);
  virtual std::u16string GetTo();
  virtual void SetTo(const std::u16string& Value);
  // Sends a compose window's message; a read window is left alone.
  virtual void Send();

 protected:
  // What only an item with a window or a read body needs, kept aside: a folder holds one item per
  // message, and few of them ever have either.
  struct Extra {
    virtual ~Extra() = default;
    qp::com::ComPtr<oeapi::IOEMsgWnd> msgWnd;
    std::u16string htmlBodyCache;
    TzebOEInspectorBarType kind = ibtMailRead;
  };
  // Made on first use, by NewExtra.
  Extra& ExtraRef();
  Extra* ExtraIf() const noexcept { return extra_.get(); }
  virtual std::unique_ptr<Extra> NewExtra() const;
  std::u16string& HTMLBodyCacheRef() { return ExtraRef().htmlBodyCache; }

 private:
  TzebOEApplication* oeApplication_;
  std::unique_ptr<Extra> extra_;
};

// A stored message, fetched by id from its folder on first need and kept until ReleaseMessage.
class TzebOEMailItem : public TzebOEItem {
  VCL_CLASS(TzebOEMailItem, TzebOEItem)
 public:
  TzebOEMailItem(TzebOEApplication* OEApplication, TzebOEItems* Items);
  // Leaves its list (and the explorer's selection, which must not keep a freed item).
  ~TzebOEMailItem() override;

  qp::com::ComPtr<oeapi::IOEMessage> GetMessage();
  void ReleaseMessage() noexcept {
    if (Details* details = DetailIf()) details->message.reset();
  }
  TzebOEFolder* Folder() const noexcept;
  TzebOEItems* Items() const noexcept { return items_; }
  TzebOERecipients* Recipients();
  std::int32_t MsgId() const noexcept { return msgId_; }
  // Keeps the list's index (and the selection's) in step.
  void SetMsgId(std::int32_t Value);
  bool Reselect() const noexcept {
    const Details* details = DetailIf();
    return details && details->reselect;
  }
  const std::u16string& BodyCache() const noexcept;

  bool CanBeSentAgain();
  void SetMark(bool Value);
  // Commits the message; selects it again when a body setter had to clear the selection.
  void Save();

  std::u16string GetBody() override;
  void SetBody(const std::u16string& Value) override;
  std::int32_t GetBodyLength() override;
  std::u16string GetCC() override;
  std::u16string GetHTMLBody() override;
  void SetHTMLBody(const std::u16string& Value) override;
  std::u16string GetSubject() override;
  // Replaces the stored message by a changed copy in the same folder; the item then stands for the copy.
  void SetSubject(const std::u16string& Value) override;
  std::u16string GetTo() override;
  // Has the host send the stored message. In a folder of kind 5 the message is deleted and the item frees
  // itself: the caller must not use it afterwards.
  void Send() override;

 private:
  friend class TzebOEItems;
  enum class Variant { Plain, Html };
  std::u16string ReadBody(Variant variant, std::u16string& cache);
  void WriteBody(Variant variant, const std::u16string& value, std::u16string& cache);
  std::u16string Addresses(std::uint8_t kind);

  // What only an item in use needs, made on first use.
  struct Details : Extra {
    qp::com::ComPtr<oeapi::IOEMessage> message;
    std::u16string bodyCache;
    vcl::TOwned<TzebOERecipients> recipients;
    bool reselect = false;
  };
  std::unique_ptr<Extra> NewExtra() const override;
  Details& Detail() { return static_cast<Details&>(ExtraRef()); }
  Details* DetailIf() const noexcept { return static_cast<Details*>(ExtraIf()); }

  std::int32_t msgId_ = 0;
  std::uint32_t slot_ = 0;  // position in the list's slots
  TzebOEItems* items_;

 public:
  // Mail items come from a pool: a large store holds a million of them.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;
};

// The mail items of one folder, in the order they were added; owns them. Lookups by id use an index that
// keeps the first item in list order for each id.
class TzebOEItems : public vcl::TObject {
  VCL_CLASS(TzebOEItems, vcl::TObject)
 public:
  TzebOEItems(TzebOEApplication* OEApplication, TzebOEFolder* Folder);
  ~TzebOEItems() override;
  TzebOEItems(const TzebOEItems&) = delete;
  TzebOEItems& operator=(const TzebOEItems&) = delete;

  TzebOEApplication* OEApplication() const noexcept { return oeApplication_; }
  TzebOEFolder* Folder() const noexcept { return folder_; }

  TzebOEMailItem* Add();
  // Appends the item of the message with that id. Its object is made when it is first asked for (Items,
  // FindByMsgId): a large store holds a million messages, and few of their items are ever looked at.
  void AddId(std::int32_t id);
  int Count() const noexcept { return static_cast<int>(slots_.size() - holes_); }
  // 1-based; EListError outside 1..Count.
  TzebOEMailItem* Items(int Index);
  TzebOEMailItem* FindByMsgId(std::int32_t Id) const;
  // As FindByMsgId, but an item whose object was not made yet is made only when `make` (otherwise:
  // nullptr); `held` tells whether the list has an item with the id at all.
  TzebOEMailItem* FindByMsgId(std::int32_t Id, bool make, bool& held) const;
  // Lets a FindByMsgId of the id that follows soon find its index slot in cache.
  void PrefetchMsgId(std::int32_t Id) const noexcept {
    if (indexed_) first_.Prefetch(Id);
  }
  void Reserve(std::size_t count) { slots_.reserve(count); }

  void DoItemChange(TzebOEMailItem* Item);
  void DoItemRemove(TzebOEMailItem* Item);
  // Announces the removal, then frees the item.
  void DeleteItem(TzebOEMailItem* Item);
  // DeleteItem for the first item with the id; false when there is none. An item whose object was not
  // made yet is made only for a handler of OnItemRemove to be given it.
  bool DeleteByMsgId(std::int32_t Id);

  const TzebOEItemEvent& OnItemChange() const noexcept { return onItemChange_; }
  void SetOnItemChange(const TzebOEItemEvent& e) { onItemChange_ = e; }
  const TzebOEItemEvent& OnItemRemove() const noexcept { return onItemRemove_; }
  void SetOnItemRemove(const TzebOEItemEvent& e) { onItemRemove_ = e; }

 private:
  friend class TzebOEMailItem;
  // One item in list order: its object once made, else the id of an item not made yet (odd: the id in the
  // high half above a set low bit), or 0 where an item was freed.
  class Slot {
   public:
    static Slot Unmade(std::int32_t id) noexcept {
      return Slot((std::uint64_t{static_cast<std::uint32_t>(id)} << 32) | 1);
    }
    static Slot Of(TzebOEMailItem* item) noexcept { return Slot(reinterpret_cast<std::uintptr_t>(item)); }
    Slot() noexcept = default;
    bool Freed() const noexcept { return bits_ == 0; }
    // The item's object; nullptr when freed or not made yet.
    TzebOEMailItem* Item() const noexcept {
      return bits_ & 1 ? nullptr : reinterpret_cast<TzebOEMailItem*>(static_cast<std::uintptr_t>(bits_));
    }
    std::int32_t Id() const noexcept;

   private:
    explicit Slot(std::uint64_t bits) noexcept : bits_(bits) {}
    std::uint64_t bits_ = 0;
  };
  TzebOEMailItem* MakeItem(std::size_t slot) const;
  const std::uint32_t* FirstSlot(std::int32_t id) const;
  // Out of line: a lookup that finds the index built stays short.
  [[gnu::cold, gnu::noinline]] void BuildIndex() const;
  void Unlink(TzebOEMailItem* item) noexcept;
  void RemoveSlot(std::uint32_t slot, std::int32_t id) noexcept;
  void Index(std::int32_t id, std::uint32_t slot);
  void Unindex(std::uint32_t slot, std::int32_t id) noexcept;
  void Compact() noexcept;
  void Raise(const TzebOEItemEvent& event, TzebOEMailItem* item);

  TzebOEApplication* oeApplication_;
  TzebOEFolder* folder_;
  // Freed items leave a hole that the next positional access closes, so that removal is constant time.
  mutable std::vector<Slot> slots_;
  std::size_t holes_ = 0;
  // Per id, the slot of the first item in list order that has it.
  mutable details::IdMap<std::uint32_t> first_;
  // Per id, how many items besides the indexed one have it (ids held once are not listed).
  mutable std::unordered_map<std::int32_t, std::uint32_t> twins_;
  mutable bool indexed_ = false;
  bool clearing_ = false;
  TzebOEItemEvent onItemChange_;
  TzebOEItemEvent onItemRemove_;
};

}  // namespace zeb
