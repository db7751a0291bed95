// Checks the built screen saver (a Windows PE file named by VELOMIRE_SCR):
// its headers, the DLLs it imports and the resources compiled into it.
//
//   VELOMIRE_SCR             path of the .scr to check (tests skip when unset)
//   VELOMIRE_EXPECT_MACHINE  i386 (default) or amd64

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "PeResources.h"

namespace {

constexpr std::uint16_t kIdrMainFrame = 128;
constexpr std::uint16_t kIdbPlanet = 132;
// Used only to check that no cursor with this id exists.
constexpr std::uint16_t kIdcCursor = 129;

std::string lower(std::string s) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Shares one parsed image among the tests. gtest makes a new fixture object for each test, so the
// image and its path are static and the file is read again only when the path changes or the last
// load failed. A skip or fatal failure in SetUp keeps the test body from running, so image() is
// not reached with a null pointer.
class ResourceCheck : public testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("VELOMIRE_SCR");
        if (path == nullptr || *path == '\0') GTEST_SKIP() << "VELOMIRE_SCR is not set";
        if (!image_ || loadedPath_ != path) {
            // Emptied before loading, so that a failed load leaves null and the next test tries
            // again and reports the failure itself, instead of using the image of an earlier path.
            image_.reset();
            loadedPath_ = path;
            try {
                image_ = std::make_unique<pe::Image>(pe::Image::load(path));
            } catch (const std::exception& e) {
                FAIL() << "cannot load " << path << ": " << e.what();
            }
        }
    }

    const pe::Image& image() const { return *image_; }

    // A missing resource is recorded as a non-fatal failure, since gtest's fatal assertions need a
    // function returning void. The caller gets empty bytes and must check for them, or for a
    // minimum size, before parsing.
    pe::Bytes requireResource(std::uint16_t type, std::uint16_t id) const {
        auto data = image_->resource(type, id);
        if (!data) {
            ADD_FAILURE() << "no resource of type " << type << " with id " << id;
            return {};
        }
        return *data;
    }

    static std::unique_ptr<pe::Image> image_;
    static std::string loadedPath_;
};

std::unique_ptr<pe::Image> ResourceCheck::image_;
std::string ResourceCheck::loadedPath_;

TEST_F(ResourceCheck, HeaderIsWindowsGuiProgramForExpectedMachine) {
    const char* env = std::getenv("VELOMIRE_EXPECT_MACHINE");
    // An empty variable counts as unset and gives i386.
    const std::string machine = env && *env ? env : "i386";
    if (machine == "i386") {
        EXPECT_EQ(image().machine(), 0x14c);
        EXPECT_EQ(image().optionalMagic(), 0x10b) << "expected a PE32 optional header";
    } else if (machine == "amd64") {
        EXPECT_EQ(image().machine(), 0x8664);
        EXPECT_EQ(image().optionalMagic(), 0x20b) << "expected a PE32+ optional header";
    } else {
        FAIL() << "VELOMIRE_EXPECT_MACHINE must be i386 or amd64, not " << machine;
    }
    EXPECT_EQ(image().subsystem(), 2) << "expected the Windows GUI subsystem";
}

TEST_F(ResourceCheck, ImportsOnlySystemDlls) {
    const std::set<std::string> allowed = {"user32.dll", "gdi32.dll",  "kernel32.dll",
                                           "opengl32.dll", "glu32.dll", "msvcrt.dll"};
    const auto dlls = image().importedDlls();
    // Without this check an image with no imports would pass, as the loop below would have nothing
    // to test.
    EXPECT_FALSE(dlls.empty());
    // Names come as stored in the file, in whatever case, while the allowed set is lower case;
    // Windows itself ignores case in DLL names. An allowed DLL that is not imported is no failure.
    for (const std::string& dll : dlls)
        EXPECT_TRUE(allowed.count(lower(dll))) << "unexpected import " << dll;
}

TEST_F(ResourceCheck, StringTable) {
    const struct {
        std::uint16_t id;
        const char* text;
    } cases[] = {
        {kIdrMainFrame, "Velomire"},  // window title
        {57344, "Velomire"},          // application name
        {57345, "Ready"},             // idle status text
    };
    // 57344 and 57345 are slots 0 and 1 of block 3585, and 128 is slot 0 of block 9, so two blocks
    // are read.
    for (const auto& c : cases) {
        SCOPED_TRACE("string id " + std::to_string(c.id));
        const auto text = pe::findString(image(), c.id);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.text);
    }
    // Passes both when block 1 is absent and when its slot 1 is empty, as findString gives nothing
    // in either case.
    EXPECT_FALSE(pe::findString(image(), 1).has_value()) << "string id 1 must not exist";
}

