// Range tags: articulations restored at the end of their ranges, ties,
// fermata, cue, tremolo and repeats written out.
#include "TagsFixture.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

using tagtest::convert;
using tagtest::Lines;

namespace {

TEST(TagRanges, ArticulationsChangeTheNotesOfTheirRangeOnly) {
    struct Case {
        const char* score;
        Lines notes;
    };
    const Case cases[] = {
        {"[ \\stacc( c d ) e ]",
         {"0 on 0 60 101", "240 off 0 60 101", "240 on 0 62 101", "240 off 0 62 101",
          "240 on 0 64 101", "384 off 0 64 101"}},
        // Tenuto inside staccato, then staccato again, then the default.
        {"[ \\stacc( \\ten( c ) d ) e ]",
         {"0 on 0 60 101", "456 off 0 60 101", "24 on 0 62 101", "240 off 0 62 101",
          "240 on 0 64 101", "384 off 0 64 101"}},
        {"[ \\slur( c ) d ]",
         {"0 on 0 60 101", "480 off 0 60 101", "0 on 0 62 101", "384 off 0 62 101"}},
        // Nested accents restore the factor of the enclosing range.
        {"[ \\accent( c/8 \\marcato( d/8 ) e/8 ) f/8 ]",
         {"0 on 0 60 111", "192 off 0 60 111", "48 on 0 62 121", "192 off 0 62 121",
          "48 on 0 64 111", "192 off 0 64 111", "48 on 0 65 101", "192 off 0 65 101"}},
        // Without a range they are set and reset at once.
        {"[ \\stacc \\accent \\fermata c ]", {"0 on 0 60 101", "384 off 0 60 101"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        EXPECT_EQ(convert(c.score).notes(), c.notes);
    }
}

TEST(TagRanges, TieJoinsTheNotesOfItsRange) {
    EXPECT_EQ(convert("[ \\tie( c/4 c/4 ) d ]").track(),
              (Lines{"0 on 0 60 101", "480 meta 1 tie", "480 off 0 60 101", "0 on 0 62 101",
                     "384 off 0 62 101"}));
    // A tie over rests only writes nothing at its end.
    EXPECT_EQ(convert("[ \\tie( _ ) d ]").track(), (Lines{"480 on 0 62 101", "384 off 0 62 101"}));
}

TEST(TagRanges, TieEndsEveryNoteItStarts) {
    // A tied chord holds each of its keys to the end of the range.
    EXPECT_EQ(convert("[ \\tie( {c, e} {c, e} ) d ]").track(),
              (Lines{"0 on 0 60 101", "0 on 0 64 101", "480 meta 1 tie", "0 meta 1 tie",
                     "480 off 0 60 101", "0 off 0 64 101", "0 on 0 62 101", "384 off 0 62 101"}));
    // Written over two pitches, both notes are struck and end with the tie.
    EXPECT_EQ(convert("[ \\tie( c d ) e ]").track(),
              (Lines{"0 on 0 60 101", "480 on 0 62 101", "480 off 0 60 101", "0 off 0 62 101",
                     "0 on 0 64 101", "384 off 0 64 101"}));
    // A chord holding a key twice sounds it twice, as it does untied; the
    // next chord continues each of them, one a note less lets the other ring
    // on, and a note without length before a note of its key joins it.
    const struct {
        const char* score;
        Lines track;
    } doubled[] = {
        {"[ \\tie( {c, c} {c, c} ) ]",
         {"0 on 0 60 101", "0 on 0 60 101", "480 meta 1 tie", "0 meta 1 tie", "480 off 0 60 101",
          "0 off 0 60 101"}},
        {"[ \\tie( {c, c} c ) ]",
         {"0 on 0 60 101", "0 on 0 60 101", "480 meta 1 tie", "480 off 0 60 101",
          "0 off 0 60 101"}},
        {"[ \\tie( c*0/4 c/4 ) ]", {"0 on 0 60 101", "0 meta 1 tie", "480 off 0 60 101"}},
    };
    for (const auto& c : doubled) {
        SCOPED_TRACE(c.score);
        EXPECT_EQ(convert(c.score).track(), c.track);
    }
}

TEST(TagRanges, FermataHoldsAndCueSilences) {
    EXPECT_EQ(convert("[ \\fermata( c ) d ]").notes(),
              (Lines{"0 on 0 60 101", "768 off 0 60 101", "192 on 0 62 101", "384 off 0 62 101"}));
    EXPECT_EQ(convert("[ \\cue( c ) d ]").track(), (Lines{"480 on 0 62 101", "384 off 0 62 101"}));
}

TEST(TagRanges, AFermataFactorScalesTheHeldNotesAndTheTimeAfterThem) {
    const std::string none;
    const std::string noTime = " leaves the held notes no time: they end where they begin\n";
    struct Case {
        float factor;
        const char* score;
        Lines events;
        std::string log;
    };
    const Case cases[] = {
        {1.0f,
         "[ \\fermata( c ) d ]",
         {"0 on 0 60 101", "384 off 0 60 101", "96 on 0 62 101", "384 off 0 62 101"},
         none},
        // Half as long: c sounds 240 x 0.8 ticks, d follows 240 ticks after c.
        {0.5f,
         "[ \\fermata( c ) d ]",
         {"0 on 0 60 101", "192 off 0 60 101", "48 on 0 62 101", "384 off 0 62 101"},
         none},
        // Every member is shortened; what follows moves by the longest one's change.
        {0.5f,
         "[ \\fermata( {c, e/8} ) d ]",
         {"0 on 0 60 101", "0 on 0 64 101", "96 off 0 64 101", "96 off 0 60 101", "48 on 0 62 101",
          "192 off 0 62 101"},
         none},
        // A tied note keeps its full (shortened) length.
        {0.5f,
         "[ \\fermata( \\tie( c c ) ) d ]",
         {"0 on 0 60 101", "240 meta 1 tie", "240 off 0 60 101", "0 on 0 62 101",
          "384 off 0 62 101"},
         none},
        {0.5f,
         "[ \\repeatBegin \\fermata( c ) \\repeatEnd d ]",
         {"0 meta 1 \\repearBegin", "0 on 0 60 101", "192 off 0 60 101", "48 meta 1 \\repearEnd",
          "0 on 0 60 101", "192 off 0 60 101", "48 meta 1 \\repearEnd", "0 on 0 62 101",
          "384 off 0 62 101"},
         none},
        // A grace note collected under a fermata: the main note starts sooner.
        {0.5f,
         "[ \\grace( \\fermata( d/8 ) ) c/2 e ]",
         {"0 on 0 62 101", "96 off 0 62 101", "0 on 0 60 101", "672 off 0 60 101",
          "192 on 0 64 101", "768 off 0 64 101"},
         none},
        // No time at all: each note ends where it begins, and the clock
        // does not go back. One warning however many notes.
        {0.0f,
         "[ \\fermata( c e ) d ]",
         {"0 on 0 60 101", "0 off 0 60 101", "0 on 0 64 101", "0 off 0 64 101", "0 on 0 62 101",
          "384 off 0 62 101"},
         "Fermata factor 0" + noTime},
        {-1.0f,
         "[ c \\fermata( e ) d ]",
         {"0 on 0 60 101", "384 off 0 60 101", "96 on 0 64 101", "0 off 0 64 101", "0 on 0 62 101",
          "384 off 0 62 101"},
         "Fermata factor -1" + noTime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.factor) + " " + c.score);
        tagtest::Settings settings;
        settings.fermataFactor = c.factor;
        const tagtest::Result r = convert(c.score, settings);
        EXPECT_EQ(r.failure, 0u);
        EXPECT_EQ(r.track(), c.events);
        EXPECT_EQ(r.log, c.log);
    }
}

TEST(TagRanges, TremoloStrikesTheNoteAgainAfterEveryCut) {
    Lines expected{"0 on 0 60 101"};
    for (int cut = 1; cut < 8; ++cut) {
        expected.push_back((cut == 1 ? "96" : "95") + std::string(" off 0 60 101"));
        expected.push_back("1 on 0 60 101");
    }
    expected.push_back("95 off 0 60 101");
    EXPECT_EQ(convert("[ \\trem<16>( c/2 ) ]").track(), expected);
}

TEST(TagRanges, RepeatedSectionIsWrittenOutAgain) {
    const Lines pass{"0 on 0 60 101", "384 off 0 60 101", "96 on 0 62 101", "384 off 0 62 101",
                     "96 meta 1 \\repearEnd"};
    auto passes = [&](int n) {
        Lines lines{"0 meta 1 \\repearBegin"};
        for (int i = 0; i < n; ++i)
            lines.insert(lines.end(), pass.begin(), pass.end());
        return lines;
    };
    EXPECT_EQ(convert("[ \\repeatBegin c d \\repeatEnd ]").track(), passes(2));
    EXPECT_EQ(convert("[ \\repeatBegin<3> c d \\repeatEnd ]").track(), passes(3));
    EXPECT_EQ(convert("[ \\repeatBegin c d \\repeatEnd<4> ]").track(), passes(4));
    // A second end adds passes only when it asks for more than were made,
    // and copies the section up to the first end.
    EXPECT_EQ(convert("[ \\repeatBegin c d \\repeatEnd<3> \\repeatEnd<2> \\repeatEnd<4> ]").track(),
              [&] {
                  Lines l = passes(3);
                  l.push_back("0 meta 1 \\repearEnd");
                  l.push_back("0 meta 1 \\repearEnd");
                  l.insert(l.end(), pass.begin(), pass.end());
                  return l;
              }());
    // Later events follow the last pass.
    Lines after = passes(2);
    after.push_back("0 on 0 64 101");
    after.push_back("384 off 0 64 101");
    EXPECT_EQ(convert("[ \\repeatBegin c d \\repeatEnd e ]").track(), after);
}

TEST(TagRanges, NotesSoundingAtTheEndOfARepeatEndBeforeTheNextPass) {
    // With factor 1.5 both notes still sound where the section ends: each
    // pass ends them before the next one strikes them again, and their
    // pending note-offs end the last pass.
    tagtest::Settings legato;
    legato.defaultFactor = 1.5f;
    EXPECT_EQ(
        convert("[ \\repeatBegin c d \\repeatEnd ]", legato).track(),
        (Lines{"0 meta 1 \\repearBegin", "0 on 0 60 101", "480 on 0 62 101",
               "480 meta 1 \\repearEnd", "0 off 0 60 101", "0 off 0 62 101", "0 on 0 60 101",
               "480 on 0 62 101", "480 meta 1 \\repearEnd", "720 off 0 60 101", "0 off 0 62 101"}));
    // A later end of the same section comes after other music: the note-off
    // still to be written belongs to d, so its last pass ends c itself.
    EXPECT_EQ(convert("[ \\repeatBegin c \\repeatEnd<2> d/1 \\repeatEnd<3> ]", legato).track(),
              (Lines{"0 meta 1 \\repearBegin", "0 on 0 60 101", "480 meta 1 \\repearEnd",
                     "0 off 0 60 101", "0 on 0 60 101", "480 meta 1 \\repearEnd", "0 on 0 62 101",
                     "720 off 0 60 101", "1200 meta 1 \\repearEnd", "0 on 0 60 101",
                     "480 meta 1 \\repearEnd", "0 off 0 60 101", "2160 off 0 62 101"}));
}

TEST(TagRanges, RepeatTooLargeForATrackFailsBeforeCopying) {
    // Processor time of this process, not wall-clock time: a busy machine
    // does not make the check fail, a copy of the section would.
    const std::clock_t started = std::clock();
    // Too many events ...
    tagtest::Result events = convert("[ \\repeatBegin c d \\repeatEnd<2000000000> ]");
    EXPECT_EQ(events.failure, 10u);
    EXPECT_NE(events.log.find("Repeat count too large"), std::string::npos) << events.log;
    EXPECT_LT(events.track().size(), 10u);
    // ... or too many bytes: a long lyric repeated 300000 times would take
    // more than the 4 GB a track chunk can count.
    const std::string lyric(16000, 'x');
    tagtest::Result bytes = convert("[ \\repeatBegin<300000> \\t<\"" + lyric + "\"> \\repeatEnd ]");
    EXPECT_EQ(bytes.failure, 10u);
    EXPECT_NE(bytes.log.find("Repeat count too large"), std::string::npos) << bytes.log;
    EXPECT_LT(bytes.track().size(), 10u);
    EXPECT_LT(static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC, 5.0);

    // A large count that fits is written out.
    tagtest::Result fits = convert("[ \\repeatBegin<1000> c \\repeatEnd ]");
    EXPECT_EQ(fits.failure, 0u);
    EXPECT_EQ(fits.track().size(), 1u + 1000u * 3u);
}

} // namespace
