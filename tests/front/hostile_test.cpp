// Hostile scores through the real tsn2midi binary: each must end in bounded
// time, either with a file whose cost is proportional to its size, or with a
// clear message and a failed run, without first trying to allocate what it
// cannot write. Odd bytes in the input (carriage returns, Ctrl-Z, bytes
// above 127, NUL) behave as the notation's reading rules say.
#include "io/ByteFileIO.h"
#include "midi/Midi.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using testsupport::fileExists;
using testsupport::readBytes;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
// Sanitizer and debug builds run many times slower, and the sanitizers need
// more address space than any limit would leave.
constexpr double kSlowdown = 15.0;
constexpr unsigned long long kAddressSpace = 0;
#else
constexpr double kSlowdown = 1.0;
// Far more than any of these conversions needs, far less than what the
// refused outputs would take.
constexpr unsigned long long kAddressSpace = 1ull << 30;
#endif

struct Outcome {
    RunResult run;
    std::string dir;
};

// Converts score (as song.tsn) with the options; the run must take no more
// than seconds of processor time (scaled for slow builds). Processor time,
// not time on the clock, so that other work on the machine does not count.
Outcome convert(const TempDir& dir, const std::string& score, double seconds,
                std::vector<std::string> options = {}) {
    writeFile(dir.file("song.tsn"), score);
    options.push_back("song");
    testsupport::RunLimits limits;
    limits.cpuSeconds = static_cast<unsigned>(seconds * kSlowdown) + 5;
    limits.addressSpaceBytes = kAddressSpace;
    Outcome o;
    o.run = testsupport::run(testsupport::tsn2midiBinary(), options, dir.path(), limits);
    o.dir = dir.path();
    EXPECT_LE(o.run.cpuSeconds, seconds * kSlowdown) << "the conversion takes too long";
    return o;
}

Midi readMidi(const std::string& path) {
    Midi m;
    MotorolaFileIO file(MString(path.c_str()), FileIO::read);
    file >> m;
    return m;
}

std::string repeated(const std::string& piece, size_t times) {
    std::string s;
    s.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) {
        s += piece;
    }
    return s;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A refused output: a failed run with the reason on the log (standard
// error) and the error line of the conversion, and no file.
void expectRefused(const Outcome& o, const std::string& logMessage) {
    EXPECT_EQ(o.run.status, 1);
    EXPECT_TRUE(contains(o.run.out, "Error while processing (ID: 10) \n")) << o.run.out;
    if (!logMessage.empty()) {
        EXPECT_TRUE(contains(o.run.err, logMessage)) << o.run.err;
    }
    EXPECT_FALSE(fileExists(o.dir + "/song.mid"));
}

TEST(Hostile, TremoloWithATinyStepCostsTimeInProportionToItsOutput) {
    // A step of 36 ticks over a note of 9216000: a cut and a re-strike at
    // every step but the note's own end, 255999 of them.
    TempDir dir;
    const Outcome o = convert(dir, "[ \\trem<256000>( c*1000 ) ]", 5);
    ASSERT_EQ(o.run.status, 0) << o.run.out << o.run.err;
    const Midi m = readMidi(dir.file("song.mid"));
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1].size(), 2u + 2u * 255999u);
}