TEST_F(ResourceCheck, IconGroupHasSixteenColourImagesAt32And16) {
    const pe::Bytes group = requireResource(pe::kRtGroupIcon, kIdrMainFrame);
    ASSERT_FALSE(group.empty());
    const auto entries = pe::parseGroupIcon(group);
    ASSERT_EQ(entries.size(), 2u);

    // Together with the count of two entries, comparing this set at the end shows that each size
    // occurs exactly once, in either order.
    std::set<int> sizes;
    for (const auto& e : entries) {
        SCOPED_TRACE("icon image id " + std::to_string(e.id));
        EXPECT_EQ(e.width, e.height);
        sizes.insert(e.width);
        // The group entry may state 16 colours directly or as 4 bits per pixel, so one of the two
        // is enough here; the image's own header below must say 4 bits.
        EXPECT_TRUE(e.colorCount == 16 || e.bitCount == 4)
            << "colour count " << int(e.colorCount) << ", bit count " << e.bitCount;

        const pe::Bytes icon = requireResource(pe::kRtIcon, e.id);
        // 40 bytes is a full BITMAPINFOHEADER. The check is fatal because parseBitmapInfo would
        // throw on data too short for its fields.
        ASSERT_GE(icon.size(), 40u);
        EXPECT_EQ(icon.size(), e.bytesInRes);
        const pe::BitmapInfo bi = pe::parseBitmapInfo(icon);
        EXPECT_EQ(bi.width, e.width);
        EXPECT_EQ(bi.height, 2 * e.width) << "icon DIB height covers XOR and AND bitmaps";
        EXPECT_EQ(bi.bitCount, 4);
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 32}));
}

TEST_F(ResourceCheck, PlanetBitmapIs512By256TrueColour) {
    const pe::Bytes dib = requireResource(pe::kRtBitmap, kIdbPlanet);
    ASSERT_GE(dib.size(), 40u);
    const pe::BitmapInfo bi = pe::parseBitmapInfo(dib);
    EXPECT_EQ(bi.size, 40u);
    EXPECT_EQ(bi.width, 512);
    EXPECT_EQ(bi.height, 256);
    EXPECT_EQ(bi.planes, 1);
    EXPECT_EQ(bi.bitCount, 24);
    EXPECT_EQ(bi.compression, 0u) << "expected BI_RGB";
    // At 24 bits uncompressed, with no colour table, the pixels follow the header directly. A row
    // is 512 x 3 = 1536 bytes, already a multiple of 4, so no padding is added: 1536 x 256 =
    // 393216.
    EXPECT_EQ(dib.size() - bi.size, 393216u) << "pixel data of 512 x 256 x 3 bytes";
}

TEST_F(ResourceCheck, NoCursorResource129) {
    // Cursor images and cursor groups are separate types with their own ids, so each is looked up.
    EXPECT_FALSE(image().resource(pe::kRtCursor, kIdcCursor).has_value());
    EXPECT_FALSE(image().resource(pe::kRtGroupCursor, kIdcCursor).has_value());
}

// One element of the manifest, found by its tag: its attributes and its text.
struct XmlElement {
    bool found = false;
    std::string attributes;
    std::string text;
};

// A plain text search for the first element with exactly this tag, not an XML parser: a tag with a
// namespace prefix or a self-closing one is not matched. Without a closing tag `found` stays
// false.
XmlElement findElement(const std::string& xml, const std::string& tag) {
    XmlElement e;
    const std::string open = "<" + tag;
    size_t at = 0;
    // Skip longer tags that start with this one (dpiAware / dpiAwareness).
    while ((at = xml.find(open, at)) != std::string::npos) {
        // If the document ends right after the tag, this index equals the string's size and reads
        // a null character, which matches neither test, and the search goes on to its end.
        const char next = xml[at + open.size()];
        if (next == '>' || std::isspace(static_cast<unsigned char>(next))) break;
        at += open.size();
    }
    if (at == std::string::npos) return e;
    const size_t tagEnd = xml.find('>', at);
    const size_t close = xml.find("</" + tag + ">", tagEnd);
    if (tagEnd == std::string::npos || close == std::string::npos) return e;
    e.found = true;
    // For <dpiAware xmlns="x">true</dpiAware> the attributes are xmlns="x" with the space before
    // it, and the text is "true".
    e.attributes = xml.substr(at + open.size(), tagEnd - at - open.size());
    e.text = xml.substr(tagEnd + 1, close - tagEnd - 1);
    return e;
}

