#include "exec/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

void* MemAlloc(std::size_t size) {
  // A zero-byte request still gives a distinct block, so callers can tell
  // success from exhaustion by the pointer alone.
  void* block = std::calloc(size ? size : 1, 1);
  if (block && size >= kHugePageAdviceBlock) AdviseHugePages(block, size);
  return block;
}

void* MemAllocUnfilled(std::size_t size) {
  void* block = std::malloc(size ? size : 1);
  if (block && size >= kHugePageAdviceBlock) AdviseHugePages(block, size);
  return block;
}

void AdviseHugePages(void* block, std::size_t size) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(kHugePage - 1);
  if (!block || end <= start) return;
  ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// The C library's release cannot report a failure, so the report that the
// memory module shows for a failed release has no trigger on this platform.
void MemFree(void* block) { std::free(block); }
