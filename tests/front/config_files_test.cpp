// Configuration files named by -c and the log stream named by -l, driven
// in-process through the option interpreter.
#include "base/Fatal.h"
#include "front/FrontTestSupport.h"
#include "front/Options.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

using fronttest::Capture;

namespace {

struct Interpretation {
    ConversionSettings settings;
    std::string printed;
    bool completed = false;
    std::string fatal; // the message of a FatalError, if one ended the run
};

Interpretation interpret(const std::vector<std::string>& options) {
    Interpretation run;
    Capture capture;
    OptionInterpreter interpreter(run.settings, capture.file());
    for (const std::string& option : options) {
        interpreter.addCommandLineOption(MString(option.c_str()));
    }
    try {
        run.completed = interpreter.interpretAll();
    } catch (const FatalError& e) {
        run.fatal = e.what();
    }
    run.printed = capture.text();
    return run;
}

std::vector<std::string> dynamicNames(const ConversionSettings& s) {
    std::vector<std::string> names;
    for (const Dynamic& d : s.dynamics) {
        names.push_back(d.name.c_str());
    }
    return names;
}

} // namespace

TEST(ConfigFiles, LinesAreInterpretedLastLineFirstRightAfterTheOption) {
    TempDir dir;
    const std::string a = dir.file("a.cfg");
    writeFile(a, "-sdp,0.2\n-sdf,0.9\n-sq90\n-sq120\n");
    // The file's lines come before the options behind -c, so -sq60 wins;
    // inside the file the first line is interpreted last.
    Interpretation run = interpret({"-sdmf,0.5", "-c" + a, "-sq60"});
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(run.printed, "reading configfile: " + a + "\n");
    EXPECT_EQ(run.settings.defaultTempo, 60);
    EXPECT_EQ(dynamicNames(run.settings), (std::vector<std::string>{"mf", "f", "p"}));

    run = interpret({"-sq60", "-c" + a});
    EXPECT_EQ(run.settings.defaultTempo, 90);
}

TEST(ConfigFiles, NestedFilesAreReadWhereTheyAreNamed) {
    TempDir dir;
    const std::string outer = dir.file("outer.cfg");
    const std::string inner = dir.file("inner.cfg");
    const std::string crlf = dir.file("crlf.cfg");
    writeFile(inner, "-sdinner1,0.1\n-sdinner2,0.2\n");
    writeFile(crlf, "-sdcrlf,0.3\r\n");
    // Read bottom-up: -c crlf, then outer2, then -c inner, then outer1.
    writeFile(outer, "-sdouter1,0.4\n-c" + inner + "\n-sdouter2,0.5\n-c" + crlf + "\r\n");
    const Interpretation run = interpret({"-c" + outer, "-sdlast,0.6"});
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(run.printed, "reading configfile: " + outer + "\nreading configfile: " + crlf +
                               "\nreading configfile: " + inner + "\n");
    EXPECT_EQ(dynamicNames(run.settings),
              (std::vector<std::string>{"crlf", "outer2", "inner2", "inner1", "outer1", "last"}));
}

TEST(ConfigFiles, OddLinesAreOptionsLikeAnyOther) {
    TempDir dir;
    const std::string odd = dir.file("odd.cfg");
    const std::string empty = dir.file("empty.cfg");
    // The last line has no line end; the empty line and the indented one
    // are unknown options, reported with their line ends.
    writeFile(odd, "% comment -sq1\n  -sq90\n\n-st480");
    writeFile(empty, "");
    const Interpretation run = interpret({"-c" + empty, "-c" + odd});
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(run.printed, "reading configfile: " + empty + "\nreading configfile: " + odd +
                               "\nunknown option: \n\nunknown option:   -sq90\n\n");
    EXPECT_EQ(run.settings.ticksPerQuarterNote, 480);
    EXPECT_EQ(run.settings.defaultTempo, 100);
}

TEST(ConfigFiles, AByteOrderMarkAtTheStartIsNoPartOfTheFirstOption) {
    TempDir dir;
    const std::string cfg = dir.file("marked.cfg");
    // Only the file's start: a mark on a later line is an unknown option.
    writeFile(cfg, "\xEF\xBB\xBF-sq90\n\xEF\xBB\xBF-st480\n");
    const Interpretation run = interpret({"-c" + cfg});
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(run.printed,
              "reading configfile: " + cfg + "\nunknown option: \xEF\xBB\xBF-st480\n\n");
    EXPECT_EQ(run.settings.defaultTempo, 90);
}

