// Counts the program's allocations by replacing the global operator new and delete. Include it in exactly
// one source file of a program (a test or a benchmark that shows what a call allocates).
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace qp_testing {
inline std::atomic<long long> gAllocations{0};
// Allocations made by the program so far.
inline long long Allocations() noexcept {
  return gAllocations.load(std::memory_order_relaxed);
}
}  // namespace qp_testing

void* operator new(std::size_t size) {
  qp_testing::gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return ::operator new(size);
}
// GCC takes these replacements for a mismatch between new and free once it inlines them; they are the pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
