// The user's guide and the example scores, converted by the real programs:
// every score of docs/tsn.md and every piece in examples/ must convert
// without a message, and each piece must sound as its score is written.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using testsupport::RunResult;
using testsupport::TempDir;

namespace {

// A score of the guide: the text of one ```tsn block and the line of the
// guide on which the block starts.
struct GuideScore {
    int line;
    std::string text;
};

std::vector<GuideScore> tsnBlocks(const std::string& markdown) {
    std::vector<GuideScore> blocks;
    std::istringstream in(markdown);
    std::string line;
    int number = 0;
    bool inTsn = false;
    bool inOther = false;
    GuideScore current;
    while (std::getline(in, line)) {
        ++number;
        // Fences may be indented, as inside a list item.
        const std::size_t first = line.find_first_not_of(' ');
        const std::string fence = first == std::string::npos ? "" : line.substr(first);
        if (inTsn) {
            if (fence.rfind("```", 0) == 0) {
                blocks.push_back(current);
                inTsn = false;
            } else {
                current.text += line + "\n";
            }
        } else if (inOther) {
            inOther = fence.rfind("```", 0) != 0;
        } else if (fence == "```tsn") {
            inTsn = true;
            current = GuideScore{number, ""};
        } else if (fence.rfind("```", 0) == 0) {
            inOther = true;
        }
    }
    EXPECT_FALSE(inTsn || inOther) << "a code block of the guide is not closed";
    return blocks;
}

// One event of a mididump listing.
struct Event {
    unsigned long tick;
    std::string text;
};

struct Note {
    unsigned long tick;
    int channel;
    int key;
    int velocity;
};

// The listing of a MIDI file, track by track.
struct Listing {
    int format = -1;
    int division = -1;
    std::vector<std::vector<Event>> tracks;

    std::size_t trackCount() const { return tracks.size(); }

    // The note-ons (or note-offs) of a track, in the order of the file.
    std::vector<Note> notes(std::size_t track, const char* kind = "note-on") const {
        std::vector<Note> result;
        for (const Event& e : tracks.at(track)) {
            Note n{e.tick, -1, -1, -1};
            const std::string pattern = std::string(kind) + " ch=%d key=%d vel=%d";
            if (std::sscanf(e.text.c_str(), pattern.c_str(), &n.channel, &n.key, &n.velocity) ==
                3) {
                result.push_back(n);
            }
        }
        return result;
    }

    std::vector<int> keys(std::size_t track) const {
        std::vector<int> result;
        for (const Note& n : notes(track)) {
            result.push_back(n.key);
        }
        return result;
    }

    bool has(std::size_t track, const std::string& text) const {
        const std::vector<Event>& events = tracks.at(track);
        return std::any_of(events.begin(), events.end(),
                           [&text](const Event& e) { return e.text == text; });
    }

    // The tick of the first event with this text, or -1.
    long tickOf(std::size_t track, const std::string& text) const {
        for (const Event& e : tracks.at(track)) {
            if (e.text == text) {
                return static_cast<long>(e.tick);
            }
        }
        return -1;
    }

    // The tick of the last event with this text, or -1.
    long lastTickOf(std::size_t track, const std::string& text) const {
        long tick = -1;
        for (const Event& e : tracks.at(track)) {
            if (e.text == text) {
                tick = static_cast<long>(e.tick);
            }
        }
        return tick;
    }

    unsigned long lastTick(std::size_t track) const {
        return tracks.at(track).empty() ? 0 : tracks.at(track).back().tick;
    }
};

Listing parseListing(const std::string& text) {
    Listing listing;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        int tracks = 0;
        unsigned long tick = 0;
        unsigned long delta = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "format %d, %d track%*[s], division %d", &listing.format,
                        &tracks, &listing.division) == 3 ||
            std::sscanf(line.c_str(), "format %d, %d track, division %d", &listing.format, &tracks,
                        &listing.division) == 3) {
            continue;
        }
        if (line.rfind("track ", 0) == 0) {
            listing.tracks.emplace_back();
        } else if (!listing.tracks.empty() &&
                   std::sscanf(line.c_str(), "%lu %lu %n", &tick, &delta, &used) == 2) {
            listing.tracks.back().push_back(Event{tick, line.substr(used)});
        }
    }
    return listing;
}

