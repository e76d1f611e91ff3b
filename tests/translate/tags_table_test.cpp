// The tag table: argument checks, warnings, text events, instrument, staff,
// pitch bend, meter, key and octave.
#include "TagsFixture.h"

#include "expand/TagTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tagtest::convert;
using tagtest::Lines;

namespace {

// A missing or impossible argument ends the conversion with 1111, unlike one of the wrong kind,
// which reads as empty or 0. The cases also pin that a short name reports through its long form
// (\i as \intens, \t as \text), that \staff takes one or three arguments but not two or four, and
// that the limit of \alter applies to the exact value, so 2.0001 is already too much.
TEST(TagTable, MissingArgumentsWriteTheirMessageAndFailWith1111) {
    struct Case {
        const char* score;
        const char* message;
    };
    const Case cases[] = {
        {"[ \\intens c ]", "Missing option for '\\intens<s[,r]>'\n"},
        {"[ \\i<> c ]", "Missing option for '\\intens<s[,r]>'\n"},
        {"[ \\instr c ]", "Missing option for '\\instr<s[,\"MIDI n\"]>'\n"},
        {"[ \\tempo c ]", "Missing option for '\\tempo<s[,\"x/y=n\"]>'\n"},
        {"[ \\alter c ]", "Missing option for '\\alter<f>'\n"},
        {"[ \\meter c ]", "Missing option for '\\meter<\"n/m\">'\n"},
        {"[ \\key c ]", "Missing option for '\\key<s>|<i>'\n"},
        {"[ \\oct c ]", "Missing option for '\\oct<i>'\n"},
        {"[ \\t c ]", "Missing option for '\\text<s>'\n"},
        {"[ \\title c ]", "Missing option for '\\title<s>'\n"},
        {"[ \\composer c ]", "Missing option for '\\composer<s>'\n"},
        {"[ \\label c ]", "Missing option for '\\mark<s>' or '\\label<s>\n"},
        {"[ \\staff<1,2> c ]", "Missing option for '\\staff<id[,channel,port]>'\n"},
        {"[ \\staff<1,2,3,4> c ]", "Missing option for '\\staff<id[,channel,port]>'\n"},
        {"[ \\crescEnd<0,1.0> c ]", "Missing '\\crescBegin' or '\\dimBegin'\n"},
        {"[ \\ritEnd<0,\"1/4=50\"> c ]", "Missing '\\accelBegin' or '\\ritBegin'\n"},
        {"[ \\repeatEnd c ]", "Missing '\\repeatBegin'\n"},
        {"[ \\alter<2.5> c ]", "Wrong range of option for '\\alter<f>'\n"},
        {"[ \\alter<-3> c ]", "Wrong range of option for '\\alter<f>'\n"},
        {"[ \\alter<2.0001> c ]", "Wrong range of option for '\\alter<f>'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        tagtest::Result r = convert(c.score);
        EXPECT_EQ(r.failure, 1111u);
        // The message; a hint may follow it.
        EXPECT_EQ(r.log.substr(0, r.log.find('\n') + 1), c.message);
        // The tag did nothing else, and the note after it never came.
        EXPECT_EQ(r.track(), Lines());
    }
}

// The example a missing argument's message shows is the tag written right.
TEST(TagTable, EveryExampleOfAMissingArgumentConverts) {
    // The table itself supplies the cases, so a new row with a message for missing arguments is
    // tested without a change here.
    forEachTagName([](std::string_view name, const TagInfo& row) {
        // A row without such a message has no example to check. The return leaves this call of the
        // lambda, and the walk over the table goes on.
        if (row.arguments.missing == nullptr) {
            return;
        }
        SCOPED_TRACE(std::string(name));
        // A failed assertion also leaves just this call, which keeps the null pointer from
        // reaching the string constructor below while the other rows are still checked.
        ASSERT_NE(row.arguments.example, nullptr);
        const std::string example = row.arguments.example;
        // It is written with one of the row's names.
        const std::string first = example.substr(0, example.find('<'));
        // The spaces around both strings make this a match of whole names, so \t is not found
        // inside \title.
        EXPECT_NE((std::string(" ") + row.names + " ").find(" " + first + " "), std::string::npos);
        // The example is converted with the default settings and must not leave even a warning, so
        // anything it relies on has to be present in those defaults.
        tagtest::Result r = convert("[ " + example + " c ]");
        EXPECT_EQ(r.failure, 0u);
        EXPECT_EQ(r.log, "");
    });
}

// Both kinds of tag leave the notes as they are, inside a range and after it: d still follows c by
// a quarter. The log is compared as a whole, which fixes the order of the messages and the fact
// that the unknown tag alone gets a position. Columns count from 1, and the backslash of \foo is
// the 14th character.
TEST(TagTable, LayoutTagsAndUnknownTagsOnlyWarn) {
    tagtest::Result r = convert("[ \\beam( c ) \\foo<1> d \\tactus ]");
    EXPECT_EQ(r.failure, 0u);
    EXPECT_EQ(r.log, "Unsupported tag: \\beam\nWARING unknown tag: \\foo\n"
                     "  at line 1, char 14: no tag has this name, so it does nothing (the guide "
                     "lists the tags)\n"
                     "Unsupported tag: \\tactus\n");
    EXPECT_EQ(r.notes(),
              (Lines{"0 on 0 60 101", "384 off 0 60 101", "96 on 0 62 101", "384 off 0 62 101"}));
}

TEST(TagTable, TextTagsWriteTheirMetaEventTypes) {
    tagtest::Result r = convert("[ \\text<\"la\"> \\t<\"li\"> \\title<\"Song\"> "
                                "\\composer<\"Me\"> \\mark<\"A\"> \\label<\"B\"> c \\t<\"lu\"> ]");
    EXPECT_EQ(r.track(),
              (Lines{"0 meta 5 la", "0 meta 5 li", "0 meta 3 Song", "0 meta 2 Me", "0 meta 1 A",
                     "0 meta 1 B", "0 on 0 60 101", "384 off 0 60 101", "96 meta 5 lu"}));
}

// The 0.3 stands where the name belongs and is not taken as an intensity, so c keeps velocity 101
// and the name is written empty. An octave of 0 leaves c at 60, and a bend of 0 gives 8191.
TEST(TagTable, ArgumentsOfTheWrongKindReadAsEmptyTextOrZero) {
    // A number where a text belongs gives an empty text, a text where a
    // number belongs gives 0; nothing fails.
    tagtest::Result r = convert("[ \\t<5> \\intens<0.3> \\oct<\"x\">( c ) \\alter<\"y\"> ]");
    EXPECT_EQ(r.failure, 0u);
    EXPECT_EQ(r.track(), (Lines{"0 meta 5 ", "0 meta 1 ", "0 on 0 60 101", "384 off 0 60 101",
                                "96 bend 0 8191"}));
}

// The number is taken as written, without shifting it by one, and must lie in 0 to 127. The name
// goes out before the program is checked, so its event is in the track even when the conversion
// fails with 20. A staff, by contrast, checks first and writes nothing.
TEST(TagTable, InstrumentNameAndProgram) {
    struct Case {
        const char* program;
        unsigned long failure;
        const char* change; // the program change written, or nothing
    };
    const Case cases[] = {
        {"MIDI 73", 0, "0 program 0 73"},
        {"Piano MIDI 1", 0, "0 program 0 1"},
        {"MIDI 127", 0, "0 program 0 127"},
        {"Organ 19", 0, "0 program 0 19"}, // read from the sixth character on
        {"Flute", 0, "0 program 0 0"},     // too short to hold a number
        {"MIDI", 0, "0 program 0 0"},
        {"MIDI 128", 20, nullptr},
        {"MIDI 300", 20, nullptr}, // not cut to its low 8 bits
        {"MIDI -1", 20, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        tagtest::Result r = convert(std::string("[ \\instr<\"Flute\", \"") + c.program + "\"> ]");
        EXPECT_EQ(r.failure, c.failure);
        Lines expected{"0 meta 4 Flute"};
        if (c.change)
            expected.push_back(c.change);
        EXPECT_EQ(r.track(), expected);
    }
    // Without a second text argument there is no program change.
    EXPECT_EQ(convert("[ \\instr<\"Flute\", 73> ]").track(), (Lines{"0 meta 4 Flute"}));
}

// With the identifier alone the sequence keeps its channel and writes no event. With three
// arguments the second is the channel and the third is written as a program change ahead of the
// notes.
TEST(TagTable, StaffMovesTheSequenceToAChannelWithAProgram) {
    EXPECT_EQ(convert("[ \\staff<1> c ]").track(), (Lines{"0 on 0 60 101", "384 off 0 60 101"}));
    EXPECT_EQ(convert("[ \\staff<1,3,19> c ]").track(),
              (Lines{"0 program 3 19", "0 on 3 60 101", "384 off 3 60 101"}));
    // The next sequence selects its channel afresh.
    tagtest::Result two = convert("{ [ \\staff<1,15,0> c ], [ d ] }");
    EXPECT_EQ(two.notes(1), (Lines{"0 on 15 60 101", "384 off 15 60 101"}));
    // The channel 15 chosen by the first sequence is not carried over into the second.
    EXPECT_EQ(two.notes(2), (Lines{"0 on 0 62 101", "384 off 0 62 101"}));

    struct Case {
        const char* score;
        unsigned long failure;
        Lines track; // nothing is written when the staff fails
    };
    // Channels run from 0 to 15 and fail with 11; programs run from 0 to 127 and fail with 20, as
    // for \instr. The 259 guards against cutting to a byte, which would turn it into the valid
    // channel 3.
    const Case limits[] = {
        {"[ \\staff<1,15,127> ]", 0, {"0 program 15 127"}},
        {"[ \\staff<1,16,0> ]", 11, {}},
        {"[ \\staff<1,259,0> ]", 11, {}},
        {"[ \\staff<1,-1,0> ]", 11, {}},
        {"[ \\staff<1,3,128> ]", 20, {}},
        {"[ \\staff<1,3,-1> ]", 20, {}},
    };
    for (const Case& c : limits) {
        SCOPED_TRACE(c.score);
        tagtest::Result r = convert(c.score);
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_EQ(r.track(), c.track);
    }
}

// The range of -2 to 2 semitones is spread over 0 to 16383 and the fraction dropped: (value + 2) /
// 4 * 16383. So -1 gives 4095, and 0 gives 8191, one below the 8192 that is restored when no bend
// came before. Integers are accepted as well as decimals.
TEST(TagTable, AlterBendsByUpToTwoSemitones) {
    struct Case {
        const char* value;
        const char* bend;
    };
    const Case cases[] = {
        {"2.0", "0 bend 0 16383"}, {"-2.0", "0 bend 0 0"},  {"-1", "0 bend 0 4095"},
        {"0", "0 bend 0 8191"},    {"2", "0 bend 0 16383"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Without a range the bend lasts: nothing is restored.
        tagtest::Result r = convert(std::string("[ \\alter<") + c.value + "> c ]");
        EXPECT_EQ(r.failure, 0u);
        EXPECT_EQ(r.track(), (Lines{c.bend, "0 on 0 60 101", "384 off 0 60 101"}));
    }
    // With a range the previous bend comes back at its end.
    EXPECT_EQ(convert("[ \\alter<2.0>( c ) d ]").track(),
              (Lines{"0 bend 0 16383", "0 on 0 60 101", "384 off 0 60 101", "96 bend 0 8192",
                     "0 on 0 62 101", "384 off 0 62 101"}));
    // An inner bend replaces the outer one instead of adding to it: -1 inside 1 gives 4095, not
    // the middle. Both ranges end together, so the outer value comes back first and the resting
    // value 0 ticks later; in the other order the sequence would stay bent.
    EXPECT_EQ(convert("[ \\alter<1>( c \\alter<-1>( d ) ) ]").track(),
              (Lines{"0 bend 0 12287", "0 on 0 60 101", "384 off 0 60 101", "96 bend 0 4095",
                     "0 on 0 62 101", "384 off 0 62 101", "96 bend 0 12287", "0 bend 0 8192"}));
}

// The bytes are the numerator, the denominator as a power of two, 24 MIDI clocks per metronome
// click and 8 thirty-second notes per quarter. Thus 6/8 is written as 6, 3. A denominator that is
// no power of two is rounded down, 12 to 8 or exponent 3, and one below 1 gets exponent 0. A huge
// one is read as the largest 32-bit number, 2147483647, whose lower power is 2 to the 30; cut to
// its low bits, 4294967300 would pass as 4.
TEST(TagTable, MeterWritesATimeSignature) {
    struct Case {
        const char* meter;
        std::vector<int> bytes;
        bool warns;
    };
    const Case cases[] = {
        {"6/8", {6, 3, 24, 8}, false},
        {"3/4", {3, 2, 24, 8}, false},
        {"2/2", {2, 1, 24, 8}, false},
        {"4/1", {4, 0, 24, 8}, false},
        {"6/7", {6, 2, 24, 8}, true}, // the nearest lower power of two
        {"5/12", {5, 3, 24, 8}, true},
        {"3/0", {3, 0, 24, 8}, true},
        {"3/-4", {3, 0, 24, 8}, true},
        {"3/4294967300", {3, 30, 24, 8}, true},
        // The numerator is one byte: a meter outside 1..255 is left out
        // with a warning instead of wrapping into another meter.
        {"255/4", {255, 2, 24, 8}, false},
        {"256/4", {}, true},
        {"0/4", {}, true},
        {"4294967299/4", {}, true},
        // Without a slash there is no meter to write.
        {"4:4", {}, true},
        {"C", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meter);
        tagtest::Result r = convert(std::string("[ \\meter<\"") + c.meter + "\"> ]");
        EXPECT_EQ(r.failure, 0u);
        // Empty bytes mean that no event is expected. Wrapping them like the others would ask for
        // one event without data.
        const std::vector<std::vector<int>> expected = c.bytes.empty()
                                                           ? std::vector<std::vector<int>>{}
                                                           : std::vector<std::vector<int>>{c.bytes};
        EXPECT_EQ(r.metaBytes(0x58), expected);
        // A warning does not imply a missing event: 6/7 is written in its rounded form and still
        // warned about.
        EXPECT_EQ(!r.log.empty(), c.warns) << r.log;
        if (c.warns) {
            EXPECT_NE(r.log.find(c.meter), std::string::npos) << r.log;
        }
    }
    EXPECT_EQ(convert("[ \\meter<\"4:4\"> ]").log,
              "Meter '4:4' is not written n/m: no time signature is written\n"
              "  at line 1, char 3: write the beats and the note value with a slash between "
              "them: \\meter<\"4/4\">\n");
}

// The first byte counts sharps, or flats as a negative number in two's complement: three flats are
// 0xFD. The second is 1 for minor. A capital letter means major and a small one minor, & is a flat
// and # a sharp, and h& is the minor key with five flats. Numbers from -7 to 7 give the count
// directly, in major.
TEST(TagTable, KeyWritesAKeySignature) {
    struct Case {
        const char* key;
        std::vector<int> bytes;
        const char* warning; // a text the warning names, or nothing
    };
    const Case cases[] = {
        {"\"E&\"", {0xFD, 0}, nullptr}, {"-2", {0xFE, 0}, nullptr},  {"\"a\"", {0, 1}, nullptr},
        {"\"h&\"", {0xFB, 1}, nullptr}, {"\"F#\"", {6, 0}, nullptr}, {"\"C&\"", {0xF9, 0}, nullptr},
        {"7", {7, 0}, nullptr},         {"-7", {0xF9, 0}, nullptr},  {"8", {0, 0}, "8"},
        {"-8", {0, 0}, "-8"},           {"\"X#\"", {0, 0}, "X#"},    {"\"e&m\"", {0, 0}, "e&m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        tagtest::Result r = convert(std::string("[ \\key<") + c.key + "> ]");
        EXPECT_EQ(r.failure, 0u);
        // An unusable key still writes one signature, that of no sharps or flats, along with its
        // warning. A meter that cannot be read writes no event at all.
        EXPECT_EQ(r.metaBytes(0x59), std::vector<std::vector<int>>{c.bytes});
        if (c.warning) {
            EXPECT_NE(r.log.find(c.warning), std::string::npos) << r.log;
        } else {
            EXPECT_EQ(r.log, "");
        }
    }
}

// An octave moves the key by 12: c goes from 60 to 72, and with -1 d goes from 62 to 50. In the
// last case the parentheses enclose nothing, so the shift is not taken back at their end and still
// applies to the d behind them.
TEST(TagTable, OctaveLastsWithoutARangeAndIsRestoredAfterOne) {
    EXPECT_EQ(convert("[ \\oct<1> c d ]").notes(),
              (Lines{"0 on 0 72 101", "384 off 0 72 101", "96 on 0 74 101", "384 off 0 74 101"}));
    EXPECT_EQ(convert("[ \\oct<1>( c ) d ]").notes(),
              (Lines{"0 on 0 72 101", "384 off 0 72 101", "96 on 0 62 101", "384 off 0 62 101"}));
    // An empty range counts as none.
    EXPECT_EQ(convert("[ \\oct<-1>( ) d ]").notes(), (Lines{"0 on 0 50 101", "384 off 0 50 101"}));
}

} // namespace
