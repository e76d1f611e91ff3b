// The tsn2midi program end to end: what it prints, which files it reads and
// writes and how it ends, run as the real binary in a scratch directory.
#include "front/Tsn2midi.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testsupport::fileExists;
using testsupport::readBytes;
using testsupport::readFile;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Defined ahead of kBanner, which is built from it: namespace-scope strings in one source file are
// initialized from top to bottom. guideNamedBy also searches for this text, newline included, to
// find the line that follows.
const std::string kGuideIntro = "more about the tesra music notation in the guide:\n";
// The program in its build folder names the copy of the guide there.
const std::string kBanner =
    "\nTSN2MIDI v1.0 \n\n"
    "(c) 2024 by the tsn2midi developers, part of the TSN tools\n" +
    kGuideIntro + std::filesystem::path(testsupport::tsn2midiBinary()).parent_path().string() +
    "/docs/tsn.md\n\n";

// Compared whole with standard output after the banner, so spelling, column spacing and the blanks
// before some line ends all count. A change to the program's help text has to be made here
// character for character.
const std::string kHelp =
    "description:\n"
    "  converts TSN (tesra music notation) files to MIDI\n\n"
    "call syntax:\n"
    "  tsn2midi [options] <filename>\n"
    "  tsn2midi [options] <filename>.tsn\n"
    "  -> creates file <filename>.mid from <filename>.tsn\n"
    "\n"
    " options: -help                 -> displays this information\n"
    "          -l<logfile>           -> set logfile (stderr)\n"
    "          -c<configfile>        -> set configfile\n"
    "          -0                    -> save as MIDI format 0 \n"
    "                                   intead of MIDI format 1 \n"
    "          -s<register>          -> set register\n"
    "            q<quater per minute> - default tempo (100)\n"
    "            t<ticks per quater>  - ticks per quater for delay (64*9*5)\n"
    "            i<intensity>         - default intensity [0.0 ... 1.0] (0.8)\n"
    "            c<use>,<channel>     - use: t - uese channel \n"
    "                                        f - dont uese channel (10) \n"
    "            m                    - allow multipel tempi \n"
    "            d<name>,<intensity>  - set dynamic [any text],[0.0 ... 1.0] \n"
    "            f<factor>            - factor to multiply for default (0.8)\n"
    "            s<factor>            - factor to multiply for staccato (0.5)\n"
    "            l<factor>            - factor to multiply for slur (1.0)\n"
    "            e<factor>            - factor to multiply for tenuto (0.95)\n"
    "            r<factor>            - factor to multiply for fermata (2.0)\n"
    "            a<factor>            - factor to multiply for accent (1.1)\n"
    "            z<factor>            - factor to multiply for marcato (1.2)\n"
    "\n";

// Expected between the banner and the conversion line when the directory holds no tsn2midi.cfg and
// no option has "c" as its second character; such an option suppresses this line as well as the
// reading of the file.
const std::string kNoConfig = "no configfile 'tsn2midi.cfg' fond!\n";
const std::string kReadingDefault = "reading configfile: tsn2midi.cfg\n";
// Ends failed runs too: it is expected after an input that cannot be opened, an output that cannot
// be created and a translation that fails. Runs stopped while their options are read do not reach
// it.
const std::string kDone = "... done.\n\n";
// The leading newline leaves an empty line after the conversion line, which already ends in one.
const std::string kNotOpened = "\nERROR: Could not open file (line 1, char 0)\n";
// A short score that converts without complaint.
const std::string kScore = "[ c/4 d/4 ]\n";

// The names appear as the program derives them from its argument, without the scratch directory,
// and the blank before the newline is part of the expected text.
std::string converting(const std::string& input, const std::string& output) {
    return "converting '" + input + "' to '" + output + "' ... \n";
}

// The scratch directory is the working directory of the run, so relative names in the arguments
// and the default tsn2midi.cfg are looked up there and tests do not see each other's files.
RunResult tsn2midi(const TempDir& dir, const std::vector<std::string>& args) {
    return testsupport::run(testsupport::tsn2midiBinary(), args, dir.path());
}

