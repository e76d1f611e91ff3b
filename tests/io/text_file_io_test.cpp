/*
 * Checks how text streams read, write, open and close, on a temporary file, on the standard
 * streams and with no file attached. The fixture gives each test a fresh folder with one path in
 * it; tests either put contents there and read them through a stream, or write through a stream
 * and read the file back. Failures are compared as numeric ids, with 0 expected where a call must
 * pass. The ids depend on the state: without a file reads and writes give 5, while at the end of a
 * file lines and numbers give 2 and characters 3.
 */
#include "io/TextFileIO.h"
#include "StreamIds.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::TempDir;

class TextFile : public ::testing::Test {
protected:
    // Rewrites the test's file and opens it from the start. Each call uses the same path, so a
    // stream from an earlier call should be done with before the next one.
    TextFileIO reading(const std::string& contents) {
        testsupport::writeFile(path_, contents);
        return TextFileIO(name(), FileIO::read);
    }
    MString name() const { return MString(path_.c_str()); }
    TempDir dir_;
    // Has to stay below dir_: members are initialised in the order of their declaration, and this
    // initialiser calls dir_.
    std::string path_ = dir_.file("text.txt");
};

// One file and the pieces that successive reads must deliver from it, in order.
struct LineCase {
    const char* label;
    std::string contents;
    std::vector<std::string> lines;
};

TEST_F(TextFile, LinesKeepTheirLineEndAndLongLinesComeInPieces) {
    const std::string x300(300, 'x');
    // A read delivers at most 255 characters, the line end included. So 300 characters and a line
    // end come as 255 and then 45 with the line end, and after exactly 255 the line end is left
    // for a read of its own.
    const std::vector<LineCase> cases = {
        {"no final line end", "a\nb", {"a\n", "b"}},
        {"empty line", "\n", {"\n"}},
        {"empty file", "", {}},
        {"300 characters", x300 + "\n", {std::string(255, 'x'), std::string(45, 'x') + "\n"}},
        {"exactly 255", std::string(255, 'y') + "\nz\n", {std::string(255, 'y'), "\n", "z\n"}},
    };
    for (const auto& c : cases) {
        TextFileIO in = reading(c.contents);
        for (const auto& expected : c.lines) {
            MString line;
            in >> line;
            EXPECT_EQ(std::string(line.c_str()), expected) << c.label;
        }
        // With all pieces taken the next read must throw and leave its target alone, which an
        // empty string could not show.
        MString untouched("kept");
        EXPECT_EQ(thrownId([&] { in >> untouched; }), 2u) << c.label;
        EXPECT_STREQ(untouched, "kept") << c.label;
    }
}

TEST_F(TextFile, NumbersAreReadALineAtATime) {
    // Six lines serve six reads: each read uses up a whole line, even one without a number, so the
    // two reads at the end find nothing.
    TextFileIO in = reading("12 34\n70000\n-1\nabc\n  -56,7\n4294967296\n");
    uint32_t u32 = 99;
    uint16_t u16 = 0;
    int16_t s16 = 0;
    int32_t s32 = 0;
    in >> u32;
    EXPECT_EQ(u32, 12u); // the rest of the line is dropped
    in >> u16;
    // 70000 - 65536 = 4464.
    EXPECT_EQ(u16, 4464); // 70000 keeps its low 16 bits
    in >> s16;
    EXPECT_EQ(s16, -1);
    in >> u32;
    // The variable still held 12, so this 0 was stored by the read and is not a leftover.
    EXPECT_EQ(u32, 0u); // no number on the line
    in >> s32;
    EXPECT_EQ(s32, -56);
    in >> u32;
    EXPECT_EQ(u32, 0u); // 2^32 keeps its low 32 bits
    EXPECT_EQ(thrownId([&] { in >> s32; }), 2u);
    EXPECT_EQ(thrownId([&] { in >> u16; }), 2u);
}

TEST_F(TextFile, CharactersAreReadOneByOne) {
    // The second byte is above 0x7F, to show that such a byte arrives unchanged and is not taken
    // for the end of the file.
    TextFileIO in = reading("a\xE9");
    char c = 0;
    unsigned char u = 0;
    in >> c >> u;
    EXPECT_EQ(c, 'a');
    EXPECT_EQ(u, 0xE9);
    EXPECT_EQ(thrownId([&] { in >> c; }), 3u);
    EXPECT_EQ(thrownId([&] { in >> u; }), 3u);
}

TEST_F(TextFile, ValuesAreWrittenAsPlainText) {
    {
        // The block destroys the stream before the file is read back, so buffered text has reached
        // the file by then.
        TextFileIO out(name(), FileIO::write);
        // The limits of the number types are mixed with both character types, which must come out
        // as characters and not as numbers. The empty string adds nothing.
        out << static_cast<uint16_t>(65535) << ' ' << static_cast<int16_t>(-1) << 'x'
            << static_cast<unsigned char>('y') << static_cast<uint32_t>(4294967295u) << ' '
            << static_cast<int32_t>(INT32_MIN) << MString() << MString("end\n");
    }
    EXPECT_EQ(testsupport::readFile(path_), "65535 -1xy4294967295 -2147483648end\n");
    {
        TextFileIO out(name(), FileIO::append);
        out << MString("more");
    }
    EXPECT_EQ(testsupport::readFile(path_), "65535 -1xy4294967295 -2147483648end\nmore");
}

