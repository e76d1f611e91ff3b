// The option interpreter in-process: register options into settings, the
// queue order of configuration files and their failures.
#include "front/Options.h"
#include "base/Fatal.h"
#include "front/FrontTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using testsupport::TempDir;
using testsupport::writeFile;

using fronttest::Capture;

namespace {

// Turns the dynamics into name and intensity pairs, which compare with == and which the test
// framework can print. The list keeps its order and its duplicates, so two settings match only
// when the same dynamics were defined in the same sequence.
std::vector<std::pair<std::string, float>> dynamicsOf(const ConversionSettings& s) {
    std::vector<std::pair<std::string, float>> result;
    for (const Dynamic& d : s.dynamics) {
        result.emplace_back(d.name.c_str(), d.intensity);
    }
    return result;
}

// Every setting of a against b, so that a case also shows that nothing else
// changed.
void expectSameSettings(const ConversionSettings& a, const ConversionSettings& b,
                        const std::string& context) {
    // The trace puts the options of the case into each failure message. The checks below are
    // EXPECT, not ASSERT, so one run shows all settings that differ instead of stopping at the
    // first.
    SCOPED_TRACE(context);
    EXPECT_EQ(a.defaultTempo, b.defaultTempo);
    EXPECT_EQ(a.ticksPerQuarterNote, b.ticksPerQuarterNote);
    EXPECT_EQ(a.defaultIntensity, b.defaultIntensity);
    EXPECT_EQ(a.formatZero, b.formatZero);
    // Channels are compared one at a time so that a failure names the channel. An option that hits
    // the wrong channel shows up twice: at the one it missed and at the one it changed.
    for (int c = 0; c < ConversionSettings::channelCount; ++c) {
        EXPECT_EQ(a.channelUsage[c], b.channelUsage[c]) << "channel " << c;
    }
    EXPECT_EQ(a.multipleTempi, b.multipleTempi);
    EXPECT_EQ(dynamicsOf(a), dynamicsOf(b));
    EXPECT_EQ(a.defaultFactor, b.defaultFactor);
    EXPECT_EQ(a.staccatoFactor, b.staccatoFactor);
    EXPECT_EQ(a.slurFactor, b.slurFactor);
    EXPECT_EQ(a.tenutoFactor, b.tenutoFactor);
    EXPECT_EQ(a.fermataFactor, b.fermataFactor);
    EXPECT_EQ(a.accentFactor, b.accentFactor);
    EXPECT_EQ(a.marcatoFactor, b.marcatoFactor);
}

// What one run of the interpreter leaves behind: the settings, the text it printed and the result
// of interpretAll.
struct Outcome {
    ConversionSettings settings;
    std::string printed;
    bool completed = false;
};

// Runs the options, in the order given, on settings that start from their defaults. Each call has
// its own settings and interpreter, so nothing carries over from one case to the next.
Outcome interpret(const std::vector<std::string>& options) {
    Outcome outcome;
    Capture capture;
    // The interpreter changes outcome.settings in place and prints into the capture, so both must
    // exist before it and outlive its run.
    OptionInterpreter interpreter(outcome.settings, capture.file());
    for (const std::string& option : options) {
        interpreter.addCommandLineOption(MString(option.c_str()));
    }
    // Adding an option above only queues it; the settings are read after this call. The captured
    // text is likewise fetched afterwards, or it would miss the messages.
    outcome.completed = interpreter.interpretAll();
    outcome.printed = capture.text();
    // Checked for each caller: a finished run has used up its whole queue, unknown options
    // included.
    EXPECT_TRUE(interpreter.queue().empty());
    return outcome;
}

Dynamic dynamic(const char* name, float intensity) {
    Dynamic d;
    d.name = name;
    d.intensity = intensity;
    return d;
}

} // namespace

TEST(ConversionSettings, Defaults) {
    ConversionSettings s;
    EXPECT_EQ(s.defaultTempo, 100);
    EXPECT_EQ(s.ticksPerQuarterNote, 2880);
    // Exact comparison of floats works here because both sides come from the same float literal;
    // 0.8 without the f would be a double and differ.
    EXPECT_EQ(s.defaultIntensity, 0.8f);
    EXPECT_EQ(s.formatZero, 0);
    for (int c = 0; c < ConversionSettings::channelCount; ++c) {
        // Channel 10 alone starts switched off. That is why the cases below switch on 10 but
        // switch off other channels: the opposite would change nothing and prove nothing.
        EXPECT_EQ(s.channelUsage[c], c == 10 ? 0 : 1) << "channel " << c;
    }
    EXPECT_EQ(s.multipleTempi, 0);
    EXPECT_TRUE(s.dynamics.empty());
    EXPECT_EQ(s.defaultFactor, 0.8f);
    EXPECT_EQ(s.staccatoFactor, 0.5f);
    EXPECT_EQ(s.slurFactor, 1.0f);
    EXPECT_EQ(s.tenutoFactor, 0.95f);
    EXPECT_EQ(s.fermataFactor, 2.0f);
    EXPECT_EQ(s.accentFactor, 1.1f);
    EXPECT_EQ(s.marcatoFactor, 1.2f);
}

