#include "TextureHeap.h"

#include <cstdlib>

// The buffer is the one allocation meant to outlive everything else, and the
// leak checkers' suppressions name it by this function. Reading the result
// back through a volatile keeps the call to malloc from becoming a plain jump
// to it, which would leave this function out of the allocation's stack.
void* AllocTextureStaging(std::size_t nBytes) {
    void* volatile bits = std::malloc(nBytes);
    return bits;
}