// Looks at the header alone: a 4-byte tag, a 4-byte length and three 16-bit fields make 14 bytes.
// The size is tested first, so begin() + 4 stays inside the data; the tracks behind the header are
// not examined.
bool isMidiFile(const std::string& path) {
    const std::vector<unsigned char> bytes = readBytes(path);
    return bytes.size() >= 14 && std::string(bytes.begin(), bytes.begin() + 4) == "MThd";
}

// A 16-bit field of the header of a MIDI file (-1 without a header): the
// format at offset 8, the number of tracks at 10, the division at 12.
int headerField(const std::string& path, size_t offset) {
    const std::vector<unsigned char> bytes = readBytes(path);
    // MIDI files store the high byte first, and << binds tighter than |, so the bytes 11 and 64
    // give 11 * 256 + 64 = 2880. The largest offset in use is 12, whose second byte is the last
    // one the size check guarantees.
    return bytes.size() < 14 ? -1 : bytes[offset] << 8 | bytes[offset + 1];
}

int formatOf(const std::string& path) {
    return headerField(path, 8);
}
// In format 1 the count includes the tempo track, so a score with one sequence gives 2.
int trackCountOf(const std::string& path) {
    return headerField(path, 10);
}
int divisionOf(const std::string& path) {
    return headerField(path, 12);
}

// Names of files, folders and links directly in the directory, without descending. Comparing the
// whole set shows that a run left nothing extra behind, a temporary file for example, which a
// check for single names would miss.
std::set<std::string> entriesOf(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

} // namespace

TEST(Tsn2midiHelp, IsPrintedWithoutArgumentsOrForAHelpOptionFirst) {
    // What follows the help option must not matter: "-x" gets no "unknown option" line and "song"
    // is not converted. The spelling does matter, since the table of file names below has a lone
    // "-H" taken as a file name.
    const std::vector<std::vector<std::string>> requests = {
        {}, {"-h", "song"}, {"/h"}, {"-help", "-x", "song"}, {"/help"}, {"-?"}, {"/?", "song"}};
    for (const auto& args : requests) {
        TempDir dir;
        // With a score that could be converted, a missing song.mid shows that no conversion was
        // tried, not that there was no input.
        writeFile(dir.file("song.tsn"), kScore);
        // The configuration file is not even read for the help.
        writeFile(dir.file("tsn2midi.cfg"), "-x\n");
        const RunResult result = tsn2midi(dir, args);
        EXPECT_EQ(result.status, 0);
        // Equality also rules out a line about the configuration file, although one lies in the
        // directory.
        EXPECT_EQ(result.out, kBanner + kHelp);
        EXPECT_EQ(result.err, "");
        EXPECT_FALSE(fileExists(dir.file("song.mid")));
    }
}

// The line after the banner's invitation: where the program says the guide is.
std::string guideNamedBy(const std::string& program, const TempDir& dir) {
    // Without arguments the program prints banner and help and converts nothing, so it can be run
    // here just for its guide line.
    const std::string out = testsupport::run(program, {}, dir.path()).out;
    const size_t start = out.find(kGuideIntro);
    if (start == std::string::npos) {
        // Not a path, so the caller's comparison fails with a readable text instead of an
        // exception from substr.
        return "(no guide line)";
    }
    const size_t from = start + kGuideIntro.size();
    return out.substr(from, out.find('\n', from) - from);
}

