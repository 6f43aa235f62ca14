// The memory module (exec/NTALLOC): zero-filled blocks for the picture
// loading library.
#pragma once

#include <cstddef>

// Gives `size` zero-filled bytes, or null when there is no memory for them.
void* MemAlloc(std::size_t size);
// Releases a block from MemAlloc; null is accepted and ignored.
void MemFree(void* block);
