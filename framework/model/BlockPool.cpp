// BlockPool: chunks aligned to their size, so that a block finds its chunk by masking its address.
#include "zeb/BlockPool.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Under AddressSanitizer, memory that is not handed out is poisoned, so touching a freed block is
// reported; otherwise these do nothing.
#define QP_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QP_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QP_POISON(p, n) ((void)(p), (void)(n))
#define QP_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace zeb::details {
namespace {

// Must be a power of two, since Free turns it into an address mask.
constexpr std::size_t kChunkBytes = 64 * 1024;

// Lies in the freed block's own memory, so the free list needs no storage of its own.
struct FreeBlock {
  FreeBlock* next;
};

}  // namespace

struct BlockPool::Chunk {
  Chunk* prev = nullptr;
  Chunk* next = nullptr;
  FreeBlock* free = nullptr;  // freed blocks
  std::size_t carved = 0;     // blocks handed out at least once; the rest lie untouched after them
  std::size_t live = 0;
  bool open = false;

  std::byte* Block(std::size_t i, std::size_t size) noexcept {
    return reinterpret_cast<std::byte*>(this) + Header() + i * size;
  }
  // Rounded up so that the first block starts at maximum alignment.
  static constexpr std::size_t Header() noexcept {
    return (sizeof(Chunk) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
           alignof(std::max_align_t);
  }
};

// Rounding up to pointer size leaves room and alignment for a FreeBlock: 20 becomes 24 with 8-byte
// pointers.
BlockPool::BlockPool(std::size_t blockSize) noexcept
    : blockSize_((blockSize + alignof(void*) - 1) / alignof(void*) * alignof(void*)),
      blocksPerChunk_((kChunkBytes - Chunk::Header()) / blockSize_) {}

BlockPool::~BlockPool() {
  Trim();
}

// Releases the empty chunks and stops keeping a spare, so from here a chunk goes as soon as its
// last block is freed.
void BlockPool::Trim() noexcept {
  keepSpare_ = false;
  for (Chunk* chunk = open_; chunk;) {
    // Read first, because Release destroys the chunk.
    Chunk* next = chunk->next;
    if (chunk->live == 0) Release(chunk);
    chunk = next;
  }
}

void BlockPool::Release(Chunk* chunk) noexcept {
  if (chunk->open) Unlink(chunk);
  QP_UNPOISON(chunk->Block(0, blockSize_), blocksPerChunk_ * blockSize_);
  chunk->~Chunk();
  ::operator delete (chunk, std::align_val_t{kChunkBytes});
  --chunks_;
}

BlockPool::Chunk* BlockPool::NewChunk() {
  void* memory = ::operator new (kChunkBytes, std::align_val_t{kChunkBytes});
  ++chunks_;
  auto* chunk = new (memory) Chunk;
  QP_POISON(chunk->Block(0, blockSize_), blocksPerChunk_ * blockSize_);
  return chunk;
}

void BlockPool::Unlink(Chunk* chunk) noexcept {
  if (chunk->prev)
    chunk->prev->next = chunk->next;
  else
    open_ = chunk->next;
  if (chunk->next) chunk->next->prev = chunk->prev;
  chunk->prev = chunk->next = nullptr;
  chunk->open = false;
}

// The open list holds just the chunks with room. With no freed blocks, carved equals live, which
// is below blocksPerChunk_, so carving stays inside the chunk.
void* BlockPool::Allocate() {
  if (!open_) {
    open_ = NewChunk();
    open_->open = true;
  }
  Chunk* chunk = open_;
  std::byte* block;
  if (chunk->free) {
    block = reinterpret_cast<std::byte*>(chunk->free);
    // The link must be readable before the next line follows it.
    QP_UNPOISON(block, sizeof(FreeBlock));
    chunk->free = chunk->free->next;
  } else {
    block = chunk->Block(chunk->carved++, blockSize_);
  }
  QP_UNPOISON(block, blockSize_);
  // A full chunk leaves the list; Free puts it back.
  if (++chunk->live == blocksPerChunk_) Unlink(chunk);
  return block;
}

void BlockPool::Free(void* block) noexcept {
  if (!block) return;
  // Clears the low 16 bits: a block at 0x12345678 belongs to the chunk at 0x12340000. Only blocks
  // from Allocate may come here.
  auto* chunk = reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(block) & ~(kChunkBytes - 1));
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = chunk->free;
  chunk->free = freed;
  QP_POISON(block, blockSize_);
  if (--chunk->live == 0 && (!keepSpare_ || !chunk->open || open_ != chunk || chunk->next)) {
    // Empty and not the only chunk left to allocate from: back to the heap.
    Release(chunk);
    return;
  }
  if (!chunk->open) {
    chunk->next = open_;
    if (open_) open_->prev = chunk;
    open_ = chunk;
    chunk->open = true;
  }
}

}  // namespace zeb::details
