// The notation's extensions against the same music written out by hand:
// motifs holding repeats with endings, played transposed, swung, nested and
// inside endings; repeats inside repeats; ranges that cross the end of music
// played again; swing over every figure of a beat and around ornaments. Each
// pair must sound alike note for note: onset, key, channel, velocity and
// length.
#include "TagsFixture.h"

#include "midi/NotePairing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

using tagtest::convert;
using tagtest::Lines;

// "onset key channel velocity length" of every note of the first sequence,
// in the order they sound.
Lines sounding(const tagtest::Result& r) {
    Lines notes;
    if (r.midi.size() < 2)
        return notes;
    std::vector<PairedNote> paired = trackNotes(r.midi[1]);
    std::stable_sort(paired.begin(), paired.end(), [](const PairedNote& a, const PairedNote& b) {
        return std::tie(a.onTick, a.key) < std::tie(b.onTick, b.key);
    });
    for (const PairedNote& n : paired)
        notes.push_back(std::to_string(n.onTick) + " " + std::to_string(n.key) + " " +
                        std::to_string(n.channel) + " " + std::to_string(n.velocity) + " " +
                        std::to_string(n.offTick - n.onTick));
    return notes;
}

struct Pair {
    const char* score;
    const char* writtenOut;
};

void expectAlike(const Pair& p) {
    SCOPED_TRACE(p.score);
    const tagtest::Result expanded = convert(p.score);
    const tagtest::Result written = convert(p.writtenOut);
    ASSERT_EQ(expanded.failure, 0u) << expanded.log;
    ASSERT_EQ(written.failure, 0u) << written.log;
    const Lines notes = sounding(expanded);
    EXPECT_FALSE(notes.empty());
    EXPECT_EQ(notes, sounding(written)) << "written out: " << p.writtenOut;
}

TEST(WrittenOut, MotifsHoldingRepeatsWithEndingsPlayEveryPassAsRecorded) {
    const Pair pairs[] = {
        {"[ \\motif<\"m\">( \\repeatBegin c1/4 \\pass<1>( d1/4 ) \\pass<2>( e1/4 ) \\repeatEnd ) "
         "\\play<\"m\"> g1/4 ]",
         "[ c1/4 d c e c d c e g ]"},
        {"[ \\motif<\"m\">( \\repeatBegin<3> c1/4 \\pass<1,3>( d1/4 ) \\repeatEnd ) \\play<\"m\"> "
         "g1/4 ]",
         "[ c1/4 d c c d c d c c d g ]"},
        // Transposed, swung and played inside another motif.
        {"[ \\motif<\"m\">( \\repeatBegin c1/4 \\pass<1>( d ) \\pass<2>( e ) \\repeatEnd ) "
         "\\transpose<2>( \\play<\"m\"> ) g ]",
         "[ c1/4 d c e d e d fis g ]"},
        {"[ \\motif<\"m\">( \\repeatBegin c1/8 d \\pass<1>( e f ) \\pass<2>( g a ) \\repeatEnd ) "
         "\\swing<\"1/8\", 0.6667>( \\play<\"m\"> ) ]",
         "[ c1/8 d e f c d g a \\swing<\"1/8\", 0.6667>( c1/8 d e f c d g a ) ]"},
        {"[ \\motif<\"a\">( \\repeatBegin c1/4 \\pass<1>( d ) \\pass<2>( e ) \\repeatEnd ) "
         "\\motif<\"b\">( g \\play<\"a\"> ) \\play<\"b\"> ]",
         "[ c1/4 d c e g c d c e g c d c e ]"},
        // An ending inside a motif follows the pass of the repeat it is
        // played in; a motif plays inside an ending.
        {"[ \\repeatBegin c1/4 \\repeatEnd \\motif<\"m\">( e \\pass<1>( f ) \\pass<2>( g ) ) "
         "\\repeatBegin \\play<\"m\"> \\repeatEnd ]",
         "[ c1/4 c e f g e f e g ]"},
        {"[ \\motif<\"m\">( f1/4 g ) \\repeatBegin c \\pass<1>( \\play<\"m\"> ) \\pass<2>( d ) "
         "\\repeatEnd ]",
         "[ f1/4 g c f g c d ]"},
        // Played inside another repeat's ending: its own repeat plays
        // whole; an ending of its own follows the outer pass.
        {"[ \\motif<\"m\">( \\repeatBegin c1/4 \\pass<1>( d ) \\pass<2>( e ) \\repeatEnd ) "
         "\\repeatBegin f \\pass<1>( \\play<\"m\"> ) \\pass<2>( g ) \\repeatEnd ]",
         "[ c1/4 d c e f c d c e f g ]"},
        {"[ \\repeatBegin c1/4 \\repeatEnd \\motif<\"m\">( e \\pass<1>( f ) \\pass<2>( g ) ) "
         "\\repeatBegin<3> a \\pass<2,3>( \\play<\"m\"> ) \\repeatEnd ]",
         "[ c1/4 c e f g a a e g a e ]"},
        // A definition counts where it is played: in a second ending too.
        {"[ \\repeatBegin c1/4 \\pass<1>( d ) \\pass<2>( \\motif<\"y\">( f g ) ) \\repeatEnd "
         "\\play<\"y\"> ]",
         "[ c1/4 d c f g f g ]"},
    };
    for (const Pair& p : pairs)
        expectAlike(p);
    // The motif is known after the second ending that defines it.
    EXPECT_EQ(convert(pairs[9].score).log.find("Unknown motif"), std::string::npos);
}

