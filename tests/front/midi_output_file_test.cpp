// Writing the finished MIDI file through a temporary file.
#include "base/Exception.h"
#include "front/MidiOutputFile.h"
#include "io/MemoryFileIO.h"
#include "support/TestSupport.h"
#include "support/ThrownId.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testsupport::readBytes;
using testsupport::TempDir;

namespace fs = std::filesystem;

namespace {

// An empty format 1 file with division 96: the header alone.
const std::vector<unsigned char> kHeaderOnly = {0x4D, 0x54, 0x68, 0x64, 0, 0, 0,
                                                6,    0,    1,    0,    0, 0, 96};

Midi emptyMidi() {
    Midi midi;
    midi.setFormat(1);
    midi.setDivision(96);
    return midi;
}

// Two tracks of events note-ons in all, with delta times of one to three
// bytes.
Midi midiOf(std::size_t events) {
    Midi midi = emptyMidi();
    for (int t = 0; t < 2; ++t) {
        auto track = std::make_unique<MidiTrackChunk>();
        for (std::size_t i = t; i < events; i += 2)
            track->push_back(TrackEvent{uint32_t(i * 37 % 20000), 0x90,
                                        static_cast<unsigned char>(i % 128), 100, nullptr});
        midi.push_back(std::move(track));
    }
    return midi;
}

unsigned long failureId(const MString& name) {
    return thrownId([&] { writeMidiFile(emptyMidi(), name); });
}

} // namespace

TEST(MidiOutputFile, WritesTheFileAndLeavesNothingElse) {
    TempDir dir;
    writeMidiFile(emptyMidi(), MString(dir.file("a.mid").c_str()));
    EXPECT_EQ(readBytes(dir.file("a.mid")), kHeaderOnly);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(MidiOutputFile, AFileThatCannotBeCreatedIsId1) {
    TempDir dir;
    EXPECT_EQ(failureId(MString(dir.file("no/such/dir/a.mid").c_str())), 1u);
    fs::create_directory(dir.file("d.mid"));
    EXPECT_EQ(failureId(MString(dir.file("d.mid").c_str())), 1u);
    EXPECT_TRUE(fs::is_directory(dir.file("d.mid")));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(MidiOutputFile, AReplacedFileKeepsItsAccessRights) {
    TempDir dir;
    const std::string path = dir.file("a.mid");
    testsupport::writeFile(path, "old");
    chmod(path.c_str(), 0640);
    writeMidiFile(emptyMidi(), MString(path.c_str()));
    EXPECT_EQ(readBytes(path), kHeaderOnly);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A small file is built in memory and written in one piece, a large one
// written in place with its track lengths filled in afterwards: the same
// bytes, and the rights of the file replaced, either way.
TEST(MidiOutputFile, SmallAndLargeFilesAreWrittenAsTheyAreBuiltInMemory) {
    for (const std::size_t events : {std::size_t(10), std::size_t(40000)}) {
        SCOPED_TRACE(events);
        const Midi midi = midiOf(events);
        MemoryFileIO built;
        built << midi;
        TempDir dir;
        const std::string path = dir.file("a.mid");
        testsupport::writeFile(path, "old");
        chmod(path.c_str(), 0604);
        writeMidiFile(midi, MString(path.c_str()));
        EXPECT_TRUE(readBytes(path) == built.bytes());
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

TEST(MidiOutputFile, APipeTakesTheBytesAndStaysAPipe) {
    TempDir dir;
    const std::string pipe = dir.file("a.mid");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // With a reader waiting the pipe opens for writing at once; the header
    // fits into the pipe's buffer.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // Reached through a link, too.
    fs::create_symlink("a.mid", dir.file("link.mid"));
    writeMidiFile(emptyMidi(), MString(dir.file("link.mid").c_str()));
    std::vector<unsigned char> got(64);
    const ssize_t n = read(reader, got.data(), got.size());
    close(reader);
    got.resize(n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_EQ(got, kHeaderOnly);
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_symlink(dir.file("link.mid")));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}
