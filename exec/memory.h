// The memory module (exec/NTALLOC): zero-filled blocks for the picture
// loading library.
#pragma once

#include <cstddef>

// Gives `size` zero-filled bytes, or null when there is no memory for them.
// A large block is backed by huge pages where the system has them.
void* MemAlloc(std::size_t size);
// Gives `size` bytes left as they are, for a caller that fills them all, or
// null when there is no memory for them. Released with MemFree.
void* MemAllocUnfilled(std::size_t size);
// Releases a block from MemAlloc; null is accepted and ignored.
void MemFree(void* block);

// Asks the system to back the whole 2 MB pages inside a block not yet
// touched by huge pages: a large block is then filled with a fault every
// 2 MB instead of every 4 KB, which on a busy machine costs more than
// reading the file the block is filled from. Only advice: where the system
// cannot follow it, the block keeps small pages.
void AdviseHugePages(void* block, std::size_t size);
// The size from which MemAlloc gives a block the advice.
inline constexpr std::size_t kHugePageAdviceBlock = std::size_t{4} << 20;
