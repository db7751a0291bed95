// The watcher's own table of applications' inhibitors: cookies, who may
// release them, a caller's leaving, and the caps against a flood.
#include <gtest/gtest.h>

#include <set>

#include "bus/InhibitorTable.h"

using idle::InhibitorTable;

// Fills tables through Add and checks what Release, DropCaller, Size, Empty and OneHolder then
// report. Add answers with a non-zero cookie, or 0 when a cap refuses the entry. Giving an entry
// back takes both the cookie and the caller it was given to, while DropCaller removes whatever a
// caller still holds and returns how many that was. Each test builds its own table, so cookies and
// caps do not carry over.
TEST(InhibitorTable, ReleasedOnlyByItsOwnCallerAndAllOfACallerGoWhenItLeaves) {
    InhibitorTable table;
    const uint32_t a1 = table.Add(":1.10", "player", "video");
    const uint32_t a2 = table.Add(":1.10", "player", "second video");
    const uint32_t b = table.Add(":1.11", "browser", "video");
    EXPECT_NE(a1, 0u);
    EXPECT_EQ(std::set<uint32_t>({a1, a2, b}).size(), 3u) << "cookies must differ";

    struct Release {
        const char* caller;
        uint32_t cookie;
        bool released;
    };
    const Release releases[] = {
        {":1.11", a1, false},      // another caller's cookie
        {":1.10", 0, false},       // a cookie never given
        {":1.10", a1, true},       // its own
        {":1.10", a1, false},      // the same twice
    };
    // The rows run in order on one table: the third removes a1, which is why the fourth, identical
    // to it, must fail.
    for (const Release& r : releases)
        EXPECT_EQ(table.Release(r.caller, r.cookie), r.released) << r.caller << " releasing " << r.cookie;
    EXPECT_EQ(table.Size(), 2u);

    // One, not two, because a1 was already released and only a2 is left for this caller.
    EXPECT_EQ(table.DropCaller(":1.10"), 1u);
    EXPECT_EQ(table.OneHolder(), "browser (video)");
    EXPECT_FALSE(table.Release(":1.10", a2)) << "a cookie of a caller that left";
    EXPECT_EQ(table.DropCaller(":1.11"), 1u);
    EXPECT_TRUE(table.Empty());
}

TEST(InhibitorTable, AFloodingCallerIsCappedAndOthersStillGetCookiesUpToTheTotal) {
    InhibitorTable table;
    for (size_t i = 0; i < InhibitorTable::kPerCaller; ++i) ASSERT_NE(table.Add(":1.5", "flood", "x"), 0u) << i;
    EXPECT_EQ(table.Add(":1.5", "flood", "x"), 0u) << "past the caller's cap";
    EXPECT_NE(table.Add(":1.6", "player", "video"), 0u) << "another caller is refused for the flood";
    // A released cookie makes room for the caller again.
    table.DropCaller(":1.6");
    // Cookie 1 stands for the first one a new table gives, which went to :1.5 in the loop above.
    // This holds only while cookies count up from 1.
    ASSERT_TRUE(table.Release(":1.5", 1));
    EXPECT_NE(table.Add(":1.5", "flood", "x"), 0u);

    // Many callers together stop at the table's own cap.
    size_t granted = table.Size();
    // A grant adds 1 and a refusal adds 10, so the loop still ends once the table is full and
    // refuses everybody. Callers start at 100 to stay clear of :1.5, and none asks for more than
    // its own cap.
    for (int caller = 100; granted < InhibitorTable::kTotal + 10; ++caller)
        for (size_t i = 0; i < InhibitorTable::kPerCaller; ++i)
            granted += table.Add(":1." + std::to_string(caller), "many", "x") != 0 ? 1 : 10;
    EXPECT_EQ(table.Size(), InhibitorTable::kTotal);
}

// Each string keeps its first kMostBytes, cut between UTF-8 characters.
TEST(InhibitorTable, StringsAreCutToTheirFirstBytesBetweenCharacters) {
    const size_t most = InhibitorTable::kMostBytes;
    const std::string e = "\xc3\xa9", euro = "\xe2\x82\xac", clef = "\xf0\x9d\x84\x9e";
    struct Cut {
        const char* name;
        std::string text, kept;
    };
    // With most - 2 letters, a two-byte character ends exactly at the limit and stays; with most -
    // 1 it would need one byte more, so the whole character goes.
    const Cut cuts[] = {
        {"short", "video", "video"},
        {"exactly the bytes", std::string(most, 'a'), std::string(most, 'a')},
        {"8 MB", std::string(8 << 20, 'a'), std::string(most, 'a')},
        {"a two-byte character across the cut", std::string(most - 1, 'a') + e + "z", std::string(most - 1, 'a')},
        {"a two-byte character ending at the cut", std::string(most - 2, 'a') + e + "z",
         std::string(most - 2, 'a') + e},
        {"a three-byte character across the cut", std::string(most - 2, 'a') + euro, std::string(most - 2, 'a')},
        {"a four-byte character across the cut", std::string(most - 1, 'a') + clef, std::string(most - 1, 'a')},
        {"four-byte characters only", [&] { std::string t; while (t.size() < 4 * most) t += clef; return t; }(),
         [&] { std::string t; while (t.size() + 4 <= most) t += clef; return t; }()},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        InhibitorTable table;
        ASSERT_NE(table.Add(":1.7", c.text, "r"), 0u);
        EXPECT_EQ(table.OneHolder(), c.kept + " (r)");
        // Leaves the table empty, so that OneHolder below can only describe the entry whose reason
        // is the long text.
        table.DropCaller(":1.7");
        ASSERT_NE(table.Add(":1.7", "a", c.text), 0u);
        EXPECT_EQ(table.OneHolder(), "a (" + c.kept + ")");
    }
}