// The loader reads the manifest of type 24, id 1. Each DPI element counts
// only in its own namespace; dpiAwareness (per-monitor v2) wins where the
// system knows it, dpiAware is what older systems read.
TEST_F(ResourceCheck, ManifestDeclaresPerMonitorV2DpiAwarenessWithDpiAwareFallback) {
    const pe::Bytes data = requireResource(24, 1);
    ASSERT_FALSE(data.empty());
    const std::string xml(data.begin(), data.end());
    // Position 0 is required, so even a byte order mark or a blank line ahead of the declaration
    // fails.
    EXPECT_EQ(0u, xml.find("<?xml")) << "the manifest must start with the XML declaration";
    EXPECT_NE(std::string::npos, xml.find("urn:schemas-microsoft-com:asm.v1")) << xml;

    const XmlElement awareness = findElement(xml, "dpiAwareness");
    ASSERT_TRUE(awareness.found) << xml;
    EXPECT_NE(std::string::npos,
              awareness.attributes.find("http://schemas.microsoft.com/SMI/2016/WindowsSettings"))
        << awareness.attributes;
    // The text is a list in order of preference. Only its start is compared, so further choices
    // may follow.
    EXPECT_EQ(0u, awareness.text.find("PerMonitorV2")) << "the first choice must be per-monitor v2: "
                                                        << awareness.text;

    const XmlElement aware = findElement(xml, "dpiAware");
    ASSERT_TRUE(aware.found) << xml;
    EXPECT_NE(std::string::npos,
              aware.attributes.find("http://schemas.microsoft.com/SMI/2005/WindowsSettings"))
        << aware.attributes;
    // Compared whole, so white space around the value fails.
    EXPECT_EQ("true/pm", aware.text);
}

class VersionResource : public ResourceCheck {
protected:
    void SetUp() override {
        ResourceCheck::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function. Without this
        // test the code would go on and use an image that may not have been loaded.
        if (IsSkipped() || HasFatalFailure()) return;
        const pe::Bytes data = requireResource(pe::kRtVersion, 1);
        ASSERT_FALSE(data.empty());
        ASSERT_NO_THROW(info_ = pe::parseVersionInfo(data));
    }
    pe::VersionInfo info_;
};

TEST_F(VersionResource, FixedInfoIsDebugBuildOfVersion1_0_0_1) {
    // This also shows that the fixed part was there, since parseVersionInfo leaves the signature 0
    // when it is too short.
    EXPECT_EQ(info_.signature, 0xFEEF04BDu);
    // Each number packs two 16-bit parts, the higher first: 0x00010000 is 1.0 and 0x00000001 is
    // 0.1, together 1.0.0.1.
    EXPECT_EQ(info_.fileVersionMS, 0x00010000u);
    EXPECT_EQ(info_.fileVersionLS, 0x00000001u);
    EXPECT_EQ(info_.productVersionMS, 0x00010000u);
    EXPECT_EQ(info_.productVersionLS, 0x00000001u);
    EXPECT_TRUE(info_.fileFlags & 0x1u) << "VS_FF_DEBUG not set";
}

TEST_F(VersionResource, EnglishUnicodeStrings) {
    // The key is the language 0x0409 and the code page 0x04b0 (1200, Unicode) written as eight hex
    // digits. The check is fatal because at() below would throw for a missing key.
    ASSERT_TRUE(info_.strings.count("040904b0")) << "no StringTable 040904b0";
    const auto& table = info_.strings.at("040904b0");
    const std::pair<const char*, const char*> expected[] = {
        {"FileVersion", "1, 0, 0, 1"},
        {"ProductVersion", "1, 0, 0, 1"},
        {"InternalName", "Velomire.scr"},
        {"OriginalFilename", "Velomire.scr"},
    };
    for (const auto& [key, value] : expected) {
        auto it = table.find(key);
        ASSERT_NE(it, table.end()) << "no string " << key;
        EXPECT_EQ(it->second, value) << key;
    }
}

TEST_F(VersionResource, TranslationIsEnglishUnicode) {
    ASSERT_FALSE(info_.translations.empty()) << "no VarFileInfo Translation";
    // Only the first pair is compared; it must name the same language and code page as the string
    // table's key.
    EXPECT_EQ(info_.translations.front(), std::make_pair(std::uint16_t(0x0409), std::uint16_t(0x04b0)));
}

}  // namespace