// Each case pairs options with a function that applies the expected change to default settings;
// all other settings must stay at their defaults.
TEST(OptionInterpreter, OptionsSetTheirRegisterOnly) {
    struct Case {
        std::vector<std::string> options;
        std::function<void(ConversionSettings&)> expect;
    };
    // Numbers for tempo and ticks are kept in 16 bits: 70000 becomes 70000 - 65536 = 4464. Without
    // digits they become 0. The register letters may be in either case, but the use letter of a
    // channel may not: "-scT,2" switches channel 2 off, as only a small t switches on. A dynamic
    // without a comma gets an empty name and intensity 0.
    const std::vector<Case> cases = {
        {{"-sq120"}, [](ConversionSettings& s) { s.defaultTempo = 120; }},
        {{"-sQ120"}, [](ConversionSettings& s) { s.defaultTempo = 120; }},
        {{"/Sq120"}, [](ConversionSettings& s) { s.defaultTempo = 120; }},
        {{"xsq120"}, [](ConversionSettings& s) { s.defaultTempo = 120; }},
        {{"-sq120\n"}, [](ConversionSettings& s) { s.defaultTempo = 120; }},
        {{"-sq 77"}, [](ConversionSettings& s) { s.defaultTempo = 77; }},
        {{"-sq"}, [](ConversionSettings& s) { s.defaultTempo = 0; }},
        {{"-sq70000"}, [](ConversionSettings& s) { s.defaultTempo = 4464; }},
        {{"-sq90", "-sq120"}, [](ConversionSettings& s) { s.defaultTempo = 120; }},
        {{"-sq120", "-sq90"}, [](ConversionSettings& s) { s.defaultTempo = 90; }},
        {{"-st480"}, [](ConversionSettings& s) { s.ticksPerQuarterNote = 480; }},
        {{"-st70000"}, [](ConversionSettings& s) { s.ticksPerQuarterNote = 4464; }},
        {{"-stabc"}, [](ConversionSettings& s) { s.ticksPerQuarterNote = 0; }},
        {{"-si1.5"}, [](ConversionSettings& s) { s.defaultIntensity = 1.5f; }},
        {{"-si-0.25"}, [](ConversionSettings& s) { s.defaultIntensity = -0.25f; }},
        {{"-si0.95\n"}, [](ConversionSettings& s) { s.defaultIntensity = 0.95f; }},
        {{"-0"}, [](ConversionSettings& s) { s.formatZero = 1; }},
        {{"/0"}, [](ConversionSettings& s) { s.formatZero = 1; }},
        {{"-0\n"}, [](ConversionSettings& s) { s.formatZero = 1; }},
        {{"-sm"}, [](ConversionSettings& s) { s.multipleTempi = 1; }},
        {{"-smno"}, [](ConversionSettings& s) { s.multipleTempi = 1; }},
        {{"-scf,3"}, [](ConversionSettings& s) { s.channelUsage[3] = 0; }},
        {{"-sct,10"}, [](ConversionSettings& s) { s.channelUsage[10] = 1; }},
        {{"-scT,2"}, [](ConversionSettings& s) { s.channelUsage[2] = 0; }},
        {{"-scf,15"}, [](ConversionSettings& s) { s.channelUsage[15] = 0; }},
        {{"-sCf,4\n"}, [](ConversionSettings& s) { s.channelUsage[4] = 0; }},
        // Position 4 is skipped whatever it holds: "-sct10" reads channel 0.
        {{"-scf,0", "-sct10"}, [](ConversionSettings& s) { s.channelUsage[0] = 1; }},
        {{"-scf;7"}, [](ConversionSettings& s) { s.channelUsage[7] = 0; }},
        {{"-scf,007"}, [](ConversionSettings& s) { s.channelUsage[7] = 0; }},
        {{"-sdforte,0.9"},
         [](ConversionSettings& s) { s.dynamics.push_back(dynamic("forte", 0.9f)); }},
        {{"-sdforte"}, [](ConversionSettings& s) { s.dynamics.push_back(dynamic("", 0.0f)); }},
        {{"-sd,0.5"}, [](ConversionSettings& s) { s.dynamics.push_back(dynamic("", 0.5f)); }},
        {{"-sdff,0.9\n"}, [](ConversionSettings& s) { s.dynamics.push_back(dynamic("ff", 0.9f)); }},
        {{"-sdmezzo forte,0.6,x"},
         [](ConversionSettings& s) { s.dynamics.push_back(dynamic("mezzo forte", 0.6f)); }},
        {{"-sdp,0.3", "-sdf,0.7", "-sdp,0.4"},
         [](ConversionSettings& s) {
             // A name defined twice is appended again, not replaced, so p stands in the list with
             // 0.3 and with 0.4.
             s.dynamics.push_back(dynamic("p", 0.3f));
             s.dynamics.push_back(dynamic("f", 0.7f));
             s.dynamics.push_back(dynamic("p", 0.4f));
         }},
        {{"-sf0.7"}, [](ConversionSettings& s) { s.defaultFactor = 0.7f; }},
        {{"-ss0.4"}, [](ConversionSettings& s) { s.staccatoFactor = 0.4f; }},
        {{"-sl0.9"}, [](ConversionSettings& s) { s.slurFactor = 0.9f; }},
        {{"-se0.85"}, [](ConversionSettings& s) { s.tenutoFactor = 0.85f; }},
        {{"-sr3"}, [](ConversionSettings& s) { s.fermataFactor = 3.0f; }},
        {{"-sa1.3"}, [](ConversionSettings& s) { s.accentFactor = 1.3f; }},
        {{"-sz1.4"}, [](ConversionSettings& s) { s.marcatoFactor = 1.4f; }},
        {{"-SZ-2"}, [](ConversionSettings& s) { s.marcatoFactor = -2.0f; }},
        {{"%sq50"}, [](ConversionSettings&) {}},
        {{"%"}, [](ConversionSettings&) {}},
    };
    for (const Case& c : cases) {
        std::string context;
        for (const std::string& option : c.options) {
            context += "'" + option + "' ";
        }
        const Outcome outcome = interpret(c.options);
        // Starts from the defaults, as interpret does, so the function needs to state only the
        // difference.
        ConversionSettings expected;
        c.expect(expected);
        expectSameSettings(outcome.settings, expected, context);
        // Lines starting with % must also pass silently: they are skipped, not reported as
        // unknown.
        EXPECT_EQ(outcome.printed, "") << context;
        EXPECT_TRUE(outcome.completed) << context;
    }
}

