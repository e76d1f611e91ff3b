// mididump --check, run as a binary on small files with one fault each, on a
// file of another writer and on the example scores.
#include "support/MidiBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using namespace miditest;
using testsupport::run;

// The program runs inside dir, so name stays relative and messages that quote it do not depend on
// where the temporary directory lies.
testsupport::RunResult check(const testsupport::TempDir& dir, const std::string& name) {
    return run(testsupport::mididumpBinary(), {"--check", name}, dir.path());
}

// A tempo track and a track of notes as a converted score has them.
void writeCleanScore(const std::string& path) {
    // 500000 microseconds a quarter is 120 quarters a minute.
    auto* tempo = new MidiMetaSetTempo;
    tempo->setTempo(500000);
    // The change to 6/8 comes at tick 1440, after exactly one bar of 3/4 at 480 ticks a quarter.
    // The key signatures go from three flats in minor (0xFD is -3 as a signed byte) to seven
    // sharps, the most the check accepts. Values at a limit belong in this file, since a check
    // that became too strict would then show up here.
    writeTracks(
        path, 1, 480,
        {track({text(0, 0x03, "Clean"), tempo, meta(0, 0x58, {3, 2, 24, 8}),
                meta(0, 0x59, {0xFD, 1}), meta(1440, 0x58, {6, 3, 24, 8}), meta(0, 0x59, {7, 0})}),
         // Ends by note-off and by note-on with velocity 0, a chord, the same
         // key on another channel, a key struck again after its end.
         track({on(0, 0, 60), on(0, 0, 64), off(456, 0, 60), on(0, 0, 64, 0), on(24, 0, 62),
                on(0, 1, 62), off(456, 0, 62), off(0, 1, 62), on(24, 0, 64), on(480, 0, 64, 0),
                on(0, 0, 64), off(480, 0, 64)})});
}

// The baseline for the fault cases: a file without problems gives the single word and status 0,
// and nothing on standard error.
TEST(MididumpCheck, CleanFile) {
    testsupport::TempDir dir;
    writeCleanScore(dir.file("clean.mid"));
    const auto r = check(dir, "clean.mid");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "clean\n");
    EXPECT_EQ(r.err, "");
}

// One file and what the check must say of it. write receives the full path to create; report is
// compared with the whole of standard output, so a changed word, order or total fails the case.
struct Fault {
    const char* name;
    std::function<void(const std::string&)> write;
    int status;
    std::string report;
};

