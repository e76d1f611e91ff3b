// Chord symbols in a \chords range: the notes each pattern plays, how the
// other extensions and the translator treat them, and what is said about
// symbols and tags that are wrong.
#include "front/Embedding.h"
#include "front/FrontTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> noteOns(const EmbeddedConversion& c) {
    return fronttest::noteOns(c, false);
}

using Notes = std::vector<std::string>;

struct Case {
    const char* score;
    Notes notes;
};

template <std::size_t N> void expectQuietNotes(const Case (&cases)[N]) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        const EmbeddedConversion r = convertText(c.score, {"-st480"});
        EXPECT_EQ(r.status, 0) << r.printed << r.log;
        EXPECT_EQ(noteOns(r), c.notes);
        EXPECT_TRUE(r.diagnostics.empty()) << r.printed << r.log;
    }
}

} // namespace

// C major is voiced 60 64 67 over the bass 36; G 55 59 62 over 43.
TEST(ChordSymbols, EachPatternPlaysTheChordInItsRhythm) {
    const Case cases[] = {
        {"[ \\chords<\"block\">( \"C\"/2 ) ]", {"0:36", "0:60", "0:64", "0:67"}},
        // The chord on every beat, the bass held.
        {"[ \\chords<\"comp\">( \"C\"/2 ) ]",
         {"0:36", "0:60", "0:64", "0:67", "480:60", "480:64", "480:67"}},
        // Broken chords in half beats, over the bass.
        {"[ \\chords<\"up\">( \"C\"/2 ) ]", {"0:36", "0:60", "240:64", "480:67", "720:60"}},
        {"[ \\chords<\"down\">( \"C\"/4 ) ]", {"0:36", "0:67", "240:64"}},
        {"[ \\chords<\"alberti\">( \"C\"/2 ) ]", {"0:60", "240:67", "480:64", "720:67"}},
        // The bass on the strong beats: every other beat in 4/4, the first of
        // three in 3/4.
        {"[ \\meter<\"4/4\"> \\chords<\"oompah\">( \"G\"/1 ) ]",
         {"0:43", "480:55", "480:59", "480:62", "960:43", "1440:55", "1440:59", "1440:62"}},
        {"[ \\meter<\"3/4\"> \\chords<\"oompah\">( \"C\"*3/4 ) ]",
         {"0:36", "480:60", "480:64", "480:67", "960:60", "960:64", "960:67"}},
        // A 128th of a whole note (15 ticks) between the strings.
        {"[ \\chords<\"strum\">( \"C\"/4 ) ]", {"0:36", "0:60", "15:64", "30:67"}},
        // The bass, then the chord's tones upward; the octave for a triad.
        {"[ \\chords<\"walk\">( \"C\"/1 \"C7\"/1 ) ]",
         {"0:36", "480:40", "960:43", "1440:48", "1920:36", "2400:40", "2880:43", "3360:46"}},
        // A motif of the score written over C: c the root, e the third, g
        // the fifth, h the seventh (the octave for a triad); it plays once
        // where it is defined, then in every chord's tones, over and over.
        {"[ \\motif<\"p\">( c0/4 {e1, h1} ) \\chords<\"p\">( \"G7\"/1 \"Am\"/4 ) ]",
         {"0:48", "480:64", "480:71", "960:55", "1440:71", "1440:77", "1920:55", "2400:71",
          "2400:77", "2880:57"}},
        // Without a pattern the chords are held.
        {"[ \\chords( \"Am\"/4 ) ]", {"0:45", "0:57", "0:60", "0:64"}},
    };
    expectQuietNotes(cases);
}

