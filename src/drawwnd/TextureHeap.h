// Where the texture staging buffer comes from: the process heap. Kept apart so
// that a test build can link an allocator that fails.
#pragma once
#include <cstddef>

void* AllocTextureStaging(std::size_t nBytes);