// An error makes the status 1, while warnings alone leave it at 0. Lines are ordered by track and
// tick and not by when a problem is found: a missing note-off is known only once the track has
// been read, yet it is listed at the tick of its note-on, before later warnings. The last line
// gives the totals, or is just "clean" when there is nothing to report.
TEST(MididumpCheck, ReportsEachFaultWithTrackAndTick) {
    // In the first case a note-off must match in track, channel and key to end a note. The note-on
    // at tick 960 is on channel 0, so neither the channel 1 note-off at 1440 nor the one in the
    // other track ends it, and both are reported as ending nothing.
    const Fault faults[] = {
        {"missing note-off",
         [](const std::string& p) {
             // The off on channel 1 and the one in track 2 end nothing here.
             writeTracks(p, 1, 480,
                         {track({on(960, 0, 60), off(480, 1, 60), on(0, 0, 62), off(480, 0, 62)}),
                          track({off(2000, 0, 60)})});
         },
         1,
         "track 0, tick 960: error: note-on ch=0 key=60 has no note-off\n"
         "track 0, tick 1440: warning: note-off ch=1 key=60 vel=64 ends no sounding note\n"
         "track 1, tick 2000: warning: note-off ch=0 key=60 vel=64 ends no sounding note\n"
         "1 error, 2 warnings\n"},
        {"double strike",
         [](const std::string& p) {
             // Strikes of a key are counted: the note-ons at 0 and 240 are matched by the
             // note-offs at 480 and 720. Nothing is left sounding, so this is only a warning.
             writeTracks(p, 1, 480,
                         {track({on(0, 2, 67), on(240, 2, 67), off(240, 2, 67), off(240, 2, 67)})});
         },
         0,
         "track 0, tick 240: warning: note-on ch=2 key=67 struck again while it sounds (since "
         "tick 0)\n"
         "0 errors, 1 warning\n"},
        {"double strike ended once",
         [](const std::string& p) {
             // With one note-off for two strikes, the older strike is the one that ends. The
             // note-off at tick 200 closes the note from tick 0, and the one from tick 100 is
             // reported as unended.
             writeTracks(p, 1, 480, {track({on(0, 0, 60), on(100, 0, 60), off(100, 0, 60)})});
         },
         1,
         "track 0, tick 100: error: note-on ch=0 key=60 has no note-off\n"
         "track 0, tick 100: warning: note-on ch=0 key=60 struck again while it sounds (since "
         "tick 0)\n"
         "1 error, 1 warning\n"},
        {"notes of no length",
         [](const std::string& p) {
             // Ended by a note-off and by velocity 0 at their own tick; the
             // last one lasts a tick.
             writeTracks(p, 1, 480,
                         {track({on(0, 0, 60), off(0, 0, 60), on(100, 3, 62), on(0, 3, 62, 0),
                                 on(10, 0, 64), off(1, 0, 64)})});
         },
         0,
         "track 0, tick 0: warning: note-on ch=0 key=60 ends at the tick it starts (a note of no "
         "length)\n"
         "track 0, tick 100: warning: note-on ch=3 key=62 ends at the tick it starts (a note of no "
         "length)\n"
         "0 errors, 2 warnings\n"},
        {"format 0 with two tracks",
         [](const std::string& p) {
             // The tracks themselves raise no complaint here, so the header line stands alone. It
             // carries no track or tick.
             writeTracks(p, 0, 480, {track({}), track({})});
         },
         1,
         "header: error: format 0 with 2 tracks (exactly one expected)\n"
         "1 error, 0 warnings\n"},
        {"format 0 without a track", [](const std::string& p) { writeTracks(p, 0, 480, {}); }, 1,
         "header: error: format 0 with 0 tracks (exactly one expected)\n"
         "1 error, 0 warnings\n"},
        {"unknown format and division 0",
         [](const std::string& p) { writeTracks(p, 7, 0, {track({})}); }, 1,
         "header: error: format 7 unknown (0, 1 or 2 expected)\n"
         "header: error: division 0 (ticks per quarter note must be above 0)\n"
         "2 errors, 0 warnings\n"},
        {"tempo 0 and a short tempo",
         [](const std::string& p) {
             // The first tempo is valid: 07 A1 20 is 500000. It shows that a good event stays
             // silent beside the bad ones. The last has two bytes, so its length is reported and
             // no value is judged.
             writeTracks(p, 1, 480,
                         {track({meta(0, 0x51, {7, 0xA1, 0x20}), meta(480, 0x51, {0, 0, 0}),
                                 meta(480, 0x51, {7, 0xA1})})});
         },
         1,
         "track 0, tick 480: error: tempo 0 (microseconds per quarter note must be above 0)\n"
         "track 0, tick 960: error: tempo with 2 bytes (3 expected)\n"
         "2 errors, 0 warnings\n"},
        {"key signatures out of range",
         [](const std::string& p) {
             // The first byte is signed: 0xF8 is -8, one flat too many, while 0xF9 is -7 and
             // passes, which is why tick 40 has no line. The event of one byte is reported for its
             // length alone.
             writeTracks(
                 p, 1, 480,
                 {track({meta(0, 0x59, {9, 0}), meta(10, 0x59, {0xF8, 1}), meta(10, 0x59, {0, 2}),
                         meta(10, 0x59, {1}), meta(10, 0x59, {0xF9, 1})})});
         },
         1,
         "track 0, tick 0: error: key signature with 9 sharps (7 at most)\n"
         "track 0, tick 10: error: key signature with 8 flats (7 at most)\n"
         "track 0, tick 20: error: key signature with mode 2 (0 major or 1 minor expected)\n"
         "track 0, tick 30: error: key signature with 1 byte (2 expected)\n"
         "4 errors, 0 warnings\n"},
        {"time signatures out of range",
         [](const std::string& p) {
             // The second byte is the power of two of the denominator. 7 means 128 and is
             // accepted, so only two of the three events at tick 0 are reported; 8 would mean 256.
             writeTracks(p, 1, 480,
                         {track({meta(0, 0x58, {0, 2, 24, 8}), meta(0, 0x58, {4, 8, 24, 8}),
                                 meta(0, 0x58, {7, 7, 24, 8}), meta(5, 0x58, {4, 2})})});
         },
         1,
         "track 0, tick 0: error: time signature with numerator 0\n"
         "track 0, tick 0: error: time signature with denominator 2^8 (1 to 128 expected)\n"
         "track 0, tick 5: error: time signature with 2 bytes (4 expected)\n"
         "3 errors, 0 warnings\n"},
        {"end-of-track in the middle",
         [](const std::string& p) {
             // The check reads on after an early end-of-track: in track 0 the note-off at tick 480
             // still ends its note, so no missing note-off is reported. Track 1 has two separate
             // errors in one event, its place and its data byte. In track 2 the end events at
             // ticks 480 and 500 have nothing else after them, so they make one error, placed at
             // the first of them.
             writeTracks(
                 p, 1, 480,
                 {track({on(0, 0, 60), meta(100, 0x2F, {}), off(380, 0, 60)}),
                  track({meta(50, 0x2F, {1}), on(0, 0, 60), off(10, 0, 60)}),
                  track({on(0, 0, 60), off(480, 0, 60), meta(0, 0x2F, {}), meta(20, 0x2F, {})})});
         },
         1,
         "track 0, tick 100: error: end-of-track event before the end of the track\n"
         "track 1, tick 50: error: end-of-track event before the end of the track\n"
         "track 1, tick 50: error: end-of-track event with 1 byte (none expected)\n"
         "track 2, tick 480: error: 2 end-of-track events at the end of the track (one "
         "expected)\n"
         "4 errors, 0 warnings\n"},
        {"no end-of-track at the end",
         [](const std::string& p) {
             // A note and its end, and then the chunk simply stops.
             testsupport::writeFile(p, rawFile({0x00, 0x90, 60, 100, 0x83, 0x60, 60, 0}));
         },
         1,
         "track 0, tick 480: error: no end-of-track event at the end of the track\n"
         "1 error, 0 warnings\n"},
        {"empty chunk", [](const std::string& p) { testsupport::writeFile(p, rawFile({})); }, 1,
         "track 0, tick 0: error: no end-of-track event at the end of the track\n"
         "1 error, 0 warnings\n"},
        {"end-of-track only at the end of a raw chunk",
         [](const std::string& p) {
             // Delta 0x60 puts the note-off at tick 96, and the end event closes the chunk. This
             // is the counterpart of the raw chunks above that lack it.
             testsupport::writeFile(
                 p, rawFile({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}));
         },
         0, "clean\n"},
    };
    // The directory is shared, and each case writes f.mid anew before it is checked.
    testsupport::TempDir dir;
    for (const Fault& f : faults) {
        // Names the case in the message of a failing expectation, as the expectations are the same
        // for every case.
        SCOPED_TRACE(f.name);
        f.write(dir.file("f.mid"));
        const auto r = check(dir, "f.mid");
        EXPECT_EQ(r.status, f.status);
        EXPECT_EQ(r.out, f.report);
        EXPECT_EQ(r.err, "");
    }
}

