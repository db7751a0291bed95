// The banner's 8 x 13 font table and its text: byte layout, the rows glyphs
// may occupy, and the guard on the characters of the text.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>

#include "BannerFontGlyphs.h"
#include "BannerText.h"

namespace {

using GlyphBytes = std::array<unsigned char, kBannerGlyphHeight>;

// Glyphs lie one after another in code order, so a glyph starts at its distance from
// kBannerFirstCode times the height: '*' is code 42 and the space, 32, comes first, which gives
// byte 10 * 13 = 130. The code must be in the font's range, as a lower one would become a huge
// index in the cast.
GlyphBytes GlyphOf(int code) {
    GlyphBytes glyph{};
    const std::size_t start =
        static_cast<std::size_t>(code - kBannerFirstCode) * kBannerGlyphHeight;
    for (int r = 0; r < kBannerGlyphHeight; ++r) glyph[r] = kBannerFontBytes[start + r];
    return glyph;
}

// Lowest and highest set rows (row 0 = bottom); -1 when the glyph is empty.
int LowestRow(const GlyphBytes& glyph) {
    // Scanning upwards makes the first non-zero byte the lowest row: 2 for 'A', whose first two
    // bytes are empty, and 0 for 'g'.
    for (int r = 0; r < kBannerGlyphHeight; ++r)
        if (glyph[r] != 0) return r;
    return -1;
}

// The same scan from the top down: 12 for 'A', 8 for 'g', whose last four bytes are empty.
int HighestRow(const GlyphBytes& glyph) {
    for (int r = kBannerGlyphHeight - 1; r >= 0; --r)
        if (glyph[r] != 0) return r;
    return -1;
}

std::string Label(int code) {
    return std::string("'") + static_cast<char>(code) + "' (" + std::to_string(code) + ")";
}

// Used three ways below: left out of the letters that rest on row 2, allowed into rows 0 and 1,
// and required to reach row 0.
const std::string kDescenders = "gjpqy";
const std::string kShortLowerCase = "acemnorsuvwxz";  // no ascender, no descender, no dot

std::string LowerCaseWithoutDescenders() {
    std::string letters;
    for (char c = 'a'; c <= 'z'; ++c)
        if (kDescenders.find(c) == std::string::npos) letters += c;
    return letters;
}

// Both ends are included. The last character must be below the largest char value, or c could not
// pass it and the loop would not end.
std::string Range(char first, char last) {
    std::string s;
    for (char c = first; c <= last; ++c) s += c;
    return s;
}

}  // namespace

