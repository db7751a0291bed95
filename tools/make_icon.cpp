// make_icon: writes the program icon, a .ico file holding two 16-colour
// images (32 x 32 and 16 x 16) of a small blue planet circled by a ring, on a
// transparent background.
//
//   make_icon OUTPUT.ico
//
// Each image is drawn from the same shapes: the pixel grid is supersampled,
// every sample is classed as background, planet (with a lighting value) or
// ring, and the pixel takes the colour of the class most of its samples fall
// in, picked from the standard 16-colour palette. Pixels mostly outside the
// shapes are made transparent through the AND mask. The output is the same on
// every run.
//
// No dependencies beyond the C++17 standard library.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    std::uint8_t r, g, b;
};

// The standard 16-colour palette, in the order Windows uses for 4-bit images.
constexpr std::array<Rgb, 16> kPalette = {{
    {0, 0, 0},        // 0 black
    {128, 0, 0},      // 1 maroon
    {0, 128, 0},      // 2 green
    {128, 128, 0},    // 3 olive
    {0, 0, 128},      // 4 navy
    {128, 0, 128},    // 5 purple
    {0, 128, 128},    // 6 teal
    {192, 192, 192},  // 7 silver
    {128, 128, 128},  // 8 gray
    {255, 0, 0},      // 9 red
    {0, 255, 0},      // 10 lime
    {255, 255, 0},    // 11 yellow
    {0, 0, 255},      // 12 blue
    {255, 0, 255},    // 13 fuchsia
    {0, 255, 255},    // 14 aqua
    {255, 255, 255},  // 15 white
}};

enum : std::uint8_t {
    kNavy = 4,
    kTeal = 6,
    kSilver = 7,
    kBlue = 12,
    kAqua = 14,
    kWhite = 15,
};

// One finished image: a palette index per pixel and whether it is opaque.
// Row 0 is the top row.
struct IconImage {
    int size = 0;
    std::vector<std::uint8_t> index;
    std::vector<bool> opaque;
};

enum class Sample { None, Planet, RingFront, RingBack };

struct Shapes {
    double planetRadius;  // in units where the image spans [-1, 1]
    double ringOuter;     // ring's outer semi-major axis
    double ringInner;     // ring's inner semi-major axis
    double ringFlatten;   // minor / major axis ratio
    double ringTilt;      // radians, counter-clockwise on screen
};

// Classifies one point (x right, y down, both in [-1, 1]). `light` gets the
// planet's lighting in [0, 1] when the point is on the planet.
Sample classify(const Shapes& s, double x, double y, double& light) {
    // Ring coordinates: rotate into the ring's frame and undo the flattening.
    double c = std::cos(s.ringTilt), sn = std::sin(s.ringTilt);
    double rx = x * c - y * sn;
    double ry = x * sn + y * c;
    double re = std::sqrt(rx * rx + (ry / s.ringFlatten) * (ry / s.ringFlatten));
    bool onRing = re >= s.ringInner && re <= s.ringOuter;
    bool ringInFront = ry > 0;  // the near half of the ring passes below the centre

    double r2 = x * x + y * y;
    bool onPlanet = r2 <= s.planetRadius * s.planetRadius;

    if (onRing && ringInFront) return Sample::RingFront;
    if (onPlanet) {
        // Sphere normal; light from the upper left, slightly toward the viewer.
        double nx = x / s.planetRadius, ny = y / s.planetRadius;
        double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
        double lx = -0.55, ly = -0.6, lz = 0.58;
        double len = std::sqrt(lx * lx + ly * ly + lz * lz);
        light = std::max(0.0, (nx * lx + ny * ly + nz * lz) / len);
        return Sample::Planet;
    }
    if (onRing) return Sample::RingBack;
    return Sample::None;
}

IconImage drawIcon(int size, const Shapes& shapes) {
    constexpr int kSub = 8;  // supersamples per pixel along each axis
    IconImage img;
    img.size = size;
    img.index.assign(size * size, 0);
    img.opaque.assign(size * size, false);

    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            int counts[4] = {0, 0, 0, 0};
            double lightSum = 0;
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    double x = ((px + (sx + 0.5) / kSub) / size) * 2 - 1;
                    double y = ((py + (sy + 0.5) / kSub) / size) * 2 - 1;
                    double light = 0;
                    Sample s = classify(shapes, x, y, light);
                    ++counts[int(s)];
                    if (s == Sample::Planet) lightSum += light;
                }
            }
            const int total = kSub * kSub;
            const int covered = total - counts[int(Sample::None)];
            if (covered * 2 < total) continue;  // transparent

            const int i = py * size + px;
            img.opaque[i] = true;
            const int ring = counts[int(Sample::RingFront)] + counts[int(Sample::RingBack)];
            const int planet = counts[int(Sample::Planet)];
            if (ring >= planet) {
                // Near side of the ring bright, far side (peeking out past
                // the planet's edge) dimmer.
                img.index[i] = counts[int(Sample::RingFront)] >= counts[int(Sample::RingBack)]
                                   ? kAqua
                                   : kTeal;
            } else {
                double light = lightSum / planet;
                if (light > 0.97)
                    img.index[i] = kWhite;
                else if (light > 0.88)
                    img.index[i] = kSilver;
                else if (light > 0.30)
                    img.index[i] = kBlue;
                else
                    img.index[i] = kNavy;
            }
        }
    }
    return img;
}

