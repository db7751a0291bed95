// Test builds only: the texture staging buffer can never be had, so the
// set-up's out-of-memory path runs.
#include "TextureHeap.h"

void* AllocTextureStaging(std::size_t) { return nullptr; }
