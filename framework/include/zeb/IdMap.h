// A map from OEAPI's 32-bit ids to small values, stored flat (open addressing, linear probing) so that
// lookups touch one cache line and adding or clearing allocates nothing once the table has grown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zeb::details {

template <class V>
class IdMap {
 public:
  std::size_t Size() const noexcept { return size_; }

  V* Find(std::int32_t key) noexcept {
    if (size_ == 0) return nullptr;
    for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (!slot.used) return nullptr;
      if (slot.key == key) return &slot.value;
    }
  }
  const V* Find(std::int32_t key) const noexcept { return const_cast<IdMap*>(this)->Find(key); }

  // The value of the key, added with `value` when absent; second tells whether it was added.
  std::pair<V*, bool> TryEmplace(std::int32_t key, V value) {
    if ((size_ + 1) * 4 > slots_.size() * 3) Grow();
    for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (!slot.used) {
        slot = Slot{key, true, std::move(value)};
        ++size_;
        return {&slot.value, true};
      }
      if (slot.key == key) return {&slot.value, false};
    }
  }

  // Removes the key; later entries of its run move back so that no lookup ever stops early.
  bool Erase(std::int32_t key) noexcept {
    if (size_ == 0) return false;
    std::size_t hole = Home(key);
    while (slots_[hole].used && slots_[hole].key != key) hole = (hole + 1) & mask_;
    if (!slots_[hole].used) return false;
    for (std::size_t next = (hole + 1) & mask_; slots_[next].used; next = (next + 1) & mask_) {
      const std::size_t home = Home(slots_[next].key);
      // The entry may fill the hole unless its home lies cyclically after the hole, up to where it is.
      const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
      if (!stays) {
        slots_[hole] = std::move(slots_[next]);
        hole = next;
      }
    }
    slots_[hole].used = false;
    --size_;
    return true;
  }

  // Empties the map and keeps its table.
  void Clear() noexcept {
    if (size_ == 0) return;
    for (Slot& slot : slots_) slot.used = false;
    size_ = 0;
  }

  void Reserve(std::size_t count) {
    while (count * 4 > slots_.size() * 3) Grow();
  }

 private:
  struct Slot {
    std::int32_t key = 0;
    bool used = false;
    V value{};
  };

  // Ids come in dense runs: spread them, or a run would become one long probe sequence.
  std::size_t Home(std::int32_t key) const noexcept {
    std::uint64_t x = static_cast<std::uint32_t>(key);
    x *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(x >> 32) & mask_;
  }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    size_ = 0;
    for (Slot& slot : old)
      if (slot.used) TryEmplace(slot.key, std::move(slot.value));
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace zeb::details
