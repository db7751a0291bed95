// Prints text in the banner's 8 x 13 font as ASCII art, the way the banner
// lays it out (10 px per character), so the glyphs can be checked by eye.
//
//   g++ -std=c++17 -I src/scene tools/render_font_preview.cpp -o render_font_preview
//   ./render_font_preview               the banner text, wrapped at words
//   ./render_font_preview "any text"    that text
//   ./render_font_preview --all         every glyph, space to tilde
// Rows 0 and 1 (descenders) are marked with a '|' in the left margin, the
// baseline row 2 with a '-'.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BannerFontGlyphs.h"
#include "BannerText.h"

namespace {

constexpr int kAdvance = 10;            // pixels per character, as in the banner
constexpr std::size_t kLineChars = 14;  // characters per printed line

void PrintLine(const std::string& line) {
    for (int row = kBannerGlyphHeight - 1; row >= 0; --row) {
        std::string out = row < 2 ? "|" : row == 2 ? "-" : " ";
        for (char ch : line) {
            int code = static_cast<unsigned char>(ch);
            if (code < kBannerFirstCode || code > kBannerLastCode) code = '?';
            const unsigned char bits =
                kBannerFontBytes[static_cast<std::size_t>(code - kBannerFirstCode) *
                                     kBannerGlyphHeight +
                                 row];
            for (int x = 0; x < kAdvance; ++x)
                out += (x < kBannerGlyphWidth && (bits & (0x80u >> x))) ? '#' : ' ';
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        std::puts(out.c_str());
    }
    std::puts("");
}

// Splits text at spaces into lines of at most kLineChars characters (a longer word gets its own
// line).
std::vector<std::string> Wrap(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        if (!line.empty() && line.size() + 1 + word.size() > kLineChars) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    std::string text = kBannerText;
    if (argc > 1 && std::strcmp(argv[1], "--all") == 0) {
        for (int code = kBannerFirstCode; code <= kBannerLastCode; code += 12) {
            std::string line;
            for (int c = code; c < code + 12 && c <= kBannerLastCode; ++c)
                line += static_cast<char>(c);
            PrintLine(line);
        }
        return 0;
    }
    if (argc > 1) text = argv[1];
    for (const std::string& line : Wrap(text)) PrintLine(line);
    return 0;
}
