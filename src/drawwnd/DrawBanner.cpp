// The credit line: fixed text in the 8 x 13 bitmap font near the top left.
// It sets no colour of its own: the raster position latches the current
// colour and texture coordinates that the frame left behind.
#include <cstring>

#include "BannerFontGlyphs.h"
#include "BannerText.h"
#include "DrawWnd.h"

const std::array<GLubyte, 95 * 13> CDrawWnd::s_bannerFont = kBannerFontBytes;

void CDrawWnd::DrawBanner() {
    char text[sizeof kBannerText];
    std::memcpy(text, kBannerText, sizeof kBannerText);
    const size_t length = std::strlen(text);

    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // one byte per glyph row
    glRasterPos3d(-190.0, 190.0, -500.0);
    for (size_t i = 0; i < length; ++i) {
        const GLubyte* glyph =
            &s_bannerFont[(size_t)((unsigned char)text[i] - kBannerFirstCode) * kBannerGlyphHeight];
        glBitmap(kBannerGlyphWidth, kBannerGlyphHeight, 0.0f, 0.0f, 10.0f, 0.0f, glyph);
    }
}