// 1e300 fits a double but exceeds the largest float, about 3.4e38, so it ends as infinity with its
// sign kept. NaN is unequal even to itself, hence isnan instead of EXPECT_EQ.
TEST(OptionInterpreter, DecimalsBeyondTheFloatRangeBecomeInfinite) {
    const Outcome outcome = interpret({"-si1e300", "-sf-1e300", "-ssnan"});
    EXPECT_EQ(outcome.settings.defaultIntensity, std::numeric_limits<float>::infinity());
    EXPECT_EQ(outcome.settings.defaultFactor, -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(outcome.settings.staccatoFactor));
}

TEST(OptionInterpreter, UnknownOptionsAreReportedWithTheirWholeTextAndChangeNothing) {
    // Channel 16 is the first number refused, as 15 is still accepted above. The empty option is
    // reported too, with nothing after the colon.
    const std::vector<std::string> options = {
        "-s", "-sx1", "-x", "", "120", "-", "-S", "-s%", "-h", "  -sq90", "-sct,16", "-scf,99",
        // strtoul wraps a negative number around to a huge one
        "-sct,-1", "-sct,18446744073709551616", "-sq90 %d"};
    const Outcome outcome = interpret(options);
    std::string expected;
    for (const std::string& option : options) {
        // The one option in the list that is accepted: its number ends at the space, so the tempo
        // becomes 90 and nothing is printed.
        if (option != "-sq90 %d") {
            expected += "unknown option: " + option + "\n";
        }
    }
    // One comparison of the whole text checks the wording and also that the messages come in the
    // order of the options.
    EXPECT_EQ(outcome.printed, expected);
    ConversionSettings defaults;
    defaults.defaultTempo = 90;
    expectSameSettings(outcome.settings, defaults, "unknown options");
}

TEST(OptionInterpreter, ChannelOptionsWithoutANumberNameChannelZero) {
    // Position 3 holds the use letter, the number starts at position 5.
    EXPECT_EQ(interpret({"-sc"}).settings.channelUsage[0], 0);
    EXPECT_EQ(interpret({"-scf"}).settings.channelUsage[0], 0);
    // Channel 0 is on by default, so it is switched off first; otherwise "-sct," would show no
    // effect.
    EXPECT_EQ(interpret({"-scf,0", "-sct,"}).settings.channelUsage[0], 1);
}
