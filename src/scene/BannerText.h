// The credit line drawn by the banner.
#pragma once

#include <cstddef>

#include "BannerFontGlyphs.h"

inline constexpr char kBannerText[] =
    "This ** FREE ** screensaver is designed by *** www.velomire.example ***";

// True when every character before the terminating NUL has a glyph in the
// banner font (codes 32 to 126); an embedded NUL or a byte >= 127 fails.
template <std::size_t N>
constexpr bool BannerTextIsPrintable(const char (&text)[N]) {
    if (text[N - 1] != '\0') return false;
    for (std::size_t i = 0; i + 1 < N; ++i) {
        const int code = static_cast<unsigned char>(text[i]);
        if (code < kBannerFirstCode || code > kBannerLastCode) return false;
    }
    return true;
}

// The glyph is found from code - 32 with no check at draw time, so the text must stay in 32..126.
static_assert(BannerTextIsPrintable(kBannerText),
              "banner text: every character must lie in 32..126 (space to tilde)");
