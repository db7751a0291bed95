// make_planet: writes the planet's surface picture, a 512 x 256 24-bit BMP.
//
//   make_planet OUTPUT.bmp           cloud-covered ocean world, longitude across,
//                                    latitude down (north at the top)
//   make_planet --halves OUTPUT.bmp  test picture: top half red, bottom half green
//
// The cloud map is made by sampling 3-D gradient noise on the unit sphere, so
// the left and right edges meet without a seam and the poles pinch to a point
// as they do when the picture is wrapped round the globe. Octaves of noise are
// warped by a second noise field, stretched east-west so clouds form bands, and
// twisted round a few storm centres so cyclone spirals appear. Everything is
// seeded from a fixed number: the output is the same on every run.
//
// No dependencies beyond the C++17 standard library.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 256;
constexpr double kPi = 3.14159265358979323846;

struct Vec3 {
    double x, y, z;
};

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// splitmix64: a small, fully specified generator, so the picture does not
// depend on the standard library's distributions.
struct Rng {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }  // [0,1)
};

// Improved-Perlin style 3-D gradient noise with a seeded permutation.
class GradientNoise {
public:
    explicit GradientNoise(std::uint64_t seed) {
        Rng rng{seed};
        for (int i = 0; i < 256; ++i) perm_[i] = i;
        for (int i = 255; i > 0; --i) {
            int j = int(rng.next() % std::uint64_t(i + 1));
            std::swap(perm_[i], perm_[j]);
        }
        for (int i = 0; i < 256; ++i) perm_[256 + i] = perm_[i];
    }

    // Roughly in [-1, 1].
    double operator()(Vec3 p) const {
        int xi = int(std::floor(p.x)), yi = int(std::floor(p.y)), zi = int(std::floor(p.z));
        double xf = p.x - xi, yf = p.y - yi, zf = p.z - zi;
        xi &= 255;
        yi &= 255;
        zi &= 255;
        double u = fade(xf), v = fade(yf), w = fade(zf);
        auto h = [&](int dx, int dy, int dz) {
            return perm_[perm_[perm_[xi + dx] + yi + dy] + zi + dz];
        };
        double x00 = lerp(grad(h(0, 0, 0), xf, yf, zf), grad(h(1, 0, 0), xf - 1, yf, zf), u);
        double x10 = lerp(grad(h(0, 1, 0), xf, yf - 1, zf), grad(h(1, 1, 0), xf - 1, yf - 1, zf), u);
        double x01 = lerp(grad(h(0, 0, 1), xf, yf, zf - 1), grad(h(1, 0, 1), xf - 1, yf, zf - 1), u);
        double x11 = lerp(grad(h(0, 1, 1), xf, yf - 1, zf - 1),
                          grad(h(1, 1, 1), xf - 1, yf - 1, zf - 1), u);
        return lerp(lerp(x00, x10, v), lerp(x01, x11, v), w);
    }

private:
    static double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
    static double lerp(double a, double b, double t) { return a + (b - a) * t; }
    static double grad(int hash, double x, double y, double z) {
        switch (hash & 15) {
        case 0: return x + y;
        case 1: return -x + y;
        case 2: return x - y;
        case 3: return -x - y;
        case 4: return x + z;
        case 5: return -x + z;
        case 6: return x - z;
        case 7: return -x - z;
        case 8: return y + z;
        case 9: return -y + z;
        case 10: return y - z;
        case 11: return -y - z;
        case 12: return x + y;
        case 13: return -x + y;
        case 14: return y - z;
        default: return -y - z;
        }
    }
    std::array<int, 512> perm_{};
};

// Fractal sum of octaves, normalised to roughly [-1, 1].
double fbm(const GradientNoise& noise, Vec3 p, int octaves, double gain = 0.5) {
    double sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * noise(p);
        norm += amp;
        amp *= gain;
        // Offset each octave so lattice points do not line up.
        p = p * 2.03 + Vec3{17.1, -9.7, 5.3};
    }
    return sum / norm;
}