// The row tests below count from the bottom, so they depend on the byte order pinned here: 'A'
// begins with two empty rows and its feet and ends with its tip, 0x18.
TEST(BannerFontLayout, ReferenceGlyphsHaveExactBytesBottomRowFirst) {
    struct Case {
        int code;
        GlyphBytes bytes;
    };
    // 'g' is the one case that is not its own mirror image: its 0x03 rows set the two rightmost
    // pixels, so a table flipped left to right fails on it.
    const Case cases[] = {
        {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {'*', {0x00, 0x00, 0x00, 0x00, 0x99, 0x5a, 0x3c, 0xff, 0x3c, 0x5a, 0x99, 0x00, 0x00}},
        {'A', {0x00, 0x00, 0xc3, 0xc3, 0xc3, 0xc3, 0xff, 0xc3, 0xc3, 0xc3, 0x66, 0x3c, 0x18}},
        {'_', {0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {'g', {0x7e, 0xc3, 0x03, 0x03, 0x7f, 0xc3, 0xc3, 0xc3, 0x7e, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        const GlyphBytes actual = GlyphOf(c.code);
        for (int r = 0; r < kBannerGlyphHeight; ++r)
            EXPECT_EQ(actual[r], c.bytes[r]) << Label(c.code) << " byte " << r;
    }
}

TEST(BannerFontLayout, EveryPrintableGlyphButSpaceHasPixels) {
    // The loop starts one past the first code because that one is the space, which is blank by
    // design.
    for (int code = kBannerFirstCode + 1; code <= kBannerLastCode; ++code)
        EXPECT_NE(LowestRow(GlyphOf(code)), -1) << Label(code) << " is empty";
}

// Row 2 is the baseline, which leaves rows 0 and 1 free for descenders.
TEST(BannerFontRows, CapitalsDigitsAndShortLowerCaseRestOnRowTwo) {
    const std::string groups[] = {Range('A', 'Z'), Range('0', '9'), LowerCaseWithoutDescenders()};
    for (const std::string& group : groups)
        for (char c : group) EXPECT_EQ(LowestRow(GlyphOf(c)), 2) << Label(c);
}

TEST(BannerFontRows, CapitalsAndDigitsShareTheCapHeightAndShortLettersTheXHeight) {
    for (const std::string& group : {Range('A', 'Z'), Range('0', '9')})
        for (char c : group) EXPECT_EQ(HighestRow(GlyphOf(c)), kBannerGlyphHeight - 1) << Label(c);
    for (char c : kShortLowerCase) EXPECT_EQ(HighestRow(GlyphOf(c)), 8) << Label(c);
}

// This check runs one way: glyphs in the allowed list may use the low rows but need not. The next
// test says how far down they must go.
TEST(BannerFontRows, OnlyDescendersUnderscoreBarAndSlashesReachRowsZeroAndOne) {
    const std::string allowed = kDescenders + "_|/\\";
    for (int code = kBannerFirstCode; code <= kBannerLastCode; ++code) {
        const GlyphBytes glyph = GlyphOf(code);
        const bool touchesLowRows = glyph[0] != 0 || glyph[1] != 0;
        if (allowed.find(static_cast<char>(code)) == std::string::npos) {
            EXPECT_FALSE(touchesLowRows) << Label(code) << " reaches below the baseline";
        }
    }
}

TEST(BannerFontRows, EachLowGlyphReachesDownAsDesigned) {
    for (char c : kDescenders) {
        const GlyphBytes glyph = GlyphOf(c);
        EXPECT_EQ(LowestRow(glyph), 0) << Label(c) << " descender does not reach the bottom row";
        EXPECT_NE(glyph[1], 0) << Label(c) << " descender is broken at row 1";
    }

    const GlyphBytes underscore = GlyphOf('_');
    for (int r = 0; r < kBannerGlyphHeight; ++r)
        EXPECT_EQ(underscore[r], r < 2 ? 0xff : 0x00) << "'_' row " << r;

    const GlyphBytes bar = GlyphOf('|');
    for (int r = 0; r < kBannerGlyphHeight; ++r)
        EXPECT_NE(bar[r], 0) << "'|' row " << r << " is empty";

    for (char c : {'/', '\\'}) EXPECT_EQ(LowestRow(GlyphOf(c)), 1) << Label(c);
    // The slashes lean opposite ways: '/' ends bottom left, '\' bottom right.
    EXPECT_EQ(GlyphOf('/')[1] & 0x80, 0x80);
    // Bit 0x80 is the leftmost pixel and 0x01 the rightmost. The masks ignore the other pixels of
    // row 1, so the stroke's thickness is free.
    EXPECT_EQ(GlyphOf('\\')[1] & 0x01, 0x01);
}

// The text itself is held by a static_assert; here the check that guards it
// must pass every code the font has a glyph for, and nothing either side.
TEST(BannerText, PrintableCheckAcceptsExactlyTheCodesWithAGlyph) {
    // One element more than there are glyphs, all zeroed, so the text still ends in a NUL once the
    // loop has filled the rest.
    char everyGlyph[kBannerGlyphCount + 1] = {};
    for (int code = kBannerFirstCode; code <= kBannerLastCode; ++code)
        everyGlyph[code - kBannerFirstCode] = static_cast<char>(code);
    EXPECT_TRUE(BannerTextIsPrintable(everyGlyph));

    // These are 31 and 127, the codes just outside the range. Each goes in the middle of good
    // letters, so a check of the first or last character alone would miss it.
    for (int outside : {kBannerFirstCode - 1, kBannerLastCode + 1}) {
        char text[] = "ab?cd";
        text[2] = static_cast<char>(outside);
        EXPECT_FALSE(BannerTextIsPrintable(text)) << "code " << outside;
    }
}

TEST(BannerText, PrintableCheckRejectsCharactersWithoutAGlyph) {
    // Being inside a static_assert, this call also requires the check to stay usable at compile
    // time.
    static_assert(BannerTextIsPrintable(" ~"), "both ends of the range are printable");
    EXPECT_FALSE(BannerTextIsPrintable("tab\there"));
    EXPECT_FALSE(BannerTextIsPrintable("line\n"));
    EXPECT_FALSE(BannerTextIsPrintable("del\x7f"));
    EXPECT_FALSE(BannerTextIsPrintable("caf\xc3\xa9"));  // UTF-8 bytes are >= 128
    // A check that stopped at the first NUL would see just "cut" and accept it.
    EXPECT_FALSE(BannerTextIsPrintable("cut\0short"));   // an embedded NUL
    // Without a terminator the array's own size is the sole limit; a search for a NUL would read
    // past its end.
    const char unterminated[2] = {'a', 'b'};
    EXPECT_FALSE(BannerTextIsPrintable(unterminated));
}