TEST(WrittenOut, RepeatsInsideRepeats) {
    // With endings, inner first, as written out.
    expectAlike({"[ \\repeatBegin c1/4 \\repeatBegin d \\pass<1>( e ) \\pass<2>( f ) \\repeatEnd "
                 "\\pass<1>( g ) \\pass<2>( a ) \\repeatEnd h ]",
                 "[ c1/4 d e d f g c d e d f a h ]"});
    expectAlike({"[ \\repeatBegin c1/4 \\repeatBegin d \\repeatEnd \\pass<1>( e ) \\pass<2>( f ) "
                 "\\repeatEnd ]",
                 "[ c1/4 d d e c d d f ]"});
    const tagtest::Result endings =
        convert("[ \\repeatBegin c1/4 \\repeatBegin d \\pass<1>( e ) \\pass<2>( f ) \\repeatEnd "
                "\\repeatEnd ]");
    EXPECT_EQ(endings.log.find("outside a repeat"), std::string::npos) << endings.log;

    // A \repeatEnd inside an ending that only the second pass plays marks
    // the end there and repeats nothing more.
    expectAlike({"[ \\repeatBegin c1/4 \\pass<2>( d \\repeatEnd ) e \\pass<1>( f ) \\repeatEnd g ]",
                 "[ c1/4 e f c d e g ]"});

    // Without endings the inner \repeatBegin starts the section again, as the
    // notation has it, and a warning says so at the inner one.
    const char* plain = "[ \\repeatBegin c1/4 \\repeatBegin d \\repeatEnd e \\repeatEnd f ]";
    expectAlike({plain, "[ c1/4 d d e f ]"});
    const std::string log = convert(plain).log;
    EXPECT_NE(log.find("\\repeatBegin inside a repeat: the repeated section starts again here, "
                       "so the music before it is played once (line 1, char 21)"),
              std::string::npos)
        << log;
    // A repeat played from a motif inside a repeat is nested the same way.
    expectAlike({"[ \\motif<\"m\">( \\repeatBegin c1/4 \\repeatEnd ) \\repeatBegin \\play<\"m\"> d "
                 "\\repeatEnd ]",
                 "[ c1/4 c \\repeatBegin c \\repeatEnd d \\repeatEnd ]"});
}

// Each template with every range tag in place of R: a range crossing the
// end of a repeat with endings, ending inside its first pass, around a \play
// and around a motif's definition.
TEST(WrittenOut, RangesCrossingTheEndOfMusicPlayedAgain) {
    const Pair templates[] = {
        {"[ \\repeatBegin c1/4 \\pass<1>( d ) \\pass<2>( e ) R( f \\repeatEnd f ) a ]",
         "[ c1/4 d R( f ) c e R( f f ) a ]"},
        {"[ \\repeatBegin<3> c1/4 \\pass<2>( e ) R( f \\repeatEnd f ) a ]",
         "[ c1/4 R( f ) c e R( f ) c R( f f ) a ]"},
        {"[ \\repeatBegin c1/4 \\pass<1>( d ) R( f \\repeatEnd<1> f ) a ]",
         "[ c1/4 d R( f f ) a ]"},
        {"[ R( c1/4 \\repeatBegin d ) \\pass<1>( e ) \\pass<2>( f ) \\repeatEnd g ]",
         "[ R( c1/4 d ) e d f g ]"},
        {"[ \\motif<\"m\">( d1/4 e ) R( c \\play<\"m\"> f ) g ]", "[ d1/4 e R( c d e f ) g ]"},
        {"[ R( c1/4 \\motif<\"m\">( d e ) ) \\play<\"m\"> f ]", "[ R( c1/4 d e ) d e f ]"},
    };
    for (const char* range : {"\\stacc", "\\slur", "\\tie", "\\cresc<\"\", 1.0>"}) {
        for (const Pair& t : templates) {
            std::string score = t.score, written = t.writtenOut;
            for (std::string* text : {&score, &written})
                for (std::size_t at; (at = text->find("R(")) != std::string::npos;)
                    text->replace(at, 1, range);
            expectAlike({score.c_str(), written.c_str()});
        }
    }
}

