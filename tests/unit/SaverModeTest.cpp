// The command-line decision and the handle conversion, as tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SaverMode.h"

namespace {

// Builds what main receives: the program's name first, a null pointer last and not counted in
// argc. The name goes in before any pointer is taken, because inserting moves the strings. The
// argument list is a copy, so the caller's table stays unchanged.
SaverLaunch Decide(std::vector<std::string> args) {
    args.insert(args.begin(), "velomire");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return DecideSaverLaunch((int)args.size(), argv.data());
}

struct ModeCase {
    std::vector<std::string> args;
    SaverMode mode;
    DWORD handle;
};

TEST(SaverMode, CommandLineDecidesTheRun) {
    // The rows fix the grammar: at most one leading '/' or '-', then exactly one letter in either
    // case. Further arguments are ignored, but anything joined to the letter, even a space, is
    // refused.
    const ModeCase cases[] = {
        {{}, SaverMode::FullScreen, 0},
        {{"/s"}, SaverMode::FullScreen, 0},
        {{"-s"}, SaverMode::FullScreen, 0},
        {{"S"}, SaverMode::FullScreen, 0},
        {{"/S", "more", "args"}, SaverMode::FullScreen, 0},
        {{"/c"}, SaverMode::FullScreen, 0},
        {{"c"}, SaverMode::FullScreen, 0},
        {{"-C"}, SaverMode::FullScreen, 0},
        {{"/c:1234"}, SaverMode::Refuse, 0},
        {{"/p", "1234"}, SaverMode::Preview, 1234},
        {{"-P", "1234"}, SaverMode::Preview, 1234},
        {{"p", "1234"}, SaverMode::Preview, 1234},
        {{"/p", "1234", "ignored"}, SaverMode::Preview, 1234},
        {{"/p"}, SaverMode::Refuse, 0},
        {{"/p", "0"}, SaverMode::Refuse, 0},
        {{"/p", "abc"}, SaverMode::Refuse, 0},
        {{"/p", "4294967296"}, SaverMode::Refuse, 0},  // wraps to 0
        {{"//s"}, SaverMode::Refuse, 0},
        {{"-/s"}, SaverMode::Refuse, 0},
        {{""}, SaverMode::Refuse, 0},
        {{"/"}, SaverMode::Refuse, 0},
        {{"/x"}, SaverMode::Refuse, 0},
        {{"/ss"}, SaverMode::Refuse, 0},
        {{"/s "}, SaverMode::Refuse, 0},
    };
    for (const auto& c : cases) {
        std::string line;
        // The brackets keep empty arguments and trailing spaces visible: no arguments gives an
        // empty line, one empty argument gives "[]".
        for (const auto& a : c.args) line += "[" + a + "]";
        SCOPED_TRACE(line);
        const SaverLaunch launch = Decide(c.args);
        EXPECT_EQ(c.mode, launch.mode);
        // The handle column counts for previews alone; its 0 in the other rows is filler and is
        // not checked.
        if (c.mode == SaverMode::Preview) {
            EXPECT_EQ(c.handle, launch.hostHandle);
        }
    }
}

// Leading white space and one sign are taken, then digits up to the first other character, and the
// result is kept modulo 2^32. So "-1" gives 0xFFFFFFFF, "0x10" stops at the x with 0, and " - 5"
// gives 0 because a space follows the sign.
TEST(SaverMode, HandleConversionFollowsAtol) {
    const struct {
        const char* text;
        DWORD value;
    } cases[] = {
        {"1234", 1234u},
        {"  \t\n1234", 1234u},
        {"+77", 77u},
        {"-1", 0xFFFFFFFFu},
        {"4294967295", 0xFFFFFFFFu},
        {"4294967296", 0u},
        {"4294967297", 1u},
        {"99999999999", 1215752191u},  // 99999999999 mod 2^32
        {"12abc", 12u},
        {"12 34", 12u},
        {"abc", 0u},
        {"", 0u},
        {"-", 0u},
        {" - 5", 0u},
        {"0x10", 0u},
        {"2147483648", 0x80000000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value, ParseHandleDecimal(c.text));
    }
}

// A 64-bit process sees a 32-bit window handle sign-extended.
TEST(SaverMode, HostHandleWidensAsTheSystemDoes) {
    // With 32-bit handles there are no upper bits to fill, so the widened values for handles from
    // 0x80000000 up could not match.
    if (sizeof(HWND) != 8) GTEST_SKIP() << "handles are 32 bits wide here";
    // 0x7FFFFFFF and 0x80000000 sit on either side of the sign bit: the first widens with zeros,
    // the second with ones.
    const struct {
        DWORD handle;
        uint64_t widened;
    } cases[] = {
        {1234u, 1234u},
        {0x7FFFFFFFu, 0x7FFFFFFFu},
        {0x80000000u, 0xFFFFFFFF80000000u},
        {0xFFFF1234u, 0xFFFFFFFFFFFF1234u},
        {0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handle);
        EXPECT_EQ(c.widened, (uint64_t)(uintptr_t)HostWindowOf(c.handle));
    }
}

}  // namespace