// Converts name.tsn in dir with no options and lists the result. Expects a
// clean conversion: exit status 0, no reader message, nothing on the log.
Listing convertCleanly(const TempDir& dir, const std::string& name) {
    const RunResult r = testsupport::run(testsupport::tsn2midiBinary(), {name}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Error while processing"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("... done."), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "") << "the log is not empty";
    const std::string midi = dir.file(name + ".mid");
    EXPECT_TRUE(testsupport::fileExists(midi));
    const RunResult check =
        testsupport::run(testsupport::mididumpBinary(), {"--check", midi}, dir.path());
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "clean\n");
    const RunResult dump = testsupport::run(testsupport::mididumpBinary(), {midi}, dir.path());
    EXPECT_EQ(dump.status, 0) << dump.err;
    return parseListing(dump.out);
}

std::string sourceFile(const std::string& relative) {
    return testsupport::sourceDir() + "/" + relative;
}

std::vector<std::string> exampleNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(sourceFile("examples"))) {
        if (entry.path().extension() == ".tsn") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

Listing convertExample(const TempDir& dir, const std::string& name) {
    testsupport::writeFile(dir.file(name + ".tsn"),
                           testsupport::readFile(sourceFile("examples/" + name + ".tsn")));
    return convertCleanly(dir, name);
}

const unsigned long kQuarter = 2880; // the default ticks per quarter note

} // namespace

TEST(GuideScores, EveryTsnBlockOfTheGuideConvertsWithoutAMessage) {
    const std::vector<GuideScore> blocks =
        tsnBlocks(testsupport::readFile(sourceFile("docs/tsn.md")));
    ASSERT_FALSE(blocks.empty()) << "no ```tsn block found in docs/tsn.md";
    for (const GuideScore& block : blocks) {
        SCOPED_TRACE("docs/tsn.md, the score at line " + std::to_string(block.line));
        TempDir dir;
        testsupport::writeFile(dir.file("guide.tsn"), block.text);
        const Listing listing = convertCleanly(dir, "guide");
        ASSERT_GE(listing.trackCount(), 2u);
        bool sounds = false;
        for (std::size_t t = 1; t < listing.trackCount(); ++t) {
            sounds = sounds || !listing.notes(t).empty();
        }
        EXPECT_TRUE(sounds) << "the score plays no note";
    }
}

TEST(GuideScores, TheTourMelodyPlaysTheWrittenPitchesAndLengths) {
    // The first score of the guide: no octave (octave 1 holds middle C),
    // no duration (quarter notes), then a half note and back to quarters.
    const std::vector<GuideScore> blocks =
        tsnBlocks(testsupport::readFile(sourceFile("docs/tsn.md")));
    ASSERT_FALSE(blocks.empty());
    TempDir dir;
    testsupport::writeFile(dir.file("twinkle.tsn"), blocks.front().text);
    const Listing listing = convertCleanly(dir, "twinkle");
    ASSERT_EQ(listing.trackCount(), 2u);
    EXPECT_EQ(listing.keys(1),
              (std::vector<int>{60, 60, 67, 67, 69, 69, 67, 65, 65, 64, 64, 62, 62, 60}));
    const std::vector<Note> on = listing.notes(1);
    ASSERT_EQ(on.size(), 14u);
    EXPECT_EQ(on[6].tick, 6 * kQuarter);   // the half note g/2
    EXPECT_EQ(on[7].tick, 8 * kQuarter);   // f/4 after it
    EXPECT_EQ(on[13].tick, 14 * kQuarter); // the closing c/2
    EXPECT_EQ(on[0].velocity, 101);        // the default intensity 0.8
}

