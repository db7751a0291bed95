// The resources of a Linux build: the program links one table of strings and
// one of bitmaps (each bitmap a whole .bmp file embedded at build time). The
// layer's LoadStringA and LoadBitmapA read them.
#pragma once
#include <cstddef>

struct EmbeddedString {
    unsigned id;
    const char* text;
};

struct EmbeddedBitmap {
    unsigned id;
    const unsigned char* fileBytes;  // a complete BMP file; its header gives its size
};

struct EmbeddedResources {
    const EmbeddedString* strings;
    std::size_t stringCount;
    const EmbeddedBitmap* bitmaps;
    std::size_t bitmapCount;
};

// Defined by the program (its resource table), read by the layer.
extern const EmbeddedResources g_embeddedResources;
