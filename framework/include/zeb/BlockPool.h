// A pool of equal-sized blocks carved from aligned chunks: no per-block header, neighbours allocated in
// order sit side by side, and a chunk goes back to the heap when its last block is freed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeb::details {

// Not thread-safe: the object model lives on the host's user-interface thread.
class BlockPool {
 public:
  explicit BlockPool(std::size_t blockSize) noexcept;
  // Trims; chunks that still hold blocks are not freed.
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  std::size_t BlockSize() const noexcept { return blockSize_; }
  // Throws std::bad_alloc when the heap has no chunk to give. Blocks are aligned for pointers.
  void* Allocate();
  void Free(void* block) noexcept;
  std::size_t Chunks() const noexcept { return chunks_; }
  // Frees the empty chunks; from then on a chunk is freed as soon as it is empty, so that a pool used
  // until its module unloads leaves nothing behind.
  void Trim() noexcept;

 private:
  struct Chunk;
  Chunk* NewChunk();
  void Unlink(Chunk* chunk) noexcept;
  void Release(Chunk* chunk) noexcept;

  std::size_t blockSize_;
  std::size_t blocksPerChunk_;
  Chunk* open_ = nullptr;  // chunks with a free block, most recent first
  std::size_t chunks_ = 0;
  bool keepSpare_ = true;  // keep the last empty chunk, for the next Allocate
};

}  // namespace zeb::details
