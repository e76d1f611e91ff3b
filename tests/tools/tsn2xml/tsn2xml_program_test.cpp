// The tsn2xml program end to end, run for real in a temporary directory:
// the file it writes, its options, and that it treats a bad score exactly
// as tsn2midi does.
#include "support/MidiBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using testsupport::readFile;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

RunResult tsn2xml(const TempDir& dir, const std::vector<std::string>& args) {
    return testsupport::run(TSN2XML_BIN, args, dir.path(), {20, 0});
}

// What a run printed after its banner, its configuration line and the line
// that names the files: the messages about the score and the end.
std::string messages(const std::string& out) {
    const std::size_t at = out.find("' ... \n");
    return at == std::string::npos ? out : out.substr(at + 7);
}

} // namespace

TEST(Tsn2xmlProgram, WritesSongMusicxmlOrTheNameGiven) {
    TempDir dir;
    writeFile(dir.file("song.tsn"), "[ \\title<\"Song\"> c d e f | g/1 ]\n");
    RunResult r = tsn2xml(dir, {"song"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("converting 'song.tsn' to 'song.musicxml'"), std::string::npos);
    const std::string xml = readFile(dir.file("song.musicxml"));
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u);
    EXPECT_NE(xml.find("<score-partwise version=\"4.0\">"), std::string::npos);
    EXPECT_NE(xml.find("<work-title>Song</work-title>"), std::string::npos);
    EXPECT_EQ(xml.substr(xml.size() - 18), "</score-partwise>\n");
    EXPECT_FALSE(testsupport::fileExists(dir.file("song.mid")));

    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-o", "other.musicxml", "song.tsn"}, {"-oother.musicxml", "song"}}) {
        r = tsn2xml(dir, args);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(readFile(dir.file("other.musicxml")), xml);
        std::remove(dir.file("other.musicxml").c_str());
    }
    r = tsn2xml(dir, {"-o", "song"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("option -o needs a file name"), std::string::npos);
}

TEST(Tsn2xmlProgram, HelpNamesTheOptions) {
    TempDir dir;
    for (const char* ask : {"--help", "-h"}) {
        const RunResult r = tsn2xml(dir, {ask});
        EXPECT_EQ(r.status, 0);
        for (const char* option : {"-o <file>", "-c<configfile>", "<filename>.musicxml"})
            EXPECT_NE(r.out.find(option), std::string::npos) << ask << " " << option;
    }
}

TEST(Tsn2xmlProgram, BadScoresEndAsInTsn2midi) {
    struct Case {
        const char* name;
        const char* score; // nullptr: no file
    };
    const Case cases[] = {
        {"syntax", "[ c d e ) ]\n"},
        {"missing", nullptr},
        {"key", "[ c50 ]\n"},
        {"unknown", "[ \\nosuchtag c h3 ]\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (c.score)
            writeFile(dir.file(std::string(c.name) + ".tsn"), c.score);
        const RunResult xml = tsn2xml(dir, {c.name});
        const RunResult midi = testsupport::run(TSN2MIDI_BIN, {c.name}, dir.path(), {20, 0});
        EXPECT_EQ(xml.status, midi.status) << c.name;
        EXPECT_EQ(messages(xml.out), messages(midi.out)) << c.name;
        EXPECT_EQ(xml.err, midi.err) << c.name; // the warnings, once each
        // A file is written exactly when tsn2midi writes one.
        EXPECT_EQ(testsupport::fileExists(dir.file(std::string(c.name) + ".musicxml")),
                  testsupport::fileExists(dir.file(std::string(c.name) + ".mid")))
            << c.name;
    }
}

TEST(Tsn2xmlProgram, TheExpandersWarningsAreSaidOnce) {
    TempDir dir;
    writeFile(dir.file("song.tsn"),
              "[ \\repeatBegin c \\repeatBegin d \\repeatEnd e \\repeatEnd f ]\n");
    const RunResult r = tsn2xml(dir, {"song"});
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string all = r.out + r.err;
    const std::string said = "\\repeatBegin inside a repeat";
    const std::size_t first = all.find(said);
    ASSERT_NE(first, std::string::npos) << all;
    EXPECT_EQ(all.find(said, first + 1), std::string::npos) << all;
    // The page's own: the repeats are written out.
    EXPECT_NE(r.err.find("written out"), std::string::npos) << r.err;
}

TEST(Tsn2xmlProgram, TheLayoutTagsItWritesAreNotUnsupported) {
    TempDir dir;
    writeFile(dir.file("song.tsn"),
              "[ \\clef<\"bass\"> \\beam( c/8 d ) \\stemsUp e/4 \\bar<\"||\"> \\doubleBar "
              "\\tactus f ]\n");
    const RunResult xml = tsn2xml(dir, {"song"});
    const RunResult midi = testsupport::run(TSN2MIDI_BIN, {"song"}, dir.path(), {20, 0});
    EXPECT_EQ(xml.status, 0) << xml.out << xml.err;
    EXPECT_EQ(midi.status, 0) << midi.out << midi.err;
    // tsn2midi throws them all away; the page shows all but \tactus.
    EXPECT_EQ(xml.err, "Unsupported tag: \\tactus\n");
    for (const char* tag : {"\\clef", "\\beam", "\\stemsUp", "\\bar", "\\doubleBar", "\\tactus"})
        EXPECT_NE(midi.err.find(std::string("Unsupported tag: ") + tag + "\n"), std::string::npos)
            << tag << midi.err;
}

TEST(Tsn2xmlProgram, AFailedWriteLeavesTheFileBefore) {
    TempDir dir;
    writeFile(dir.file("song.tsn"), "[ c d e ) ]\n");
    writeFile(dir.file("song.musicxml"), "my sheet music");
    // A score that cannot be read at all writes nothing.
    RunResult r = tsn2xml(dir, {"-o", "song.musicxml", "nothere"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readFile(dir.file("song.musicxml")), "my sheet music");
    // An output that cannot be created is said, with tsn2midi's words.
    testsupport::writeFile(dir.file("ok.tsn"), "[ c ]\n");
    r = tsn2xml(dir, {"-o", "no/such/dir/ok.musicxml", "ok"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Error while processing (ID: 1)"), std::string::npos) << r.out;
    // No temporary file is left behind.
    EXPECT_FALSE(testsupport::fileExists(dir.file("no")));
}

TEST(Tsn2xmlProgram, MidiBackToSheetMusic) {
    // midi2tsn song.mid && tsn2xml song: a MIDI file becomes sheet music.
    using namespace miditest;
    TempDir dir;
    writeTracks(dir.file("song.mid"), 1, 480,
                {track({on(0, 0, 60), off(480, 0, 60), on(0, 0, 64), off(480, 0, 64), on(0, 0, 67),
                        off(960, 0, 67)})});
    RunResult r = testsupport::run(MIDI2TSN_BIN, {"song.mid"}, dir.path(), {20, 0});
    ASSERT_EQ(r.status, 0) << r.err;
    r = tsn2xml(dir, {"song"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string xml = readFile(dir.file("song.musicxml"));
    for (const char* step : {"<step>C</step>", "<step>E</step>", "<step>G</step>"})
        EXPECT_NE(xml.find(step), std::string::npos) << step;
    EXPECT_NE(xml.find("<type>half</type>"), std::string::npos);
}