double smoothstep(double e0, double e1, double x) {
    double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// A storm: points near its centre are turned about the centre's axis, more the
// closer they are, which winds the cloud field into a spiral.
struct Storm {
    Vec3 centre;    // unit vector
    double radius;  // angular radius in radians
    double twist;   // turn at the centre, radians (sign sets the direction)
};

Vec3 rotateAbout(Vec3 p, Vec3 axis, double angle) {
    // Rodrigues' rotation formula; axis is a unit vector.
    double c = std::cos(angle), s = std::sin(angle);
    return p * c + cross(axis, p) * s + axis * (dot(axis, p) * (1 - c));
}

Vec3 applyStorms(Vec3 p, const std::vector<Storm>& storms) {
    for (const Storm& st : storms) {
        double d = std::acos(std::clamp(dot(p, st.centre), -1.0, 1.0));
        if (d >= st.radius) continue;
        double t = 1 - d / st.radius;
        p = rotateAbout(p, st.centre, st.twist * t * t * (3 - 2 * t));
    }
    return p;
}

struct Rgb {
    std::uint8_t r, g, b;
};

using Image = std::vector<Rgb>;  // kWidth * kHeight, row 0 at the top (north)

Image makePlanet() {
    const GradientNoise cloudNoise(0x5EED0001ULL);
    const GradientNoise warpNoiseX(0x5EED0002ULL);
    const GradientNoise warpNoiseY(0x5EED0003ULL);
    const GradientNoise warpNoiseZ(0x5EED0004ULL);
    const GradientNoise oceanNoise(0x5EED0005ULL);

    // Storm systems: cyclones at mid-latitudes turn one way in the north and
    // the other in the south, as they do on a rotating planet.
    std::vector<Storm> storms;
    Rng rng{0xC1C10E5ULL};
    for (int i = 0; i < 7; ++i) {
        double hemisphere = (i % 2 == 0) ? 1.0 : -1.0;
        double lat = hemisphere * (0.45 + 0.50 * rng.uniform());  // ~26..54 degrees
        double lon = 2 * kPi * rng.uniform();
        double radius = 0.22 + 0.16 * rng.uniform();
        double twist = hemisphere * (4.0 + 2.5 * rng.uniform());
        Vec3 c{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
        storms.push_back({c, radius, twist});
    }

    Image img(kWidth * kHeight);
    for (int row = 0; row < kHeight; ++row) {
        // Pixel centres: latitude from +90 (top) to -90 (bottom).
        double lat = kPi / 2 - (row + 0.5) * kPi / kHeight;
        double absLat = std::fabs(lat) * 180 / kPi;
        for (int col = 0; col < kWidth; ++col) {
            double lon = (col + 0.5) * 2 * kPi / kWidth - kPi;
            Vec3 p{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};

            Vec3 q = applyStorms(p, storms);

            // Stretch east-west: features are squeezed north-south (z),
            // which draws the clouds out into zonal bands.
            Vec3 s{q.x * 1.8, q.y * 1.8, q.z * 6.5};

            // Domain warp: displace the lookup by a smooth vector field.
            Vec3 w{fbm(warpNoiseX, s * 0.9, 4), fbm(warpNoiseY, s * 0.9, 4),
                   fbm(warpNoiseZ, s * 0.9, 4)};
            Vec3 sw = s + w * 1.4;

            double n = fbm(cloudNoise, sw, 7, 0.52);

            // Cloud cover by latitude: a ragged equatorial belt, clear
            // subtropics, heavy storm tracks at mid-latitudes, some polar cloud.
            double midLat = std::exp(-std::pow((absLat - 52) / 14, 2));
            double equator = std::exp(-std::pow(absLat / 8, 2));
            double subtropic = std::exp(-std::pow((absLat - 24) / 8, 2));
            double polar = smoothstep(68, 90, absLat);
            double bias = -0.03 + 0.20 * midLat + 0.12 * equator - 0.10 * subtropic + 0.14 * polar;

            // Storm centres are thickly clouded.
            for (const Storm& st : storms) {
                double d = std::acos(std::clamp(dot(p, st.centre), -1.0, 1.0));
                if (d < st.radius) bias += 0.12 * (1 - d / st.radius);
            }

            double density = n + bias;
            // Opacity rises steeply from thin veil to thick cloud.
            double cloud = std::pow(smoothstep(-0.10, 0.34, density), 1.6);

            // Deep blue ocean with gentle variation in depth and tone.
            double o = fbm(oceanNoise, p * 3.0, 5);
            double oceanR = 10 + 6 * o;
            double oceanG = 30 + 14 * o;
            double oceanB = 110 + 22 * o;
            // Slightly greener, brighter water toward the poles.
            double cold = smoothstep(55, 85, absLat);
            oceanG += 12 * cold;
            oceanB -= 8 * cold;

            // Clouds: a touch of shading so they read as layered, not flat.
            double shade = 0.82 + 0.18 * smoothstep(0.1, 0.6, density);
            double cloudR = 245 * shade, cloudG = 248 * shade, cloudB = 255 * shade;

            auto mix = [&](double a, double b) { return a + (b - a) * cloud; };
            auto toByte = [](double v) {
                return std::uint8_t(std::clamp(int(std::lround(v)), 0, 255));
            };
            img[row * kWidth + col] = {toByte(mix(oceanR, cloudR)), toByte(mix(oceanG, cloudG)),
                                       toByte(mix(oceanB, cloudB))};
        }
    }
    return img;
}

Image makeHalves() {
    Image img(kWidth * kHeight);
    for (int row = 0; row < kHeight; ++row) {
        Rgb c = row < kHeight / 2 ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
        std::fill(img.begin() + row * kWidth, img.begin() + (row + 1) * kWidth, c);
    }
    return img;
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// 24-bit BI_RGB bitmap with a BITMAPINFOHEADER, stored bottom-up.
std::vector<std::uint8_t> encodeBmp(const Image& img) {
    const std::uint32_t rowBytes = (kWidth * 3 + 3) & ~3u;
    const std::uint32_t pixelBytes = rowBytes * kHeight;
    const std::uint32_t headerBytes = 14 + 40;
    std::vector<std::uint8_t> out;
    out.reserve(headerBytes + pixelBytes);
    // BITMAPFILEHEADER
    out.push_back('B');
    out.push_back('M');
    put32(out, headerBytes + pixelBytes);  // bfSize
    put16(out, 0);                         // bfReserved1
    put16(out, 0);                         // bfReserved2
    put32(out, headerBytes);               // bfOffBits
    // BITMAPINFOHEADER
    put32(out, 40);          // biSize
    put32(out, kWidth);      // biWidth
    put32(out, kHeight);     // biHeight (positive: bottom-up)
    put16(out, 1);           // biPlanes
    put16(out, 24);          // biBitCount
    put32(out, 0);           // biCompression = BI_RGB
    put32(out, pixelBytes);  // biSizeImage
    put32(out, 2835);        // biXPelsPerMeter (72 dpi)
    put32(out, 2835);        // biYPelsPerMeter
    put32(out, 0);           // biClrUsed
    put32(out, 0);           // biClrImportant
    for (int row = kHeight - 1; row >= 0; --row) {
        std::uint32_t written = 0;
        for (int col = 0; col < kWidth; ++col) {
            const Rgb& c = img[row * kWidth + col];
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
            written += 3;
        }
        for (; written < rowBytes; ++written) out.push_back(0);
    }
    return out;
}

int usage() {
    std::cerr << "usage: make_planet [--halves] OUTPUT.bmp\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool halves = false;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--halves") {
            halves = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else if (output.empty()) {
            output = arg;
        } else {
            return usage();
        }
    }
    if (output.empty()) return usage();

    const Image img = halves ? makeHalves() : makePlanet();
    const std::vector<std::uint8_t> bytes = encodeBmp(img);

    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    if (!file) {
        std::cerr << "make_planet: cannot open " << output << " for writing\n";
        return 1;
    }
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file) {
        std::cerr << "make_planet: write to " << output << " failed\n";
        return 1;
    }
    return 0;
}
