/*
 * Runs the Motorola and Intel byte-order streams through the same cases on real files in a
 * temporary directory. The bool test parameter picks an Order, whose function pointers build the
 * stream, so the test bodies work through ByteFileIO alone. A case usually puts known bytes on
 * disk or writes them through a stream, then compares values, positions or raw file content.
 * Failures are compared by the number thrown: 1 for opening, 2 for writing, 3 for a read error, 4
 * for the end of the file, 5 for a closed stream, 6 for seeking and 7 for telling.
 */
#include "io/ByteFileIO.h"
#include "StreamIds.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using testsupport::TempDir;

// The two byte orders, run through the same cases.
struct Order {
    const char* name;
    // Builds a stream with no file opened, for the cases that need one closed from the start.
    std::unique_ptr<ByteFileIO> (*make)();
    std::unique_ptr<ByteFileIO> (*openOn)(const std::string& path, FileIO::OpenMode mode);
};

// The lambdas capture nothing, which lets them convert to the plain function pointers in Order;
// Stream is fixed by the template argument instead.
template <class Stream> Order orderOf(const char* name) {
    return {name, [] { return std::unique_ptr<ByteFileIO>(new Stream); },
            [](const std::string& path, FileIO::OpenMode mode) {
                return std::unique_ptr<ByteFileIO>(new Stream(MString(path.c_str()), mode));
            }};
}

class ByteOrder : public ::testing::TestWithParam<bool> {
protected:
    // Motorola for true, Intel for false.
    Order order() const {
        return GetParam() ? orderOf<MotorolaFileIO>("Motorola") : orderOf<IntelFileIO>("Intel");
    }
    // The bytes are on disk before the stream opens, so a reading mode finds them there.
    std::unique_ptr<ByteFileIO> openOn(const Bytes& bytes, FileIO::OpenMode mode = FileIO::read) {
        testsupport::writeFile(path_, std::string(bytes.begin(), bytes.end()));
        return order().openOn(path_, mode);
    }
    // Must stay declared before path_, whose initializer calls dir_.file().
    TempDir dir_;
    std::string path_ = dir_.file("data.bin");
};