TEST(ConfigFiles, LongLinesArriveInPieces) {
    TempDir dir;
    const std::string cfg = dir.file("long.cfg");
    // 255 characters are one read; the remaining "-sq77" is a line of its own.
    writeFile(cfg, "-sd" + std::string(248, 'x') + ",0.7-sq77\n");
    const Interpretation run = interpret({"-c" + cfg});
    EXPECT_EQ(run.settings.defaultTempo, 77);
    ASSERT_EQ(run.settings.dynamics.size(), 1u);
    EXPECT_EQ(run.settings.dynamics.front().name.length(), 248u);
    EXPECT_EQ(run.settings.dynamics.front().intensity, 0.7f);
}

TEST(ConfigFiles, AMissingFileEndsTheProgram) {
    TempDir dir;
    const std::string missing = dir.file("missing.cfg");
    const Interpretation run = interpret({"-sq60", "-c" + missing, "-x"});
    EXPECT_FALSE(run.completed);
    EXPECT_EQ(run.printed, "reading configfile: " + missing + "\nError while reading configfile\n");
}

TEST(ConfigFiles, FilesThatIncludeThemselvesAreRefused) {
    TempDir dir;
    const std::string self = dir.file("self.cfg");
    const std::string a = dir.file("a.cfg");
    const std::string b = dir.file("b.cfg");
    writeFile(self, "-sq1\n-c" + self + "\n");
    writeFile(a, "-c" + b + "\n");
    // Named again by a path of another spelling.
    writeFile(b, "-c" + dir.path() + "/./a.cfg\n");
    // Named again by another hard link to it.
    const std::string linked = dir.file("linked.cfg");
    writeFile(linked, "-c" + dir.file("alias.cfg") + "\n");
    std::filesystem::create_hard_link(linked, dir.file("alias.cfg"));
    for (const std::string& start : {self, a, linked}) {
        const Interpretation run = interpret({"-c" + start});
        EXPECT_FALSE(run.completed);
        EXPECT_NE(run.fatal.find("includes itself"), std::string::npos) << run.fatal;
    }
}

TEST(ConfigFiles, AFileMayBeNamedTwiceAlongDifferentPaths) {
    TempDir dir;
    const std::string shared = dir.file("shared.cfg");
    const std::string top = dir.file("top.cfg");
    writeFile(shared, "-sdx,0.1\n");
    writeFile(top, "-c" + shared + "\n-c" + shared + "\n");
    const Interpretation run = interpret({"-c" + top, "-c" + shared});
    EXPECT_TRUE(run.completed) << run.fatal;
    EXPECT_EQ(run.settings.dynamics.size(), 3u);
}

TEST(ConfigFiles, NestingIsBounded) {
    TempDir dir;
    auto name = [&dir](int level) { return dir.file("level" + std::to_string(level) + ".cfg"); };
    // level1 names level2 and so on; the deepest file sets the tempo.
    auto build = [&](int levels) {
        for (int level = 1; level < levels; ++level) {
            writeFile(name(level), "-c" + name(level + 1) + "\n");
        }
        writeFile(name(levels), "-sq42\n");
    };
    build(kMaxConfigNesting);
    Interpretation run = interpret({"-c" + name(1)});
    EXPECT_TRUE(run.completed) << run.fatal;
    EXPECT_EQ(run.settings.defaultTempo, 42);

    build(kMaxConfigNesting + 1);
    run = interpret({"-c" + name(1)});
    EXPECT_FALSE(run.completed);
    EXPECT_NE(run.fatal.find("nested"), std::string::npos) << run.fatal;
}

TEST(LogOption, NamesAFileCreatedWhenInterpreted) {
    TempDir dir;
    const std::string log = dir.file("run.log");
    const std::string second = dir.file("second.log");
    const std::string cfg = dir.file("log.cfg");
    writeFile(log, "old contents");
    writeFile(cfg, "-l" + second + "\r\n");

    ConversionSettings settings;
    Capture capture;
    OptionInterpreter interpreter(settings, capture.file());
    interpreter.addCommandLineOption(MString(("-l" + log).c_str()));
    interpreter.addCommandLineOption(MString(("-c" + cfg).c_str()));
    ASSERT_TRUE(interpreter.interpretAll());
    // The first file was emptied when its option was interpreted; the line
    // from the configuration file names the file without its line end.
    EXPECT_EQ(readFile(log), "");
    ASSERT_TRUE(fileExists(second));
    std::unique_ptr<TextFileIO> stream = interpreter.takeLogStream();
    ASSERT_NE(stream, nullptr);
    *stream << MString("WARING unknown tag: \\x\n");
    stream.reset();
    EXPECT_EQ(readFile(second), "WARING unknown tag: \\x\n");
}

TEST(LogOption, AFileThatCannotBeOpenedEndsTheProgram) {
    TempDir dir;
    const std::string log = dir.file("no/such/dir/run.log");
    const Interpretation run = interpret({"-l" + log});
    EXPECT_NE(run.fatal.find(log), std::string::npos) << run.fatal;
}