// Status 2 is kept apart from status 1: it means that no check took place, not that the file has
// errors. The message then goes to standard error and standard output stays empty, so a script can
// tell the two outcomes apart.
TEST(MididumpCheck, UnreadableFilesAndWrongUsage) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("text.mid"), "not music at all");
    // The file header takes 14 bytes and the track chunk's header 8, so 24 bytes leave just the
    // delta and the status byte of the note-on. The file ends inside an event.
    testsupport::writeFile(dir.file("cut.mid"), rawFile({0x00, 0x90, 60}).substr(0, 24));
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--check", "text.mid"}, "mididump: cannot read text.mid: not a MIDI file (ID 34)\n"},
        {{"--check", "cut.mid"}, "mididump: cannot read cut.mid: unexpected end of file (ID 4)\n"},
        {{"--check", "gone.mid"}, "mididump: cannot read gone.mid: cannot open the file (ID 1)\n"},
    };
    for (const auto& c : cases) {
        const auto r = run(testsupport::mididumpBinary(), c.args, dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // Too few and too many arguments, unknown options, an option after the file name, and -h,
    // which is not a short form of --help. All of them must show the usage on standard error.
    const std::vector<std::string> wrong[] = {
        {},     {"--check"},        {"--check", "a.mid", "b.mid"}, {"--svg", "a.mid"},  {"--bogus"},
        {"-h"}, {"a.mid", "b.mid"}, {"--help", "a.mid"},           {"a.mid", "--check"}};
    for (const auto& args : wrong) {
        const auto r = run(testsupport::mididumpBinary(), args, dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: mididump file.mid"), std::string::npos) << r.err;
    }
    // 34 is the length of the expected text, so whatever follows it in the message is not
    // compared.
    EXPECT_EQ(run(testsupport::mididumpBinary(), {"--bogus"}, dir.path()).err.substr(0, 34),
              "mididump: unknown option '--bogus'");

    // Help that was asked for is a success and goes to standard output, unlike the usage shown
    // after a mistake.
    const auto help = run(testsupport::mididumpBinary(), {"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* form : {"mididump file.mid", "mididump --check file.mid",
                             "mididump --svg file.mid out.svg", "mididump --help"}) {
        EXPECT_NE(help.out.find(form), std::string::npos) << form;
    }
}

// Files of an independent writer: what it wrote must read as it meant it.
TEST(MididumpCheck, FilesOfAnotherWriter) {
    // The import is tried only when the interpreter exists, and the test is skipped if either is
    // absent, so the suite does not depend on an optional package.
    const std::string python = "/usr/bin/python3";
    testsupport::TempDir dir;
    if (!std::filesystem::exists(python) ||
        run(python, {"-c", "import mido"}, dir.path()).status != 0) {
        GTEST_SKIP() << "python3-mido is not installed";
    }
    // At 96 ticks a beat the four single notes start at 0, 96, 192 and 288 and last 90 ticks each,
    // so the closing pair, keys 67 and 71, starts at 378. Without end_last only key 71 is ended,
    // and its note-on with velocity 0 takes over the delta of 192 to keep the same end. Key 67 is
    // then the one fault.
    testsupport::writeFile(dir.file("make.py"), R"(import mido
def song(name, end_last):
    f = mido.MidiFile(type=1, ticks_per_beat=96)
    t0 = mido.MidiTrack([mido.MetaMessage('track_name', name='Other', time=0),
                         mido.MetaMessage('set_tempo', tempo=400000, time=0),
                         mido.MetaMessage('time_signature', numerator=3, denominator=4, time=0),
                         mido.MetaMessage('key_signature', key='Bb', time=0)])
    t1 = mido.MidiTrack()
    for i, k in enumerate([60, 62, 64, 65]):
        t1.append(mido.Message('note_on', channel=3, note=k, velocity=90, time=0 if i == 0 else 6))
        t1.append(mido.Message('note_off', channel=3, note=k, velocity=0, time=90))
    t1.append(mido.Message('note_on', channel=3, note=67, velocity=90, time=0))
    t1.append(mido.Message('note_on', channel=3, note=71, velocity=90, time=0))
    if end_last:
        t1.append(mido.Message('note_on', channel=3, note=67, velocity=0, time=192))
    t1.append(mido.Message('note_on', channel=3, note=71, velocity=0, time=0 if end_last else 192))
    f.tracks += [t0, t1]
    f.save(name)
song('other.mid', True)
song('open.mid', False)
)");
    // Stops the test when the script fails, as the checks below need both of its files.
    ASSERT_EQ(run(python, {"make.py"}, dir.path()).status, 0);

    const auto clean = check(dir, "other.mid");
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, "clean\n");
    // The report must name the start of key 67, 288 + 90 = 378, and track 1, since tracks are
    // counted from 0 and the tempo track comes first.
    const auto open = check(dir, "open.mid");
    EXPECT_EQ(open.status, 1);
    EXPECT_EQ(open.out, "track 1, tick 378: error: note-on ch=3 key=67 has no note-off\n"
                        "1 error, 0 warnings\n");
}

// What the converter writes from the example scores has no errors.
TEST(MididumpCheck, ExampleScoresConvertToSoundFiles) {
    // Counts the scores converted, so that a directory without any cannot let the test pass with
    // nothing checked.
    size_t scores = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(testsupport::sourceDir() + "/examples")) {
        if (entry.path().extension() != ".tsn") {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        // A new directory for each score: the converted file always has the same name, and one
        // left by an earlier score could otherwise be checked in its place.
        testsupport::TempDir dir;
        std::filesystem::copy_file(entry.path(), dir.file("score.tsn"));
        // The bare name is enough: the converter reads score.tsn and writes score.mid beside it.
        ASSERT_EQ(run(testsupport::tsn2midiBinary(), {"score"}, dir.path()).status, 0);
        const auto r = check(dir, "score.mid");
        // Warnings are allowed, as they leave the status at 0; the report is printed if there are
        // errors.
        EXPECT_EQ(r.status, 0) << r.out;
        ++scores;
    }
    EXPECT_GT(scores, 0u);
}

// The limit of a hundred lines holds for each kind of problem over the whole file, not for each
// track, and the totals at the end still count the problems that were not shown.
TEST(MididumpCheck, ShowsAHundredProblemsOfAKindAndCountsTheRest) {
    // 103 notes that never end, on keys falling as time goes on (the
    // earliest are shown, whatever the order of their keys), and 60 keys
    // struck again in each of two tracks.
    auto* unended = new MidiTrackChunk;
    // Keys 127 down to 25 at ticks 1 to 103. Every key is different, so no note is struck again
    // and this track adds errors only.
    for (int i = 0; i < 103; ++i) {
        unended->push_back(on(1, 0, static_cast<unsigned char>(127 - i)));
    }
    // 61 strikes of one key make 60 warnings, as the first is no repeat. As many note-offs follow,
    // so that no strike is left unended and the two kinds of problem stay apart.
    const auto restrikes = [] {
        auto* t = new MidiTrackChunk;
        for (int i = 0; i < 61; ++i) {
            t->push_back(on(1, 5, 60));
        }
        for (int i = 0; i < 61; ++i) {
            t->push_back(off(1, 5, 60));
        }
        return t;
    };
    testsupport::TempDir dir;
    writeTracks(dir.file("many.mid"), 1, 480, {unended, restrikes(), restrikes()});
    const auto r = check(dir, "many.mid");
    EXPECT_EQ(r.status, 1);
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        expected += "track 0, tick " + std::to_string(i + 1) +
                    ": error: note-on ch=0 key=" + std::to_string(127 - i) + " has no note-off\n";
    }
    // Track 1 uses up 60 of the hundred lines, at ticks 2 to 61, which leaves 40 for track 2, at
    // ticks 2 to 41. The start named is tick 1 throughout, because the first strike is still
    // sounding at every later one.
    for (int track = 1; track <= 2; ++track) {
        for (int i = 1; i < (track == 1 ? 61 : 41); ++i) {
            expected += "track " + std::to_string(track) + ", tick " + std::to_string(i + 1) +
                        ": warning: note-on ch=5 key=60 struck again while it sounds (since "
                        "tick 1)\n";
        }
    }
    // 103 errors less 100 shown leave 3, and 2 times 60 warnings less 100 leave 20.
    expected += "3 more not shown: note-on without a note-off\n"
                "20 more not shown: note-on struck again while it sounds\n"
                "103 errors, 120 warnings\n";
    EXPECT_EQ(r.out, expected);
}

} // namespace
