// Lists of objects: TList (not owning) and TObjectList (owning: Remove, Delete and Clear free).
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "vcl/System.h"

namespace vcl {

// An ordered list of object pointers, 0-based; EListError "List index out of bounds (%d)" outside.
template <class T = TObject>
class TList : public TObject {
 public:
  TList() = default;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;
  ~TList() override = default;

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  T* Items(int index) const {
    Check(index);
    return items_[static_cast<size_t>(index)];
  }
  T* First() const { return Items(0); }
  T* Last() const { return Items(Count() - 1); }
  int IndexOf(const T* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
  }

 protected:
  void Check(int index) const {
    if (index < 0 || index >= Count()) ListIndexError(index);
  }
  std::vector<T*> items_;
};

// A list that frees its objects when it owns them (the default): on Remove, Delete, Clear and with itself.
template <class T = TObject>
class TObjectList : public TList<T> {
 public:
  explicit TObjectList(bool ownsObjects = true) : ownsObjects_(ownsObjects) {}
  ~TObjectList() override { Clear(); }

  bool OwnsObjects() const noexcept { return ownsObjects_; }
  void SetOwnsObjects(bool owns) noexcept { ownsObjects_ = owns; }

  // Appends; an owning list takes the object over. Returns its index.
  int Add(T* item) {
    this->items_.push_back(item);
    return this->Count() - 1;
  }
  int Add(TOwned<T> item) { return Add(item.release()); }
  void Insert(int index, T* item) {
    if (index < 0 || index > this->Count()) ListIndexError(index);
    this->items_.insert(this->items_.begin() + index, item);
  }
  // Takes the first occurrence out (and frees it when owning); returns its former index or -1.
  int Remove(T* item) {
    const int index = this->IndexOf(item);
    if (index >= 0) Delete(index);
    return index;
  }
  void Delete(int index) {
    this->Check(index);
    T* item = this->items_[static_cast<size_t>(index)];
    this->items_.erase(this->items_.begin() + index);
    if (ownsObjects_) FreeObject(item);
  }
  // Takes the object out without freeing it: the caller owns it.
  TOwned<T> Extract(T* item) {
    const int index = this->IndexOf(item);
    if (index < 0) return nullptr;
    this->items_.erase(this->items_.begin() + index);
    return TOwned<T>(item);
  }
  void Clear() {
    while (!this->items_.empty()) {
      T* item = this->items_.back();
      this->items_.pop_back();
      if (ownsObjects_) FreeObject(item);
    }
  }

 private:
  static void FreeObject(T* item) { TObjectDeleter()(item); }
  bool ownsObjects_;
};

}  // namespace vcl
