#include "exec/memory.h"

#include <cstdlib>

void* MemAlloc(std::size_t size) {
  // A zero-byte request still gives a distinct block, so callers can tell
  // success from exhaustion by the pointer alone.
  return std::calloc(size ? size : 1, 1);
}

// The C library's release cannot report a failure, so the report that the
// memory module shows for a failed release has no trigger on this platform.
void MemFree(void* block) { std::free(block); }
