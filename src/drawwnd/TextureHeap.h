// Where the texture staging buffer comes from: the process heap. Kept apart so
// that a test build can link an allocator that fails.
#pragma once
#include <cstddef>

void* AllocTextureStaging(std::size_t nBytes);

// The buffer lives as long as the process, beyond the window that asked for
// it; this reference says so (a leak checker sees a buffer in use, not a lost
// one).
extern void* g_pTextureStaging;