TEST(ChordSymbols, VoicingsBassesAndBeatsFollowTheScore) {
    const Case cases[] = {
        // The next chord takes the inversion nearest the one before.
        {"[ \\chords( \"C\"/4 \"F\" \"G7\" ) ]",
         {"0:36", "0:60", "0:64", "0:67", "480:41", "480:60", "480:65", "480:69", "960:43",
          "960:59", "960:62", "960:65", "960:67"}},
        // A slash bass is the lowest note.
        {"[ \\chords( \"F/A\"/4 ) ]", {"0:45", "0:65", "0:69", "0:72"}},
        // The second argument moves chords and bass by octaves.
        {"[ \\chords<\"block\", -1>( \"C\"/4 ) ]", {"0:24", "0:48", "0:52", "0:55"}},
        // A compound meter beats in dotted quarters.
        {"[ \\meter<\"6/8\"> \\chords<\"comp\">( \"C\"*6/8 ) ]",
         {"0:36", "0:60", "0:64", "0:67", "720:60", "720:64", "720:67"}},
        // A change in the middle of a beat starts where it is written, and
        // N.C. is silence.
        {"[ \\chords<\"comp\">( \"C\"/8 \"G\"/8 \"N.C.\"/4 \"C\"/4 ) ]",
         {"0:36", "0:60", "0:64", "0:67", "240:43", "240:59", "240:62", "240:67", "960:36",
          "960:60", "960:64", "960:67"}},
        // The beats count from the bar line: a symbol off the beat (a push)
        // is struck where it stands, then on the beats of the bar.
        {"[ \\chords<\"comp\">( \"C\"/8 \"G\"*3/8 ) ]",
         {"0:36", "0:60", "0:64", "0:67", "240:43", "240:59", "240:62", "240:67", "480:59",
          "480:62", "480:67"}},
        {"[ \\chords<\"walk\">( \"C\"/8 \"G\"*7/8 ) ]",
         {"0:36", "240:43", "480:47", "960:50", "1440:55"}},
        // Oom on the strong beats of the bar, even after a change on a weak
        // one; an upbeat's bar line starts the count.
        {"[ \\chords<\"oompah\">( \"C\"/4 \"G\"*3/4 ) ]",
         {"0:36", "480:59", "480:62", "480:67", "960:43", "1440:59", "1440:62", "1440:67"}},
        // A motif pattern runs on from the bar line too: "F" on beat 2 plays
        // the motif's second beat, and its bass note, sounding where the push
        // stands, is struck there for what is left of it.
        {"[ \\motif<\"m\">( c0/4 e1 g0 e1 ) | \\chords<\"m\">( \"C\"/4 \"F\"*3/4 | \"C\"/8 "
         "\"G\"*7/8 ) ]",
         {"0:48", "480:64", "960:55", "1440:64", "1920:48", "2400:69", "2880:60", "3360:69",
          "3840:48", "4080:55", "4320:71", "4800:62", "5280:71"}},
        {"[ \\meter<\"3/4\"> c/4 | \\chords<\"oompah\">( \"C\"*3/4 ) ]",
         {"0:60", "480:36", "960:60", "960:64", "960:67", "1440:60", "1440:64", "1440:67"}},
        // A symbol without a length takes no time and plays nothing; the
        // next starts where it stands.
        {"[ \\chords( \"C\"*0/4 \"G\"/4 ) ]", {"0:43", "0:55", "0:59", "0:62"}},
        // Notes in the range play as written; the symbols' length carries on
        // to the note after them, as a note's does.
        {"[ \\chords( \"C\"/2 c2 ) ]", {"0:36", "0:60", "0:64", "0:67", "960:72"}},
    };
    expectQuietNotes(cases);
}

TEST(ChordSymbols, TheOtherExtensionsTreatThemAsWrittenNotes) {
    const Case cases[] = {
        {"[ \\transpose<2>( \\chords( \"C\"/4 ) ) ]", {"0:38", "0:62", "0:66", "0:69"}},
        {"[ \\motif<\"vamp\">( \\chords<\"up\">( \"C\"/4 ) ) \\play<\"vamp\"> ]",
         {"0:36", "0:60", "240:64", "480:36", "480:60", "720:64"}},
        // The second half beat of the broken chord is swung late.
        {"[ \\swing<\"1/8\", 0.6667>( \\chords<\"up\">( \"C\"/4 ) ) ]", {"0:36", "0:60", "320:64"}},
        {"[ \\repeatBegin \\chords( \"C\"/4 ) \\repeatEnd ]",
         {"0:36", "0:60", "0:64", "0:67", "480:36", "480:60", "480:64", "480:67"}},
    };
    expectQuietNotes(cases);
}

