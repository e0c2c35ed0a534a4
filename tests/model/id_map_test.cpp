// The flat id map against std::unordered_map: random adds and removals over colliding ids keep every
// lookup right (removal moves later entries of a run back).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "zeb/IdMap.h"

namespace {

TEST(IdMapTest, AgreesWithAReferenceMapThroughAddsAndRemovals) {
  for (const int range : {8, 64, 5000}) {
    SCOPED_TRACE(range);
    std::mt19937 random(static_cast<unsigned>(range));
    std::uniform_int_distribution<int> id(-range, range);
    zeb::details::IdMap<int> map;
    std::unordered_map<int, int> reference;
    for (int step = 0; step < 20000; ++step) {
      const int key = id(random);
      if (random() % 3 == 0) {
        EXPECT_EQ(map.Erase(key), reference.erase(key) == 1);
      } else {
        auto [value, added] = map.TryEmplace(key, step);
        auto [it, referenceAdded] = reference.try_emplace(key, step);
        EXPECT_EQ(added, referenceAdded);
        EXPECT_EQ(*value, it->second);
      }
      ASSERT_EQ(map.Size(), reference.size());
    }
    for (int key = -range; key <= range; ++key) {
      const int* found = map.Find(key);
      auto it = reference.find(key);
      ASSERT_EQ(found != nullptr, it != reference.end()) << key;
      if (found) {
        EXPECT_EQ(*found, it->second);
      }
    }
    map.Clear();
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_EQ(map.Find(0), nullptr);
  }
}

// A table sized for a known count (not a power of two) keeps every lookup right as it fills past that count,
// grows and empties again.
TEST(IdMapTest, ATableSizedForACountStaysRightAsItGrowsAndEmpties) {
  for (const std::size_t count : {1u, 13u, 1000u}) {
    SCOPED_TRACE(count);
    zeb::details::IdMap<std::uint32_t> map;
    map.Reserve(count);
    std::mt19937 random(static_cast<unsigned>(count));
    std::vector<int> keys;
    for (std::size_t i = 0; i < count * 3; ++i) {
      const int key = static_cast<int>(random());
      if (map.TryEmplace(key, static_cast<std::uint32_t>(i)).second) keys.push_back(key);
    }
    ASSERT_EQ(map.Size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_NE(map.Find(keys[i]), nullptr) << i;
    std::shuffle(keys.begin(), keys.end(), random);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      ASSERT_TRUE(map.Erase(keys[i]));
      ASSERT_EQ(map.Find(keys[i]), nullptr);
      if (i + 1 < keys.size()) {
        ASSERT_NE(map.Find(keys.back()), nullptr) << i;
      }
    }
    EXPECT_EQ(map.Size(), 0u);
  }
}

}  // namespace
