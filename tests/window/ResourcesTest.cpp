// Resources of an X11 build, read through the platform's calls: strings with
// truncation, embedded BMP files in either row order read back as 24-bit
// rows, malformed files refused, and the string comparison of switches.
// Needs no display.

#include <gtest/gtest.h>  // before Xlib, whose macros (None, Bool) clash with its names
#include <cstring>
#include <vector>

#include "EmbeddedResources.h"
#include "platform.h"

namespace {

const int kW = 3, kH = 2;
// Three pixels of 3 bytes make 9, and BMP rows are rounded up to a multiple of 4, hence 12.
const int kStride = 12;  // 9 bytes of pixels padded to 4

// The pixel at x, row y counted from the top, as B, G, R.
void PixelAt(int x, int yFromTop, unsigned char bgr[3]) {
    // Blue depends on the column, green on the row and red on both, so swapped rows, columns or
    // channels change the bytes. At x = 2, y = 1 the pixel is 21, 101, 212.
    bgr[0] = (unsigned char)(10 * x + 1);
    bgr[1] = (unsigned char)(100 + yFromTop);
    bgr[2] = (unsigned char)(200 + x + 10 * yFromTop);
}

// Callers name T explicitly because it sets how many bytes are written. memcpy is needed since
// header fields such as the one at offset 2 are not aligned for their type. The vector must
// already reach past at + sizeof(T).
template <typename T>
void Put(std::vector<unsigned char>& out, size_t at, T value) {
    memcpy(&out[at], &value, sizeof value);
}

// The files below fill this in by position, so reordering the members would silently change what
// each of them tests.
struct BmpOptions {
    bool topDown = false;
    WORD magic = 0x4D42;
    WORD bitCount = 24;
    int sizeDelta = 0;       // added to the true file size in bfSize
    DWORD offBitsDelta = 0;  // added to the true offset of the pixels
};

// Header fields not written here stay zero, among them the compression, where zero means BI_RGB.
// The true file is 54 + 12 * 2 = 78 bytes long.
std::vector<unsigned char> MakeBmp(const BmpOptions& o) {
    const size_t offBits = 14 + 40;
    std::vector<unsigned char> file(offBits + kStride * kH, 0);
    Put<WORD>(file, 0, o.magic);
    Put<DWORD>(file, 2, (DWORD)((int)file.size() + o.sizeDelta));
    Put<DWORD>(file, 10, (DWORD)offBits + o.offBitsDelta);
    Put<DWORD>(file, 14, 40);
    Put<LONG>(file, 18, kW);
    // A negative height is how the format marks rows stored from the top down.
    Put<LONG>(file, 22, o.topDown ? -kH : kH);
    Put<WORD>(file, 26, 1);
    Put<WORD>(file, 28, o.bitCount);
    for (int row = 0; row < kH; ++row) {  // row in file order
        // In a bottom-up file row 0 holds the picture's last line: yFromTop = 2 - 1 - 0 = 1.
        const int yFromTop = o.topDown ? row : kH - 1 - row;
        for (int x = 0; x < kW; ++x) PixelAt(x, yFromTop, &file[offBits + row * kStride + x * 3]);
    }
    return file;
}

const std::vector<unsigned char> kBottomUp = MakeBmp({});
const std::vector<unsigned char> kTopDown = MakeBmp({true});
const std::vector<unsigned char> kBadMagic = MakeBmp({false, 0x4D43});
const std::vector<unsigned char> k8Bit = MakeBmp({false, 0x4D42, 8});
// The header declares 77 bytes, one too few for the pixel rows that end at 78.
const std::vector<unsigned char> kTruncated = MakeBmp({false, 0x4D42, 24, -1});
// The pixels are said to start at 58, so their 24 bytes would end at 82, past the 78 of the file.
const std::vector<unsigned char> kPixelsPastTheEnd = MakeBmp({false, 0x4D42, 24, 0, 4});

enum : unsigned { kIdBottomUp = 10, kIdTopDown, kIdBadMagic, kId8Bit, kIdTruncated, kIdPastEnd };

const EmbeddedString kStrings[] = {{57344, "Velomire"}, {7, "Ready"}};
// These are bare pointers into the vectors above, which therefore have to be defined first and
// never resized.
const EmbeddedBitmap kBitmaps[] = {
    {kIdBottomUp, kBottomUp.data()},   {kIdTopDown, kTopDown.data()},
    {kIdBadMagic, kBadMagic.data()},   {kId8Bit, k8Bit.data()},
    {kIdTruncated, kTruncated.data()}, {kIdPastEnd, kPixelsPastTheEnd.data()},
};

}  // namespace

// Placed outside the unnamed namespace, which would give it internal linkage and hide it from
// other source files. The counts 2 and 6 are written by hand and must follow the arrays.
const EmbeddedResources g_embeddedResources = {kStrings, 2, kBitmaps, 6};