TEST_F(TextFile, FailedWritesThrowTwo) {
    TextFileIO in = reading("abc");
    // The stream is open, but only for reading, hence 2 and not the 5 of a stream without a file.
    EXPECT_EQ(thrownId([&] { in << 'x'; }), 2u);
    EXPECT_EQ(thrownId([&] { in << MString("text"); }), 2u);
    EXPECT_EQ(thrownId([&] { in << static_cast<uint16_t>(5); }), 2u);
    EXPECT_EQ(thrownId([&] { in << MString(); }), 0u); // nothing to write
}

TEST_F(TextFile, PositionsAndLookAheadAreNeverAvailable) {
    TextFileIO closed;
    TextFileIO open = reading("abc\n");
    for (TextFileIO* io : {&closed, &open}) {
        EXPECT_EQ(thrownId([&] { io->peek(); }), 3u);
        EXPECT_EQ(thrownId([&] { io->seek(0); }), 6u);
        EXPECT_EQ(thrownId([&] { io->tell(); }), 7u);
    }
}

TEST_F(TextFile, StreamWithoutFileThrowsFiveOnEveryReadAndWrite) {
    TextFileIO fresh;
    // The file has lines left to read, so a failure after close() cannot come from reaching its
    // end.
    TextFileIO closed = reading("1\n2\n");
    closed.close();
    TextFileIO standard(TextFileIO::standardError);
    standard.close();
    for (TextFileIO* io : {&fresh, &closed, &standard}) {
        auto ops = everyWriteAndRead(*io);
        // Writing an empty string passes on an open stream even if that is read-only, but without
        // a file it must throw as well.
        ops.push_back([&] { *io << MString(); });
        for (std::size_t i = 0; i < ops.size(); ++i) {
            EXPECT_EQ(thrownId(ops[i]), 5u) << "operation " << i;
        }
    }
}

TEST_F(TextFile, ClosingAStandardStreamLeavesItOpen) {
    TextFileIO err(TextFileIO::standardError);
    err << MString(""); // attached and writable
    err.close();
    // fcntl returns -1 for a descriptor that is closed, so any other result shows that it is still
    // open.
    EXPECT_NE(fcntl(fileno(stderr), F_GETFD), -1);
    EXPECT_NE(std::fputs("", stderr), EOF);
    {
        TextFileIO out(TextFileIO::standardOutput);
        TextFileIO in(TextFileIO::standardInput);
    } // destroyed without closing the standard streams
    EXPECT_NE(fcntl(fileno(stdout), F_GETFD), -1);
    EXPECT_NE(fcntl(fileno(stdin), F_GETFD), -1);
}

TEST_F(TextFile, InvalidStandardStreamChangesNothing) {
    TextFileIO closed;
    // 3 selects no standard stream. The call itself reports nothing; the stream just stays without
    // a file.
    closed.open(static_cast<TextFileIO::IOStream>(3));
    EXPECT_EQ(thrownId([&] { closed << 'x'; }), 5u);

    TextFileIO out(name(), FileIO::write);
    out.open(static_cast<TextFileIO::IOStream>(3));
    out << MString("still here");
    out.close();
    EXPECT_EQ(testsupport::readFile(path_), "still here");
}

TEST_F(TextFile, OpenFailuresThrowOne) {
    EXPECT_EQ(thrownId([&] { TextFileIO(MString(dir_.file("none/x.cfg").c_str()), FileIO::read); }),
              1u);
    const auto invalid = static_cast<FileIO::OpenMode>(-1);
    TextFileIO closed;
    // With no file open the invalid mode is reported; on an open stream, below, the same mode
    // passes silently and the old file stays attached.
    EXPECT_EQ(thrownId([&] { closed.open(name(), invalid); }), 1u);
    // An invalid mode on an open stream keeps its file.
    TextFileIO out(name(), FileIO::write);
    EXPECT_EQ(thrownId([&] { out.open(MString(dir_.file("other").c_str()), invalid); }), 0u);
    out << MString("kept");
    out.close();
    EXPECT_EQ(testsupport::readFile(path_), "kept");
}

TEST_F(TextFile, ReopeningReplacesTheFile) {
    testsupport::writeFile(path_, "first\n");
    const std::string second = dir_.file("second.txt");
    testsupport::writeFile(second, "second\n");
    TextFileIO in(name(), FileIO::read);
    // Opened without a close() and with the first file still unread: the next read must come from
    // the new file.
    in.open(MString(second.c_str()), FileIO::read);
    MString line;
    in >> line;
    EXPECT_STREQ(line, "second\n");
}

} // namespace