TEST(ExampleScores, EveryExampleConvertsWithoutAMessage) {
    const std::vector<std::string> names = exampleNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE("examples/" + name + ".tsn");
        TempDir dir;
        const Listing listing = convertExample(dir, name);
        EXPECT_EQ(listing.format, 1);
        EXPECT_EQ(listing.division, static_cast<int>(kQuarter));
        ASSERT_GE(listing.trackCount(), 2u);
    }
}

TEST(ExampleScores, OdeToJoyIsAMelodyOverChords) {
    TempDir dir;
    const Listing listing = convertExample(dir, "ode-to-joy");
    ASSERT_EQ(listing.trackCount(), 3u);
    EXPECT_TRUE(listing.has(1, "meta type=0x03 text \"Ode to Joy\""));
    EXPECT_EQ(listing.tickOf(1, "tempo 500000"), 0); // Allegro, 1/4=120
    // e e f g | g f e d in octave 1, in quarter notes on channel 0.
    const std::vector<int> keys = listing.keys(1);
    ASSERT_GE(keys.size(), 8u);
    EXPECT_EQ(std::vector<int>(keys.begin(), keys.begin() + 8),
              (std::vector<int>{64, 64, 65, 67, 67, 65, 64, 62}));
    EXPECT_EQ(listing.notes(1)[3].tick, 3 * kQuarter);
    EXPECT_EQ(listing.notes(1)[0].channel, 0);
    EXPECT_EQ(listing.notes(1).size(), 62u);
    // The accompaniment opens with the C major chord c0 e g, all at tick 0.
    const std::vector<Note> chords = listing.notes(2);
    ASSERT_GE(chords.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chords[i].tick, 0u);
        EXPECT_EQ(chords[i].channel, 1);
    }
    EXPECT_EQ(listing.keys(2)[0], 48);
    EXPECT_EQ(listing.keys(2)[1], 52);
    EXPECT_EQ(listing.keys(2)[2], 55);
    // Sixteen bars of 4/4: both voices begin their last bar together.
    const unsigned long lastBar = 15 * 4 * kQuarter;
    EXPECT_GE(listing.notes(1).back().tick, lastBar);
    EXPECT_GE(listing.notes(2).back().tick, lastBar);
}

TEST(ExampleScores, FrereJacquesIsARoundOfFourStaggeredVoices) {
    TempDir dir;
    const Listing listing = convertExample(dir, "frere-jacques-round");
    ASSERT_EQ(listing.trackCount(), 5u);
    const unsigned long twoBars = 2 * 4 * kQuarter;
    // The voices enter two bars apart, on the F of their own octave.
    struct Entry {
        unsigned long tick;
        int key;
    };
    const Entry entries[] = {{0, 65}, {twoBars, 65}, {2 * twoBars, 53}, {3 * twoBars, 41}};
    std::vector<int> firstPass;
    for (int voice = 0; voice < 4; ++voice) {
        SCOPED_TRACE("voice " + std::to_string(voice + 1));
        const std::vector<Note> notes = listing.notes(voice + 1);
        ASSERT_EQ(notes.size(), 64u); // 32 notes, sung twice
        EXPECT_EQ(notes.front().tick, entries[voice].tick);
        EXPECT_EQ(notes.front().key, entries[voice].key);
        EXPECT_EQ(notes.front().channel, voice);
        // The second time through is the first one again, and each voice
        // ends sixteen bars after its entry.
        const std::vector<int> keys = listing.keys(voice + 1);
        EXPECT_EQ(std::vector<int>(keys.begin(), keys.begin() + 32),
                  std::vector<int>(keys.begin() + 32, keys.end()));
        EXPECT_EQ(notes[32].tick - notes[0].tick, 4 * twoBars);
        EXPECT_EQ(listing.lastTick(voice + 1) - entries[voice].tick, 8 * twoBars);
        // Each voice sings the tune at one pitch, octaves apart.
        std::vector<int> pitch(keys.begin(), keys.begin() + 32);
        for (int& key : pitch) {
            key -= entries[voice].key;
        }
        if (voice == 0) {
            firstPass = pitch;
        } else {
            EXPECT_EQ(pitch, firstPass);
        }
    }
    EXPECT_TRUE(listing.has(1, "meta type=0x05 text \"Fre-\""));
    EXPECT_TRUE(listing.has(1, "key-signature -1 major"));
}

