// The tag table: every name finds its own row, and the roles the expander
// reads are on the rows they belong to.
#include "expand/TagTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(TagTable, EveryNameFindsItsOwnRowAndNoNameIsOnTwoRows) {
    std::set<std::string> seen;
    forEachTagName([&seen](std::string_view name, const TagInfo& row) {
        EXPECT_TRUE(seen.insert(std::string(name)).second) << name << " is on two rows";
        EXPECT_EQ(&tagInfo(name), &row) << name;
        EXPECT_EQ(name.front(), '\\') << name;
    });
    EXPECT_EQ(tagInfo("\\nosuchtag").tag, Tag::Unknown);
    EXPECT_EQ(tagInfo("slur").tag, Tag::Unknown); // names keep their backslash
    EXPECT_EQ(tagInfo("\\sl").tag, Tag::Slur);
    EXPECT_EQ(tagName(Tag::Slur), "\\slur");
    EXPECT_EQ(tagName(Tag::Grace), "\\grace");
    EXPECT_EQ(tagName(Tag::Unknown), "");
}

TEST(TagTable, RolesBelongToTheirTags) {
    struct Case {
        const char* name;
        uint8_t roles;
    };
    const uint8_t ornament = kRoleOrnament | kRoleTimeless;
    const Case cases[] = {
        {"\\transpose", kRoleExpander},
        {"\\swing", kRoleExpander},
        {"\\motif", kRoleExpander},
        {"\\play", kRoleExpander},
        {"\\pass", kRoleExpander},
        {"\\trill", ornament},
        {"\\mord", ornament},
        {"\\turn", ornament},
        {"\\grace", ornament},
        {"\\repeatBegin", kRoleRepeatBegin},
        {"\\repeatEnd", kRoleRepeatEnd},
        {"\\trem", 0},
        {"\\stacc", 0},
        {"\\drums", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tagInfo(c.name).roles, c.roles) << c.name;
}

TEST(TagTable, NearestNameOffersEveryTagOfTheTable) {
    EXPECT_EQ(nearestTagName("\\tempp"), "\\tempo");
    EXPECT_EQ(nearestTagName("\\transpos"), "\\transpose"); // carried out by the expander
    EXPECT_EQ(nearestTagName("\\moti"), "\\motif");
    EXPECT_EQ(nearestTagName("\\zzzzzzzz"), "");
    // A tag's name written longer means that tag, even where another is nearer.
    EXPECT_EQ(nearestTagName("\\crescendo"), "\\cresc");
    EXPECT_EQ(nearestTagName("\\diminuendo"), "\\dim");
    EXPECT_EQ(nearestTagName("\\crescEndd"), "\\crescEnd");
    EXPECT_EQ(nearestTagName("\\crescBeg"), "\\crescBegin"); // cut short
    EXPECT_EQ(nearestTagName("\\iii"), "");                  // not \i, the short \intens
}

} // namespace
