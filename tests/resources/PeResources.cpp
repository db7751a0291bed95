/*
 * Parses a Windows PE image held in memory and decodes resources found in it. The Image
 * constructor reads the headers once and keeps the section table and the addresses of the import
 * and resource directories; later queries turn image-relative addresses into file offsets through
 * rvaToOffset and read the bytes on demand. A resource is reached through three directory levels,
 * type, id and language, and comes back as a copy. The free functions at the end decode such
 * copies, except findString, which fetches its own block from the image. Multi-byte values are
 * read through u16 and u32, which throw FormatError when the data ends too soon.
 */
#include "PeResources.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace pe {
namespace {

// Joins the bytes low one first, so neither the host's byte order nor the alignment of the offset
// matters: 4C 01 gives 0x014C.
std::uint16_t u16(const Bytes& b, std::size_t off) {
    if (off + 2 > b.size()) throw FormatError("read past end of data");
    return std::uint16_t(b[off] | (b[off + 1] << 8));
}

std::uint32_t u32(const Bytes& b, std::size_t off) {
    if (off + 4 > b.size()) throw FormatError("read past end of data");
    // Each byte is widened to unsigned 32 bits before its shift; as a plain int, a high byte
    // shifted by 24 would reach the sign bit.
    return std::uint32_t(b[off]) | (std::uint32_t(b[off + 1]) << 8) |
           (std::uint32_t(b[off + 2]) << 16) | (std::uint32_t(b[off + 3]) << 24);
}

// Rounds up to a multiple of 4 and leaves multiples alone: 5 becomes 8, 8 stays 8.
std::size_t align4(std::size_t v) { return (v + 3) & ~std::size_t(3); }

std::string narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

// UTF-16 string ending at a null or at `end`; `next` gets the offset past the null.
std::u16string readZString16(const Bytes& b, std::size_t off, std::size_t end, std::size_t* next) {
    std::u16string s;
    // A string without a null stops at `end`, and a single odd byte left before `end` is not read.
    while (off + 2 <= end) {
        char16_t c = u16(b, off);
        off += 2;
        if (c == 0) break;
        s.push_back(c);
    }
    if (next) *next = off;
    return s;
}

// One node of a version resource: wLength, wValueLength, wType, szKey,
// padding, Value, padding, Children.
struct VersionBlock {
    std::string key;
    std::uint16_t type = 0;  // 1 text, 0 binary
    // Both offsets count from the start of the whole resource data, not of the block; valueEnd is
    // one past the last byte.
    std::size_t valueOffset = 0, valueEnd = 0;
    std::vector<VersionBlock> children;
};

// Parses the block at `off` and, by recursion, the blocks nested in it. `limit` is the parent's
// end, which a child may not pass. `blockEnd` receives the end without padding, from which the
// caller finds the next sibling.
VersionBlock parseBlock(const Bytes& b, std::size_t off, std::size_t limit, std::size_t* blockEnd) {
    const std::uint16_t length = u16(b, off);
    const std::uint16_t valueLength = u16(b, off + 2);
    VersionBlock block;
    block.type = u16(b, off + 4);
    // The three header fields take 6 bytes. Refusing a shorter length also keeps the child loop
    // moving: a length of 0 would return the same position again and again.
    if (length < 6 || off + length > limit) throw FormatError("version block out of bounds");
    const std::size_t end = off + length;
    std::size_t p = 0;
    block.key = narrow(readZString16(b, off + 6, end, &p));
    // The root's key is 15 characters and a null, 32 bytes, so it ends at 6 + 32 = 38 and the
    // value starts at 40.
    p = align4(p);
    block.valueOffset = std::min(p, end);
    // wValueLength counts characters for text and bytes for binary data.
    std::size_t valueBytes = block.type == 1 ? std::size_t(valueLength) * 2 : valueLength;
    // With both offsets clamped to the block's end, valueEnd is never below valueOffset, and their
    // unsigned difference cannot wrap.
    block.valueEnd = std::min(block.valueOffset + valueBytes, end);
    p = align4(block.valueEnd);
    while (p + 6 <= end) {
        std::size_t childEnd = 0;
        block.children.push_back(parseBlock(b, p, end, &childEnd));
        p = align4(childEnd);
    }
    *blockEnd = end;
    return block;
}

std::string blockText(const Bytes& b, const VersionBlock& block) {
    return narrow(readZString16(b, block.valueOffset, block.valueEnd, nullptr));
}

}  // namespace

Image Image::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    // The parentheses around the first iterator keep this line from being parsed as a function
    // declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return Image(std::move(bytes));
}