TEST(ExampleScores, GreensleevesSlowsDownInBothVoicesAndEndsOnATiedNote) {
    TempDir dir;
    const Listing listing = convertExample(dir, "greensleeves");
    ASSERT_EQ(listing.trackCount(), 4u);
    // The first sequence holds the tempo steps and no note.
    EXPECT_TRUE(listing.notes(1).empty());
    EXPECT_EQ(listing.tickOf(1, "tempo 625000"), 0); // 1/4=96
    EXPECT_TRUE(listing.has(1, "time-signature 3/4 24 8"));
    EXPECT_TRUE(listing.has(1, "key-signature 0 minor"));
    // The ritardando starts with bar 29, after the upbeat and 28 bars.
    const unsigned long bar = 3 * kQuarter;
    EXPECT_EQ(listing.tickOf(1, "tempo 666666"), static_cast<long>(kQuarter + 28 * bar));
    EXPECT_EQ(listing.tickOf(1, "tempo 909090"), static_cast<long>(kQuarter + 30 * bar));
    // The melody begins on the upbeat a1, then c2; the guitar after it.
    const std::vector<Note> melody = listing.notes(2);
    const std::vector<Note> guitar = listing.notes(3);
    ASSERT_GE(melody.size(), 2u);
    ASSERT_GE(guitar.size(), 1u);
    EXPECT_EQ(melody[0].key, 69);
    EXPECT_EQ(melody[0].tick, 0u);
    EXPECT_EQ(melody[1].key, 72);
    EXPECT_EQ(melody[1].tick, kQuarter);
    EXPECT_EQ(guitar[0].key, 45);
    EXPECT_EQ(guitar[0].tick, kQuarter);
    // Both voices reach their last two bars together; the melody holds its
    // last note through both as one tied note and ends at the written end.
    const unsigned long lastTwoBars = kQuarter + 30 * bar;
    EXPECT_EQ(melody.back().tick, lastTwoBars);
    EXPECT_EQ(guitar.back().tick, lastTwoBars);
    EXPECT_EQ(melody.back().key, 69);
    EXPECT_EQ(listing.lastTickOf(2, "meta type=0x01 text \"tie\""),
              static_cast<long>(lastTwoBars + bar));
    const std::vector<Note> melodyOff = listing.notes(2, "note-off");
    ASSERT_FALSE(melodyOff.empty());
    EXPECT_EQ(melodyOff.back().tick, lastTwoBars + 2 * bar);
    // The diminuendo ends at the intensity 0.4.
    EXPECT_EQ(melodyOff.back().velocity, 50);
}

