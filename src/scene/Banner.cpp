// The credit line: fixed text in the 8 x 13 bitmap font near the top left,
// drawn with blending off so that it stays opaque.
#include <GL/gl.h>

#include <cstring>

#include "BannerFontGlyphs.h"
#include "BannerText.h"
#include "Scene.h"

void SceneDrawBanner(void) {
    glDisable(GL_BLEND);

    char text[sizeof kBannerText];
    std::memcpy(text, kBannerText, sizeof kBannerText);
    const size_t length = std::strlen(text);

    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // one byte per glyph row
    glRasterPos3d(-190.0, 190.0, -500.0);
    for (size_t i = 0; i < length; ++i) {
        const GLubyte* glyph =
            &kBannerFontBytes[(size_t)((unsigned char)text[i] - kBannerFirstCode) * kBannerGlyphHeight];
        glBitmap(kBannerGlyphWidth, kBannerGlyphHeight, 0.0f, 0.0f, 10.0f, 0.0f, glyph);
    }

    glEnable(GL_BLEND);
}
