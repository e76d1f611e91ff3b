// One conversion leaves nothing behind for the next: a score converted before
// and after conversions that end half-way (an Exception from a tag or a note,
// the scanner's FatalError, a syntax error, a parser stack overflow, a score
// left inside open ranges and comments) gives the same bytes, the same log
// and the same reader messages both times.
#include "base/Exception.h"
#include "base/Fatal.h"
#include "front/ScoreFile.h"
#include "io/ByteFileIO.h"
#include "io/TextFileIO.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;

// Every kind of state a conversion keeps: the octave and durations handed
// on, the intensity carried from sequence to sequence, the channel cursor,
// ties, ornaments waiting for their main note, tremolo, ramps with their
// marks, repeats, articulations, octave shifts and pitch bend, and a
// reader message whose line and column show the scanner's counters.
const char* const kScoreA = R"({
  [ c d/8 e. \title<"A"> \intens<"p", 0.4> \tempo<"x", "1/4=90"> \meter<"3/4"> \key<"E&">
    \tie( f/4 f ) \trill( d e ) c/4 \grace<16>( h ) c \mord( d ) e
    ! \trem<16>( c/2 ) \cresc<"", 0.9>( c/4 d e ) \accel<"", "1/4=140">( f g a )
    \repeatBegin<3> c d \repeatEnd \fermata( e ) \cue( f ) \stacc( g a )
    \accent( h ) \oct<1>( c ) \alter<0.5>( d ) \staff<1, 4, 9> e \instr<"p", "MIDI 5">
  ],
  [ \crescBegin c d \crescEnd<"", 0.7> \ritBegin e f \ritEnd<"", "1/8=100"> \t<"la"> g ],
  [ \trill( d ) ]
})";

struct Conversion {
    std::vector<unsigned char> bytes; // the MIDI file, empty when none was made
    std::string log;
    std::string out; // the reader's messages
    std::string failure;
};

struct Settings : TranslationSettings {
    uint16_t division = 480;
};

Conversion convert(const TempDir& dir, const std::string& score, Settings settings = Settings()) {
    const std::string input = dir.file("score.tsn");
    const std::string output = dir.file("score.mid");
    const std::string logName = dir.file("score.log");
    testsupport::writeFile(input, score);
    Conversion c;
    testing::internal::CaptureStdout();
    try {
        TextFileIO log(MString(logName.c_str()), FileIO::write);
        Midi midi = ScoreFile(MString(input.c_str())).toMidi(settings.division, settings, &log);
        log.close();
        MotorolaFileIO file(MString(output.c_str()), FileIO::write);
        file << midi;
        file.close();
        c.bytes = testsupport::readBytes(output);
    } catch (const Exception& e) {
        c.failure = "Exception " + std::to_string(e.id());
    } catch (const FatalError& e) {
        c.failure = e.message();
    }
    c.out = testing::internal::GetCapturedStdout();
    c.log = testsupport::readFile(logName);
    return c;
}

struct Hostile {
    const char* what;
    std::string score;
    std::string failure; // what the conversion must end with ("" for none)
};

std::vector<Hostile> hostileScores() {
    const std::string longName(20000, 'x');
    std::string deep = "[ ";
    for (int i = 0; i < 40; ++i) {
        deep += "\\t<\"x\">( ";
    }
    deep += "c";
    return {
        {"a missing argument deep inside open ranges",
         "{ [ c3 d/16 \\staff<1, 5, 3> \\intens<\"f\", 1.0> \\tie( c \\trill( d e ) "
         "\\cresc<\"\", 1.0>( c \\accelBegin d \\repeatBegin e \\grace( f ) \\trem( g*2 "
         "\\fermata( \\cue( \\oct<2>( \\alter<1>( a \\intens ) ) ) ) ) ) ) ] }",
         "Exception 1111"},
        {"a key out of range", "[ \\tie( c d \\trem<32>( e*3 \\oct<20> c ) ) ]", "Exception 12"},
        {"a crescendo beyond full loudness, failing half-way through its ramp",
         "[ c \\cresc<\"\", 3.0>( c d e f g ) ]", "Exception 13"},
        {"a token too long for the scanner",
         "{ [ c2 \\tie( d \\trill( e ) \\stacc( " + longName + " ) ) ] }",
         "fatal error - scanner input buffer overflow"},
        {"a syntax error inside ranges", "[ \\tie( c \\trill( d ] ]", ""},
        {"a parser stack overflow", deep, ""},
        {"an ornament without a main note and an open comment", "{ [ \\trill( d e ) ], [ c (* open",
         ""},
    };
}

TEST(Reentrancy, AConversionAfterAFailedOneGivesTheSameResult) {
    TempDir dir;
    const Conversion first = convert(dir, kScoreA);
    ASSERT_EQ(first.failure, "");
    ASSERT_FALSE(first.bytes.empty());
    ASSERT_NE(first.out.find("Unknown character"), std::string::npos)
        << "the score shows the scanner's position in a message";

    Settings other;
    other.division = 7;
    other.defaultTempo = 3;
    other.defaultIntensity = 0.2f;
    other.multipleTempi = 1;
    Dynamic f;
    f.name = MString("f");
    f.intensity = 0.1f;
    other.dynamics.push_back(f);
    for (int& c : other.channelUsage) {
        c = 0;
    }
    other.channelUsage[5] = 1;

    for (const Hostile& b : hostileScores()) {
        SCOPED_TRACE(b.what);
        for (bool otherSettings : {false, true}) {
            const Conversion hostile = convert(dir, b.score, otherSettings ? other : Settings());
            EXPECT_EQ(hostile.failure, b.failure);
            const Conversion again = convert(dir, kScoreA);
            EXPECT_EQ(again.failure, "");
            EXPECT_TRUE(again.bytes == first.bytes) << "the MIDI file differs";
            EXPECT_EQ(again.log, first.log);
            EXPECT_EQ(again.out, first.out);
        }
    }
}

} // namespace