TEST(ExampleScores, TheMinuetPlaysItsOrnamentsWithinTheBeat) {
    TempDir dir;
    const Listing listing = convertExample(dir, "minuet-in-g");
    ASSERT_EQ(listing.trackCount(), 3u);
    const unsigned long bar = 3 * kQuarter;
    const std::vector<Note> treble = listing.notes(1);
    const std::vector<Note> bass = listing.notes(2);
    // Every ornament note is heard: 76 notes in the treble and 29 in the
    // bass, each part played twice.
    ASSERT_EQ(treble.size(), 152u);
    ASSERT_EQ(bass.size(), 58u);
    // The mordent on the first d2: d2 c2 d2, each of the decoration's notes
    // an eighth of the quarter note.
    ASSERT_GE(treble.size(), 4u);
    EXPECT_EQ(treble[0].key, 74);
    EXPECT_EQ(treble[0].tick, 0u);
    EXPECT_EQ(treble[1].key, 72);
    EXPECT_EQ(treble[1].tick, kQuarter / 8);
    EXPECT_EQ(treble[2].key, 74);
    EXPECT_EQ(treble[2].tick, kQuarter / 4);
    EXPECT_EQ(treble[3].key, 67); // g1 on the second beat, in time
    EXPECT_EQ(treble[3].tick, kQuarter);
    // The trill of bar 8: h1 a1 three times, then the main note a1, all on
    // the dotted half note's own time.
    const unsigned long trill = 7 * bar;
    const unsigned long step = bar / 8;
    auto first =
        std::find_if(treble.begin(), treble.end(), [](const Note& n) { return n.tick >= trill; });
    ASSERT_GE(treble.end() - first, 8);
    const int trillKeys[] = {71, 69, 71, 69, 71, 69, 69};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(first[i].key, trillKeys[i]) << "trill note " << i;
        EXPECT_EQ(first[i].tick, trill + i * step) << "trill note " << i;
    }
    EXPECT_EQ(first[7].tick, trill + bar); // bar 9 starts in time
    // The repeat is written out in both parts, which end together after
    // twice sixteen bars.
    EXPECT_EQ(listing.lastTick(1), 32 * bar);
    EXPECT_EQ(listing.lastTick(2), 32 * bar);
    EXPECT_EQ(listing.tickOf(1, "meta type=0x01 text \"\\\\repearEnd\""),
              static_cast<long>(16 * bar));
    EXPECT_EQ(listing.tickOf(2, "meta type=0x01 text \"\\\\repearEnd\""),
              static_cast<long>(16 * bar));
    EXPECT_EQ(bass[0].key, 55);
    EXPECT_EQ(bass[1].key, 59);
    EXPECT_EQ(bass[2].key, 62);
    EXPECT_EQ(bass[2].tick, 0u);
}

TEST(ExampleScores, KorobeinikiRunsFasterTheThirdTime) {
    TempDir dir;
    const Listing listing = convertExample(dir, "korobeiniki");
    ASSERT_EQ(listing.trackCount(), 3u);
    EXPECT_EQ(listing.tickOf(1, "tempo 500000"), 0); // 1/4=120
    const std::vector<Note> notes = listing.notes(2);
    // 37 notes twice at tempo, 34 accelerating, then the last bar: two
    // notes and a half note struck eight times in sixteenths.
    ASSERT_EQ(notes.size(), 37u * 2 + 34 + 2 + 8);
    // Written in octave 2 and brought down an octave by \oct<-1>.
    EXPECT_EQ(notes[0].key, 64);
    EXPECT_EQ(notes[1].key, 59);
    EXPECT_EQ(notes[0].channel, 1);
    const unsigned long bar = 4 * kQuarter;
    // The repeat is exact; the third time through starts after 16 bars.
    for (int i = 0; i < 37; ++i) {
        EXPECT_EQ(notes[i].key, notes[i + 37].key);
        EXPECT_EQ(notes[i + 37].tick - notes[i].tick, 8 * bar);
    }
    for (int i = 0; i < 34; ++i) {
        EXPECT_EQ(notes[i].key, notes[i + 74].key);
    }
    EXPECT_EQ(notes[74].tick, 16 * bar);
    // The accelerando shortens the seven bars under it and ends at 1/4=168.
    const long target = listing.tickOf(2, "tempo 357142");
    ASSERT_GT(target, 0);
    EXPECT_LT(static_cast<unsigned long>(target), 16 * bar + 7 * bar * 9 / 10);
    for (int i = 75; i < 74 + 34; ++i) {
        EXPECT_LT(notes[i].tick - notes[i - 1].tick, notes[i - 74].tick - notes[i - 75].tick)
            << "note " << i << " is not faster than the first time";
    }
    // The last half note is held by the fermata and struck again and again.
    const std::vector<Note> tremolo(notes.end() - 8, notes.end());
    for (const Note& n : tremolo) {
        EXPECT_EQ(n.key, 57);
    }
}

