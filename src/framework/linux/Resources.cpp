// The program's resources in a Linux build: strings and bitmaps from the
// table the program links (EmbeddedResources.h), bitmaps decoded from whole
// BMP files into GDI-like objects, and the executable's own path.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "EmbeddedResources.h"
#include "LayerInternal.h"
#include "ProgramPath.h"

// DecodeBmp copies both headers straight from the file's bytes, so a padded struct would shift
// each field after the padding. Natural alignment would make the file header 16 bytes.
static_assert(sizeof(BITMAPFILEHEADER) == 14, "the file header is packed as on disk");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the info header is laid out as on disk");

namespace layer {

namespace {

const WORD kBmpMagic = 0x4D42;  // "BM"

// Accepts what the program embeds (24-bit uncompressed, either row order)
// and refuses anything whose header promises more than the file holds.
std::unique_ptr<Bitmap> DecodeBmp(const unsigned char* file) {
    // No length comes with the pointer, so bfSize, read from the file itself, is the limit for the
    // checks that follow. The bytes must therefore be a whole BMP file.
    if (file == nullptr) return nullptr;
    BITMAPFILEHEADER fh;
    memcpy(&fh, file, sizeof fh);
    if (fh.bfType != kBmpMagic || fh.bfSize < sizeof fh + sizeof(BITMAPINFOHEADER)) return nullptr;
    BITMAPINFOHEADER ih;
    memcpy(&ih, file + sizeof fh, sizeof ih);
    // Held in 64 bits so that the sums and products compared with it do not wrap around at 32.
    const uint64_t size = fh.bfSize;
    // A longer info header is accepted and its extra fields are ignored, as the pixels are found
    // through bfOffBits.
    if (ih.biSize < sizeof ih || sizeof fh + (uint64_t)ih.biSize > size) return nullptr;
    if (ih.biPlanes != 1 || ih.biBitCount != 24 || ih.biCompression != BI_RGB) return nullptr;
    // INT32_MIN has no positive counterpart, so negating it for the height below would overflow.
    if (ih.biWidth <= 0 || ih.biHeight == 0 || ih.biHeight == INT32_MIN) return nullptr;
    const bool topDown = ih.biHeight < 0;
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->width = ih.biWidth;
    bitmap->height = topDown ? -ih.biHeight : ih.biHeight;
    const uint64_t stride = bitmap->Stride();
    const uint64_t pixelBytes = stride * (uint64_t)bitmap->height;
    // The offset is compared with the size before the subtraction, which is unsigned and would
    // wrap if the offset were larger.
    if (fh.bfOffBits < sizeof fh + (uint64_t)ih.biSize || fh.bfOffBits > size ||
        pixelBytes > size - fh.bfOffBits)
        return nullptr;
    bitmap->rows.resize(pixelBytes);
    const unsigned char* pixels = file + fh.bfOffBits;
    for (int row = 0; row < bitmap->height; ++row) {
        // Rows are kept bottom first, whichever order the file uses. In a top-down file of 3 rows,
        // row 0 is taken from source row 2.
        const int source = topDown ? bitmap->height - 1 - row : row;
        memcpy(&bitmap->rows[row * stride], pixels + source * stride, stride);
    }
    return bitmap;
}

// The handle is the map's key. It is only looked up, not dereferenced, so one already deleted
// gives nullptr.
Bitmap* LiveBitmap(HBITMAP hbm) {
    auto& bitmaps = S().bitmaps;
    auto it = bitmaps.find((Bitmap*)hbm);
    return it == bitmaps.end() ? nullptr : it->first;
}

}  // namespace

}  // namespace layer

using namespace layer;

int LoadStringA(HINSTANCE, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    if (lpBuffer == NULL) return 0;
    const EmbeddedResources& res = g_embeddedResources;
    for (size_t i = 0; i < res.stringCount; ++i) {
        if (res.strings[i].id != uID) continue;
        const char* text = res.strings[i].text;
        const int length = (int)strlen(text);
        // Here lpBuffer must point to room for a pointer, not for characters.
        if (cchBufferMax == 0) {  // the caller wants the read-only text itself
            *(const char**)lpBuffer = text;
            return length;
        }
        // One place is kept for the terminator, which the result does not count: "Hello" into a
        // buffer of 4 stores "Hel" and returns 3.
        const int copied = std::min(length, cchBufferMax - 1);
        memcpy(lpBuffer, text, (size_t)copied);
        lpBuffer[copied] = '\0';
        return copied;
    }
    if (cchBufferMax > 0) lpBuffer[0] = '\0';
    return 0;
}