// Tries three surroundings for the same binary: its build folder, an installed tree and a lone
// copy. The working directory is the same scratch folder each time, so differences in the answer
// come from where the binary lies.
TEST(Tsn2midiBanner, NamesTheGuideWhereItIs) {
    // Run from its build folder: the copy of the guide the build put there.
    const std::string buildFolder =
        std::filesystem::path(testsupport::tsn2midiBinary()).parent_path().string();
    // The copies below lie in the build folder too, so that a cross build
    // runs them under its emulator as it runs its programs; neither has the
    // docs beside it.
    TempDir dir(buildFolder);
    const std::string built = guideNamedBy(testsupport::tsn2midiBinary(), dir);
    EXPECT_EQ(built, buildFolder + "/docs/tsn.md");
    // The path must lead to a guide with the same text as the one in the sources, so an outdated
    // copy in the build folder fails here.
    EXPECT_EQ(readFile(built), readFile(testsupport::sourceDir() + "/docs/tsn.md"));

    // An installation put anywhere (a package unpacked, an install moved).
    const std::string top = dir.file("opt/tsn");
    // Both folders have to exist before the copy and the write below, as copy_file does not create
    // parent folders. The bin and share folders stand side by side under top, the layout from
    // which the guide is to be found.
    std::filesystem::create_directories(top + "/bin");
    std::filesystem::create_directories(top + "/share/doc/tsn2midi/docs");
    // copy_file takes the permission bits along, so the copy can be executed without a chmod.
    std::filesystem::copy_file(testsupport::tsn2midiBinary(), top + "/bin/tsn2midi");
    writeFile(top + "/share/doc/tsn2midi/docs/tsn.md", "# the guide\n");
    EXPECT_EQ(guideNamedBy(top + "/bin/tsn2midi", dir), top + "/share/doc/tsn2midi/docs/tsn.md");

    // Copied alone: a guide that is there, or where the sources keep it.
    std::filesystem::copy_file(testsupport::tsn2midiBinary(), dir.file("tsn2midi"));
    const std::string alone = guideNamedBy(dir.file("tsn2midi"), dir);
    // Which answer comes depends on the machine the test runs on, so both are accepted, but an
    // absolute path has to name a file that exists. For an empty string alone[0] is the null
    // character, and the test fails without reading out of bounds.
    EXPECT_TRUE(alone == "docs/tsn.md in the tsn2midi sources" ||
                (alone[0] == '/' && fileExists(alone)))
        << alone;
}

TEST(Tsn2midiFileNames, AreDerivedFromTheLastArgument) {
    struct Case {
        std::string argument, input, output;
    };
    // An argument with ".tsn" somewhere after its first character is opened as it stands, and the
    // output name is the part before the last ".tsn" plus ".mid": "a.tsn.tsn" gives "a.tsn.mid",
    // and "x.tsn.txt" loses ".txt" as well. Any other argument gets ".tsn" appended for the input
    // and ".mid" for the output.
    const std::vector<Case> cases = {
        {"song", "song.tsn", "song.mid"},
        {"song.tsn", "song.tsn", "song.mid"},
        {"a.tsn.tsn", "a.tsn.tsn", "a.tsn.mid"},
        {"x.tsn.txt", "x.tsn.txt", "x.mid"},
        // The only ".tsn" stands at the very start and does not count.
        {".tsn", ".tsn.tsn", ".tsn.mid"},
        // A single argument is always the file name.
        {"-0", "-0.tsn", "-0.mid"},
        {"-H", "-H.tsn", "-H.mid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        TempDir dir;
        // Only the expected input exists, so a wrongly derived name makes the run fail instead of
        // converting some other file.
        writeFile(dir.file(c.input), kScore);
        const RunResult result = tsn2midi(dir, {c.argument});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, kBanner + kNoConfig + converting(c.input, c.output) + kDone);
        EXPECT_TRUE(isMidiFile(dir.file(c.output)));
    }
}