TEST(ExampleScores, LondonBridgeHasItsDrumsOnTheDrumChannel) {
    TempDir dir;
    const Listing listing = convertExample(dir, "london-bridge");
    ASSERT_EQ(listing.trackCount(), 5u);
    const unsigned long bar = 4 * kQuarter;
    const std::vector<Note> recorder = listing.notes(2);
    const std::vector<Note> bass = listing.notes(3);
    const std::vector<Note> drums = listing.notes(4);
    ASSERT_EQ(recorder.size(), 24u);
    ASSERT_EQ(bass.size(), 17u);
    ASSERT_GE(drums.size(), 11u);
    // Every drum is struck on channel 9 and is one of the four drums named.
    for (const Note& n : drums) {
        EXPECT_EQ(n.channel, 9);
        EXPECT_TRUE(n.key == 36 || n.key == 38 || n.key == 42 || n.key == 49) << n.key;
    }
    EXPECT_TRUE(listing.has(4, "program ch=9 prog=0"));
    // One bar of hi-hat quarters counts in; the tune starts on the second
    // bar with g2, a dotted quarter before the eighth a2.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(drums[i].tick, i * kQuarter);
        EXPECT_EQ(drums[i].key, 42);
    }
    EXPECT_EQ(recorder[0].tick, bar);
    EXPECT_EQ(recorder[0].key, 79);
    EXPECT_EQ(recorder[1].tick, bar + 3 * kQuarter / 2);
    EXPECT_EQ(recorder[1].key, 81);
    EXPECT_EQ(bass[0].tick, bar);
    EXPECT_EQ(bass[0].key, 36);
    // The fill before the last bar: six snare strokes in triplet eighths on
    // beats three and four, then bass drum and crash cymbal on the last bar.
    const Note crash = drums.back();
    EXPECT_EQ(crash.key, 49);
    EXPECT_EQ(crash.tick, 8 * bar);
    const std::vector<Note> fill(drums.end() - 8, drums.end() - 2);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(fill[i].key, 38);
        EXPECT_EQ(fill[i].tick, 7 * bar + 2 * kQuarter + i * kQuarter / 3) << "stroke " << i;
    }
    // The three parts reach the last bar together.
    EXPECT_EQ(recorder.back().tick, 8 * bar + kQuarter);
    EXPECT_EQ(bass.back().tick, 8 * bar + 2 * kQuarter);
}

