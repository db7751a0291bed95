#include "TextureHeap.h"

#include <cstdlib>

void* g_pTextureStaging = nullptr;

void* AllocTextureStaging(std::size_t nBytes) {
    void* p = std::malloc(nBytes);
    if (p != nullptr) g_pTextureStaging = p;
    return p;
}