// Every note a strum plays ends before its key is struck again, also in
// short beats (7/8 here) and under \\slur, which sounds the full value.
TEST(ChordSymbols, StrummedNotesEndBeforeTheirKeySoundsAgain) {
    for (const char* score : {"[ \\sl( \\chords<\"strum\">( \"C\"/2 \"Am\" \"C\"/4 ) ) ]",
                              "[ \\meter<\"7/8\"> \\chords<\"strum\">( \"Am\"/8. \"F\"*5/8 ) ]"}) {
        SCOPED_TRACE(score);
        const EmbeddedConversion r = convertText(score, {"-st480"});
        ASSERT_EQ(r.status, 0) << r.log;
        ASSERT_EQ(r.midi.size(), 2u);
        const MidiTrackChunk& track = r.midi[1];
        long tick = 0;
        std::map<int, long> sounding; // key -> the tick it began
        std::size_t struck = 0;
        for (std::size_t i = 0; i < track.size(); ++i) {
            const TrackEvent e = track.event(i);
            tick += e.delay;
            const bool on = e.kind() == 0x90 && e.dynamic() > 0;
            const bool off = e.kind() == 0x80 || (e.kind() == 0x90 && e.dynamic() == 0);
            if (on) {
                EXPECT_EQ(sounding.count(e.key()), 0u)
                    << "key " << int(e.key()) << " struck at " << tick << " while it sounds";
                sounding[e.key()] = tick;
                ++struck;
            } else if (off) {
                sounding.erase(e.key());
            }
        }
        EXPECT_GT(struck, 8u);
        EXPECT_TRUE(sounding.empty());
    }
}

// The bass held under a comp or a broken chord sounds as long as the
// articulation makes any note of its length (0.8 of a whole note is 1536
// ticks, 0.5 under \stacc 960), however many beats are struck above it.
TEST(ChordSymbols, HeldBassFollowsTheArticulation) {
    const struct {
        const char* score;
        long sounds;
    } cases[] = {
        {"[ \\chords<\"comp\">( \"C\"/1 ) ]", 1536},
        {"[ \\stacc( \\chords<\"comp\">( \"C\"/1 ) ) ]", 960},
        {"[ \\stacc( \\chords<\"up\">( \"C\"/1 ) ) ]", 960},
        {"[ \\stacc( \\chords<\"down\">( \"C\"/1 ) ) ]", 960},
        {"[ \\sl( \\chords<\"comp\">( \"C\"/1 ) ) ]", 1920},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        const EmbeddedConversion r = convertText(c.score, {"-st480"});
        ASSERT_EQ(r.status, 0) << r.log;
        ASSERT_EQ(r.midi.size(), 2u);
        const MidiTrackChunk& track = r.midi[1];
        long tick = 0;
        long began = -1;
        long sounded = -1;
        for (std::size_t i = 0; i < track.size() && sounded < 0; ++i) {
            const TrackEvent e = track.event(i);
            tick += e.delay;
            if (e.key() != 36)
                continue;
            if (e.kind() == 0x90 && e.dynamic() > 0 && began < 0)
                began = tick;
            else if (e.kind() == 0x80 && began >= 0)
                sounded = tick - began;
        }
        EXPECT_EQ(sounded, c.sounds);
    }
}