TEST(GuideScores, ATieNeverLeavesANoteSounding) {
    // The guide asks for ties over notes of one pitch. Written over a chord
    // or over two pitches, the tie must still end every note it started:
    // a note without its note-off keeps sounding in a player for ever.
    struct Case {
        const char* score;
        std::vector<int> keys; // every key written is struck once
    };
    const Case cases[] = {
        {"[ \\tie( {c, e} {c, e} ) d ]", {60, 64, 62}},
        {"[ \\tie( c d ) e ]", {60, 62, 64}},
    };
    for (const Case& c : cases) {
        const char* score = c.score;
        SCOPED_TRACE(score);
        TempDir dir;
        testsupport::writeFile(dir.file("tie.tsn"), score);
        const RunResult r = testsupport::run(testsupport::tsn2midiBinary(), {"tie"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const RunResult dump =
            testsupport::run(testsupport::mididumpBinary(), {dir.file("tie.mid")}, dir.path());
        ASSERT_EQ(dump.status, 0);
        const Listing listing = parseListing(dump.out);
        ASSERT_EQ(listing.trackCount(), 2u);
        EXPECT_EQ(listing.keys(1), c.keys);
        EXPECT_EQ(listing.notes(1).size(), listing.notes(1, "note-off").size());
        const RunResult check = testsupport::run(testsupport::mididumpBinary(),
                                                 {"--check", dir.file("tie.mid")}, dir.path());
        EXPECT_EQ(check.out, "clean\n") << "every note ends before its key is struck again";
    }
}

TEST(ExampleScores, TheBluesSwingsAndPlaysItsMotifsOnEveryChord) {
    TempDir dir;
    const Listing listing = convertExample(dir, "blues-in-f");
    ASSERT_EQ(listing.trackCount(), 5u);
    const unsigned long bar = 4 * kQuarter;
    const std::vector<Note> sax = listing.notes(2);
    const std::vector<Note> bass = listing.notes(3);
    const std::vector<Note> drums = listing.notes(4);
    // Swung eighths: the second of each pair starts two thirds into the beat.
    ASSERT_GE(sax.size(), 3u);
    EXPECT_EQ(sax[1].tick, 2 * kQuarter / 3);
    EXPECT_EQ(sax[2].tick, kQuarter);
    // The bass riff, eight eighths a bar, is played up a fourth on B flat in
    // bar 5 and up a fifth on C in bar 9.
    ASSERT_EQ(bass.size(), 8u * 10 + 5);
    EXPECT_EQ(bass[0].key, 41);
    EXPECT_EQ(bass[4 * 8].key, 46);
    EXPECT_EQ(bass[4 * 8].tick, 4 * bar);
    EXPECT_EQ(bass[8 * 8].key, 48);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(bass[4 * 8 + i].key - bass[i].key, 5) << "riff note " << i;
    // The lick of bar 1 (six notes, then three in bar 2, six in bar 3 and
    // one in bar 4) comes back a fourth higher in bar 5.
    ASSERT_GT(sax.size(), 16u);
    EXPECT_EQ(sax[16].key, sax[0].key + 5);
    EXPECT_EQ(sax[16].tick, 4 * bar);
    // Every voice ends with the chorus: the last bar starts after eleven.
    EXPECT_EQ(sax.back().tick, 11 * bar);
    EXPECT_EQ(bass.back().tick, 11 * bar);
    EXPECT_EQ(drums.back().tick, 11 * bar);
    for (const Note& n : drums)
        EXPECT_EQ(n.channel, 9);

    // The same music as a single-track file.
    const RunResult r =
        testsupport::run(testsupport::tsn2midiBinary(), {"-0", "blues-in-f"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const RunResult dump =
        testsupport::run(testsupport::mididumpBinary(), {dir.file("blues-in-f.mid")}, dir.path());
    const Listing merged = parseListing(dump.out);
    ASSERT_EQ(merged.trackCount(), 1u);
    EXPECT_EQ(merged.notes(0).size(), sax.size() + bass.size() + drums.size());
}

TEST(ExampleScores, TheClarinetPartIsWrittenAWholeToneAboveItsSound) {
    TempDir dir;
    const Listing listing = convertExample(dir, "amazing-grace-clarinet");
    ASSERT_EQ(listing.trackCount(), 4u);
    // Written e1 a1 cis2 a1 (the clarinettist's A major) sounds d g h g.
    const std::vector<int> keys = listing.keys(2);
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(std::vector<int>(keys.begin(), keys.begin() + 4), (std::vector<int>{62, 67, 71, 67}));
    // The key signature is the sounding one, and the piano plays in it:
    // the clarinet closes on G over the piano's G major chord.
    EXPECT_TRUE(listing.has(1, "key-signature 1 major"));
    EXPECT_EQ(keys.back(), 67);
    const std::vector<int> piano = listing.keys(3);
    ASSERT_GE(piano.size(), 4u);
    EXPECT_EQ(std::vector<int>(piano.end() - 4, piano.end()), (std::vector<int>{43, 50, 55, 59}));
    EXPECT_EQ(listing.notes(2).back().tick, listing.notes(3).back().tick);
}
