#include "TextureHeap.h"

#include <cstdlib>

void* AllocTextureStaging(std::size_t nBytes) { return std::malloc(nBytes); }