TEST(WrittenOut, TranspositionLeavesDrumsAlone) {
    expectAlike({"[ \\transpose<3>( \\drums( bd sn c ) e1/4 ) ]", "[ \\drums( bd sn c ) g1/4 ]"});
    expectAlike({"[ \\motif<\"m\">( \\drums( bd sn ) ) \\transpose<-5>( \\play<\"m\"> ) ]",
                 "[ \\drums( bd sn bd sn ) ]"});
}

TEST(WrittenOut, SwingPlaysEveryFigureOfABeatWithoutNotesRunningIntoTheNext) {
    // At 2/3 the beat's swung point moves from 1/8 to 1/6: the first half
    // stretches, the second is pressed, and what lies in each moves in
    // proportion. Triplets are uneven already and play as written.
    const char* swing = "\\swing<\"1/8\", 0.6667>";
    const Pair figures[] = {
        {"c1/8 d e f", "c1/6 d/12 e/6 f/12"},
        {"c1/8 d/16 e/16 f/4", "c1/6 d/24 e/24 f/4"},
        {"c1/16 d/16 e/8 f/4", "c1/12 d/12 e/12 f/4"},
        {"c1/16 d e f g/4", "c1/12 d/12 e/24 f/24 g/4"},
        {"c1/8. d/16 e/4", "c1*5/24 d/24 e/4"},
        {"c1/12 d e f/8 g", "c1/12 d e f/6 g/12"},
        {"c1/8 d/4 e/8", "c1/6 d/4 e/12"},
        {"c1/4 {d/8, f} g/8", "c1/4 {d/6, f} g/12"},
        {"r/8 c1/8 d/4", "r/6 c1/12 d/4"},
    };
    for (const Pair& f : figures)
        expectAlike({(std::string("[ ") + swing + "( " + f.score + " ) ]").c_str(),
                     (std::string("[ ") + f.writtenOut + " ]").c_str()});
}

// Random beats of eighths, sixteenths, dotted notes and triplets, held for
// their whole length: under swing no note sounds into the next, and every
// beat ends where it ends straight.
TEST(WrittenOut, SwungNotesNeverRunIntoTheNextAndBeatsKeepTheirPlaces) {
    struct Figure {
        const char* notes;
        unsigned beats;
    };
    const Figure figures[] = {{"c/8 d", 1},      {"c/16 d e/8", 1}, {"c/8 d/16 e", 1},
                              {"c/16 d e f", 1}, {"c/8. d/16", 1},  {"c/16 d/8.", 1},
                              {"c/12 d e", 1},   {"c/4", 1},        {"c/8 d/4 e/8", 2}};
    tagtest::Settings held;
    held.defaultFactor = 1.0f;
    uint32_t seed = 7;
    for (int score = 0; score < 40; ++score) {
        std::string music;
        unsigned beats = 0;
        for (int figure = 0; figure < 16; ++figure) {
            seed = seed * 1103515245u + 12345u;
            const Figure& f = figures[(seed >> 16) % (sizeof figures / sizeof figures[0])];
            music += std::string(" ") + f.notes;
            beats += f.beats;
        }
        SCOPED_TRACE(music);
        const std::string swung = "[ \\swing<\"1/8\", 0.7>( c1/4" + music + " ) c1/4 ]";
        const tagtest::Result r = convert(swung, held);
        ASSERT_EQ(r.failure, 0u) << r.log;
        const std::vector<PairedNote> notes = trackNotes(r.midi[1]);
        for (std::size_t i = 0; i + 1 < notes.size(); ++i)
            EXPECT_LE(notes[i].offTick, notes[i + 1].onTick) << "note " << i;
        // The closing quarter starts after the first quarter and the beats.
        EXPECT_EQ(notes.back().onTick, (1 + beats) * 480u);
    }
}

TEST(WrittenOut, SwingGoesOnThroughOrnamentsAndSwingsTheirMainNotes) {
    for (const char* ornament : {"\\grace", "\\trill", "\\mord", "\\turn"}) {
        const std::string o = ornament;
        expectAlike({("[ \\swing<\"1/8\", 0.6667> c1/8 " + o + "( f/16 ) d/8 e f g ]").c_str(),
                     ("[ c1/6 " + o + "( f/16 ) d/12 e/6 f/12 g/6 ]").c_str()});
        expectAlike({("[ \\swing<\"1/8\", 0.6667>( " + o + "( d/8 e/8 ) c1/8 d e f ) ]").c_str(),
                     ("[ " + o + "( d/8 e/8 ) c1/6 d/12 e/6 f/12 ]").c_str()});
    }
}

} // namespace
