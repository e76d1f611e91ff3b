// What a newcomer reads after a typical mistake: the message the program has
// always printed, unchanged, followed by a hint line in plain words or by a
// warning with the place; and silence for scores that are right.
#include "front/FrontTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// These two texts frame the messages of a run, and messagesOf() cuts standard output at them, so
// they have to match the program's wording to the letter. The first one names the song, which is
// why convert() has to keep the name "song".
const std::string& kConverting = fronttest::kConvertingSong;
const std::string& kDone = fronttest::kDone;

// Standard output between the "converting" line and "... done.".
std::string messagesOf(const std::string& out) {
    // The opening frame is searched from the front and the closing one from the back, so a message
    // that happens to contain either text does not shorten the part between them.
    const std::size_t start = out.find(kConverting);
    const std::size_t end = out.rfind(kDone);
    // Without both frames in order there is nothing to cut. The whole output is returned instead,
    // so the caller's comparison fails and prints everything the run said.
    if (start == std::string::npos || end == std::string::npos || end < start) {
        return out;
    }
    // The second argument of substr is a length, not an end position: with the frame at 0, 20
    // characters long, and the closing line at 50, it takes 30 characters from position 20.
    return out.substr(start + kConverting.size(), end - start - kConverting.size());
}

// The score is stored as song.tsn, but the program is given the bare name after the options.
// Everything stays in dir, so the caller can look at song.mid afterwards; a second call with the
// same dir replaces the score.
RunResult convert(const TempDir& dir, const std::string& score,
                  const std::vector<std::string>& options = {}) {
    writeFile(dir.file("song.tsn"), score);
    std::vector<std::string> args = options;
    args.push_back("song");
    return testsupport::run(testsupport::tsn2midiBinary(), args, dir.path());
}

} // namespace