// A help option counts in first place only. Here "song" stands where options are expected and is
// reported as unknown, while "-h" as the last argument becomes the name "-h.tsn".
TEST(Tsn2midiFileNames, AHelpOptionAfterTheFileNameIsTheFileName) {
    TempDir dir;
    writeFile(dir.file("-h.tsn"), kScore);
    const RunResult result = tsn2midi(dir, {"song", "-h"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kBanner + kNoConfig + "unknown option: song\n" +
                              converting("-h.tsn", "-h.mid") + kDone);
    EXPECT_TRUE(isMidiFile(dir.file("-h.mid")));
}

TEST(Tsn2midiOptions, UnknownOptionsAreReportedInOrderAndTheRunGoesOn) {
    TempDir dir;
    writeFile(dir.file("song.tsn"), kScore);
    // The empty argument is reported with nothing after the colon, "-s" lacks its register, and
    // channel 16 lies past the last one, 15. "%d" is missing from the expected lines because a
    // leading "%" marks a comment. "-x%s%n" has to come out unchanged, which shows that arguments
    // are not used as a printf format.
    const RunResult result =
        tsn2midi(dir, {"-x", "", "-sx1", "-s", "-sct,16", "%d", "-x%s%n", "song"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kBanner + kNoConfig +
                              "unknown option: -x\nunknown option: \nunknown option: -sx1\n"
                              "unknown option: -s\nunknown option: -sct,16\n"
                              "unknown option: -x%s%n\n" +
                              converting("song.tsn", "song.mid") + kDone);
}

TEST(Tsn2midiOptions, TheLaterOptionWinsAndTheCommandLineBeatsTheDefaultFile) {
    struct Case {
        std::string config; // contents of tsn2midi.cfg, none when empty
        std::vector<std::string> options;
        int division;
    };
    // Without options the division is 64 * 9 * 5 = 2880. The header field has 16 bits, so 70000
    // arrives as 70000 - 65536 = 4464. With both sources present the file is interpreted before
    // the command line: 120, then 90, then 60, and the last one stays.
    const std::vector<Case> cases = {
        {"", {}, 2880},
        {"", {"-st480"}, 480},
        {"", {"-st70000"}, 4464},
        {"", {"-st96", "-st480"}, 480},
        // The first line of the file is interpreted last.
        {"-st90\n-st120\n", {}, 90},
        {"-st90\n-st120\n", {"-st60"}, 60},
        {"% a comment\n-st90\n", {}, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config + " / " + std::to_string(c.options.size()));
        TempDir dir;
        writeFile(dir.file("song.tsn"), kScore);
        // An empty text means no file at all. Writing an empty one would change the printed line,
        // since an empty configuration file is still announced as being read.
        if (!c.config.empty()) {
            writeFile(dir.file("tsn2midi.cfg"), c.config);
        }
        std::vector<std::string> args = c.options;
        args.push_back("song");
        const RunResult result = tsn2midi(dir, args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, kBanner + (c.config.empty() ? kNoConfig : kReadingDefault) +
                                  converting("song.tsn", "song.mid") + kDone);
        EXPECT_EQ(divisionOf(dir.file("song.mid")), c.division);
    }
}

TEST(Tsn2midiOptions, ConfigFilesAreReadWhereTheyAreNamed) {
    struct Case {
        std::vector<std::string> options;
        // The lines expected between the banner and the conversion line, in the order in which the
        // files are opened.
        std::string printed;
        int division;
    };
    const std::string readingA = "reading configfile: A.cfg\n";
    const std::string readingB = "reading configfile: B.cfg\n";
    // An included file takes effect at the place of its "-c". A.cfg is interpreted from its last
    // line up, so it sets 90 and then includes B.cfg, which sets 96. With "-st60" after "-cA.cfg"
    // the division goes 90, 96, 60; with "-st60" before it, 60, 90, 96. "-CB.cfg" shows that the
    // capital letter works too.
    const std::vector<Case> cases = {
        {{"-cA.cfg", "-st60"}, readingA + readingB, 60},
        {{"-st60", "-cA.cfg"}, readingA + readingB, 96},
        {{"-CB.cfg"}, readingB, 96},
        // Any option with "c" as its second character keeps the default
        // file away, a comment too.
        {{"%c"}, "", 2880},
        {{"-cE.cfg"}, "reading configfile: E.cfg\n", 2880},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.front());
        TempDir dir;
        writeFile(dir.file("song.tsn"), kScore);
        // No case expects 240, so reading the default file by mistake would show in the division
        // as well as in the printed lines.
        writeFile(dir.file("tsn2midi.cfg"), "-st240\n");
        writeFile(dir.file("A.cfg"), "-cB.cfg\n-st90\n");
        writeFile(dir.file("B.cfg"), "-st96\n");
        writeFile(dir.file("E.cfg"), "");
        std::vector<std::string> args = c.options;
        args.push_back("song");
        const RunResult result = tsn2midi(dir, args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, kBanner + c.printed + converting("song.tsn", "song.mid") + kDone);
        EXPECT_EQ(divisionOf(dir.file("song.mid")), c.division);
    }
}

TEST(Tsn2midiOptions, AConfigFileThatCannotBeOpenedEndsTheProgram) {
    TempDir dir;
    writeFile(dir.file("song.tsn"), kScore);
    // The run stops at the file it cannot open: "-x" behind it is no longer reported and no
    // conversion line follows. The line about a missing default file is absent too, because a "-c"
    // option is present.
    const RunResult result = tsn2midi(dir, {"-cmissing.cfg", "-x", "song"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              kBanner + "reading configfile: missing.cfg\nError while reading configfile\n");
    EXPECT_FALSE(fileExists(dir.file("song.mid")));
}

TEST(Tsn2midiOptions, AConfigFileIncludingItselfIsRefused) {
    TempDir dir;
    writeFile(dir.file("song.tsn"), kScore);
    // The circle runs through two files, so comparing a file's name with its own lines would not
    // find it; the files still being read have to be remembered.
    writeFile(dir.file("tsn2midi.cfg"), "-cother.cfg\n");
    // The line ends in "\r\n", and the expected message names the file without the carriage
    // return. Left on the name, it would make this a different file that does not exist.
    writeFile(dir.file("other.cfg"), "-ctsn2midi.cfg\r\n");
    const RunResult result = tsn2midi(dir, {"song"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("'tsn2midi.cfg' includes itself"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("converting"), std::string::npos);
    EXPECT_FALSE(fileExists(dir.file("song.mid")));
}

TEST(Tsn2midiOptions, TheLogFileIsCreatedWhenItsOptionIsRead) {
    TempDir dir;
    writeFile(dir.file("song.tsn"), kScore);
    // The old content makes the difference visible between a log that was opened and emptied and
    // one that was not touched.
    writeFile(dir.file("first.log"), "old");
    writeFile(dir.file("tsn2midi.cfg"), "-lfirst.log\n");
    const RunResult result = tsn2midi(dir, {"-lsecond.log", "song"});
    EXPECT_EQ(result.status, 0);
    // The file's line is interpreted first and emptied first.log; the
    // command-line option then replaced it.
    EXPECT_EQ(readFile(dir.file("first.log")), "");
    EXPECT_TRUE(fileExists(dir.file("second.log")));
    // The line break that ends the line in the configuration file must not become part of the log
    // file's name.
    EXPECT_FALSE(fileExists(dir.file("first.log\n")));
}

TEST(Tsn2midiOptions, ALogFileThatCannotBeOpenedEndsTheProgram) {
    TempDir dir;
    writeFile(dir.file("song.tsn"), kScore);
    const RunResult result = tsn2midi(dir, {"-lno/such/dir.log", "song"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("'no/such/dir.log'"), std::string::npos) << result.err;
    // The default configuration file is looked for before "-l" takes effect, hence its line, and
    // the run ends before the conversion is announced.
    EXPECT_EQ(result.out, kBanner + kNoConfig);
    EXPECT_FALSE(fileExists(dir.file("song.mid")));
}

TEST(Tsn2midiOptions, SettingsNoFileCanBeMadeWithAreRefused) {
    // One "-scf" option for each of the channels 0 to 15 leaves none to play on.
    std::vector<std::string> noChannel;
    for (int channel = 0; channel < 16; ++channel) {
        noChannel.push_back("-scf," + std::to_string(channel));
    }
    struct Case {
        std::vector<std::string> options;
        std::string reason; // the option the message on standard error names
    };
    // A value of 65536 keeps its low 16 bits: 0.
    const std::vector<Case> refused = {
        {{"-st0"}, "(-st)"}, {{"-st32768"}, "(-st)"}, {{"-st65536"}, "(-st)"}, {{"-st"}, "(-st)"},
        {{"-sq"}, "(-sq)"},  {{"-sq65536"}, "(-sq)"}, {noChannel, "(-sc)"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.options.front());
        TempDir dir;
        writeFile(dir.file("song.tsn"), kScore);
        std::vector<std::string> args = c.options;
        args.push_back("song");
        const RunResult result = tsn2midi(dir, args);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        // The first line break has to be the last character, so the message is a single line. With
        // empty output both sides would be npos and agree; the check for the reason above catches
        // that case.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
        EXPECT_EQ(result.out, kBanner + kNoConfig);
        EXPECT_FALSE(fileExists(dir.file("song.mid")));
    }
    // The limits themselves are fine.
    TempDir dir;
    writeFile(dir.file("song.tsn"), kScore);
    // Replaces "-scf,15", so that channel 15 is the only one left in use, the fewest a run
    // accepts.
    noChannel.back() = "-sct,15";
    std::vector<std::string> args = noChannel;
    // In a MIDI header the top bit of the division selects a different time format, which makes
    // 32767 the largest number of ticks per quarter. The names and options are appended behind the
    // channel options so that "song" stays last.
    args.insert(args.end(), {"-st32767", "-sq1", "song"});
    const RunResult result = tsn2midi(dir, args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(divisionOf(dir.file("song.mid")), 32767);
}

TEST(Tsn2midiRun, AnInputThatCannotBeOpenedWritesNothing) {
    TempDir dir;
    // An earlier output without a score beside it: the run has to find out that the input is
    // missing before it touches the output.
    writeFile(dir.file("song.mid"), "earlier work");
    const RunResult result = tsn2midi(dir, {"song"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              kBanner + kNoConfig + converting("song.tsn", "song.mid") + kNotOpened + kDone);
    EXPECT_EQ(readFile(dir.file("song.mid")), "earlier work");
    // Neither a song.tsn nor a temporary file may have been created on the way.
    EXPECT_EQ(entriesOf(dir), std::set<std::string>{"song.mid"});
}

TEST(Tsn2midiRun, AScoreReadOnlyInPartKeepsWhatWasTranslated) {
    // The 36 ranges are opened and not closed. The parser's stack has to run out before the
    // missing parentheses are noticed, so the number must stay large enough for that if the
    // grammar or the stack size changes.
    std::string nested;
    for (int i = 0; i < 36; ++i) {
        nested += "\\slur( ";
    }
    struct Case {
        std::string score, message;
        int tracks; // in the file written
    };
    // Two tracks are the tempo track and the one sequence, which is written although its end was
    // not read.
    const std::vector<Case> cases = {
        // The sequence in progress keeps the notes read before the error.
        {"[ c/4 d/4 ", "parse error", 2},
        {"[ c/4 " + nested + "c/4 ]", "parser stack overflow", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message + " " + std::to_string(c.tracks));
        TempDir dir;
        writeFile(dir.file("song.tsn"), c.score);
        const RunResult result = tsn2midi(dir, {"song"});
        // The status reports the failure even though a MIDI file was written, so a caller cannot
        // take the file's existence as success.
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.out.find("\nERROR: " + c.message), std::string::npos) << result.out;
        EXPECT_EQ(result.out.substr(result.out.size() - kDone.size()), kDone);
        EXPECT_EQ(trackCountOf(dir.file("song.mid")), c.tracks);
        EXPECT_EQ(entriesOf(dir), (std::set<std::string>{"song.tsn", "song.mid"}));
    }
}

TEST(Tsn2midiRun, AnOutputThatCannotBeWrittenIsReportedWithId1) {
    TempDir dir;
    writeFile(dir.file("song.tsn"), kScore);
    // A directory under the output's name stops the super-user as well, unlike file permissions,
    // so this test needs no skip.
    std::filesystem::create_directory(dir.file("song.mid"));
    const RunResult result = tsn2midi(dir, {"song"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + kNoConfig + converting("song.tsn", "song.mid") +
                              "Error while processing (ID: 1) \n"
                              "  the output file cannot be created\n" +
                              kDone);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("song.mid")));
    EXPECT_EQ(entriesOf(dir), (std::set<std::string>{"song.tsn", "song.mid"}));
}

TEST(Tsn2midiRun, AReadOnlyEarlierOutputIsNotReplaced) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not bind the super-user";
    }
    TempDir dir;
    writeFile(dir.file("song.tsn"), kScore);
    writeFile(dir.file("song.mid"), "keep me");
    // The directory itself stays writable, and there a rename over the file would succeed despite
    // its mode. The program therefore has to respect the rights of the old file and not just those
    // of the directory.
    chmod(dir.file("song.mid").c_str(), 0444);
    const RunResult result = tsn2midi(dir, {"song"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("Error while processing (ID: 1) \n"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("song.mid")), "keep me");
}

TEST(Tsn2midiRun, ANewOutputReplacesTheOldOneAndALinkStaysALink) {
    TempDir dir;
    writeFile(dir.file("song.tsn"), kScore);
    writeFile(dir.file("real.mid"), "an older version");
    // The target is relative and resolves against the link's own directory. Renaming a new file
    // onto song.mid would replace the link and leave real.mid with its old content, which the
    // checks below would show.
    std::filesystem::create_symlink("real.mid", dir.file("song.mid"));
    const RunResult result = tsn2midi(dir, {"song"});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("song.mid")));
    EXPECT_TRUE(isMidiFile(dir.file("real.mid")));
    EXPECT_EQ(entriesOf(dir), (std::set<std::string>{"song.tsn", "song.mid", "real.mid"}));
}

TEST(Tsn2midiRun, FormatZeroMergesTheTracksBeforeWriting) {
    TempDir dir;
    writeFile(dir.file("song.tsn"), "{ [ c/4 ], [ e/4 ] }\n");
    const RunResult result = tsn2midi(dir, {"-0", "song"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, kBanner + kNoConfig + converting("song.tsn", "song.mid") +
                              "converting to format 0 \n" + kDone);
    EXPECT_EQ(formatOf(dir.file("song.mid")), 0);
    // Format 0 allows a single track, so the tempo track and both sequences have to end up in one.
    EXPECT_EQ(trackCountOf(dir.file("song.mid")), 1);

    // Run in the same directory, so the format 0 file is replaced, and the format of the earlier
    // output has no influence on the new one.
    const RunResult plain = tsn2midi(dir, {"song"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(formatOf(dir.file("song.mid")), 1);
    // The tempo track and one track per sequence.
    EXPECT_EQ(trackCountOf(dir.file("song.mid")), 3);
}

TEST(Tsn2midiRun, AFailedTranslationKeepsTheEarlierOutput) {
    TempDir dir;
    // Octave 7 puts c above the highest MIDI key.
    writeFile(dir.file("song.tsn"), "[ c/4 c7/4 ]\n");
    writeFile(dir.file("song.mid"), "earlier work");
    const RunResult result = tsn2midi(dir, {"song"});
    EXPECT_EQ(result.status, 1);
    // The message gives two places: char 7 is where "c7/4" begins, char 12 is the closing bracket
    // the reader had reached by then. With middle c, c1, at key 60, c7 lies six octaves higher at
    // 60 + 72 = 132, while g6 is 60 + 60 + 7 = 127, the last key allowed.
    EXPECT_EQ(result.out, kBanner + kNoConfig + converting("song.tsn", "song.mid") +
                              "Error while processing (ID: 12) \n"
                              "  a note outside the MIDI key range 0 to 127 at line 1, char 12\n"
                              "  the note 'c7/4' at line 1, char 7: the keys reach from c-4 to "
                              "g6, middle c is c1 (\\oct and \\transpose move them)\n" +
                              kDone);
    EXPECT_EQ(readFile(dir.file("song.mid")), "earlier work");
    EXPECT_EQ(entriesOf(dir), (std::set<std::string>{"song.tsn", "song.mid"}));
}

TEST(Tsn2midiRun, TheTranslationWritesItsMessagesToTheLogStream) {
    // The same text is expected on standard error and in the log file, so both runs below compare
    // against it exactly.
    const std::string message =
        "Missing option for '\\intens<s[,r]>'\n  for example \\intens<\"mf\", 0.65>\n";
    TempDir dir;
    writeFile(dir.file("song.tsn"), "[ \\intens c/4 ]\n");
    // Standard error without -l.
    RunResult result = tsn2midi(dir, {"song"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, message);
    EXPECT_NE(result.out.find("Error while processing (ID: 1111) \n"), std::string::npos);
    EXPECT_FALSE(fileExists(dir.file("song.mid")));

    // A log file named on a line of the default configuration file.
    writeFile(dir.file("tsn2midi.cfg"), "-lrun.log\n");
    result = tsn2midi(dir, {"song"});
    EXPECT_EQ(result.status, 1);
    // With a log file set, the message moves there and is not repeated on standard error.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(dir.file("run.log")), message);
}

TEST(Tsn2midiRun, EverySettingReachesTheTranslation) {
    TempDir dir;
    writeFile(dir.file("song.tsn"),
              "[ c/4 \\stacc(c/4) \\ten(c/4) \\slur(c/4) \\accent(c/4) \\marcato(c/4) "
              "\\intens<\"zz\"> c/4 \\tempo<\"slow\",\"1/4=60\"> c/4 \\fermata(c/4) ]\n");
    // Distinct values for every factor show that each one arrives in its
    // own place; of the two "zz" markings the later one counts.
    const RunResult result = tsn2midi(dir, {"-st1000", "-sq120", "-si0.5", "-sf0.3", "-ss0.2",
                                            "-se0.4", "-sl0.6", "-sa1.4", "-sz1.8", "-sr3",
                                            "-scf,0", "-sm", "-sdzz,0.25", "-sdzz,0.75", "song"});
    // Stops here on failure, since the dump below would have no file to read and would only add
    // misleading differences.
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    // The tempo is stored in microseconds per quarter: 60000000 / 120 = 500000.
    std::string tempoTrack = "       0      0  tempo 500000\n";
    // Three events for each of 16 channels and the tempo make the 49 events of track 0. Channel 0
    // gets its events too, although "-scf,0" keeps notes off it and the sequence plays on channel
    // 1. The value 8192 is the centre of the pitch bend range.
    for (int channel = 0; channel < 16; ++channel) {
        const std::string ch = "ch=" + std::to_string(channel);
        tempoTrack += "       0      0  control " + ch +
                      " ctl=101 val=0\n"
                      "       0      0  control " +
                      ch +
                      " ctl=100 val=0\n"
                      "       0      0  pitch-bend " +
                      ch + " value=8192\n";
    }
    // The first column is the time since the start, the second the distance from the event before:
    // the staccato note starts at 1000, 700 after the note-off at 300. Loudness is cut to a whole
    // number only after all factors: marcato gives 63.5 * 1.8 = 114.3 and so 114, where 63 * 1.8
    // would end at 113. The fermata sounds for 2000 * 3 * 0.3 = 1800 ticks. Nine notes with two
    // events each and two texts make 20 events.
    const std::string expected = "format 1, 2 tracks, division 1000\n"
                                 "track 0: 49 events\n" +
                                 tempoTrack +
                                 "track 1: 20 events\n"
                                 // velocity 127 x 0.5; default length factor 0.3
                                 "       0      0  note-on ch=1 key=60 vel=63\n"
                                 "     300    300  note-off ch=1 key=60 vel=63\n"
                                 // staccato 0.2, tenuto 0.4, slur 0.6
                                 "    1000    700  note-on ch=1 key=60 vel=63\n"
                                 "    1200    200  note-off ch=1 key=60 vel=63\n"
                                 "    2000    800  note-on ch=1 key=60 vel=63\n"
                                 "    2400    400  note-off ch=1 key=60 vel=63\n"
                                 "    3000    600  note-on ch=1 key=60 vel=63\n"
                                 "    3600    600  note-off ch=1 key=60 vel=63\n"
                                 // accent 1.4, marcato 1.8
                                 "    4000    400  note-on ch=1 key=60 vel=88\n"
                                 "    4300    300  note-off ch=1 key=60 vel=88\n"
                                 "    5000    700  note-on ch=1 key=60 vel=114\n"
                                 "    5300    300  note-off ch=1 key=60 vel=114\n"
                                 // "zz" is 0.75
                                 "    6000    700  meta type=0x01 text \"zz\"\n"
                                 "    6000      0  note-on ch=1 key=60 vel=95\n"
                                 "    6300    300  note-off ch=1 key=60 vel=95\n"
                                 // a tempo of its own: half the tempo, twice the ticks
                                 "    7000    700  meta type=0x01 text \"slow\"\n"
                                 "    7000      0  note-on ch=1 key=60 vel=95\n"
                                 "    7600    600  note-off ch=1 key=60 vel=95\n"
                                 // fermata 3: three times the written 2000 ticks
                                 "    9000   1400  note-on ch=1 key=60 vel=95\n"
                                 "   10800   1800  note-off ch=1 key=60 vel=95\n";
    // The file is read back by a separate program and compared as text, so a difference shows up
    // as a readable event line, and the order of events counts as well as their values.
    const RunResult dump =
        testsupport::run(testsupport::mididumpBinary(), {"song.mid"}, dir.path());
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out, expected);
}
