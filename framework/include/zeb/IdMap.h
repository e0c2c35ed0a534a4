// A map from OEAPI's 32-bit ids to small integers, stored flat in 8-byte slots (Robin Hood probing,
// backward-shift removal) so that lookups touch one cache line and removals leave no tombstones behind.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace zeb::details {

// The largest value of V marks a free slot and cannot be stored.
template <class V>
class IdMap {
  static_assert(std::is_integral_v<V> && sizeof(V) <= 4, "slots hold a 32-bit key and a small value");

 public:
  std::size_t Size() const noexcept { return size_; }

  V* Find(std::int32_t key) noexcept {
    const std::size_t i = Position(key);
    return i == kNowhere ? nullptr : &slots_[i].value;
  }
  const V* Find(std::int32_t key) const noexcept { return const_cast<IdMap*>(this)->Find(key); }

  // Starts reading the key's home slot, for a Find that comes a little later.
  void Prefetch(std::int32_t key) const noexcept {
#if defined(__GNUC__)
    if (size_ != 0) __builtin_prefetch(&slots_[Home(key)]);
#else
    (void)key;
#endif
  }

  // The value of the key, added with `value` when absent; second tells whether it was added.
  std::pair<V*, bool> TryEmplace(std::int32_t key, V value) {
    if ((size_ + 1) * 8 > slots_.size() * 7) {
      if (V* found = Find(key)) return {found, false};
      Rehash(slots_.size() < 8 ? 16 : slots_.size() * 2);
      return {Insert(key, value, Home(key)), true};
    }
    // The lookup's home serves the insertion too.
    const std::size_t home = Home(key);
    if (const std::size_t i = Position(key, home); i != kNowhere) return {&slots_[i].value, false};
    return {Insert(key, value, home), true};
  }

  // Removes the key; the entries after it move back one slot until one is at home, so lookups stay short.
  bool Erase(std::int32_t key) noexcept {
    std::size_t hole = Position(key);
    if (hole == kNowhere) return false;
    for (std::size_t next = Next(hole);; hole = next, next = Next(next)) {
      const Slot& moving = slots_[next];
      if (moving.value == kFree || Distance(next, moving.key) == 0) break;
      slots_[hole] = moving;
    }
    slots_[hole].value = kFree;
    --size_;
    return true;
  }

  // Empties the map and keeps its table.
  void Clear() noexcept {
    if (size_ == 0) return;
    for (Slot& slot : slots_) slot.value = kFree;
    size_ = 0;
  }

  // Room for `count` entries without growing; a table built for a known count is sized to it, not to a
  // power of two.
  void Reserve(std::size_t count) {
    if (count * 8 > slots_.size() * 7) Rehash(std::max<std::size_t>(16, count + count / 4));
  }

 private:
  struct Slot {
    std::int32_t key = 0;
    V value = kFree;
  };
  static constexpr V kFree = std::numeric_limits<V>::max();
  static constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);

  // The key's slot; kNowhere when absent (met a free slot, or an entry nearer home than the key would be).
  std::size_t Position(std::int32_t key) const noexcept {
    return size_ == 0 ? kNowhere : Position(key, Home(key));
  }
  std::size_t Position(std::int32_t key, std::size_t home) const noexcept {
    if (size_ == 0) return kNowhere;
    std::size_t i = home;
    for (std::size_t distance = 0;; ++distance, i = Next(i)) {
      const Slot& slot = slots_[i];
      if (slot.value == kFree) return kNowhere;
      // A hit needs no distance: most keys sit at home, and a home costs three multiplications.
      if (slot.key == key) return i;
      if (Distance(i, slot.key) < distance) return kNowhere;
    }
  }

  // Ids come in dense runs: taken modulo the table's size they fall on neighbouring slots without
  // colliding, and a walk over a run stays in cache. The modulo is a multiplication by the size's
  // precomputed inverse, with 64-bit arithmetic only.
  std::size_t Home(std::int32_t key) const noexcept {
    const std::uint64_t low = inverse_ * static_cast<std::uint32_t>(key);
    const std::uint64_t size = slots_.size();
    return static_cast<std::size_t>(((low >> 32) * size + (((low & 0xFFFFFFFFu) * size) >> 32)) >> 32);
  }
  std::size_t Next(std::size_t i) const noexcept {
    return i + 1 == slots_.size() ? 0 : i + 1;
  }
  std::size_t Distance(std::size_t i, std::int32_t key) const noexcept {
    const std::size_t home = Home(key);
    return i >= home ? i - home : i + slots_.size() - home;
  }

  // Entries that travelled less than the newcomer give up their slot to it and travel on.
  V* Insert(std::int32_t key, V value, std::size_t home) noexcept {
    Slot carried{key, value};
    V* placed = nullptr;
    std::size_t i = home;
    for (std::size_t distance = 0;; ++distance, i = Next(i)) {
      Slot& slot = slots_[i];
      if (slot.value == kFree) {
        slot = carried;
        ++size_;
        return placed ? placed : &slot.value;
      }
      const std::size_t theirs = Distance(i, slot.key);
      if (theirs < distance) {
        std::swap(slot, carried);
        if (!placed) placed = &slot.value;
        distance = theirs;
      }
    }
  }

  void Rehash(std::size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{});
    inverse_ = ~std::uint64_t{0} / capacity + 1;
    size_ = 0;
    for (const Slot& slot : old)
      if (slot.value != kFree) Insert(slot.key, slot.value, Home(slot.key));
  }

  std::vector<Slot> slots_;
  std::uint64_t inverse_ = 0;  // 2^64 / the table's size, rounded up
  std::size_t size_ = 0;
};

}  // namespace zeb::details