TEST(Hostile, OutputsBeyondWhatATrackCanHoldAreRefusedBeforeTheyAreMade) {
    struct Case {
        const char* what;
        std::string score;
        const char* log;
    };
    const std::vector<Case> cases = {
        // One-tick steps over a note of 2^28 - 1 ticks: 2^29 events.
        {"a tremolo", "[ \\trem<268434432>( c*29127 ) ]", "Track too large for a MIDI file\n"},
        // A pattern of one tick repeated over a note of 230400000 ticks.
        {"a trill", "[ \\trill<11520>( d ) c*20000 ]", "Track too large for a MIDI file\n"},
        {"a repeat count of a billion", "[ \\repeatBegin<1000000000> c \\repeatEnd ]",
         "Repeat count too large: the repeated section would not fit into a MIDI track\n"},
        // 300000 copies of a text of 16000 bytes: more than 2^32 bytes.
        {"a chunk of more than 4 GB",
         "[ \\repeatBegin<300000> \\t<\"" + std::string(16000, 'x') + "\"> \\repeatEnd ]",
         "Repeat count too large: the repeated section would not fit into a MIDI track\n"},
        // 140000 copies of 16000 bytes: a chunk a track could count, but a
        // file of more than 2^31 bytes, beyond the 32-bit signed positions
        // the file is written with.
        {"a file of more than 2 GB",
         "[ \\repeatBegin<140000> \\t<\"" + std::string(16000, 'x') + "\"> \\repeatEnd ]",
         "Repeat count too large: the repeated section would not fit into a MIDI track\n"},
        // Fewer events than a track can hold, but more than the 2^26 a
        // conversion keeps in memory (some 5 GB).
        {"a repeat count of twenty million", "[ \\repeatBegin<20000000> c d \\repeatEnd ]",
         "Repeat count too large: the repeated section would not fit into a MIDI track\n"},
        {"a tremolo of fifty million cuts", "[ \\trem<49996800>( c*5425 ) ]",
         "Score too large: more than 67108864 events\n"},
        // Lengths and distances beyond what a delta time can state.
        {"a note of 2^31 whole notes", "[ c*2147483647 ]", ""},
        {"a rest of 2^31 whole notes", "[ _*2147483647 c ]", ""},
        {"a tremolo over such a note", "[ \\trem<2147483647>( c*2147483647 ) ]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        expectRefused(convert(dir, c.score, 2), c.log);
    }
}

TEST(Hostile, MoreSequencesThanAFileCanCountAreRefusedUnlessMergedIntoOneTrack) {
    const std::string score = "{" + repeated("[c],", 69999) + "[c]}";
    TempDir dir;
    expectRefused(convert(dir, score, 10), "");

    const Outcome merged = convert(dir, score, 10, {"-0"});
    ASSERT_EQ(merged.run.status, 0) << merged.run.out;
    const Midi m = readMidi(dir.file("song.mid"));
    EXPECT_EQ(m.format(), 0);
    ASSERT_EQ(m.size(), 1u);
    // The tempo track's events (the tempo; for each of the 16 channels the
    // pitch-bend range's two controllers and a centred bend), then a note-on
    // and a note-off for each sequence.
    EXPECT_EQ(m[0].size(), 1u + 16u * 3u + 2u * 70000u);
}

TEST(Hostile, DeepNestingEndsWithTheParserStackOverflow) {
    auto nested = [](size_t depth) {
        return "[ " + repeated("\\cue(", depth) + "c" + repeated(")", depth) + " ]";
    };
    TempDir dir;
    const Outcome fits = convert(dir, nested(35), 2);
    EXPECT_EQ(fits.run.status, 0);
    EXPECT_FALSE(contains(fits.run.out, "ERROR"));
    for (size_t depth : {36, 100000}) {
        const Outcome o = convert(dir, nested(depth), 2);
        EXPECT_EQ(o.run.status, 1);
        EXPECT_TRUE(contains(o.run.out, "\nERROR: parser stack overflow (line 1, char "));
    }
    // Comments nest without a stack: a million open ones simply end the input.
    const Outcome comments = convert(dir, "[ c ] " + repeated("(*", 1000000), 2);
    EXPECT_EQ(comments.run.status, 0);
    EXPECT_FALSE(contains(comments.run.out, "ERROR"));
}

TEST(Hostile, TokensOfTheBufferSizeAreFatalAndShorterOnesAreRead) {
    struct Case {
        const char* what;
        std::string fits;
        std::string tooLong;
    };
    // A token of 16383 characters does not fit into the scanner's buffer.
    const std::vector<Case> cases = {
        {"a name", std::string(16382, 'x'), std::string(16383, 'x')},
        {"a number", "\\x<" + std::string(16382, '7') + ">",
         "\\x<" + std::string(16383, '7') + ">"},
        {"a tag name", "\\" + std::string(16381, 'T'), "\\" + std::string(16382, 'T')},
        {"a string", "\\t<\"" + std::string(16380, 's') + "\">",
         "\\t<\"" + std::string(16381, 's') + "\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Outcome fits = convert(dir, "[ " + c.fits + " ]", 2);
        EXPECT_EQ(fits.run.status, 0) << fits.run.out << fits.run.err;
        EXPECT_TRUE(fileExists(dir.file("song.mid")));

        TempDir other;
        const Outcome fatal = convert(other, "[ c " + c.tooLong + " d ]", 2);
        EXPECT_EQ(fatal.run.status, 1);
        EXPECT_EQ(fatal.run.err, "fatal error - scanner input buffer overflow\n");
        EXPECT_FALSE(fileExists(other.file("song.mid")));
    }
}

TEST(Hostile, AScoreThatCannotBeReadIsFatal) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("song.tsn"));
    testsupport::RunLimits limits;
    limits.cpuSeconds = 10;
    const RunResult r =
        testsupport::run(testsupport::tsn2midiBinary(), {"song"}, dir.path(), limits);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "read() in flex scanner failed\n");
    EXPECT_FALSE(fileExists(dir.file("song.mid")));
}