TEST(Messages, TypicalMistakesKeepTheirMessageAndGetAHint) {
    struct Case {
        const char* what;
        std::string score;
        std::string out; // standard output between "converting" and "done"
        std::string log; // standard error
        int status;
    };
    const std::vector<Case> cases = {
        {"a chord left open", "[ c d e {e, g ]\n",
         "\nERROR: parse error (line 1, char 15)\n"
         "  found ']' but the chord opened at line 1, char 9 is still open: close it with '}'\n",
         "", 1},
        {"a range left open three lines up", "[ c \\slur( d e\n  f g\n  a h ]\n",
         "\nERROR: parse error (line 3, char 8)\n"
         "  found ']' but the range opened at line 1, char 10 is still open: close it with ')'\n",
         "", 1},
        {"a comment left open at the end", "[ c d (* to do:\n more ]\n",
         "\nERROR: parse error (line 3, char 1)\n"
         "  found the end of the file but the comment opened at line 1, char 7 is still open: "
         "close it with '*)'\n",
         "", 1},
        {"a sequence left open", "[ c d e",
         "\nERROR: parse error (line 1, char 7)\n"
         "  found the end of the file but the sequence opened at line 1, char 1 is still open: "
         "close it with ']'\n",
         "", 1},
        {"arguments without a comma", "[ \\tempo<\"Allegro\" \"1/4=120\"> c ]",
         "\nERROR: parse error (line 1, char 28)\n"
         "  found the text \"1/4=120\" where '>' was expected (in the argument list opened at "
         "line 1, char 9): separate the arguments with ','\n",
         "", 1},
        // A closer of the innermost bracket that comes too early is not
        // missing: what should stand before it is.
        {"a chord ending in a comma", "[ { c, } ]",
         "\nERROR: parse error (line 1, char 8)\n"
         "  found '}' where a note name was expected (in the chord opened at line 1, char 3)\n",
         "", 1},
        {"arguments ending in a comma", "[ \\tempo<\"x\",> c ]",
         "\nERROR: parse error (line 1, char 14)\n"
         "  found '>' where an argument was expected (in the argument list opened at line 1, "
         "char 9)\n",
         "", 1},
        {"a German flat name", "[ c es g ]",
         "\nERROR: Unknown notename, replaced by rest. (line 1, char 8)\n"
         "  'es' at line 1, char 5 is not a note name: did you mean 'e&'?\n",
         "", 0},
        // Four messages, as always, and one hint for the run.
        {"upper-case note names", "[ C D E F ]",
         "\nERROR: Unknown character (line 1, char 2)\n"
         "  'C' is not a note name: note names are written in lower case (c, not C)\n"
         "\nERROR: Unknown character (line 1, char 4)\n"
         "\nERROR: Unknown character (line 1, char 6)\n"
         "\nERROR: Unknown character (line 1, char 8)\n",
         "", 0},
        // A character of several bytes is one message at its first byte; the
        // columns go on counting bytes.
        {"characters of several bytes", "[ c \xF0\x9D\x84\x9E \xC3\xA9\xFF d\xC2\xA0x ]",
         "\nERROR: Unknown character (line 1, char 4)\n"
         "  '\xF0\x9D\x84\x9E' (U+1D11E) means nothing in a score: remove it\n"
         "\nERROR: Unknown character (line 1, char 9)\n"
         "\nERROR: Unknown character (line 1, char 11)\n"
         "\nERROR: Unknown character (line 1, char 14)\n"
         "  '\xC2\xA0' (U+00A0) means nothing in a score: remove it\n"
         "\nERROR: Unknown notename, replaced by rest. (line 1, char 19)\n"
         "  'x' at line 1, char 17 is not a note name: notes are c d e f g a h (or b), cis dis "
         "fis gis ais, do re mi fa sol la si (or ti), with # and & for sharps and flats; _ is a "
         "rest\n",
         "", 0},
        // A byte-order mark before the text is no character: every place is
        // as without it. Anywhere else it is one.
        {"a byte-order mark at the start", "\xEF\xBB\xBF[ c x ]\n",
         "\nERROR: Unknown notename, replaced by rest. (line 1, char 7)\n"
         "  'x' at line 1, char 5 is not a note name: notes are c d e f g a h (or b), cis dis fis "
         "gis ais, do re mi fa sol la si (or ti), with # and & for sharps and flats; _ is a rest\n",
         "", 0},
        {"a byte-order mark inside", "[ c \xEF\xBB\xBF d ]",
         "\nERROR: Unknown character (line 1, char 4)\n"
         "  '\xEF\xBB\xBF' (U+FEFF) means nothing in a score: remove it\n",
         "", 0},
        {"a misspelt tag", "[ c \\tempp<\"Fast\"> d ]", "",
         "WARING unknown tag: \\tempp\n"
         "  at line 1, char 5: did you mean \\tempo?\n",
         0},
        {"a misspelt tag of the extensions", "[ \\transpse<2> c ]", "",
         "WARING unknown tag: \\transpse\n"
         "  at line 1, char 3: did you mean \\transpose?\n",
         0},
        {"a number where a text belongs", "[ \\tempo<\"Allegro\", 120> c ]", "",
         "Warning: argument 2 of \\tempo should be a text in double quotes, not the whole number "
         "120 (line 1, char 3)\n"
         "  it is read as the empty text: a tempo is a text with its note value, \"1/4=120\"\n",
         0},
        {"a dynamic nobody defined", "[ \\intens<\"f\"> c ]", "",
         "Warning: the dynamic 'f' of \\intens is not defined: the intensity stays 0.80 "
         "(line 1, char 3)\n"
         "  no dynamics are defined: define it with a line such as -sdf,0.7 in tsn2midi.cfg "
         "(examples/dynamics.cfg has ppp to fff)\n",
         0},
        {"a program without MIDI", "[ \\instr<\"Flute\",\"73\"> c ]", "",
         "Warning: the instrument 'Flute' names its program as '73', not as \"MIDI n\": program "
         "0 is chosen (line 1, char 3)\n"
         "  write the General MIDI program number after \"MIDI \": "
         "\\instr<\"Flute\", \"MIDI 73\">\n",
         0},
        {"a bar too long", "[ \\meter<\"3/4\"> c/2. | d/2 e/4 f | g/2. ]", "",
         "Warning: bar 2 lasts 4/4, but the meter 3/4 makes a bar of 3/4 (closed at line 1, "
         "char 34)\n"
         "  there is a note too many, or a note is too long\n",
         0},
        // A chord after a bar line starts the next bar.
        {"a bar too short before a chord", "[ \\meter<\"2/4\"> c/4 d | e/4 | {c/4, e} d | f/2 ]",
         "",
         "Warning: bar 2 lasts 1/4, but the meter 2/4 makes a bar of 2/4 (closed at line 1, "
         "char 29)\n"
         "  a note or rest is missing, or a note is too short\n",
         0},
        // The meter changes from the bar it stands in; bars of several
        // whole bars (a long rest) are right.
        {"a meter change and a bar too short after it",
         "[ \\meter<\"4/4\"> c/1 | \\meter<\"3/4\"> d/2. | _*3/2 | e/2 | f/2. ]", "",
         "Warning: bar 4 lasts 2/4, but the meter 3/4 makes a bar of 3/4 (closed at line 1, "
         "char 56)\n"
         "  a note or rest is missing, or a note is too short\n",
         0},
        {"voices that drift apart",
         "{ [ \\meter<\"2/4\"> c/4 d | e/2 | f/2 ],\n  [ c/4 d | e/2 | f/4 ] }", "",
         "Warning: the voices do not end together: sequence 1 ends at 3/2 (in whole notes), "
         "sequence 2 at 5/4, not a whole number of bars before\n"
         "  voices drift apart where a bar is too long or too short; the bar warnings above show "
         "where\n",
         0},
        {"an ornament without its main note", "[ \\trill( d ) \\mord( c ) e ]", "",
         "Ornament '\\trill' has no main note before '\\mord': it is dropped\n"
         "  at line 1, char 15: an ornament decorates the note after its range: write that note "
         "before \\mord\n",
         0},
        {"a note against the key signature, told once", "[ \\key<\"D\"> d e f g a h c d ]", "",
         "Warning: f is played as written, without the sharp that the key signature of D has "
         "(line 1, char 17)\n"
         "  \\key only writes the key signature into the file; notes sound as written: write f# "
         "to play the sharp (this is said once per score)\n",
         0},
        // An f# anywhere shows that the f in D is meant; the key of F has its
        // own note to tell, which a sharp does not excuse.
        {"a note against the key signature after another key's",
         "[ \\key<\"D\"> f f# \\key<\"F\"> c# h ]", "",
         "Warning: h is played as written, without the flat that the key signature of F has "
         "(line 1, char 31)\n"
         "  \\key only writes the key signature into the file; notes sound as written: write h& "
         "to play the flat (this is said once per score)\n",
         0},
        {"a score time that runs out of range",
         "[ c/3 c/7 c/11 c/13 c/17 c/19 c/23 c/29 c/31 d/4 e f g ]",
         "\nERROR: Score time out of range, time not advanced. (line 1, char 46)\n"
         "  the exact time after this note needs a fraction too fine to keep, so the notes from "
         "here on fall together: use simpler tuplets (fewer different divisions such as /7, /11 "
         "and /13 in one sequence)\n"
         "\nERROR: Score time out of range, time not advanced. (line 1, char 50)\n"
         "\nERROR: Score time out of range, time not advanced. (line 1, char 52)\n"
         "\nERROR: Score time out of range, time not advanced. (line 1, char 54)\n"
         "\nERROR: Score time out of range, time not advanced. (line 1, char 56)\n",
         "", 1},
        // Scores that are right say nothing.
        {"an upbeat and a short last bar",
         "[ \\meter<\"3/4\"> \\key<\"G\"> d/4 | g/2 a/4 | h/2 c2/4 | d/2 ]", "", "", 0},
        // A score that writes a note the key alters with its sign, before or
        // after the natural one, knows that notes sound as written.
        {"the key's sharp written after a natural", "[ \\key<\"D\"> d e f g a h c# d ]", "", "", 0},
        {"the key's flat written before a natural", "[ \\key<\"F\"> h&/4 a g h | c2/1 ]", "", "",
         0},
        {"no bar lines, so no bar checks", "[ \\meter<\"3/4\"> c/4 d e f g/2 a/1 ]", "", "", 0},
        {"a modal tune without accidentals",
         "[ \\meter<\"4/4\"> d/4 e f g | a/2 h/4 a | g f e/2 | d/1 ]", "", "", 0},
        {"ornament notes take no time of the bar",
         "[ \\meter<\"2/4\"> \\mord( d/32 c ) d/4 e | f/2 ]", "", "", 0},
        // Whole bars between two bar lines keep the voices together.
        {"a bar line left out", "[ \\meter<\"2/4\"> c/4 d e f | g/2 ]", "", "", 0},
        {"voices of a round end whole bars apart",
         "{ [ \\meter<\"2/4\"> c/4 d | e/2 ], [ _/2 | c/4 d | e/2 ] }", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const RunResult r = convert(dir, c.score);
        EXPECT_EQ(messagesOf(r.out), c.out);
        EXPECT_EQ(r.err, c.log);
        EXPECT_EQ(r.status, c.status);
        // Every one of them, even a failed run, writes what it read.
        EXPECT_TRUE(testsupport::fileExists(dir.file("song.mid")));
    }
}

TEST(Messages, AFloodOfOneKindIsCutAfterAHundredAndCounted) {
    TempDir dir;
    // 150 unknown characters, then a note name that is none.
    const RunResult r = convert(dir, std::string(150, '\0') + "[ xy ]");
    // The text begins with the newline that precedes the first message. The hint check below
    // therefore looks for a newline from index 1 on, which finds the end of that message and not
    // its start.
    const std::string out = messagesOf(r.out);
    std::size_t shown = 0;
    // Counts the messages actually printed. The closing line with the total has no "ERROR: " in
    // front of the words and so is not counted.
    for (std::size_t at = out.find("ERROR: Unknown character"); at != std::string::npos;
         at = out.find("ERROR: Unknown character", at + 1)) {
        ++shown;
    }
    EXPECT_EQ(shown, 100u);
    // The hint stays with the first message; the other kind is not cut; the
    // count comes at the end.
    EXPECT_EQ(out.find("  the byte 0x00 means nothing"), out.find("\n", 1) + 1);
    // The limit applies to each kind separately: this message comes after 150 of the other kind
    // and still has to appear.
    EXPECT_NE(out.find("ERROR: Unknown notename"), std::string::npos);
    // 150 unknown characters less the 100 shown leave 50.
    const std::string count = "\n50 more messages \"Unknown character\" were not shown\n";
    // This has to stop the test: with a shorter output the subtraction below would wrap around and
    // substr would throw.
    ASSERT_GE(out.size(), count.size());
    EXPECT_EQ(out.substr(out.size() - count.size()), count);
}

TEST(Messages, AScoreTooLargeToReadIsRefused) {
    if (!std::filesystem::exists("/dev/zero")) {
        GTEST_SKIP() << "no endless device";
    }
    TempDir dir;
    // Known contents show whether a refused run touched the earlier output: truncating it or
    // writing a new one would both change them.
    writeFile(dir.file("song.mid"), "earlier");
    // An endless device takes the place of a huge file without filling the disk, and the run ends
    // only if reading stops at the limit. convert() cannot be used here because it would write the
    // score through this link.
    std::filesystem::create_symlink("/dev/zero", dir.file("song.tsn"));
    const RunResult r = testsupport::run(testsupport::tsn2midiBinary(), {"song"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(messagesOf(r.out), "\nERROR: Score file too large, not read (line 1, char 0)\n"
                                 "  a score file may hold at most 268435456 bytes (256 MB): is "
                                 "this file really a score?\n");
    // The earlier output stays as it was.
    EXPECT_EQ(testsupport::readFile(dir.file("song.mid")), "earlier");
}

TEST(Messages, TooManySequencesForOneFileAreNamedAsSuch) {
    // With the tempo track, 65,535 sequences make one track too many.
    std::string score = "{";
    // Empty sequences keep the run short but still count as tracks: 65,535 of them and the tempo
    // track make 65,536, one more than the 16-bit track count of a MIDI header can state.
    for (int i = 0; i < 65535; ++i) {
        score += i == 0 ? "[]" : ",[]";
    }
    score += "}";
    TempDir dir;
    RunResult r = convert(dir, score);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(messagesOf(r.out), "Error while processing (ID: 10) \n"
                                 "  the score has too many sequences for one MIDI file (at most "
                                 "65,535 tracks: the tempo track and 65,534 sequences); -0 "
                                 "writes them all into one track\n");
    // One track holds them all.
    r = convert(dir, score, {"-0"});
    EXPECT_EQ(r.status, 0);
}

TEST(Messages, TheReadyDynamicsMakeEveryUsualMarkingWork) {
    // The program runs inside the scratch directory, so the configuration is named by its path in
    // the source tree.
    const std::string config = testsupport::sourceDir() + "/examples/dynamics.cfg";
    // The guide shows the file as it is.
    const std::string guide = testsupport::readFile(testsupport::sourceDir() + "/docs/tsn.md");
    // The guide has to hold the file byte for byte between its code fences, so a change to either
    // one must be made in both.
    EXPECT_NE(guide.find("```\n" + testsupport::readFile(config) + "```\n"), std::string::npos);
    TempDir dir;
    // Eight markings from soft to loud, each followed by one note, so the velocities read back
    // below stand in the same order.
    const RunResult r = convert(dir,
                                "[ \\intens<\"ppp\"> c \\intens<\"pp\"> c \\intens<\"p\"> c "
                                "\\intens<\"mp\"> c \\intens<\"mf\"> c \\intens<\"f\"> c "
                                "\\intens<\"ff\"> c \\intens<\"fff\"> c ]",
                                {"-c" + config});
    EXPECT_EQ(r.status, 0);
    // A dynamic without a definition would be warned about here, so an empty log means all eight
    // were found.
    EXPECT_EQ(r.err, "");
    const RunResult dump =
        testsupport::run(testsupport::mididumpBinary(), {dir.file("song.mid")}, dir.path());
    // 127 x intensity x the default factor 1.0 for the velocity.
    std::string velocities;
    // Collects the text from behind "vel=" to the end of the line for each note-on: with "vel=" at
    // 100 and the newline at 106, two characters are taken from 104. A space follows every number,
    // the last one too.
    for (std::size_t at = dump.out.find("note-on"); at != std::string::npos;
         at = dump.out.find("note-on", at + 1)) {
        const std::size_t vel = dump.out.find("vel=", at);
        velocities += dump.out.substr(vel + 4, dump.out.find('\n', vel) - vel - 4) + " ";
    }
    // One number for each note, rising throughout, so no two markings sound alike. Changing a
    // value in dynamics.cfg can change this line.
    EXPECT_EQ(velocities, "12 25 44 63 82 101 120 127 ");
}