Image::Image(Bytes bytes) : bytes_(std::move(bytes)) {
    const Bytes& b = bytes_;
    if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z') throw FormatError("no MZ header");
    const std::uint32_t peOffset = u32(b, 0x3c);
    if (u32(b, peOffset) != 0x00004550) throw FormatError("no PE signature");
    const std::size_t coff = peOffset + 4;
    machine_ = u16(b, coff);
    const std::uint16_t sectionCount = u16(b, coff + 2);
    const std::uint16_t optSize = u16(b, coff + 16);
    const std::size_t opt = coff + 20;
    magic_ = u16(b, opt);
    if (magic_ != 0x10b && magic_ != 0x20b) throw FormatError("unknown optional header magic");
    // Offset 68 serves both formats: PE32+ has no 4-byte BaseOfData but an ImageBase 4 bytes
    // wider. The four stack and heap sizes after it grow by 16 bytes in all, hence 92 against 108
    // below.
    subsystem_ = u16(b, opt + 68);
    // The data directories follow the image-base-sized fields.
    const std::size_t countOffset = opt + (magic_ == 0x10b ? 92 : 108);
    // Directory entries are 8 bytes, address then size; number 1 is imports and number 2
    // resources. A count too small for one leaves its address 0, which the queries take as "none".
    const std::uint32_t dirCount = u32(b, countOffset);
    const std::size_t dirs = countOffset + 4;
    if (dirCount > 1) {
        importRva_ = u32(b, dirs + 8);
        importSize_ = u32(b, dirs + 12);
    }
    if (dirCount > 2) {
        resourceRva_ = u32(b, dirs + 16);
        resourceSize_ = u32(b, dirs + 20);
    }
    const std::size_t sectionTable = opt + optSize;
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        const std::size_t s = sectionTable + std::size_t(i) * 40;
        // The file stores size before address in both pairs, so the reads go out of file order to
        // match the fields of Section.
        sections_.push_back({u32(b, s + 12), u32(b, s + 8), u32(b, s + 20), u32(b, s + 16)});
    }
}

// Gives the file offset of `size` bytes that must lie whole in one section's file data. With a
// section at address 0x2000, raw offset 0x600 and raw size 0x400, address 0x2010 gives 0x610.
std::size_t Image::rvaToOffset(std::uint32_t rva, std::uint32_t size) const {
    for (const Section& s : sections_) {
        const std::uint32_t span = std::max(s.virtualSize, s.rawSize);
        if (rva >= s.virtualAddress && rva - s.virtualAddress < span) {
            const std::uint32_t within = rva - s.virtualAddress;
            // The sum is made in 64 bits, as a large size could wrap a 32-bit one and pass the
            // test.
            if (std::uint64_t(within) + size > s.rawSize)
                throw FormatError("data lies outside the section's file data");
            const std::size_t off = std::size_t(s.rawOffset) + within;
            if (off + size > bytes_.size()) throw FormatError("data lies past the end of the file");
            return off;
        }
    }
    throw FormatError("address in no section");
}

std::vector<std::string> Image::importedDlls() const {
    std::vector<std::string> names;
    if (importRva_ == 0) return names;
    // Descriptors are 20 bytes each and end with an empty one. Mapping every descriptor anew makes
    // a list without that end throw once it leaves the section's data.
    for (std::uint32_t d = importRva_;; d += 20) {
        const std::size_t off = rvaToOffset(d, 20);
        const std::uint32_t nameRva = u32(bytes_, off + 12);
        if (nameRva == 0 && u32(bytes_, off) == 0 && u32(bytes_, off + 16) == 0) break;
        // The name's length is not known yet, so only its first byte is mapped; the loop then
        // stops at the null or at the end of the file.
        std::size_t p = rvaToOffset(nameRva, 1);
        std::string name;
        while (p < bytes_.size() && bytes_[p] != 0) name.push_back(char(bytes_[p++]));
        names.push_back(name);
    }
    return names;
}

std::vector<Image::DirEntry> Image::directoryEntries(std::uint32_t dirOffset) const {
    const std::size_t base = rvaToOffset(resourceRva_, resourceSize_);
    const std::size_t dir = base + dirOffset;
    if (dirOffset + 16 > resourceSize_) throw FormatError("resource directory out of bounds");
    const std::uint32_t count = std::uint32_t(u16(bytes_, dir + 12)) + u16(bytes_, dir + 14);
    std::vector<DirEntry> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t e = dir + 16 + std::size_t(i) * 8;
        const std::uint32_t name = u32(bytes_, e);
        const std::uint32_t data = u32(bytes_, e + 4);
        // The top bit of the first word marks a name, that of the second a subdirectory:
        // 0x80000030 there means a directory at 0x30. For a named entry `id` is just part of a
        // string offset, so test `named` first.
        entries.push_back({(name & 0x80000000u) != 0, std::uint16_t(name & 0xffff),
                           (data & 0x80000000u) != 0, data & 0x7fffffffu});
    }
    return entries;
}

std::optional<Image::DirEntry> Image::findEntry(std::uint32_t dirOffset, std::uint16_t id) const {
    for (const DirEntry& e : directoryEntries(dirOffset))
        if (!e.named && e.id == id) return e;
    return std::nullopt;
}

