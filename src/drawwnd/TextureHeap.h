// Where the texture staging buffer comes from: the process heap. Kept apart so
// that a test build can link an allocator that fails. The buffer is never
// freed: it lasts as long as the process, beyond the window that asked for it.
#pragma once
#include <cstddef>

void* AllocTextureStaging(std::size_t nBytes);