TEST(Hostile, OneLineOfHalfAMillionNotesConvertsInLinearTime) {
    TempDir dir;
    const Outcome o = convert(dir, "[ " + repeated("c ", 500000) + "]", 3);
    ASSERT_EQ(o.run.status, 0);
    const Midi m = readMidi(dir.file("song.mid"));
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1].size(), 1000000u);
}

// The bytes of song.mid and the reader's messages for a score.
struct Converted {
    std::vector<unsigned char> bytes;
    std::string out;
    int status = -1;
};

Converted converted(const std::string& score) {
    TempDir dir;
    const Outcome o = convert(dir, score, 2);
    Converted c;
    c.status = o.run.status;
    c.out = o.run.out;
    if (fileExists(dir.file("song.mid"))) {
        c.bytes = readBytes(dir.file("song.mid"));
    }
    return c;
}

TEST(Hostile, OddBytesAreReadAsTheNotationSays) {
    const std::string plain = "[ c d\n e\n\n f ]\n";
    const Converted reference = converted(plain);
    ASSERT_EQ(reference.status, 0);
    ASSERT_FALSE(reference.bytes.empty());

    // Carriage returns are removed wherever they stand.
    const Converted crlf = converted("[ c d\r\n e\r\n\r\n f\r ]\r\n");
    EXPECT_EQ(crlf.status, 0);
    EXPECT_TRUE(crlf.bytes == reference.bytes);
    EXPECT_EQ(crlf.out, reference.out);

    // Ctrl-Z ends the input: what follows it is never read.
    const Converted endsEarly = converted(plain + "\x1a" + "garbage ] [ \\intens ]");
    EXPECT_EQ(endsEarly.status, 0);
    EXPECT_TRUE(endsEarly.bytes == reference.bytes);
    const Converted cut = converted("[ c d\n e\n\x1a\n f ]\n");
    EXPECT_EQ(cut.status, 1);
    EXPECT_TRUE(contains(cut.out, "\nERROR: parse error (line 3, char "));
    EXPECT_FALSE(cut.bytes.empty()) << "what was read before is still written";

    // Bytes above 127 and NUL are unknown characters, reported and skipped.
    const std::string odd = std::string("[ c \x80 d\n e\xff\n\n f ") + '\0' + " ]\n" + '\0';
    const Converted skipped = converted(odd);
    EXPECT_EQ(skipped.status, 0);
    EXPECT_TRUE(skipped.bytes == reference.bytes);
    EXPECT_TRUE(contains(skipped.out, "\nERROR: Unknown character (line 1, char 4)\n"))
        << skipped.out;
    size_t reports = 0;
    for (size_t at = skipped.out.find("Unknown character"); at != std::string::npos;
         at = skipped.out.find("Unknown character", at + 1)) {
        ++reports;
    }
    EXPECT_EQ(reports, 4u);
}

} // namespace