INSTANTIATE_TEST_SUITE_P(IntelAndMotorola, ByteOrder, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Motorola" : "Intel"; });

TEST_P(ByteOrder, WritesAndReadsValuesInItsByteOrder) {
    const bool big = GetParam();
    {
        // The inner scope destroys the stream before the file is read back, as nothing here closes
        // it explicitly.
        auto out = order().openOn(path_, FileIO::write);
        *out << static_cast<uint16_t>(0x1234) << static_cast<int16_t>(-2)
             << static_cast<uint32_t>(0x12345678) << static_cast<int32_t>(-2)
             << static_cast<unsigned char>(0xAB) << 'c' << MString("abcd") << MString();
    }
    // As 16 bits, -2 is 0xFFFE: FF FE in Motorola order, FE FF in Intel order. Single bytes and
    // text are the same in both.
    const Bytes expected = big ? Bytes{0x12, 0x34, 0xFF, 0xFE, 0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF,
                                       0xFF, 0xFE, 0xAB, 'c',  'a',  'b',  'c',  'd',  0,    0}
                               : Bytes{0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF,
                                       0xFF, 0xFF, 0xAB, 'c',  'a',  'b',  'c',  'd',  0,    0};
    EXPECT_EQ(testsupport::readBytes(path_), expected);

    auto in = order().openOn(path_, FileIO::read);
    uint16_t u16 = 0;
    int16_t s16 = 0;
    uint32_t u32 = 0;
    int32_t s32 = 0;
    unsigned char byte = 0;
    char c = 0;
    // The four dots set how much is read, since a string read takes as many bytes as the string is
    // long.
    MString text("....");
    *in >> u16 >> s16 >> u32 >> s32 >> byte >> c >> text;
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(s16, -2);
    EXPECT_EQ(u32, 0x12345678u);
    EXPECT_EQ(s32, -2);
    EXPECT_EQ(byte, 0xAB);
    EXPECT_EQ(c, 'c');
    EXPECT_STREQ(text, "abcd");
    // 2+2+4+4+1+1+4 bytes were read, which leaves the two closing zeros untouched.
    EXPECT_EQ(in->tell(), 18);
}

TEST_P(ByteOrder, PeekDeliversTheNextByteOnce) {
    auto in = openOn({0x01, 0x02, 0x03});
    EXPECT_EQ(in->peek(), 0x01);
    EXPECT_EQ(in->peek(), 0x01);
    EXPECT_EQ(in->tell(), 1); // the looked-at byte is already out of the file
    unsigned char b = 0;
    *in >> b;
    EXPECT_EQ(b, 0x01);
    EXPECT_EQ(in->peek(), 0x02);
    uint16_t v = 0;
    *in >> v; // a wider read starts with the looked-at byte
    // 0x02 is held from the peek and 0x03 comes from the file, so the held byte is the high one
    // only in Motorola order.
    EXPECT_EQ(v, GetParam() ? 0x0203 : 0x0302);
    EXPECT_EQ(thrownId([&] { in->peek(); }), 4u);
}

TEST_P(ByteOrder, PeekReturnsHighBytesAsPositive) {
    auto in = openOn({0xFF});
    // Passed through a signed char, 0xFF would come out as -1, the usual end-of-file value.
    EXPECT_EQ(in->peek(), 255);
}

TEST_P(ByteOrder, SeekDropsTheLookedAtByte) {
    auto in = openOn({0x10, 0x20, 0x30});
    EXPECT_EQ(in->peek(), 0x10);
    // Success is 0. Had the held 0x10 survived the seek, the next read would deliver it instead of
    // the byte at offset 2.
    EXPECT_EQ(in->seek(2), 0);
    unsigned char b = 0;
    *in >> b;
    EXPECT_EQ(b, 0x30);
}

TEST_P(ByteOrder, ReadingAtTheEndThrowsFour) {
    auto in = openOn({0x01, 0x02, 0x03});
    uint32_t v = 0;
    EXPECT_EQ(thrownId([&] { *in >> v; }), 4u);
    unsigned char b = 0;
    // The failed four-byte read has used up the three bytes present, so not even a single byte is
    // left.
    EXPECT_EQ(thrownId([&] { *in >> b; }), 4u);
}

TEST_P(ByteOrder, StringReadTakesExactlyItsLength) {
    auto in = openOn({'w', 'x', 'y', 'z', '!', 'a', 0, 'c', 'd'});
    MString s("abcd");
    *in >> s;
    EXPECT_STREQ(s, "wxyz");
    unsigned char next = 0;
    *in >> next;
    EXPECT_EQ(next, '!');
    // A zero byte among the bytes read ends the string there.
    MString t("1234");
    *in >> t;
    EXPECT_EQ(t.length(), 1u);
    EXPECT_STREQ(t, "a");
    // All four bytes were taken from the file although the string kept only one, so nothing
    // remains.
    EXPECT_EQ(thrownId([&] { *in >> next; }), 4u);
}

TEST_P(ByteOrder, StringReadCutShortKeepsTheBytesRead) {
    auto in = openOn({'x', 'y'});
    MString s("abcd");
    EXPECT_EQ(thrownId([&] { *in >> s; }), 4u);
    // The two bytes that arrived overwrite the front, and the old "cd" stays behind them.
    EXPECT_STREQ(s, "xycd");
}

TEST_P(ByteOrder, UpdateStreamTurnsBetweenWritingAndReading) {
    // A seek separates the first write from the read, but the 0xEE write follows a read directly.
    // The stream has to manage that turn itself and put the byte at offset 1, where the read
    // stopped.
    auto io = openOn({}, FileIO::writeUpdate);
    *io << static_cast<uint32_t>(0x01020304);
    io->seek(0);
    unsigned char b = 0;
    *io >> b;
    *io << static_cast<unsigned char>(0xEE); // replaces the second byte
    io->seek(0);
    uint32_t v = 0;
    *io >> v;
    io->close();
    // The Intel file starts as 04 03 02 01 and becomes 04 EE 02 01, which reads back as
    // 0x0102EE04.
    const Bytes expected =
        GetParam() ? Bytes{0x01, 0xEE, 0x03, 0x04} : Bytes{0x04, 0xEE, 0x02, 0x01};
    EXPECT_EQ(testsupport::readBytes(path_), expected);
    EXPECT_EQ(v, GetParam() ? 0x01EE0304u : 0x0102EE04u);
}

TEST_P(ByteOrder, ClosedStreamThrowsFiveEverywhere) {
    // One stream was never opened and the other was opened and closed; both must fail alike.
    auto fresh = order().make();
    auto closed = openOn({1, 2, 3});
    closed->close();
    closed->close(); // closing twice is harmless
    for (ByteFileIO* io : {fresh.get(), closed.get()}) {
        auto ops = everyWriteAndRead(*io);
        ops.push_back([&] { io->peek(); });
        ops.push_back([&] { io->seek(0); });
        ops.push_back([&] { io->tell(); });
        for (std::size_t i = 0; i < ops.size(); ++i) {
            // The index in the message names the call: 0 to 7 are writes, 8 to 14 reads, then
            // peek, seek and tell.
            EXPECT_EQ(thrownId(ops[i]), 5u) << order().name << " operation " << i;
        }
    }
}

TEST_P(ByteOrder, OpenFailuresThrowOne) {
    EXPECT_EQ(thrownId([&] { order().openOn(dir_.file("missing/x.mid"), FileIO::read); }), 1u);
    EXPECT_EQ(thrownId([&] { order().openOn(dir_.file("absent.mid"), FileIO::read); }), 1u);
    auto io = order().make();
    const auto invalid = static_cast<FileIO::OpenMode>(6);
    EXPECT_EQ(thrownId([&] { io->open(MString(path_.c_str()), invalid); }), 1u);
    // The refused open left the stream closed, hence 5.
    EXPECT_EQ(thrownId([&] { *io << 'x'; }), 5u);
    // An invalid mode on an open stream leaves its file in place.
    io->open(MString(path_.c_str()), FileIO::write);
    // 0 means nothing was thrown: the mode that gives 1 on a closed stream is ignored without an
    // exception on an open one.
    EXPECT_EQ(thrownId([&] { io->open(MString(dir_.file("other").c_str()), invalid); }), 0u);
    *io << 'x';
    io->close();
    EXPECT_EQ(testsupport::readFile(path_), "x");
    EXPECT_FALSE(testsupport::fileExists(dir_.file("other")));
}

TEST_P(ByteOrder, WriteOnAReadOnlyFileThrowsTwo) {
    auto in = openOn({1, 2});
    EXPECT_EQ(thrownId([&] { *in << static_cast<unsigned char>(1); }), 2u);
    EXPECT_EQ(thrownId([&] { *in << MString("long text"); }), 2u);
    const unsigned char bytes[] = {1, 2, 3};
    EXPECT_EQ(thrownId([&] { in->writeBytes(bytes, sizeof bytes); }), 2u);
}

TEST_P(ByteOrder, BytesWrittenInOnePieceFollowTheOthersInOrder) {
    Bytes piece(100000);
    for (std::size_t i = 0; i < piece.size(); ++i) {
        // The cast keeps the low eight bits, so i = 37 gives 259 - 256 = 3. Neighbouring bytes
        // differ, which makes a dropped or swapped one show up.
        piece[i] = static_cast<unsigned char>(i * 7);
    }
    {
        auto out = order().openOn(path_, FileIO::write);
        *out << static_cast<unsigned char>(0xAB);
        out->writeBytes(piece.data(), piece.size());
        out->writeBytes(piece.data(), 0); // nothing at all
        *out << 'z';
        // 1 + 100000 + 0 + 1 bytes.
        EXPECT_EQ(out->tell(), 100002);
    }
    Bytes expected{0xAB};
    expected.insert(expected.end(), piece.begin(), piece.end());
    expected.push_back('z');
    EXPECT_EQ(testsupport::readBytes(path_), expected);
    // No bytes are no write: a closed stream does not object.
    auto closed = order().make();
    EXPECT_EQ(thrownId([&] { closed->writeBytes(piece.data(), 0); }), 0u);
}

TEST_P(ByteOrder, ReadErrorIsToldApartFromTheEnd) {
    // A directory opens for reading but yields no bytes and no end of file.
    auto in = order().openOn(dir_.path(), FileIO::read);
    unsigned char b = 0;
    // On Linux, reading a directory fails with an error, not an end of file, so the number is 3
    // and not 4.
    EXPECT_EQ(thrownId([&] { *in >> b; }), 3u);
}

TEST_P(ByteOrder, PositionFailuresThrowSixAndSeven) {
    auto io = openOn({1, 2, 3});
    EXPECT_EQ(thrownId([&] { io->seek(-1); }), 6u);
    // A pipe has no positions.
    const std::string fifo = dir_.file("pipe");
    // Asserted, because the rest of the case means nothing without the pipe.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for reading alone waits for a writer. An update mode holds both ends, so on
    // Linux the open returns at once.
    auto pipe = order().openOn(fifo, FileIO::readUpdate);
    EXPECT_EQ(thrownId([&] { pipe->tell(); }), 7u);
    EXPECT_EQ(thrownId([&] { pipe->seek(0); }), 6u);
}

} // namespace
