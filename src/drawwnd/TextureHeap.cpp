#include "TextureHeap.h"

#include <cstdlib>

namespace {
// The staging buffer lives as long as the process, beyond the window that
// asked for it; keeping it referenced here says so (a leak checker sees a
// buffer still in use, not a lost one).
void* g_pProcessLifetimeBuffer = nullptr;
}  // namespace

void* AllocTextureStaging(std::size_t nBytes) {
    void* p = std::malloc(nBytes);
    if (p != nullptr) g_pProcessLifetimeBuffer = p;
    return p;
}