std::optional<Bytes> Image::resource(std::uint16_t type, std::uint16_t id) const {
    if (resourceRva_ == 0) return std::nullopt;
    // Offset 0 is the root directory, whose entries are the types.
    const auto typeEntry = findEntry(0, type);
    if (!typeEntry || !typeEntry->isDirectory) return std::nullopt;
    const auto idEntry = findEntry(typeEntry->offset, id);
    if (!idEntry || !idEntry->isDirectory) return std::nullopt;
    const auto langs = directoryEntries(idEntry->offset);
    if (langs.empty() || langs.front().isDirectory) return std::nullopt;
    const std::size_t base = rvaToOffset(resourceRva_, resourceSize_);
    const std::size_t dataEntry = base + langs.front().offset;
    // Unlike the directory offsets used so far, this address is relative to the image, so it goes
    // through rvaToOffset again.
    const std::uint32_t rva = u32(bytes_, dataEntry);
    const std::uint32_t size = u32(bytes_, dataEntry + 4);
    const std::size_t off = rvaToOffset(rva, size);
    return Bytes(bytes_.begin() + off, bytes_.begin() + off + size);
}

std::vector<std::uint16_t> Image::resourceIds(std::uint16_t type) const {
    std::vector<std::uint16_t> ids;
    if (resourceRva_ == 0) return ids;
    const auto typeEntry = findEntry(0, type);
    if (!typeEntry || !typeEntry->isDirectory) return ids;
    for (const DirEntry& e : directoryEntries(typeEntry->offset))
        if (!e.named) ids.push_back(e.id);
    return ids;
}

std::optional<std::string> findString(const Image& image, std::uint16_t id) {
    // Id 57345 is in block (57345 >> 4) + 1 = 3585, at slot 57345 & 15 = 1.
    const auto block = image.resource(kRtString, std::uint16_t((id >> 4) + 1));
    if (!block) return std::nullopt;
    std::size_t p = 0;
    // The block has no table of offsets, so the slots before the wanted one are walked by their
    // lengths; an unused slot is just a zero length.
    for (int i = 0; i < 16; ++i) {
        const std::uint16_t len = u16(*block, p);
        p += 2;
        if (i == (id & 15)) {
            if (len == 0) return std::nullopt;
            std::u16string s;
            for (std::uint16_t k = 0; k < len; ++k) s.push_back(char16_t(u16(*block, p + 2 * k)));
            return narrow(s);
        }
        p += std::size_t(len) * 2;
    }
    return std::nullopt;
}

std::vector<GroupIconEntry> parseGroupIcon(const Bytes& data) {
    if (u16(data, 0) != 0) throw FormatError("group icon: reserved field not zero");
    const std::uint16_t count = u16(data, 4);
    std::vector<GroupIconEntry> entries;
    for (std::uint16_t i = 0; i < count; ++i) {
        // A 6-byte header comes before the entries. Each takes 14 bytes, not the 16 of an .ico
        // file, because it ends in a 16-bit resource id instead of a file offset.
        const std::size_t e = 6 + std::size_t(i) * 14;
        if (e + 14 > data.size()) throw FormatError("group icon entry past end of data");
        entries.push_back({data[e], data[e + 1], data[e + 2], u16(data, e + 4), u16(data, e + 6),
                           u32(data, e + 8), u16(data, e + 12)});
    }
    return entries;
}

// Needs at least 36 bytes, as clrUsed is read at offset 32; shorter data throws. Width and height
// are signed because a negative height marks a top-down bitmap.
BitmapInfo parseBitmapInfo(const Bytes& data) {
    return {u32(data, 0),  std::int32_t(u32(data, 4)), std::int32_t(u32(data, 8)),
            u16(data, 12), u16(data, 14),              u32(data, 16),
            u32(data, 32)};
}

VersionInfo parseVersionInfo(const Bytes& data) {
    std::size_t end = 0;
    const VersionBlock root = parseBlock(data, 0, data.size(), &end);
    if (root.key != "VS_VERSION_INFO") throw FormatError("version resource: wrong root key");
    VersionInfo info;
    // 52 bytes is the size of the fixed part; with a shorter value its fields stay 0 and nothing
    // is thrown.
    if (root.valueEnd - root.valueOffset >= 52) {
        const std::size_t f = root.valueOffset;
        info.signature = u32(data, f);
        info.fileVersionMS = u32(data, f + 8);
        info.fileVersionLS = u32(data, f + 12);
        info.productVersionMS = u32(data, f + 16);
        info.productVersionLS = u32(data, f + 20);
        info.fileFlagsMask = u32(data, f + 24);
        info.fileFlags = u32(data, f + 28);
    }
    for (const VersionBlock& child : root.children) {
        if (child.key == "StringFileInfo") {
            for (const VersionBlock& table : child.children) {
                // Indexing creates the entry even for a table without strings, so its key still
                // shows up. A string name given twice keeps the last value.
                auto& strings = info.strings[table.key];
                for (const VersionBlock& s : table.children) strings[s.key] = blockText(data, s);
            }
        } else if (child.key == "VarFileInfo") {
            for (const VersionBlock& var : child.children) {
                if (var.key != "Translation") continue;
                for (std::size_t p = var.valueOffset; p + 4 <= var.valueEnd; p += 4)
                    info.translations.emplace_back(u16(data, p), u16(data, p + 2));
            }
        }
    }
    return info;
}

}  // namespace pe
