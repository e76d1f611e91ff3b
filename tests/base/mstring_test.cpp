/*
 * Pins down how MString behaves in searching, number conversion, cutting, copying, moving and
 * comparing, and that fatal() throws. Searches, cuts, comparisons and number readings run through
 * tables of cases, and each failure message names the case at fault. The tests share only these
 * constant tables and build their own strings, so they may run in any order. Text checks rely on
 * MString's conversion to const char*.
 */
#include "base/Fatal.h"
#include "base/MString.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <type_traits>
#include <utility>

namespace {

// index is the expected result of indexOf, lastIndex that of lastIndexOf.
struct SearchCase {
    const char* text;
    const char* search;
    unsigned long index;
    unsigned long lastIndex;
};

// indexOf and lastIndexOf both answer 0 for "absent" and for a match at the
// very start; the file-name rule depends on exactly these values.
const SearchCase kSearches[] = {
    {"a,b", ",", 1, 1},
    {",b", ",", 0, 0},
    {"song.tsn", ".tsn", 4, 4},
    {"a.tsn.tsn", ".tsn", 1, 5},
    {".tsn", ".tsn", 0, 0},
    {"x.tsn.mid", ".tsn", 1, 1},
    {"song", ".tsn", 0, 0},
    {"abc", "", 0, 2},
    {"", "a", 0, 0},
    {"", "", 0, 0},
    {"a", "", 0, 0},
    {"abab", "ab", 0, 2},
    {"aaa", "aa", 0, 1},
    {"ab", "abc", 0, 0},
};

// Matches may overlap: "aa" is last found in "aaa" at 1. An empty search text is last found at the
// last character, not behind it, so "abc" gives 2 and "a" gives 0.
TEST(MString, SearchesReportZeroForAbsentAndForTheStart) {
    for (const auto& c : kSearches) {
        const MString text(c.text);
        EXPECT_EQ(text.indexOf(MString(c.search)), c.index) << c.text << " / " << c.search;
        EXPECT_EQ(text.lastIndexOf(MString(c.search)), c.lastIndex) << c.text << " / " << c.search;
    }
    EXPECT_EQ(MString("a,b").indexOf(','), 1u);
    EXPECT_EQ(MString(",b").indexOf(','), 0u);
    // The terminator is not part of the text: looking for it gives 0, not the length 3.
    EXPECT_EQ(MString("abc").indexOf('\0'), 0u);
}

TEST(MString, EmptyStringsFromEveryConstructor) {
    const MString fromNothing;
    const MString fromZeroChar('\0');
    const MString fromEmptyText("");
    for (const MString* s : {&fromNothing, &fromZeroChar, &fromEmptyText}) {
        EXPECT_EQ(s->length(), 0u);
        EXPECT_STREQ(*s, "");
        // An empty string holds no text of its own: everything still reads it.
        MString copy(*s);
        EXPECT_EQ(copy.indexOf('a') + copy.lastIndexOf(MString("a")) + copy.toULong(), 0u);
        copy += *s;
        EXPECT_STREQ(copy, "");
        copy += MString("a");
        EXPECT_STREQ(copy, "a");
        // Here the copy holds "a", so assigning an empty string has to clear a text that exists.
        copy = *s;
        EXPECT_STREQ(copy.remove(0), "");
    }
    EXPECT_STREQ(MString('x'), "x");
    char writable[] = "abc";
    // A pointer to writable characters must be taken as a text as well, like a literal.
    EXPECT_STREQ(MString(writable), "abc");
}

TEST(MString, NumbersAreFormattedInDecimal) {
    EXPECT_STREQ(MString(-5L), "-5");
    EXPECT_STREQ(MString(0L), "0");
    EXPECT_STREQ(MString(4294967295UL), "4294967295");
    // The magnitude of LONG_MIN does not fit in a long, so code that simply negates the value
    // would overflow. The expected text is computed because the width of long depends on the
    // platform.
    EXPECT_STREQ(MString(LONG_MIN), std::to_string(LONG_MIN).c_str());
    EXPECT_STREQ(MString(-7), "-7");
    EXPECT_STREQ(MString(7u), "7");
    // A number string behaves like any other once changed.
    MString n(12L);
    n += MString("ab");
    EXPECT_STREQ(n, "12ab");
    EXPECT_EQ(n.length(), 4u);
}

// pos is the number of characters kept, as long as it lies within the text.
struct RemoveCase {
    const char* text;
    unsigned long pos;
    const char* result;
};

// A position at the end or past it leaves the text as it is: "abc" cut at 3 or at 4 stays "abc".
const RemoveCase kRemoves[] = {
    {"abc", 0, ""},    {"abc", 1, "a"}, {"abc", 2, "ab"}, {"abc", 3, "abc"},
    {"abc", 4, "abc"}, {"", 0, ""},     {"", 1, ""},
};

TEST(MString, RemoveCutsAtThePosition) {
    for (const auto& c : kRemoves) {
        MString s(c.text);
        s.remove(c.pos);
        EXPECT_STREQ(s, c.result) << c.text << " remove " << c.pos;
        // The text comparison stops at the terminator and would not notice a length left at its
        // old value.
        EXPECT_EQ(s.length(), std::string(c.result).size());
    }
}

TEST(MString, CopiesAreIndependent) {
    MString original("abc");
    MString copy(original);
    MString assigned;
    assigned = original;
    // Changing the original after both copies were made shows whether either still shares its
    // text.
    original += MString("d");
    EXPECT_STREQ(original, "abcd");
    EXPECT_STREQ(copy, "abc");
    EXPECT_STREQ(assigned, "abc");
    // Equal texts at different addresses: the copy and the assigned string each have their own
    // buffer.
    EXPECT_NE(copy.c_str(), assigned.c_str());
}

// Source and target are one object, so freeing or overwriting the old text before it is read would
// lose it. The appends double the length from 2 to 4 to 8.
TEST(MString, SelfAssignmentAndSelfAppend) {
    MString s("ab");
    MString& same = s;
    s = same;
    EXPECT_STREQ(s, "ab");
    s += same;
    EXPECT_STREQ(s, "abab");
    s += s;
    EXPECT_STREQ(s, "abababab");
}

TEST(MString, ConcatenationLeavesBothOperands) {
    const MString left("song");
    const MString right(".mid");
    const MString joined = left + right;
    EXPECT_STREQ(joined, "song.mid");
    EXPECT_STREQ(left, "song");
    EXPECT_STREQ(right, ".mid");
    // Two empty operands must still give a readable empty text.
    EXPECT_STREQ(MString() + MString(), "");
}

// Stricter than the standard library's usual promise of a valid but unspecified state: the source
// must read as empty and must accept new text afterwards.
TEST(MString, MovedFromStringReadsAsEmpty) {
    MString source("tempo");
    MString target(std::move(source));
    EXPECT_STREQ(target, "tempo");
    EXPECT_EQ(source.length(), 0u); // NOLINT(bugprone-use-after-move)
    EXPECT_STREQ(source, "");
    source += MString("x");
    EXPECT_STREQ(source, "x");
    MString assigned("a");
    assigned = MString("bc");
    EXPECT_STREQ(assigned, "bc");
}

struct EqualityCase {
    const char* left;
    const char* right;
    bool equal;
};

// Each string is built apart from the other, so equal texts sit in different
// buffers: an address comparison would call every one of them unequal.
const EqualityCase kEqualities[] = {
    {"c", "c", true},     {"tempo", "tempo", true}, {"", "", true},
    {"c", "d", false},    {"c", "", false},         {"", "c", false},
    {"ab", "abc", false}, {"abc", "ab", false},     {"Tempo", "tempo", false},
};

// Covers == and != for two strings and for a literal on either side, and requires != to be the
// exact opposite of ==. The pairs "ab" and "abc" catch a comparison that stops at the end of the
// shorter text.
TEST(MString, EqualityComparesTheTexts) {
    for (const auto& c : kEqualities) {
        const MString left(c.left);
        const MString right(c.right);
        EXPECT_EQ(left == right, c.equal) << c.left << " == " << c.right;
        EXPECT_EQ(left != right, !c.equal) << c.left << " != " << c.right;
        EXPECT_EQ(left == c.right, c.equal) << c.left << " == literal " << c.right;
        EXPECT_EQ(left != c.right, !c.equal) << c.left << " != literal " << c.right;
        EXPECT_EQ(c.left == right, c.equal) << "literal " << c.left << " == " << c.right;
        EXPECT_EQ(c.left != right, !c.equal) << "literal " << c.left << " != " << c.right;
    }
    EXPECT_EQ(MString("c"), MString("c"));
    EXPECT_NE(MString("c"), "d");
}

// A null const char* counts as an empty text too, on either side of the comparison. The braced
// list holds copies, so what is tested for moved is a copy of the string that was moved from.
TEST(MString, EmptyStringsWithAndWithoutABufferAreEqual) {
    MString moved("x");
    MString target(std::move(moved));
    const char* const none = nullptr;
    for (const MString& empty : {MString(), MString('\0'), MString(""), moved}) {
        EXPECT_TRUE(empty == MString());
        EXPECT_TRUE(empty == "");
        EXPECT_TRUE(empty == none);
        EXPECT_TRUE(none == empty);
        EXPECT_TRUE(empty != target);
        EXPECT_TRUE(empty != "x");
    }
    EXPECT_TRUE(target != none);
}

// Strings have no order of their own: an ordering would otherwise fall back on
// the buffers' addresses through the conversion to const char*.
template <typename A, typename B, typename = void> struct Orderable : std::false_type {};
// This specialization is chosen only when "a < b" compiles for the two types; otherwise the false
// one above applies.
template <typename A, typename B>
struct Orderable<A, B, std::void_t<decltype(std::declval<A>() < std::declval<B>())>>
    : std::true_type {};
// Checked while compiling, for two strings and for a string with a plain text in both orders. An
// ordering that became available would stop the build.
static_assert(!Orderable<const MString&, const MString&>::value);
static_assert(!Orderable<const MString&, const char*>::value);
static_assert(!Orderable<const char*, const MString&>::value);

// One text with the expected result of each of the three conversions.
struct NumberCase {
    const char* text;
    unsigned long asULong;
    long asLong;
    double asDouble;
};

// Leading blanks and a sign are taken, trailing text is ignored.
const NumberCase kNumbers[] = {
    {"120\n", 120, 120, 120.0},
    {"abc", 0, 0, 0.0},
    {"", 0, 0, 0.0},
    {"0.95\n", 0, 0, 0.95},
    {"0.5,x", 0, 0, 0.5},
    {"  42 rest", 42, 42, 42.0},
    {"-3", static_cast<unsigned long>(-3L), -3, -3.0},
    {"+7", 7, 7, 7.0},
    {"12 34", 12, 12, 12.0},
};

// The whole-number conversions stop at the decimal point, so "0.95" gives 0 there and 0.95 as a
// double. "-3" read as unsigned long wraps around, as it does with strtoul.
TEST(MString, NumericConversionsReadTheLeadingNumber) {
    for (const auto& c : kNumbers) {
        const MString s(c.text);
        EXPECT_EQ(s.toULong(), c.asULong) << c.text;
        EXPECT_EQ(s.toLong(), c.asLong) << c.text;
        EXPECT_DOUBLE_EQ(s.toDouble(), c.asDouble) << c.text;
    }
}

// The 24 digits exceed a 64-bit long as well, so the limits are reached whatever the width of
// long.
TEST(MString, OverflowingTextSaturatesInsteadOfWrapping) {
    const MString huge("999999999999999999999999");
    EXPECT_EQ(huge.toULong(), ULONG_MAX);
    EXPECT_EQ(huge.toLong(), LONG_MAX);
    EXPECT_EQ(MString("-999999999999999999999999").toLong(), LONG_MIN);
}

TEST(Fatal, ThrowsFatalErrorWithItsMessage) {
    try {
        fatal("input buffer overflow");
        // Reached only if fatal() comes back. An exception of another type would pass the handler
        // below and fail the test as well.
        FAIL() << "fatal returned";
    } catch (const FatalError& e) {
        EXPECT_STREQ(e.what(), "input buffer overflow");
        EXPECT_EQ(e.message(), "input buffer overflow");
    }
}

} // namespace
