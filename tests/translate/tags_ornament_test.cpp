// Ornaments and grace notes: the notes of the range are played as a
// decoration of the next sounding note.
#include "TagsFixture.h"

#include <gtest/gtest.h>

#include <string>

using tagtest::convert;
using tagtest::Lines;

namespace {

// One pass of d and e with the given step and the note-ons at the start.
Lines passOfDE(const char* step) {
    const std::string s(step);
    return {"0 on 0 62 101", s + " off 0 62 101", "0 on 0 64 101", s + " off 0 64 101"};
}

Lines concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A trill of d and e before c/4: three passes in steps of an eighth of the
// main note, then c for the rest of its 384 ticks.
Lines trillOfDEBeforeAQuarterC() {
    return concat({passOfDE("60"), passOfDE("60"), passOfDE("60"),
                   Lines{"0 on 0 60 101", "24 off 0 60 101"}});
}

TEST(TagOrnaments, DecorationPlaysBeforeTheMainNote) {
    struct Case {
        const char* score;
        Lines track;
    };
    const Lines trill = trillOfDEBeforeAQuarterC();
    const Case cases[] = {
        // The grace note sounds 120 ticks; c starts after it and ends 384
        // ticks after the grace note began; e is not delayed by d.
        {"[ \\grace<16>( d ) c/4 e ]",
         {"0 on 0 62 101", "120 off 0 62 101", "0 on 0 60 101", "264 off 0 60 101",
          "96 on 0 64 101", "384 off 0 64 101"}},
        // Without an argument a grace note keeps its own sounding length.
        {"[ \\grace( d/16 ) c/4 ]",
         {"0 on 0 62 101", "96 off 0 62 101", "0 on 0 60 101", "288 off 0 60 101"}},
        // Three passes in steps of an eighth of the main note.
        {"[ \\trill( d e ) c/4 ]", trill},
        {"[ \\mord( d ) c/4 ]",
         {"0 on 0 62 101", "60 off 0 62 101", "0 on 0 60 101", "324 off 0 60 101"}},
        {"[ \\turn( e d ) c/4 ]",
         {"0 on 0 64 101", "60 off 0 64 101", "0 on 0 62 101", "60 off 0 62 101", "0 on 0 60 101",
          "264 off 0 60 101"}},
        // A rest moves only the clock; the ornament waits for the note.
        {"[ \\mord( d ) _ c/4 ]",
         {"480 on 0 62 101", "60 off 0 62 101", "0 on 0 60 101", "324 off 0 60 101"}},
        // A trill with an argument fills the main note with passes of the
        // collected notes' own lengths.
        {"[ \\trill<32>( d e ) c ]",
         concat({passOfDE("60"), passOfDE("60"), passOfDE("60"), passOfDE("60"),
                 Lines{"0 on 0 60 101", "0 off 0 60 101"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        tagtest::Result r = convert(c.score);
        EXPECT_EQ(r.failure, 0u);
        EXPECT_EQ(r.track(), c.track);
        EXPECT_EQ(r.log, "");
    }
}

TEST(TagOrnaments, DecorationLongerThanTheMainNoteEndsTheNoteWithIt) {
    // Eight passes of 120 ticks fill the half note's 960 ticks while it
    // sounds only 768: its note-off comes with its note-on, never before.
    const Lines passes = concat({passOfDE("60"), passOfDE("60"), passOfDE("60"), passOfDE("60"),
                                 passOfDE("60"), passOfDE("60"), passOfDE("60"), passOfDE("60")});
    EXPECT_EQ(convert("[ \\trill<32>( d e ) c/2 ]").track(),
              concat({passes, Lines{"0 on 0 60 101", "0 off 0 60 101"}}));
}

TEST(TagOrnaments, TrillPatternWithoutLengthIsPlayedOnce) {
    // The argument makes every collected note 0 ticks long.
    EXPECT_EQ(convert("[ \\trill<100000>( d ) c ]").track(),
              (Lines{"0 on 0 62 101", "0 off 0 62 101", "0 on 0 60 101", "384 off 0 60 101"}));
}

TEST(TagOrnaments, WaitingOrnamentIsDroppedWhenTheNextOrnamentBegins) {
    tagtest::Result r = convert("[ \\grace<16>( d ) \\mord( e ) c/4 ]");
    EXPECT_EQ(r.failure, 0u);
    EXPECT_EQ(r.track(),
              (Lines{"0 on 0 64 101", "60 off 0 64 101", "0 on 0 60 101", "324 off 0 60 101"}));
    EXPECT_NE(r.log.find("\\grace"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("dropped"), std::string::npos) << r.log;
}

TEST(TagOrnaments, OrnamentWithoutMainNoteStaysInItsSequence) {
    // The grace note d finds no main note in the first sequence; it is not
    // played in the second one.
    tagtest::Result r = convert("{ [ c \\grace( d ) ], [ \\mord( e ) c/4 ] }");
    EXPECT_EQ(r.failure, 0u);
    EXPECT_EQ(r.notes(1), (Lines{"0 on 0 60 101", "384 off 0 60 101"}));
    EXPECT_EQ(r.notes(2),
              (Lines{"0 on 1 64 101", "60 off 1 64 101", "0 on 1 60 101", "324 off 1 60 101"}));
    EXPECT_NE(r.log.find("dropped"), std::string::npos) << r.log;
}

TEST(TagOrnaments, NestedOrnamentAddsItsNotesToTheEnclosingOne) {
    EXPECT_EQ(convert("[ \\trill( d \\grace( e ) ) c/4 ]").track(), trillOfDEBeforeAQuarterC());
}

} // namespace