// The key signature applies to no chord tone, so its hint about notes
// written without its signs is not given for them.
TEST(ChordSymbols, KeySignatureHintIsNotForChordTones) {
    const EmbeddedConversion r = convertText("[ \\key<\"F\"> \\chords( \"G7\"/4 ) c ]", {"-st480"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.diagnostics.empty()) << r.log;
}

TEST(ChordSymbols, MistakesAreToldAtTheirPlaceAndTheMusicGoesOn) {
    const struct {
        std::string score;
        std::string message;
        int32_t column;
        std::string hint;
        Notes notes;
    } cases[] = {
        {"[ \"C\"/4 c ]",
         "Warning: chord symbol \"C\" outside \\chords, played as a rest (line 1, char 3)",
         3,
         "chord symbols play inside a \\chords range, as in \\chords<\"comp\">( \"C\"/2 \"G7\" )",
         {"480:60"}},
        // The place is the first character not understood.
        {"[ \\chords( \"Cxyz\"/4 ) ]",
         "Warning: chord symbol \"Cxyz\" is not understood (line 1, char 14)",
         14,
         "'xyz' is not part of a chord symbol; it is played as its root's major triad",
         {"0:36", "0:60", "0:64", "0:67"}},
        {"[ \\chords<\"compp\">( \"C\"/4 ) ]",
         "Warning: \\chords has no pattern \"compp\", block chords are played (line 1, char 3)",
         3,
         "did you mean \"comp\"? The patterns are block comp up down alberti oompah strum walk",
         {"0:36", "0:60", "0:64", "0:67"}},
        {"[ \\chords<\"block\"> \"C\"/4 ]",
         "Warning: \\chords without a range: the chord symbols after it play to the end of the "
         "sequence (line 1, char 3)",
         3,
         "write the symbols in its range, as in \\chords<\"comp\">( \"C\"/2 \"G7\" )",
         {"0:36", "0:60", "0:64", "0:67"}},
        {"[ \\chords<\"block\", 9>( \"C\"/4 ) ]",
         "Warning: \\chords moves its chords by at most 3 octaves either way (line 1, char 3)",
         3,
         "the second argument is a number of octaves, from -3 to 3",
         {"0:72", "0:96", "0:100", "0:103"}},
        // A motif that takes no time is no pattern.
        {"[ \\motif<\"p\">( c*0/4 ) \\chords<\"p\">( \"C\"/4 ) ]",
         "Warning: \\chords names the motif \"p\", which takes no time: block chords are played "
         "(line 1, char 26)",
         26,
         "a pattern is a motif of notes with lengths, as in \\motif<\"p\">( c0/4 {e1, g1} )",
         {"0:60", "0:36", "0:60", "0:64", "0:67"}},
        // Two symbols in one { } chord: the first plays, alone.
        {"[ \\chords( {\"C\"/4, \"G\"} \"F\" ) ]",
         "Warning: chord symbol \"G\" starts with the one before it, only the first plays "
         "(line 1, char 20)",
         20,
         "chord symbols follow one another, as in \\chords( \"C\"/4 \"G\" ), not in a { } chord",
         {"0:36", "0:60", "0:64", "0:67", "480:41", "480:60", "480:65", "480:69"}},
        // A drum part plays no chords.
        {"[ \\drums sn/4 \\chords( \"C\"/4 ) ]",
         "Warning: chord symbol \"C\" in a drum part, played as a rest (line 1, char 24)",
         24,
         "chord symbols play in a sequence of pitched notes: give the \\chords a sequence of "
         "its own",
         {"0:38"}},
        // A symbol of ten thousand characters is quoted in part.
        {"[ \\chords( \"C" + std::string(10000, 'x') + "\"/4 ) ]",
         "Warning: chord symbol \"C" + std::string(39, 'x') +
             "...\" is not understood (line 1, char 13)",
         13,
         "a chord symbol has at most 40 characters; it is played as its root's major triad",
         {"0:36", "0:60", "0:64", "0:67"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score.substr(0, 60));
        const EmbeddedConversion r = convertText(c.score, {"-st480"});
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(r.diagnostics.size(), 1u) << r.printed << r.log;
        // The entry shows the place the log's line ends with.
        EXPECT_EQ(r.diagnostics[0].message + " (line 1, char " + std::to_string(c.column) + ")",
                  c.message);
        EXPECT_EQ(r.diagnostics[0].line, 1);
        EXPECT_EQ(r.diagnostics[0].hint, c.hint);
        EXPECT_EQ(noteOns(r), c.notes);
    }
}

// The cost stays with the music written: a symbol far longer than any
// pattern is held as one chord, and thousands of changes in one bar each
// play once.
TEST(ChordSymbols, LongSymbolsAndDenseChangesStayCheap) {
    const EmbeddedConversion held =
        convertText("[ \\chords<\"comp\">( \"C\"*100000 ) ]", {"-st480"});
    EXPECT_EQ(held.status, 0);
    EXPECT_EQ(noteOns(held), (Notes{"0:36", "0:60", "0:64", "0:67"}));

    std::string dense = "[ \\chords<\"strum\">( ";
    for (int i = 0; i < 4096; ++i) {
        dense += i % 2 ? "\"G\"/4096 " : "\"C\"/4096 ";
    }
    dense += ") ]";
    const EmbeddedConversion r = convertText(dense, {"-st480"});
    EXPECT_EQ(r.status, 0) << r.log;
    // Bass and triad, struck at once as the beat is far too short to spread.
    EXPECT_EQ(noteOns(r).size(), 4096u * 4);
}
