// The midi2tsn program end to end: what it writes for small files, and how
// it ends on files that are no music.
#include "support/MidiBuilder.h"
#include "support/TestSupport.h"
#include "tools/midi2tsn/Midi2tsn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace miditest;
using testsupport::RunResult;
using testsupport::TempDir;

namespace {

RunResult midi2tsn(const TempDir& dir, const std::vector<std::string>& args) {
    // A processor-time limit only: the sanitizer build reserves a vast address space.
    return testsupport::run(MIDI2TSN_BIN, args, dir.path(), {20, 0});
}

// The score midi2tsn writes for the tracks at 480 ticks a quarter.
std::string scoreOf(std::initializer_list<MidiTrackChunk*> tracks, uint16_t format = 1) {
    Midi m;
    m.setFormat(format);
    m.setDivision(480);
    for (MidiTrackChunk* t : tracks)
        m.push_back(t);
    Midi2tsnResult r = midiToTsn(m, Midi2tsnOptions());
    EXPECT_TRUE(r.ok) << r.error;
    return r.tsn;
}

} // namespace

TEST(Midi2tsnProgram, AloneItPrintsItsHelp) {
    TempDir dir;
    const RunResult r = midi2tsn(dir, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: midi2tsn"), std::string::npos);
}

TEST(Midi2tsnProgram, WritesSongTsnAndKeepsAnExistingScore) {
    TempDir dir;
    auto* volume = new MidiControlChange;
    volume->setControl(7);
    volume->setValue(90);
    writeTracks(dir.file("song.mid"), 1, 480, {track({volume, on(0, 0, 60), off(384, 0, 60)})});
    RunResult r = midi2tsn(dir, {"song"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testsupport::readFile(dir.file("song.tsn")),
              "[ \\tempo<\"\", \"1/4=120\"> \\intens<\"\", 0.79> c1 ]\n");
    // What the score cannot hold is said, not dropped silently.
    EXPECT_NE(r.err.find("1 controller, pitch bend, pressure or system event(s) are left out"),
              std::string::npos)
        << r.err;
    testsupport::writeFile(dir.file("song.tsn"), "my score");
    r = midi2tsn(dir, {"song.mid"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("-f overwrites it"), std::string::npos);
    EXPECT_EQ(testsupport::readFile(dir.file("song.tsn")), "my score");
    EXPECT_EQ(midi2tsn(dir, {"-f", "song.mid"}).status, 0);
}

TEST(Midi2tsnScore, ChordsVoicesArticulationsAndRests) {
    // A C major chord of quarters; under a held half-note bass, two
    // staccato quarters; then a note sounding a fifth of a quarter: a sixteenth
    // (0.8 of it) and a rest.
    const std::string tsn = scoreOf(
        {track({on(0, 0, 60, 101), on(0, 0, 64, 101), on(0, 0, 67, 101), off(384, 0, 60),
                off(0, 0, 64), off(0, 0, 67), on(96, 0, 72, 101), on(0, 0, 48, 101),
                off(240, 0, 72), on(240, 0, 74, 101), off(240, 0, 74), off(48, 0, 48),
                on(192, 0, 76, 101), off(96, 0, 76), on(384, 0, 77, 101), off(384, 0, 77)})});
    EXPECT_NE(tsn.find("{c1, e, g}"), std::string::npos) << tsn;
    EXPECT_NE(tsn.find("\\stacc( c2 d )"), std::string::npos) << tsn;
    EXPECT_NE(tsn.find("e/16 _/8. |"), std::string::npos) << tsn;
    // The bass sounds while the melody moves: a voice of its own on the
    // same channel.
    EXPECT_NE(tsn.find("\\staff<"), std::string::npos) << tsn;
    EXPECT_NE(tsn.find("c0/2"), std::string::npos) << tsn;
}

TEST(Midi2tsnScore, FormatZeroSplitsByChannelAndKeepsTheDrums) {
    const std::string tsn =
        scoreOf({track({meta(0, MidiMetaEvent::typeKeySignature, {0xFE, 0}),
                        text(0, MidiMetaEvent::typeText, "note track"), on(0, 0, 70), on(0, 9, 36),
                        off(480, 0, 70), off(0, 9, 36), text(0, MidiMetaEvent::typeText, "p"),
                        on(0, 0, 63, 44), off(480, 0, 63)})},
                0);
    // A text before a change of loudness is its marking when it reads as one.
    EXPECT_NE(tsn.find("\\mark<\"note track\">"), std::string::npos) << tsn;
    EXPECT_LT(tsn.find("\\intens<\"p\", 0.35>"), tsn.find("e&")) << tsn;
    EXPECT_NE(tsn.find("\\key<\"H&\">"), std::string::npos) << tsn;
    EXPECT_NE(tsn.find("h&1"), std::string::npos) << tsn;
    EXPECT_NE(tsn.find("e&"), std::string::npos) << tsn;
    EXPECT_NE(tsn.find("\\staff<2, 9, 0>"), std::string::npos) << tsn;
}

TEST(Midi2tsnScore, FormatTwoPlaysItsTracksOneAfterAnother) {
    // Two songs of a half note each: the second begins when the first
    // ends (its last event, a stray note-off, a quarter after the note).
    const std::string tsn = scoreOf({track({on(0, 0, 60), off(768, 0, 60), off(192, 0, 61)}),
                                     track({on(0, 1, 67), off(768, 1, 67)})},
                                    2);
    EXPECT_NE(tsn.find("[ _/2 g1 ]"), std::string::npos) << tsn;
}

TEST(Midi2tsnProgram, BadFilesEndWithAMessage) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const std::string header("MThd\0\0\0\6\0\1\0\1\1\xE0", 14);
    const Case cases[] = {
        {"text", "[ c d e ]", "is not a MIDI file"},
        {"empty", "", "ended before all of its data was read"},
        {"header only", header, "ended before all of its data was read"},
        {"cut track", header + std::string("MTrk\0\0\0\x10\0\x90\x3C", 11),
         "ended before all of its data was read"},
        {"time code", std::string("MThd\0\0\0\6\0\1\0\0\xE7\x28", 14), "time code frames"},
        {"division 0", std::string("MThd\0\0\0\6\0\1\0\0\0\0", 14), "0 ticks to the quarter note"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        testsupport::writeFile(dir.file("bad.mid"), c.bytes);
        const RunResult r = midi2tsn(dir, {"bad"});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(testsupport::fileExists(dir.file("bad.tsn"))) << c.name;
    }
}

TEST(Midi2tsnProgram, HostileTimesAndEndlessNotesStayBounded) {
    TempDir dir;
    // Deltas of 2^28 - 1 ticks between notes that never end, then a
    // thousand notes sounding at once.
    auto* t = track({on(0x0FFFFFFF, 0, 60), on(0x0FFFFFFF, 0, 62), on(0x0FFFFFFF, 0, 64)});
    for (int i = 0; i < 1000; ++i)
        t->push_back(on(0, 1, static_cast<unsigned char>(i % 128)));
    writeTracks(dir.file("wild.mid"), 1, 1, {t});
    const RunResult r = midi2tsn(dir, {"wild"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("without a note-off end at the end of the track"), std::string::npos)
        << r.err;
    const std::string tsn = testsupport::readFile(dir.file("wild.tsn"));
    // Each key is struck eight times at once: eight voices, each writing
    // its rests of the long silence in steps of at most 2^30 ticks.
    EXPECT_LT(tsn.size(), 8 * 20000u);
    EXPECT_NE(tsn.find("_*"), std::string::npos) << "the long silences are whole-bar rests";
}

TEST(Midi2tsnScore, TextsAreWrittenSoThatTheScoreReads) {
    // A quote cannot stand in a TSN text, and a backslash before the
    // closing quote would swallow it.
    const std::string tsn = scoreOf(
        {track({text(0, MidiMetaEvent::typeMarker, "back\\"),
                text(0, MidiMetaEvent::typeLyric, "say \"la\""), on(0, 0, 60), off(384, 0, 60)})});
    EXPECT_NE(tsn.find("\\mark<\"back\\ \">"), std::string::npos) << tsn;
    EXPECT_NE(tsn.find("\\t<\"say 'la'\">"), std::string::npos) << tsn;
    TempDir dir;
    testsupport::writeFile(dir.file("song.tsn"), tsn);
    const RunResult r = testsupport::run(testsupport::tsn2midiBinary(), {"song"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(Midi2tsnScore, PlayedMusicGoesOntoTheGridOfItsBeats) {
    // Triplet eighths played a few ticks early or late, each a little
    // louder or softer: 48 of them.
    const int offsets[] = {5, -7, 3, 0, -4, 6, -2, 7, -5, 1, -3, 4};
    Midi2tsnOptions options;
    auto scoreWith = [&](int grid) {
        auto* t = new MidiTrackChunk;
        uint64_t now = 0;
        for (int i = 0; i < 48; ++i) {
            const uint64_t start = uint64_t(480 + i * 160 + offsets[i % 12]);
            t->push_back(on(uint32_t(start - now), 0, static_cast<unsigned char>(60 + i % 5),
                            static_cast<unsigned char>(80 + offsets[i % 12])));
            t->push_back(off(120, 0, static_cast<unsigned char>(60 + i % 5)));
            now = start + 120;
        }
        Midi m;
        m.setDivision(480);
        m.push_back(t);
        options.grid = grid;
        Midi2tsnResult r = midiToTsn(m, options);
        EXPECT_TRUE(r.ok);
        return r;
    };
    const Midi2tsnResult automatic = scoreWith(Midi2tsnOptions::gridAuto);
    EXPECT_FALSE(automatic.stats.exact);
    EXPECT_NE(automatic.tsn.find("c1/12 c# d e& e c"), std::string::npos) << automatic.tsn;
    // The loudness moves by less than a step: one intensity for all.
    EXPECT_EQ(automatic.tsn.find("\\intens", automatic.tsn.find("\\intens") + 1), std::string::npos)
        << automatic.tsn;
    const Midi2tsnResult sixteenths = scoreWith(16);
    EXPECT_EQ(sixteenths.tsn.find("/12"), std::string::npos) << sixteenths.tsn;
    const Midi2tsnResult exact = scoreWith(Midi2tsnOptions::gridExact);
    EXPECT_TRUE(exact.stats.exact);
    EXPECT_EQ(exact.stats.quantised, 0u);
    EXPECT_EQ(exact.tsn.find("c1/12"), std::string::npos) << exact.tsn;
}

TEST(Midi2tsnProgram, AFormatBeyondTwoIsReadAsFormatOneWithAWarning) {
    for (uint16_t format : {uint16_t(1), uint16_t(3), uint16_t(9)}) {
        SCOPED_TRACE(format);
        Midi m;
        m.setFormat(format);
        m.setDivision(480);
        m.push_back(track({on(0, 0, 60), off(480, 0, 60)}));
        m.push_back(track({on(0, 1, 64), off(480, 1, 64)}));
        const Midi2tsnResult r = midiToTsn(m, Midi2tsnOptions());
        ASSERT_TRUE(r.ok) << r.error;
        const bool warned =
            std::find(r.warnings.begin(), r.warnings.end(),
                      "format " + std::to_string(format) +
                          " is none of 0, 1 and 2: the tracks are read as format 1's, "
                          "sounding together") != r.warnings.end();
        EXPECT_EQ(warned, format > 2);
        // Both tracks sound from the start, as in format 1.
        Midi one;
        one.setFormat(1);
        one.setDivision(480);
        one.push_back(track({on(0, 0, 60), off(480, 0, 60)}));
        one.push_back(track({on(0, 1, 64), off(480, 1, 64)}));
        EXPECT_EQ(r.tsn, midiToTsn(one, Midi2tsnOptions()).tsn);
    }
}