namespace {

// The sign of height picks the row order asked for: positive for bottom-up, negative for top-down.
BITMAPINFO Request(LONG height, WORD bitCount = 24) {
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = kW;
    bmi.bmiHeader.biHeight = height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = bitCount;
    bmi.bmiHeader.biCompression = BI_RGB;
    return bmi;
}

// The rows GetDIBits should hand out, in the given order, padding zeroed.
std::vector<unsigned char> ExpectedRows(bool topDown) {
    std::vector<unsigned char> rows(kStride * kH, 0);
    for (int row = 0; row < kH; ++row) {
        const int yFromTop = topDown ? row : kH - 1 - row;
        for (int x = 0; x < kW; ++x) PixelAt(x, yFromTop, &rows[row * kStride + x * 3]);
    }
    return rows;
}

TEST(Resources, StringsAreCopiedWithTruncation) {
    struct Case {
        UINT id;
        // buffer is the size passed to the call, terminator included, while length leaves it out:
        // 4 bytes hold "Vel" and the zero. An unknown id gives length 0 and an empty string.
        int buffer;
        int length;
        const char* text;
    } cases[] = {
        {57344, 64, 8, "Velomire"}, {57344, 4, 3, "Vel"}, {7, 6, 5, "Ready"}, {99, 16, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        char buffer[64];
        // With no zero byte in the buffer beforehand, the string comparison depends on the
        // terminator that the call itself writes.
        memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(LoadStringA(NULL, c.id, buffer, c.buffer), c.length);
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST(Resources, EitherRowOrderReadsBackAsRequested) {
    for (unsigned id : {kIdBottomUp, kIdTopDown}) {
        SCOPED_TRACE(id);
        HBITMAP bitmap = LoadBitmapA(NULL, MAKEINTRESOURCEA(id));
        ASSERT_NE(bitmap, (HBITMAP)NULL);
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(topDown ? "top-down request" : "bottom-up request");
            std::vector<unsigned char> bits(kStride * kH, 0);
            BITMAPINFO bmi = Request(topDown ? -kH : kH);
            EXPECT_EQ(GetDIBits(NULL, bitmap, 0, kH, bits.data(), &bmi, DIB_RGB_COLORS), kH);
            // The expected rows depend on the request alone, so all four pairings of file order
            // and requested order are covered.
            EXPECT_EQ(bits, ExpectedRows(topDown));
        }
        EXPECT_TRUE(DeleteObject(bitmap));
        EXPECT_FALSE(DeleteObject(bitmap));
    }
}

TEST(Resources, LinesAreCountedFromTheBottomAndClipped) {
    HBITMAP bitmap = LoadBitmapA(NULL, MAKEINTRESOURCEA(kIdBottomUp));
    ASSERT_NE(bitmap, (HBITMAP)NULL);
    std::vector<unsigned char> bits(kStride, 0);
    BITMAPINFO bmi = Request(kH);
    // From line 1 on, only one line exists: the top row of the picture.
    EXPECT_EQ(GetDIBits(NULL, bitmap, 1, 5, bits.data(), &bmi, DIB_RGB_COLORS), 1);
    const std::vector<unsigned char> all = ExpectedRows(false);
    // In bottom-up order the top row comes second, at bytes 12 to 23.
    EXPECT_EQ(bits, std::vector<unsigned char>(all.begin() + kStride, all.end()));
    EXPECT_EQ(GetDIBits(NULL, bitmap, kH, 1, bits.data(), &bmi, DIB_RGB_COLORS), 0);
    BITMAPINFO wrongDepth = Request(kH, 32);
    std::vector<unsigned char> wide(4 * kW * kH);
    EXPECT_EQ(GetDIBits(NULL, bitmap, 0, kH, wide.data(), &wrongDepth, DIB_RGB_COLORS), 0);
    DeleteObject(bitmap);
}

TEST(Resources, MalformedOrMissingBitmapsAreRefused) {
    // The casts give the list a single element type, which mixing enumerators with 4242u would
    // not. No table entry has the id 4242.
    for (unsigned id : {(unsigned)kIdBadMagic, (unsigned)kId8Bit, (unsigned)kIdTruncated,
                        (unsigned)kIdPastEnd, 4242u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(LoadBitmapA(NULL, MAKEINTRESOURCEA(id)), (HBITMAP)NULL);
    }
}

TEST(Resources, SwitchComparisonIgnoresAsciiCase) {
    struct Case {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"s", "S", 0}, {"abc", "ABC", 0}, {"a", "b", -1}, {"B", "a", 1},
        {"ab", "abc", -1}, {"", "", 0}, {"p", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int r = lstrcmpiA(c.a, c.b);
        // Only the sign of the result is compared, not its size. "B" against "a" shows the
        // folding: by raw character codes B would come first.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
}

TEST(Resources, ModuleFileNameIsThisExecutable) {
    char path[4096];
    const DWORD n = GetModuleFileNameA(NULL, path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(strlen(path), n);
    EXPECT_NE(strstr(path, "window_resources_test"), nullptr);
    char small[4];
    // A result equal to the buffer size signals truncation: 3 characters and the terminator fill
    // the 4 bytes. When the path fits, the result is its length without the terminator.
    EXPECT_EQ(GetModuleFileNameA(NULL, small, sizeof small), sizeof small);
    EXPECT_EQ(strlen(small), 3u);
}

}  // namespace
