// The notation's extensions: transposition, endings of repeats, swing and
// motifs, each alone and together with the tags they meet in real scores.
#include "TagsFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>

using tagtest::convert;
using tagtest::Lines;

namespace {

// The notes of a track's listing (every event, for the delta times) as
// "start-tick key" of each note-on, how long each sounds, and whether every
// note ends once, after it starts.
struct Played {
    Lines starts;                             // "tick key" of each note-on
    std::map<std::string, int> lengthOfFirst; // "tick key" -> ticks it sounds
    bool balanced = true;
};

Played played(const Lines& notes) {
    Played p;
    long tick = 0;
    std::map<int, std::vector<std::pair<long, std::string>>> sounding; // key -> starts
    for (const std::string& line : notes) {
        std::istringstream in(line);
        long delta = 0;
        std::string what;
        int channel = 0, key = 0, velocity = 0;
        in >> delta >> what >> channel >> key >> velocity;
        tick += delta;
        const std::string at = std::to_string(tick) + " " + std::to_string(key);
        if (what == "meta")
            continue;
        if (what == "on" && velocity > 0) {
            p.starts.push_back(at);
            sounding[key].emplace_back(tick, at);
        } else if (what == "off" || what == "on") {
            auto& open = sounding[key];
            if (open.empty()) {
                p.balanced = false;
                continue;
            }
            if (!p.lengthOfFirst.count(open.front().second))
                p.lengthOfFirst[open.front().second] = static_cast<int>(tick - open.front().first);
            open.erase(open.begin());
        }
    }
    for (const auto& entry : sounding)
        p.balanced = p.balanced && entry.second.empty();
    return p;
}

Lines starts(const std::string& score) {
    return played(convert(score).track()).starts;
}

TEST(Transpose, AddsSemitonesAfterTheOctaveShiftLikeOct) {
    struct Case {
        const char* score;
        Lines starts;
    };
    const Case cases[] = {
        {"[ \\transpose<2> c d ]", {"0 62", "480 64"}},
        {"[ \\oct<1> \\transpose<-1> c ]", {"0 71"}},
        // With a range, the previous value comes back at its end.
        {"[ \\transpose<3> c \\transpose<-12>( d ) e ]", {"0 63", "480 50", "960 67"}},
        // An empty range is a lasting setting, as for \oct.
        {"[ \\transpose<5>() c ]", {"0 65"}},
        // It ends with its sequence.
        {"{ [ \\transpose<7> c ], [ c ] }", {"0 67"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        EXPECT_EQ(starts(c.score), c.starts);
    }
    EXPECT_EQ(played(convert("{ [ \\transpose<7> c ], [ c ] }").track(2)).starts, Lines{"0 60"});
    // The key signature is the written one.
    EXPECT_EQ(convert("[ \\key<\"D\"> \\transpose<3> c ]").metaBytes(0x59),
              (std::vector<std::vector<int>>{{2, 0}}));
}

TEST(Transpose, RefusesKeysAndArgumentsOutOfRange) {
    // A key beyond 0..127 fails as any other does.
    EXPECT_EQ(convert("[ \\transpose<48> c5 ]").failure, 12u);
    struct Case {
        const char* score;
        const char* log;
    };
    const Case cases[] = {
        {"[ \\transpose c ]", "Missing option for '\\transpose<i>'\n"},
        {"[ \\transpose<49> c ]", "Wrong range of option for '\\transpose<i>'"},
        {"[ \\transpose<1.5> c ]", "Wrong range of option for '\\transpose<i>'"},
        {"[ \\transpose<\"2\"> c ]", "Wrong range of option for '\\transpose<i>'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        const tagtest::Result r = convert(c.score);
        EXPECT_EQ(r.failure, 1111u);
        EXPECT_NE(r.log.find(c.log), std::string::npos) << r.log;
    }
}

TEST(Endings, PlayOnlyOnTheirPasses) {
    struct Case {
        const char* score;
        Lines starts;
    };
    const Case cases[] = {
        {"[ \\repeatBegin c d \\pass<1>( e f ) \\pass<2>( g a ) \\repeatEnd<2> h ]",
         {"0 60", "480 62", "960 64", "1440 65", "1920 60", "2400 62", "2880 67", "3360 69",
          "3840 71"}},
        // A list of passes, and a count given at the start.
        {"[ \\repeatBegin<3> c \\pass<1,3>( d ) \\pass<2>( e/2 ) \\repeatEnd f ]",
         {"0 60", "480 62", "960 60", "1440 64", "2400 60", "2880 62", "3360 65"}},
        // Music after an ending of the same pass.
        {"[ \\repeatBegin \\pass<1>( c ) \\pass<2>( d ) e \\repeatEnd ]",
         {"0 60", "480 64", "960 62", "1440 64"}},
        // Outside a repeat the range plays once.
        {"[ \\pass<2>( c ) d ]", {"0 60", "480 62"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        EXPECT_EQ(starts(c.score), c.starts);
    }
    EXPECT_NE(convert("[ \\pass<2>( c ) d ]").log.find("\\pass outside a repeat"),
              std::string::npos);
    // Each pass ends with the section's end mark, as a written-out repeat.
    const tagtest::Result r =
        convert("[ \\repeatBegin c \\pass<1>( d ) \\pass<2>( e ) \\repeatEnd<3> ]");
    EXPECT_EQ(r.metaBytes(0x01).size(), 4u); // "\repearBegin" and three ends
}

TEST(Endings, NoNoteHangsOrSoundsTwiceAtThePassBoundaries) {
    const char* scores[] = {
        "[ \\repeatBegin \\tie( c c ) \\pass<1>( d ) \\pass<2>( e ) \\repeatEnd ]",
        "[ \\repeatBegin c \\pass<1>( \\tie( d d ) ) \\pass<2>( \\tie( d e ) ) \\repeatEnd ]",
        "[ \\repeatBegin \\crescBegin c d \\crescEnd<\"\", 1.0> \\pass<1>( e ) \\pass<2>( f ) "
        "\\repeatEnd ]",
        "[ \\repeatBegin \\trill( d/32 c ) c/4 \\pass<1>( e ) \\pass<2>( \\mord( f/32 e ) f ) "
        "\\repeatEnd ]",
        "[ \\repeatBegin \\accel<\"\", \"1/4=200\">( c d ) \\pass<1>( e ) \\pass<2>( f ) "
        "\\repeatEnd ]",
        "[ \\slur( \\repeatBegin c \\pass<1>( d ) ) \\pass<2>( e ) \\repeatEnd f ]",
        "[ \\fermata( \\repeatBegin c ) \\pass<1>( d ) \\pass<2>( e ) \\repeatEnd ]",
    };
    for (const char* score : scores) {
        SCOPED_TRACE(score);
        const tagtest::Result r = convert(score);
        EXPECT_EQ(r.failure, 0u) << r.log;
        EXPECT_TRUE(played(r.track()).balanced);
    }
    // The notes sound as long on each pass.
    const Played p =
        played(convert("[ \\repeatBegin \\stacc( c ) \\pass<1>( d ) \\pass<2>( e ) \\repeatEnd ]")
                   .track());
    EXPECT_EQ(p.lengthOfFirst.at("0 60"), 240);
    EXPECT_EQ(p.lengthOfFirst.at("960 60"), 240);
}

TEST(Endings, RefuseBadPassNumbers) {
    for (const char* score : {"[ \\repeatBegin \\pass( c ) \\repeatEnd ]",
                              "[ \\repeatBegin \\pass<0>( c ) \\repeatEnd ]",
                              "[ \\repeatBegin \\pass<1, \"2\">( c ) \\repeatEnd ]"}) {
        SCOPED_TRACE(score);
        const tagtest::Result r = convert(score);
        EXPECT_EQ(r.failure, 1111u);
        EXPECT_NE(r.log.find("option for '\\pass<n[,n...]>'"), std::string::npos) << r.log;
    }
}

TEST(Swing, PlaysPairsLongShortAndKeepsTheTotalLength) {
    // Quarter = 480 ticks, 2/3 swing: the pair's 480 ticks become 320 + 160.
    Played p = played(convert("[ \\swing<\"1/8\", 0.6667>( c/8 d e f ) g/4 ]").track());
    EXPECT_EQ(p.starts, (Lines{"0 60", "320 62", "480 64", "800 65", "960 67"}));
    EXPECT_EQ(p.lengthOfFirst.at("0 60"), 256); // 320 x 0.8
    EXPECT_EQ(p.lengthOfFirst.at("320 62"), 128);

    struct Case {
        const char* score;
        Lines starts;
    };
    const Case cases[] = {
        // A chord moves as one; a syncopated quarter starts late too.
        {"[ \\swing<\"1/8\", 0.75> c/8 {d/8, f} g/8 a/4 h/8 ]",
         {"0 60", "360 62", "360 65", "480 67", "840 69", "1320 71"}},
        // Sixteenths swing in proportion: two fill the long half, two the
        // short one.
        {"[ \\swing<\"1/8\", 0.75> c/16 d e f g/8 ]",
         {"0 60", "180 62", "360 64", "420 65", "480 67"}},
        // 0.5 is straight; the swing ends with its range.
        {"[ \\swing<\"1/8\", 0.5>( c/8 d ) \\swing<\"1/8\", 0.75>( e/8 f ) g/8 a ]",
         {"0 60", "240 62", "480 64", "840 65", "960 67", "1200 69"}},
        // Swung sixteenths, and a pickup: beats count from the sequence's start.
        {"[ \\swing<\"1/16\", 0.75> c/16 d e/8 ]", {"0 60", "180 62", "240 64"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        EXPECT_EQ(starts(c.score), c.starts);
    }
    // Voices stay together: the next bar starts where it would straight.
    const tagtest::Result r =
        convert("{ [ \\swing<\"1/8\", 0.7>( c/8 d e f g a h c2 ) d ], [ c/1 d ] }");
    EXPECT_EQ(played(r.track(1)).starts.back(), "1920 74");
    EXPECT_EQ(played(r.track(2)).starts.back(), "1920 74"); // the octave carries over
}

TEST(Swing, RefusesBadArguments) {
    for (const char* score :
         {"[ \\swing<\"1/8\"> c ]", "[ \\swing<\"1/8\", 0.9> c ]", "[ \\swing<\"x\", 0.6> c ]",
          "[ \\swing<\"1/0\", 0.6> c ]", "[ \\swing<8, 0.6> c ]"}) {
        SCOPED_TRACE(score);
        const tagtest::Result r = convert(score);
        EXPECT_EQ(r.failure, 1111u);
        EXPECT_NE(r.log.find("option for '\\swing<\"n/m\",r>'"), std::string::npos) << r.log;
    }
}

TEST(Motif, PlaysAgainWithWhatIsInForceWhereItIsPlayed) {
    struct Case {
        const char* score;
        Lines starts;
    };
    const Case cases[] = {
        {"[ \\motif<\"a\">( c/8 d ) \\play<\"a\"> e/4 ]",
         {"0 60", "240 62", "480 60", "720 62", "960 64"}},
        // Transposition and octave in force where it is played.
        {"[ \\motif<\"a\">( c ) \\transpose<2> \\play<\"a\"> \\oct<1> \\play<\"a\"> ]",
         {"0 60", "480 62", "960 74"}},
        // A motif that plays another; a repeat inside a motif.
        {"[ \\motif<\"a\">( c ) \\motif<\"b\">( \\play<\"a\"> d ) \\play<\"b\"> ]",
         {"0 60", "480 60", "960 62", "1440 60", "1920 62"}},
        {"[ \\motif<\"r\">( \\repeatBegin c \\repeatEnd ) \\play<\"r\"> d ]",
         {"0 60", "480 60", "960 60", "1440 60", "1920 62"}},
        // A range around a \play is the motif's length long.
        {"[ \\motif<\"a\">( c ) \\transpose<5>( \\play<\"a\"> ) d ]", {"0 60", "480 65", "960 62"}},
        // An unknown name plays nothing.
        {"[ c \\play<\"nothing\"> d ]", {"0 60", "480 62"}},
        // Swing in force where it is played.
        {"[ \\motif<\"e\">( c/8 d ) \\swing<\"1/8\", 0.75> \\play<\"e\"> ]",
         {"0 60", "240 62", "480 60", "840 62"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        EXPECT_EQ(starts(c.score), c.starts);
    }
    // Loudness in force where it is played; motifs are kept for the later
    // sequences.
    const tagtest::Result r = convert(
        "{ [ \\motif<\"a\">( c ) \\intens<\"p\", 0.5> \\play<\"a\"> ], [ \\play<\"a\"> ] }");
    EXPECT_EQ(r.notes(1),
              (Lines{"0 on 0 60 101", "384 off 0 60 101", "0 on 0 60 63", "384 off 0 60 63"}));
    EXPECT_EQ(played(r.track(2)).starts, Lines{"0 60"});
    EXPECT_NE(convert("[ \\play<\"x\"> ]").log.find("Unknown motif 'x'"), std::string::npos);
}

TEST(Motif, ARampOverAPlayedMotifShapesItsNotes) {
    const tagtest::Result r =
        convert("[ \\motif<\"a\">( c d e ) \\crescBegin \\play<\"a\"> \\crescEnd<\"\", 1.0> f ]");
    ASSERT_EQ(r.failure, 0u) << r.log;
    const Lines notes = r.notes();
    // The played c d e rise from the intensity before the ramp to 127.
    std::vector<int> velocities;
    for (const std::string& line : notes)
        if (line.find(" on ") != std::string::npos)
            velocities.push_back(std::stoi(line.substr(line.rfind(' ') + 1)));
    ASSERT_EQ(velocities.size(), 7u);
    EXPECT_LT(velocities[3], velocities[4]);
    EXPECT_LT(velocities[4], velocities[5]);
}

TEST(Motif, RefusesCyclesAndMusicTooLargeForAFile) {
    struct Case {
        const char* score;
        unsigned long failure;
        const char* log;
    };
    const Case cases[] = {
        {"[ \\motif<\"a\">( c \\play<\"a\"> ) ]", 1111, "A motif cannot play itself"},
        {"[ \\motif<\"b\">( c ) \\motif<\"a\">( \\play<\"b\"> ) \\motif<\"b\">( \\play<\"a\"> ) "
         "\\play<\"b\"> ]",
         1111, "A motif cannot play itself"},
        {"[ \\motif ( c ) ]", 1111, "Missing option for '\\motif<s>'"},
        {"[ \\play ]", 1111, "Missing option for '\\play<s>'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        const tagtest::Result r = convert(c.score);
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_NE(r.log.find(c.log), std::string::npos) << r.log;
    }
    // A motif's size counts the motifs it plays, also where an ending leaves
    // them out as it is written: one that would fill the score beyond what a
    // conversion may hold is refused before any of it is played.
    std::string plays[2];
    for (int k = 0; k < 3000; ++k) {
        plays[0] += "\\play<\"m\"> ";
        plays[1] += "\\play<\"big\"> ";
    }
    const tagtest::Result huge = convert(
        "[ \\motif<\"m\">( c/64 d e f g a h c ) \\repeatBegin \\motif<\"big\">( \\pass<2>( " +
        plays[0] + ") ) \\motif<\"huge\">( \\pass<2>( " + plays[1] +
        ") ) \\repeatEnd<1> \\play<\"huge\"> ]");
    EXPECT_EQ(huge.failure, 10u);
    EXPECT_NE(huge.log.find("Motif too large"), std::string::npos) << huge.log;

    // A motif played by a repeat too often for a file is refused before the
    // repeat is written out.
    const tagtest::Result r = convert("[ \\motif<\"a\">( c/64 d e f ) \\repeatBegin \\play<\"a\"> "
                                      "\\repeatEnd<100000000> ]");
    EXPECT_EQ(r.failure, 10u);
    EXPECT_NE(r.log.find("Repeat count too large"), std::string::npos) << r.log;
}

} // namespace

TEST(ExpanderWarnings, NameTheirPlaceAndAFixThatWorks) {
    struct Case {
        const char* score;
        const char* message; // with its place
        const char* hint;
        const char* fixed; // the score with the hint applied: no warning
    };
    const Case cases[] = {
        {"[ \\motif<\"riff\">( c ) \\play<\"rif\"> ]",
         "Unknown motif 'rif': \\play plays nothing (define it first with \\motif<\"rif\">( ... )) "
         "(line 1, char 23)",
         "  did you mean \\play<\"riff\">?", "[ \\motif<\"riff\">( c ) \\play<\"riff\"> ]"},
        {"[ c \\pass<2>( d ) ]",
         "\\pass outside a repeat: its range is played once (line 1, char 5)",
         "  \\pass chooses the passes of a repeat",
         "[ c \\repeatBegin \\pass<2>( d ) \\repeatEnd ]"},
        {"[ \\repeatBegin c \\repeatBegin d \\repeatEnd e \\repeatEnd ]",
         "\\repeatBegin inside a repeat: the repeated section starts again here, so the music "
         "before it is played once (line 1, char 18)",
         "  to repeat the outer section as well",
         "[ \\repeatBegin c \\repeatBegin d \\repeatEnd \\pass<1>( e ) \\pass<2>( e ) \\repeatEnd "
         "]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        const std::string log = convert(c.score).log;
        const std::size_t message = log.find(c.message);
        ASSERT_NE(message, std::string::npos) << log;
        EXPECT_EQ(log.find(c.hint, message), log.find('\n', message) + 1) << log;
        const tagtest::Result fixed = convert(c.fixed);
        EXPECT_EQ(fixed.failure, 0u);
        EXPECT_EQ(fixed.log.find("Unknown motif"), std::string::npos) << fixed.log;
        EXPECT_EQ(fixed.log.find("outside a repeat"), std::string::npos) << fixed.log;
        EXPECT_EQ(fixed.log.find("inside a repeat"), std::string::npos) << fixed.log;
    }
    // Without a defined name near it, the hint says how motifs are named.
    EXPECT_NE(convert("[ \\play<\"tune\"> ]").log.find("  a motif is played after its definition"),
              std::string::npos);
}
