// A small reader for Windows PE images (PE32 and PE32+), enough to check the
// screen saver's headers, imports and resources without any Windows headers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pe {

using Bytes = std::vector<std::uint8_t>;

// Thrown for a file that is not a well-formed PE image.
struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Resource type ids.
enum ResourceType : std::uint16_t {
    kRtCursor = 1,
    kRtBitmap = 2,
    kRtIcon = 3,
    kRtString = 6,
    kRtGroupCursor = 12,
    kRtGroupIcon = 14,
    kRtVersion = 16,
};

class Image {
public:
    // Reads and parses the file; throws std::runtime_error when it cannot be
    // read and FormatError when it is not a PE image.
    static Image load(const std::string& path);
    explicit Image(Bytes bytes);

    std::uint16_t machine() const { return machine_; }
    std::uint16_t optionalMagic() const { return magic_; }  // 0x10b PE32, 0x20b PE32+
    std::uint16_t subsystem() const { return subsystem_; }

    // Names of the DLLs in the import directory, as stored.
    std::vector<std::string> importedDlls() const;

    // Data of the resource with a numeric type and id (first language found),
    // or nothing when there is none.
    std::optional<Bytes> resource(std::uint16_t type, std::uint16_t id) const;

    // Numeric ids of all resources of a type (named ones are left out).
    std::vector<std::uint16_t> resourceIds(std::uint16_t type) const;

private:
    struct Section {
        std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
    };
    struct DirEntry {
        bool named;
        std::uint16_t id;
        bool isDirectory;
        std::uint32_t offset;  // from the start of the resource directory
    };

    std::size_t rvaToOffset(std::uint32_t rva, std::uint32_t size) const;
    std::vector<DirEntry> directoryEntries(std::uint32_t dirOffset) const;
    std::optional<DirEntry> findEntry(std::uint32_t dirOffset, std::uint16_t id) const;

    Bytes bytes_;
    std::uint16_t machine_ = 0, magic_ = 0, subsystem_ = 0;
    std::vector<Section> sections_;
    std::uint32_t importRva_ = 0, importSize_ = 0;
    std::uint32_t resourceRva_ = 0, resourceSize_ = 0;
};

// String table lookup: strings live in blocks of 16 (RT_STRING id = (id >> 4) + 1),
// each a UTF-16 length followed by that many characters. Empty or missing
// strings give nothing. Characters outside ASCII come back as '?'.
std::optional<std::string> findString(const Image& image, std::uint16_t id);

// An icon or cursor group directory entry.
struct GroupIconEntry {
    std::uint8_t width, height, colorCount;
    std::uint16_t planes, bitCount;
    std::uint32_t bytesInRes;
    std::uint16_t id;  // RT_ICON id of the image
};
std::vector<GroupIconEntry> parseGroupIcon(const Bytes& data);

// BITMAPINFOHEADER fields read from the start of a DIB.
struct BitmapInfo {
    std::uint32_t size;
    std::int32_t width, height;
    std::uint16_t planes, bitCount;
    std::uint32_t compression, clrUsed;
};
BitmapInfo parseBitmapInfo(const Bytes& data);

// A version resource: its fixed part and the text of each StringTable.
struct VersionInfo {
    std::uint32_t signature = 0;
    std::uint32_t fileVersionMS = 0, fileVersionLS = 0;
    std::uint32_t productVersionMS = 0, productVersionLS = 0;
    std::uint32_t fileFlagsMask = 0, fileFlags = 0;
    // StringTable key (e.g. "040904b0") -> String name -> value.
    std::map<std::string, std::map<std::string, std::string>> strings;
    // VarFileInfo\Translation as (language, code page) pairs.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
};
VersionInfo parseVersionInfo(const Bytes& data);

}  // namespace pe