DWORD GetModuleFileNameA(HMODULE, LPSTR lpFilename, DWORD nSize) {
    if (lpFilename == NULL || nSize == 0) return 0;
    const std::string path = common::ProgramPath();
    const DWORD n = (DWORD)path.size();
    if (n == 0) {
        lpFilename[0] = '\0';
        return 0;
    }
    // Like the platform: a path that does not fit is cut and the size returned.
    const DWORD copied = std::min(n, nSize - 1);
    memcpy(lpFilename, path.data(), copied);
    lpFilename[copied] = '\0';
    // A result equal to nSize means the path was cut. With nSize 5, a path of 4 characters returns
    // 4, and one of 5 stores 4 and returns 5.
    return n < nSize ? copied : nSize;
}

HBITMAP LoadBitmapA(HINSTANCE, LPCSTR lpBitmapName) {
    if (!IS_INTRESOURCE(lpBitmapName)) return NULL;
    const unsigned id = LOWORD(lpBitmapName);
    const EmbeddedResources& res = g_embeddedResources;
    for (size_t i = 0; i < res.bitmapCount; ++i) {
        if (res.bitmaps[i].id != id) continue;
        std::unique_ptr<Bitmap> bitmap = DecodeBmp(res.bitmaps[i].fileBytes);
        if (bitmap == nullptr) return NULL;
        // Taken before the move below leaves the pointer empty. Each call decodes a new object, so
        // loading one id twice gives two handles, each to be deleted.
        HBITMAP hbm = (HBITMAP)bitmap.get();
        S().bitmaps.emplace(bitmap.get(), std::move(bitmap));
        return hbm;
    }
    return NULL;
}

BOOL DeleteObject(HGDIOBJ ho) {
    // The map owns the bitmaps, so erasing the entry frees the object. An unknown or already
    // deleted handle returns FALSE.
    return S().bitmaps.erase((Bitmap*)ho) != 0;
}

int GetDIBits(HDC, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
              UINT usage) {
    const Bitmap* bitmap = LiveBitmap(hbm);
    if (bitmap == nullptr || lpbmi == NULL || lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER))
        return 0;
    BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    if (lpvBits == NULL) {  // the caller asks what the bitmap is
        // The positive height reported here describes rows stored bottom first.
        h.biWidth = bitmap->width;
        h.biHeight = bitmap->height;
        h.biPlanes = 1;
        h.biBitCount = 24;
        h.biCompression = BI_RGB;
        h.biSizeImage = (DWORD)bitmap->rows.size();
        return bitmap->height;
    }
    if (usage != DIB_RGB_COLORS || h.biBitCount != 24 || h.biCompression != BI_RGB ||
        h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN)
        return 0;
    const UINT rowsWanted = (UINT)(h.biHeight > 0 ? h.biHeight : -h.biHeight);
    const UINT available = std::min((UINT)bitmap->height, rowsWanted);
    // Also keeps the unsigned subtraction below from wrapping. With 10 rows in the bitmap, 8 in
    // the header, start 6 and cLines 5, 2 lines are copied.
    if (start >= available) return 0;
    const UINT lines = std::min(cLines, available - start);
    // DIB rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
    const size_t dstStride = ((size_t)h.biWidth * 3 + 3) & ~(size_t)3;
    // The narrower of the two widths is copied; in a wider destination the rest of each row is
    // left as it was.
    const size_t rowBytes = (size_t)std::min(h.biWidth, (LONG)bitmap->width) * 3;
    unsigned char* dst = (unsigned char*)lpvBits;
    for (UINT i = 0; i < lines; ++i) {
        // Line `start + i` counts from the bottom; a negative height asks for
        // the rows top first.
        const size_t dstRow = h.biHeight > 0 ? i : lines - 1 - i;
        memcpy(dst + dstRow * dstStride, &bitmap->rows[(start + i) * bitmap->Stride()], rowBytes);
    }
    return (int)lines;
}
