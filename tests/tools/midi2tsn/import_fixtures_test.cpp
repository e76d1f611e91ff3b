// Small files of the kinds people really have, each showing a way an
// imported score once read wrong: the score text must read as the music is
// written, and tsn2midi must make the same notes of it without a word
// about its bars.
#include "support/MidiBuilder.h"
#include "support/TestSupport.h"
#include "tools/midi2tsn/Midi2tsn.h"

#include "io/MemoryFileIO.h"
#include "midi/ChannelMessages.h"
#include "midi/NotePairing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace miditest;
using testsupport::RunResult;
using testsupport::TempDir;

namespace {

// An event of a fixture at its absolute tick.
struct At {
    uint32_t tick;
    std::function<MidiMessage*(uint32_t delay)> make;
};

At noteOn(uint32_t t, unsigned char ch, unsigned char k, unsigned char v = 100) {
    return {t, [=](uint32_t d) { return on(d, ch, k, v); }};
}
At noteOff(uint32_t t, unsigned char ch, unsigned char k) {
    return {t, [=](uint32_t d) { return off(d, ch, k); }};
}
At program(uint32_t t, unsigned char ch, unsigned char p) {
    return {t, [=](uint32_t d) {
                auto* m = new MidiProgramChange;
                m->setChannel(ch);
                m->setProgram(p);
                return after(d, m);
            }};
}
At bendAt(uint32_t t, unsigned char ch, uint16_t value) {
    return {t, [=](uint32_t d) {
                auto* m = new MidiPitchBendChange;
                m->setChannel(ch);
                m->setPitchBend(value);
                return after(d, m);
            }};
}
At metaAt(uint32_t t, unsigned char type, std::vector<unsigned char> bytes) {
    return {t, [=](uint32_t d) { return meta(d, type, bytes); }};
}
At meterAt(uint32_t t, unsigned char num, unsigned char power) {
    return metaAt(t, MidiMetaEvent::typeTimeSignature, {num, power, 24, 8});
}
At keyAt(uint32_t t, int sharps, bool minor) {
    return metaAt(t, MidiMetaEvent::typeKeySignature,
                  {static_cast<unsigned char>(sharps), static_cast<unsigned char>(minor)});
}

// Notes given as (start, end, key, velocity) on one channel: a note-off
// before a note-on of the same tick, as a sequencer writes them.
void notes(std::vector<At>& events, unsigned char ch,
           std::initializer_list<std::tuple<uint32_t, uint32_t, unsigned char, unsigned char>> ns) {
    for (const auto& n : ns) {
        events.push_back(noteOn(std::get<0>(n), ch, std::get<2>(n), std::get<3>(n)));
        events.push_back(noteOff(std::get<1>(n), ch, std::get<2>(n)));
    }
}

MidiTrackChunk* trackOf(std::vector<At> events) {
    // Note-offs first at equal ticks: a note that ends where the next
    // begins must not cut it short.
    std::stable_sort(events.begin(), events.end(),
                     [](const At& a, const At& b) { return a.tick < b.tick; });
    auto* t = new MidiTrackChunk;
    uint32_t now = 0;
    for (const At& e : events) {
        MidiMessage* m = e.make(e.tick - now);
        now = e.tick;
        t->push_back(m);
    }
    return t;
}

Midi fileOf(uint16_t division, std::vector<At> events) {
    Midi m;
    m.setFormat(0);
    m.setDivision(division);
    m.push_back(trackOf(std::move(events)));
    return m;
}

// Start and length (in ticks of the given division), channel, key and
// velocity of each note of a file.
using Note = std::tuple<uint64_t, uint64_t, unsigned, unsigned, unsigned>;
std::vector<Note> notesOf(const Midi& m, uint32_t division) {
    std::vector<Note> found;
    for (size_t i = 0; i < m.size(); ++i) {
        for (const PairedNote& n : trackNotes(m[i], i))
            found.emplace_back(n.onTick * division / m.division(),
                               (n.offTick - n.onTick) * division / m.division(), n.channel, n.key,
                               n.velocity);
    }
    std::sort(found.begin(), found.end());
    return found;
}

struct Imported {
    Midi2tsnResult result;
    std::vector<Note> back;  // tsn2midi's notes of the score, at the file's division
    std::string tsn2midiLog; // what tsn2midi said about the score
};

Imported import(const Midi& m) {
    Imported i;
    i.result = midiToTsn(m, Midi2tsnOptions());
    EXPECT_TRUE(i.result.ok) << i.result.error;
    TempDir dir;
    testsupport::writeFile(dir.file("song.tsn"), i.result.tsn);
    const RunResult r = testsupport::run(testsupport::tsn2midiBinary(), {"song"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    i.tsn2midiLog = r.out + r.err;
    Midi back;
    MemoryFileIO file(testsupport::readBytes(dir.file("song.mid")));
    file >> back;
    i.back = notesOf(back, m.division());
    return i;
}

} // namespace

// Written music: every note comes back as it was, and the score says it in
// note values and bars a musician reads.
TEST(Midi2tsnFixtures, WrittenMusicReadsInItsNoteValuesAndBars) {
    struct Case {
        const char* what;
        uint16_t division;
        std::vector<At> events;
        std::vector<const char*> texts; // each in the score
        std::vector<const char*> never; // none in the score
        uint64_t slack = 0;             // ticks a start or end may move onto the beat
        const char* warning = nullptr;  // among midi2tsn's warnings
    };
    std::vector<Case> cases;
    {
        // A half note, a half rest, four quarters, a bar of rest and a
        // whole note: no staccato whole, no double whole at the end.
        std::vector<At> e;
        notes(e, 0,
              {{0, 768, 60, 101},
               {1920, 2304, 62, 101},
               {2400, 2784, 64, 101},
               {2880, 3264, 65, 101},
               {3360, 3744, 67, 101},
               {5760, 7296, 60, 101}});
        cases.push_back({"note before a rest, last note",
                         480,
                         e,
                         {"c1/2 _ | d/4 e f g | _/1 | c ]"},
                         {"\\stacc", "*"}});
    }
    {
        // The same half note held for all of its length.
        std::vector<At> e;
        notes(e, 0, {{0, 960, 60, 101}, {1920, 2304, 62, 101}});
        cases.push_back(
            {"held half note before a rest", 480, e, {"\\slur( c1/2 _ ) | d/4 ]"}, {"\\stacc"}});
    }
    {
        // Across the bar line: a dotted half on the third beat, a chord
        // of two halves on the fourth beat.
        std::vector<At> e;
        notes(e, 0, {{960, 2400, 60, 101}, {2400, 2880, 62, 101}});
        notes(e, 0, {{3360, 4320, 64, 101}, {3360, 4320, 67, 101}});
        cases.push_back(
            {"notes across bar lines", 480, e, {"_/2 \\tie( c1 | c/4 )", "\\tie( {e, g} |"}, {}});
    }
    {
        // 3/4 with a change to 2/4 inside the fourth bar and a meter that
        // every track repeats.
        std::vector<At> e = {meterAt(0, 3, 2), meterAt(0, 3, 2), meterAt(5280, 2, 2)};
        for (uint32_t t = 0; t < 8640; t += 480)
            notes(e, 0, {{t, t + 384, 67, 101}});
        cases.push_back(
            {"meter changes", 480, e, {"\\meter<\"2/4\">"}, {"\\meter<\"3/4\"> \\meter"}});
    }
    {
        // A change to 3/4 where the music ends, seven eighths into a bar of
        // 4/4, and a key after it: no bar follows them, and tsn2midi would
        // find the last bar too long for 3/4 (the bass rests to the end, as
        // the last note lasts to the end of its bar).
        std::vector<At> e = {meterAt(0, 4, 2), meterAt(3600, 3, 2), keyAt(3840, 1, false)};
        for (uint32_t t = 0; t < 3600; t += 240)
            notes(e, 0, {{t, t + 240, 67, 101}});
        notes(e, 1, {{0, 1920, 48, 101}});
        cases.push_back({"meter and key after the last note",
                         480,
                         e,
                         {"g g g g g g ) \\stacc( g/4 ) ]", "| _ ]"},
                         {"\\meter<\"3/4\">", "\\key"},
                         0,
                         "2 change(s) of meter or key after the last note are left out: no bar "
                         "follows them"});
        // A quarter into the bar, the last bar is an incomplete one of 3/4.
        std::vector<At> shorter = {meterAt(0, 4, 2), meterAt(2400, 3, 2)};
        notes(shorter, 0, {{0, 2400, 67, 101}});
        notes(shorter, 1, {{0, 1920, 48, 101}});
        cases.push_back(
            {"meter where the music ends", 480, shorter, {"| _/4 \\meter<\"3/4\"> ]"}, {}});
    }
    {
        // A grace note on the beat that takes its time from the main note
        // (E for a 32nd, stressed, then D to the end of the quarter), and a
        // sixteenth before a dotted eighth, which is a rhythm, not a grace.
        std::vector<At> e = {meterAt(0, 6, 3)};
        notes(e, 0,
              {{0, 60, 76, 105},
               {60, 480, 74, 80},
               {480, 720, 76, 80},
               {720, 840, 79, 95},
               {840, 1200, 77, 80},
               {1200, 1440, 76, 80}});
        cases.push_back({"a grace note on the beat",
                         480,
                         e,
                         {"\\grace( e2/32 ) \\intens<\"\", 0.63> d/4 e/8",
                          "g/16 \\intens<\"\", 0.63> f/8. e/8"},
                         {}});
    }
    {
        // A program change a tick late, with the notes a tick late: the
        // violin plays from the first note.
        std::vector<At> e = {program(1, 0, 40)};
        notes(e, 0, {{1, 385, 60, 101}, {481, 865, 62, 101}, {961, 1345, 64, 101}});
        cases.push_back(
            {"program change a tick late", 480, e, {"\\instr<\"Violin\", \"MIDI 40\"> c1"}, {}, 1});
    }
    {
        // D minor with its leading tone, G minor with its raised sixth and
        // seventh, and a key of eleven flats.
        std::vector<At> e = {keyAt(0, -1, true), keyAt(1920, -2, true), keyAt(3840, -11, false)};
        notes(e, 0,
              {{0, 384, 62, 101},
               {480, 864, 61, 101},
               {960, 1344, 70, 101},
               {1440, 1824, 62, 101},
               {1920, 2304, 67, 101},
               {2400, 2784, 66, 101},
               {2880, 3264, 63, 101},
               {3360, 3744, 67, 101}});
        cases.push_back({"minor keys",
                         480,
                         e,
                         {"\\key<\"d\"> d1 c# h& d | \\key<\"g\"> g f# e& g ]"},
                         {"d&", "g&"},
                         0,
                         "a key signature of 11 flats is left out"});
    }
    {
        // F sharp and F natural in G major: each by its own letter, and
        // tsn2midi, finding the f# written, takes the f as meant.
        std::vector<At> e = {keyAt(0, 1, false)};
        notes(
            e, 0,
            {{0, 480, 67, 101}, {480, 960, 66, 101}, {960, 1440, 65, 101}, {1440, 1920, 64, 101}});
        cases.push_back({"a natural in G major", 480, e, {"g1 f# f e )"}, {"e#"}});
    }
    {
        // 3/4: a short overlap of the melody's first two notes, a bass note
        // under it from the second beat.
        std::vector<At> e = {meterAt(0, 3, 2)};
        notes(e, 0,
              {{0, 480, 62, 101},
               {360, 480, 64, 101},
               {480, 1200, 64, 101},
               {480, 1440, 57, 101},
               {1200, 1320, 62, 101},
               {1320, 1440, 64, 101},
               {1440, 2160, 65, 101},
               {2160, 2400, 64, 101},
               {2400, 2640, 62, 101},
               {2640, 2880, 61, 101}});
        // The melody keeps the first voice after the overlap; the bass and
        // the overlapping note have voices of their own.
        cases.push_back({"a melody over a short overlap", 480, e, {"f/4. e/8 d c#"}, {}});
    }
    {
        // A drum part: kick and hi-hat, snare and hi-hat in eighths, then a
        // key outside the drum kit, which keeps its pitch name, and a tom.
        // Each loudness has a voice of its own: the hi-hat above the drums.
        std::vector<At> e;
        for (uint32_t i = 0; i < 8; ++i) {
            const uint32_t t = i * 240;
            notes(e, 9, {{t, t + 192, 42, 80}, {t, t + 192, i % 4 == 2 ? 38 : 36, 110}});
        }
        notes(e, 9, {{1920, 2304, 30, 101}, {2400, 2784, 50, 101}});
        cases.push_back({"drums by name",
                         480,
                         e,
                         {"\\drums \\intens<\"\", 0.63> hh/8 hh",
                          "\\drums \\intens<\"\", 0.87> bd/8 bd sn bd", "tom1 ]", "f#-2/4 _ ]"},
                         {"c-1"}});
    }
    {
        // A bend of half a semitone held over a note and back, then the
        // steps of a bend while the last note sounds.
        std::vector<At> e = {bendAt(480, 0, 10239), bendAt(960, 0, 8192), bendAt(1500, 0, 9000),
                             bendAt(1600, 0, 9500), bendAt(1700, 0, 8192)};
        notes(
            e, 0,
            {{0, 384, 60, 101}, {480, 864, 62, 101}, {960, 1344, 64, 101}, {1440, 1824, 65, 101}});
        cases.push_back({"pitch bends",
                         480,
                         e,
                         {"c1 \\alter<0.5> d \\alter<0> e f ]"},
                         {},
                         0,
                         "track 0, channel 0: 2 pitch bend(s) while notes sound are left out: a "
                         "score bends the pitch only from one note to the next (\\alter)"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Midi m = fileOf(c.division, c.events);
        const Imported i = import(m);
        for (const char* t : c.texts)
            EXPECT_NE(i.result.tsn.find(t), std::string::npos) << t << " in\n" << i.result.tsn;
        for (const char* t : c.never)
            EXPECT_EQ(i.result.tsn.find(t), std::string::npos) << t << " in\n" << i.result.tsn;
        const std::vector<Note> want = notesOf(m, c.division);
        ASSERT_EQ(i.back.size(), want.size()) << i.result.tsn;
        for (size_t n = 0; n < want.size(); ++n) {
            auto near = [&](uint64_t a, uint64_t b) { return (a > b ? a - b : b - a) <= c.slack; };
            EXPECT_TRUE(near(std::get<0>(i.back[n]), std::get<0>(want[n])) &&
                        near(std::get<1>(i.back[n]), std::get<1>(want[n])) &&
                        std::get<2>(i.back[n]) == std::get<2>(want[n]) &&
                        std::get<3>(i.back[n]) == std::get<3>(want[n]) &&
                        std::get<4>(i.back[n]) == std::get<4>(want[n]))
                << "note " << n << " at " << std::get<0>(want[n]) << " in\n"
                << i.result.tsn;
        }
        if (c.warning != nullptr) {
            EXPECT_NE(std::find(i.result.warnings.begin(), i.result.warnings.end(), c.warning),
                      i.result.warnings.end());
        }
        EXPECT_EQ(i.tsn2midiLog.find("Warning"), std::string::npos) << i.tsn2midiLog << "\n"
                                                                    << i.result.tsn;
    }
}

// Files a program wrote a tick or two off the beat are still written music;
// played files go onto the grid, their drums keeping each hit's loudness.
TEST(Midi2tsnFixtures, WrittenAndPlayedTimingAreToldApart) {
    // Quarters a tick late, accented on each beat one of the bar.
    std::vector<At> written;
    for (uint32_t i = 0; i < 16; ++i)
        notes(written, 0,
              {{i * 480 + 1, i * 480 + 385, static_cast<unsigned char>(60 + i % 5),
                static_cast<unsigned char>(i % 4 == 0 ? 120 : 90)}});
    const Midi w = fileOf(480, written);
    const Imported wi = import(w);
    EXPECT_TRUE(wi.result.stats.exact);
    EXPECT_EQ(wi.result.stats.quantised, 0u);
    std::vector<Note> want = notesOf(w, 480);
    ASSERT_EQ(wi.back.size(), want.size());
    for (size_t n = 0; n < want.size(); ++n)
        EXPECT_EQ(std::get<4>(wi.back[n]), std::get<4>(want[n])) << "velocity of note " << n;

    // A file of 1920 ticks a quarter, which do not divide the score's
    // 2880: quarter notes come back exactly and say nothing of it; a time
    // between the score's ticks is rounded, and -st is named.
    std::vector<At> quarters;
    notes(quarters, 0, {{0, 1536, 60, 101}, {1920, 3456, 62, 101}});
    EXPECT_TRUE(import(fileOf(1920, quarters)).result.warnings.empty());
    notes(quarters, 0, {{3841, 5000, 64, 101}});
    const Imported rounded = import(fileOf(1920, quarters));
    ASSERT_EQ(rounded.result.warnings.size(), 1u);
    EXPECT_NE(rounded.result.warnings[0].find("(-st1920 writes the score for tsn2midi -st1920"),
              std::string::npos)
        << rounded.result.warnings[0];

    // Played: a melody whose chord notes end apart, over a beat of kick
    // and hi-hat struck together at their own loudness.
    const int jitter[] = {7, -9, 4, 0, -6, 11, -3, 8};
    std::vector<At> played;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t t = 480 + i * 240 + uint32_t(jitter[i % 8] + 12);
        notes(played, 9, {{t, t + 60, 42, 60}});
        if (i % 2 == 0)
            notes(played, 9, {{t + 2, t + 70, 36, 105}});
    }
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t t = 480 + i * 960 + uint32_t(jitter[i] + 12);
        notes(played, 0,
              {{t, t + 800, 60, 80}, {t + 5, t + 870, 64, 84}, {t + 3, t + 830, 67, 78}});
    }
    const Imported pi = import(fileOf(480, played));
    EXPECT_FALSE(pi.result.stats.exact);
    std::vector<unsigned> drumVelocities;
    for (const Note& n : pi.back)
        if (std::get<2>(n) == 9)
            drumVelocities.push_back(std::get<4>(n));
    std::sort(drumVelocities.begin(), drumVelocities.end());
    drumVelocities.erase(std::unique(drumVelocities.begin(), drumVelocities.end()),
                         drumVelocities.end());
    EXPECT_EQ(drumVelocities, (std::vector<unsigned>{60, 105})) << pi.result.tsn;
    // The notes of each chord, ending apart, stay one chord: the tempo, the
    // hi-hat, the kick and one voice of chords.
    EXPECT_NE(pi.result.tsn.find("{c1/2, e, g}"), std::string::npos) << pi.result.tsn;
    EXPECT_EQ(pi.result.stats.sequences, 4u) << pi.result.tsn;
    EXPECT_EQ(pi.tsn2midiLog.find("Warning"), std::string::npos) << pi.tsn2midiLog;
}

// Files that notation programs wrote of pieces written for these tests
// (tests/data/midi2tsn): the bars follow the upbeat, a grace note is a
// grace note, and the score reads without a warning. The notes come back
// with their keys, channels and loudness; a grace note plays on the beat
// in TSN, so starts may move by the grace note's time.
TEST(Midi2tsnFixtures, FilesOfNotationProgramsReadAsTheirMusic) {
    struct Case {
        const char* file;
        std::vector<const char*> texts;
        std::vector<const char*> never;
    };
    const Case cases[] = {
        {"little-waltz.mid",
         {"d2 | g/4. a/8 h/4 | \\grace( c3/64 ) h2/4 a g |", "_ | \\slur( {g0/2., h} |",
          "\\title<\"Little Waltz\"> ", "\\tie( d/2. | d/2 ) d/4 |"},
         {"_/1"}},
        {"two-verses.mid",
         {"\\title<\"\\new:tune\"> \\t<\"one\"> \\t<\"sev\"> \\intens<\"\", 0.71> c1 \\t<\"two\"> "
          "\\t<\"eight\">"},
         {"\\t<\"sev\"> _", "\\title<\"Two Verses\"> \\tempo<\"\", \"1/4=60\"> \\meter<\"3/4\"> "
                            "\\mark<\"creator:\"> \\mark<\"LilyPond 2.24.1\"> \\t"}},
        {"hill-road.mid",
         {"\\tempo<\"\", \"1/4=150\"> \\meter<\"6/8\"> \\key<\"d\">", "a1/8 | d2/4", "c#/8",
          "\\grace( e2/32 ) \\intens<\"\", 0.63> d/4 e/8"},
         {"\\tempo<\"note track\"", "d&"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Midi m;
        MemoryFileIO file(
            testsupport::readBytes(testsupport::sourceDir() + "/tests/data/midi2tsn/" + c.file));
        file >> m;
        const Imported i = import(m);
        for (const char* t : c.texts)
            EXPECT_NE(i.result.tsn.find(t), std::string::npos) << t << " in\n" << i.result.tsn;
        for (const char* t : c.never)
            EXPECT_EQ(i.result.tsn.find(t), std::string::npos) << t << " in\n" << i.result.tsn;
        EXPECT_EQ(i.tsn2midiLog.find("Warning"), std::string::npos) << i.tsn2midiLog;
        // By channel and key, so that a grace note moved after the beat
        // stays beside its own.
        auto byKey = [](std::vector<Note> notes) {
            std::sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
                return std::make_tuple(std::get<2>(a), std::get<3>(a), std::get<0>(a)) <
                       std::make_tuple(std::get<2>(b), std::get<3>(b), std::get<0>(b));
            });
            return notes;
        };
        const std::vector<Note> want = byKey(notesOf(m, m.division()));
        const std::vector<Note> back = byKey(i.back);
        ASSERT_EQ(back.size(), want.size()) << i.result.tsn;
        const uint64_t slack = m.division() / 8;
        for (size_t n = 0; n < want.size(); ++n) {
            const uint64_t a = std::get<0>(back[n]);
            const uint64_t b = std::get<0>(want[n]);
            EXPECT_LE(a > b ? a - b : b - a, slack) << "note " << n;
            EXPECT_EQ(std::get<2>(back[n]), std::get<2>(want[n])) << "channel of note " << n;
            EXPECT_EQ(std::get<3>(back[n]), std::get<3>(want[n])) << "key of note " << n;
            EXPECT_EQ(std::get<4>(back[n]), std::get<4>(want[n])) << "velocity of note " << n;
        }
    }
}