void put8(std::vector<std::uint8_t>& out, std::uint8_t v) { out.push_back(v); }
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

std::uint32_t xorRowBytes(int size) { return ((size * 4 + 31) / 32) * 4; }
std::uint32_t andRowBytes(int size) { return ((size + 31) / 32) * 4; }

// The image as stored in an icon resource: BITMAPINFOHEADER (height doubled
// for the XOR and AND bitmaps together), palette, 4-bit XOR bits, 1-bit AND
// mask, both bottom-up with rows padded to 4 bytes.
std::vector<std::uint8_t> encodeImage(const IconImage& img) {
    const int n = img.size;
    const std::uint32_t xorBytes = xorRowBytes(n) * n;
    const std::uint32_t andBytes = andRowBytes(n) * n;
    std::vector<std::uint8_t> out;
    put32(out, 40);                    // biSize
    put32(out, n);                     // biWidth
    put32(out, 2 * n);                 // biHeight: XOR + AND
    put16(out, 1);                     // biPlanes
    put16(out, 4);                     // biBitCount
    put32(out, 0);                     // biCompression = BI_RGB
    put32(out, xorBytes + andBytes);   // biSizeImage
    put32(out, 0);                     // biXPelsPerMeter
    put32(out, 0);                     // biYPelsPerMeter
    put32(out, 0);                     // biClrUsed (0: all 16)
    put32(out, 0);                     // biClrImportant
    for (const Rgb& c : kPalette) {    // RGBQUAD: blue, green, red, reserved
        put8(out, c.b);
        put8(out, c.g);
        put8(out, c.r);
        put8(out, 0);
    }
    for (int row = n - 1; row >= 0; --row) {
        std::vector<std::uint8_t> bits(xorRowBytes(n), 0);
        for (int col = 0; col < n; ++col) {
            int i = row * n + col;
            std::uint8_t idx = img.opaque[i] ? img.index[i] : 0;  // black under the mask
            bits[col / 2] |= (col % 2 == 0) ? std::uint8_t(idx << 4) : idx;
        }
        out.insert(out.end(), bits.begin(), bits.end());
    }
    for (int row = n - 1; row >= 0; --row) {
        std::vector<std::uint8_t> bits(andRowBytes(n), 0);
        for (int col = 0; col < n; ++col) {
            if (!img.opaque[row * n + col]) bits[col / 8] |= std::uint8_t(0x80 >> (col % 8));
        }
        out.insert(out.end(), bits.begin(), bits.end());
    }
    return out;
}

std::vector<std::uint8_t> encodeIco(const std::vector<IconImage>& images) {
    std::vector<std::vector<std::uint8_t>> blobs;
    for (const IconImage& img : images) blobs.push_back(encodeImage(img));

    std::vector<std::uint8_t> out;
    put16(out, 0);                         // idReserved
    put16(out, 1);                         // idType: icon
    put16(out, std::uint16_t(images.size()));  // idCount
    std::uint32_t offset = 6 + 16 * std::uint32_t(images.size());
    for (std::size_t k = 0; k < images.size(); ++k) {
        put8(out, std::uint8_t(images[k].size));  // bWidth
        put8(out, std::uint8_t(images[k].size));  // bHeight
        put8(out, 16);                            // bColorCount
        put8(out, 0);                             // bReserved
        put16(out, 1);                            // wPlanes
        put16(out, 4);                            // wBitCount
        put32(out, std::uint32_t(blobs[k].size()));  // dwBytesInRes
        put32(out, offset);                          // dwImageOffset
        offset += std::uint32_t(blobs[k].size());
    }
    for (const auto& b : blobs) out.insert(out.end(), b.begin(), b.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::cerr << "usage: make_icon OUTPUT.ico\n";
        return 2;
    }

    const double tilt = -22 * kPi / 180;
    // The small image gets a relatively wider ring so it survives at 16 pixels.
    const Shapes large{0.56, 0.98, 0.76, 0.30, tilt};
    const Shapes small{0.56, 1.00, 0.72, 0.34, tilt};
    const std::vector<IconImage> images = {drawIcon(32, large), drawIcon(16, small)};
    const std::vector<std::uint8_t> bytes = encodeIco(images);

    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    if (!file) {
        std::cerr << "make_icon: cannot open " << argv[1] << " for writing\n";
        return 1;
    }
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file) {
        std::cerr << "make_icon: write to " << argv[1] << " failed\n";
        return 1;
    }
    return 0;
}
