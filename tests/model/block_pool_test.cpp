// The block pool: blocks never overlap, freed blocks are used again, and a chunk whose blocks are all
// freed goes back to the heap except the last one left to allocate from, until the pool is trimmed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "zeb/BlockPool.h"

namespace {

TEST(BlockPoolTest, BlocksStayApartAndChunksGoBackWhenEmpty) {
  for (const std::size_t size : {8u, 40u, 1000u}) {
    SCOPED_TRACE(size);
    zeb::details::BlockPool pool(size);
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 5000; ++i) {
      auto* block = static_cast<unsigned char*>(pool.Allocate());
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(void*), 0u);
      std::memset(block, static_cast<int>(blocks.size() & 0xFF), size);
      blocks.push_back(block);
    }
    const std::size_t full = pool.Chunks();
    EXPECT_GE(full * 64 * 1024, 5000 * pool.BlockSize());
    // Free a random half, refill it, and check that no block overwrote another.
    std::mt19937 random(static_cast<unsigned>(size));
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (std::size_t i = 0; i < blocks.size() / 2; ++i) pool.Free(blocks[i]);
    for (std::size_t i = 0; i < blocks.size() / 2; ++i)
      blocks[i] = static_cast<unsigned char*>(pool.Allocate());
    EXPECT_EQ(pool.Chunks(), full);
    for (std::size_t i = 0; i < blocks.size(); ++i) std::memset(blocks[i], static_cast<int>(i & 0xFF), size);
    for (std::size_t i = 0; i < blocks.size(); ++i)
      ASSERT_EQ(blocks[i][size - 1], static_cast<unsigned char>(i & 0xFF)) << i;
    std::vector<unsigned char*> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 1; i < sorted.size(); ++i)
      ASSERT_GE(sorted[i] - sorted[i - 1], static_cast<long>(size));
    for (unsigned char* block : blocks) pool.Free(block);
    EXPECT_EQ(pool.Chunks(), 1u);
    pool.Free(pool.Allocate());
    EXPECT_EQ(pool.Chunks(), 1u);
    // Trimmed, as at the end of the module, the pool keeps no empty chunk any more.
    pool.Trim();
    EXPECT_EQ(pool.Chunks(), 0u);
    pool.Free(pool.Allocate());
    EXPECT_EQ(pool.Chunks(), 0u);
  }
}

}  // namespace
