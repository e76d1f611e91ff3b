/*
 * Exercises a whole MIDI file object: building it from tracks, writing and reading it, merging its
 * tracks into one, measuring its playing time and feeding it damaged input. Small builders make
 * notes, raw headers and one song of several event kinds, and the bytes of that song are the raw
 * material for the round-trip, truncation and corruption cases. readId turns a read into a number,
 * 0 for success and otherwise the identifier of the exception, so a test can accept a set of
 * outcomes. Tracks and events are made with new, handed to push_back and not deleted here.
 */
#include "midi/Midi.h"

#include "io/ByteFileIO.h"
#include "support/TestSupport.h"

#include "MemoryFileIO.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

namespace {

MidiNoteOn* noteOn(uint32_t delay, unsigned char key, unsigned char channel = 0) {
    auto* m = new MidiNoteOn;
    m->setDelay(delay);
    m->setChannel(channel);
    m->setKey(key);
    m->setDynamic(100);
    return m;
}

// A track of notes with the given delays; keys count up from firstKey.
MidiTrackChunk* notes(std::initializer_list<uint32_t> delays, unsigned char firstKey) {
    auto* t = new MidiTrackChunk;
    unsigned char key = firstKey;
    // Each delay counts from the event before it, so {0, 480, 480} puts notes at ticks 0, 480 and
    // 960.
    for (uint32_t d : delays) {
        t->push_back(noteOn(d, key++));
    }
    return t;
}

Bytes written(const Midi& m) {
    MemoryFileIO file;
    file << m;
    return file.bytes();
}

// Builds the 14 header bytes by hand, with the length fixed at 6 and the three numbers high byte
// first, so a division of 480 becomes 0x01 0xE0. Since no track follows, a test can announce
// tracks that are not there.
Bytes header(uint16_t format, uint16_t tracks, uint16_t division) {
    return Bytes{'M',
                 'T',
                 'h',
                 'd',
                 0,
                 0,
                 0,
                 6,
                 static_cast<unsigned char>(format >> 8),
                 static_cast<unsigned char>(format),
                 static_cast<unsigned char>(tracks >> 8),
                 static_cast<unsigned char>(tracks),
                 static_cast<unsigned char>(division >> 8),
                 static_cast<unsigned char>(division)};
}

// Reads into a new Midi and drops it, so a test that needs the tracks left after a failure has to
// keep its own object and stream.
unsigned long readId(const Bytes& bytes) {
    MemoryFileIO file(bytes);
    Midi m;
    return thrownId([&] { file >> m; });
}

// A format-1 file with a tempo track and two note tracks, using every kind of
// event a file can hold.
Midi richSong() {
    Midi m;
    m.setFormat(1);
    m.setDivision(960);
    auto* conductor = new MidiTrackChunk;
    // The name has to be in the first track, because the title of the file is looked up there and
    // nowhere else.
    auto* name = new MidiMetaEvent;
    name->setType(0x03);
    name->setContent(MString("Song"));
    conductor->push_back(name);
    auto* tempo = new MidiMetaSetTempo;
    tempo->setTempo(600000);
    conductor->push_back(tempo);
    m.push_back(conductor);

    auto* melody = notes({0, 480, 480}, 60);
    auto* bend = new MidiPitchBendChange;
    bend->setChannel(1);
    bend->setPitchBend(9000);
    bend->setDelay(20);
    melody->push_back(bend);
    auto* sx = new MidiSystemExclusive;
    sx->setManufacturer(0x7E);
    const unsigned char data[] = {0x7F, 0x09, 0x01};
    sx->setContent(data, MidiDelay(3));
    melody->push_back(sx);
    auto* cc = new MidiControlChange;
    cc->setChannel(1);
    cc->setControl(7);
    cc->setValue(90);
    // 200000 lies between 16384 and 2097151, so this delay takes three bytes and the truncation
    // tests also cut inside a long quantity.
    cc->setDelay(200000);
    melody->push_back(cc);
    m.push_back(melody);

    auto* bass = notes({100, 100}, 36);
    auto* pc = new MidiProgramChange;
    pc->setChannel(2);
    pc->setProgram(33);
    bass->push_back(pc);
    m.push_back(bass);
    return m;
}

// A new object has format 0, no tracks and a division of 480, the 0x01E0 at the end.
TEST(Midi, EmptyMidiWritesTheBareHeader) {
    EXPECT_EQ(written(Midi()), (Bytes{0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00,
                                      0x00, 0x00, 0x01, 0xE0}));
}

TEST(Midi, FormatOneHeaderCountsTheTracks) {
    Midi m;
    m.setFormat(1);
    m.push_back(new MidiTrackChunk);
    m.push_back(notes({0}, 60));
    const Bytes b = written(m);
    const Bytes start(b.begin(), b.begin() + 14);
    EXPECT_EQ(start, (Bytes{0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x02,
                            0x01, 0xE0}));
    // After the 14 header bytes, the empty track takes 12: eight for chunk name and length, four
    // for the end of track. The other takes 16, as its note adds delay, status, key and velocity.
    EXPECT_EQ(b.size(), 14u + 12u + 16u);
    EXPECT_EQ(Bytes(b.end() - 4, b.end()), (Bytes{0x00, 0xFF, 0x2F, 0x00}));
}

TEST(Midi, MoreTracksThanTheHeaderCanCountAreNotWritten) {
    Midi m;
    m.setFormat(1);
    // The track count is a 16-bit field, so 65535 is the most it can state. One track more would
    // wrap it to 0, which is why the write below has to be refused before the header goes out.
    for (int i = 0; i < 0xFFFF; ++i) {
        m.push_back(new MidiTrackChunk);
    }
    const Bytes full = written(m);
    EXPECT_EQ(full[10], 0xFF);
    EXPECT_EQ(full[11], 0xFF);
    m.push_back(new MidiTrackChunk);
    MemoryFileIO file;
    EXPECT_EQ(thrownId([&] { file << m; }), 10u);
    EXPECT_TRUE(file.bytes().empty()) << "nothing is written before the refusal";
}

TEST(Midi, HeaderChecks) {
    Bytes seven = header(1, 0, 480);
    // Byte 7 is the low byte of the header length. A length of 7 is refused with the same number
    // as a wrong chunk name.
    seven[7] = 7;
    EXPECT_EQ(readId(seven), 34u);
    Bytes notMidi = header(1, 0, 480);
    notMidi[3] = 'x';
    EXPECT_EQ(readId(notMidi), 34u);
    // The top bit of the division marks time-code timing in the MIDI file standard, and reading
    // refuses it with a number of its own.
    EXPECT_EQ(readId(header(1, 0, 0xE250)), 47u);
    // Four bytes alone give 34 and not the 4 for the end of the data, so the name is tested before
    // the rest of the header is needed.
    EXPECT_EQ(readId({'R', 'I', 'F', 'F'}), 34u);
    EXPECT_EQ(readId(header(1, 0, 480)), 0u);
    EXPECT_EQ(readId(header(1, 1, 480)), 4u) << "a missing track ends with the end of the file";
}

TEST(Midi, ReadKeepsTheTracksAlreadyHeld) {
    Midi source = richSong();
    MemoryFileIO file(written(source));
    Midi m;
    // Reading appends: this empty track stays at index 0 and the three of the song follow it,
    // while format and division are replaced by those of the file.
    m.push_back(new MidiTrackChunk);
    file >> m;
    EXPECT_EQ(m.size(), 4u);
    EXPECT_EQ(m.format(), 1);
    EXPECT_EQ(m.division(), 960);
    EXPECT_TRUE(m[0].empty());
}

TEST(Midi, RoundTripThroughARealFile) {
    testsupport::TempDir dir;
    const std::string path = dir.file("song.mid");
    const Midi source = richSong();
    {
        // Writer and reader each live in a block of their own, so the writer is destroyed before
        // the same path is opened for reading.
        MotorolaFileIO out(MString(path.c_str()), FileIO::write);
        out << source;
    }
    Midi back;
    {
        MotorolaFileIO in(MString(path.c_str()), FileIO::read);
        in >> back;
    }
    EXPECT_EQ(back.format(), 1);
    EXPECT_EQ(back.division(), 960);
    ASSERT_EQ(back.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The sizes agree because the end of track that the writer adds to each chunk is dropped
        // again by the reader.
        EXPECT_EQ(back[i].size(), source[i].size()) << i;
    }
    EXPECT_EQ(written(back), written(source));
    EXPECT_EQ(testsupport::readBytes(path), written(source));
    EXPECT_STREQ(back.titel().c_str(), "Song");
}

TEST(Midi, ConvertFormatOneMergesAllTracksInPlace) {
    Midi m;
    m.setFormat(1);
    m.push_back(notes({0, 480}, 10));    // 0, 480
    m.push_back(notes({240, 240}, 20));  // 240, 480
    m.push_back(notes({480, 0, 1}, 30)); // 480, 480, 481
    m.convertToType0();
    EXPECT_EQ(m.format(), 0);
    EXPECT_EQ(m.division(), 480);
    ASSERT_EQ(m.size(), 1u);
    const MidiTrackChunk& t = m[0];
    // Four notes meet at tick 480 and keep the order of their tracks: 11, then 21, then 30 and 31.
    // The first of them carries the 240 ticks since key 20, the others follow with delay 0, and
    // key 32 comes one tick later.
    const int keys[] = {10, 20, 11, 21, 30, 31, 32};
    const uint32_t delays[] = {0, 240, 240, 0, 0, 0, 1};
    ASSERT_EQ(t.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(t.event(i).kind(), 0x90) << i;
        EXPECT_EQ(t.event(i).key(), keys[i]) << i;
        EXPECT_EQ(t.event(i).delay, delays[i]) << i;
    }

    // A format-0 file stays as it is.
    m.push_back(notes({5}, 40));
    m.convertToType0();
    EXPECT_EQ(m.size(), 2u);
}

TEST(Midi, ConvertEqualsMergingTheTracksOneAfterTheOther) {
    Midi m = richSong();
    MidiTrackChunk expected;
    for (const auto& t : m) {
        expected |= *t;
    }
    // The cast selects the const overload, which returns a new track instead of changing m. The
    // caller has to delete it, hence the unique_ptr.
    std::unique_ptr<MidiTrackChunk> merged(static_cast<const Midi&>(m).convertToType0());
    ASSERT_NE(merged, nullptr);
    MemoryFileIO a;
    MemoryFileIO b;
    a << expected;
    b << *merged;
    EXPECT_EQ(a.bytes(), b.bytes());
    EXPECT_EQ(m.size(), 3u) << "the const form leaves the file alone";
}

TEST(Midi, ConvertFormatTwoPlaysTheTracksOneAfterTheOther) {
    Midi m;
    m.setFormat(2);
    m.push_back(notes({480, 480}, 10));
    m.push_back(notes({480}, 20));
    std::unique_ptr<MidiTrackChunk> t(static_cast<const Midi&>(m).convertToType0());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->size(), 3u);
    // The second track starts where the first one ends, at tick 960, so its note falls on 960 +
    // 480 = 1440.
    EXPECT_EQ(t->length(), 1440u);

    Midi other;
    // An unknown format gives an empty track, whereas format 0 and a file without tracks give
    // null. A caller therefore has to test the pointer before looking at the track.
    other.setFormat(3);
    other.push_back(notes({1}, 1));
    std::unique_ptr<MidiTrackChunk> none(static_cast<const Midi&>(other).convertToType0());
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->empty());

    Midi zero;
    zero.push_back(notes({1}, 1));
    EXPECT_EQ(static_cast<const Midi&>(zero).convertToType0(), nullptr);
    Midi noTracks;
    noTracks.setFormat(1);
    EXPECT_EQ(static_cast<const Midi&>(noTracks).convertToType0(), nullptr);
}

TEST(Midi, LengthFollowsTheFormat) {
    Midi m;
    EXPECT_EQ(m.length(), 0u);
    // At the default tempo a quarter note lasts 500000 microseconds. One tick is 500000 / 480 =
    // 1041 after truncation, and 960 * 1041 = 999360 microseconds are cut to 999 ms.
    m.push_back(notes({960}, 1)); // 999 ms at 480
    m.push_back(notes({480}, 1)); // 499 ms
    EXPECT_EQ(m.length(), 999u) << "format 0: the first track";
    m.setFormat(1);
    EXPECT_EQ(m.length(), 999u) << "format 1: the longest";
    m.setFormat(2);
    // The tracks are cut to whole milliseconds before they are added, so the sum is 1498 although
    // 1440 ticks would last 1500 ms exactly.
    EXPECT_EQ(m.length(), 999u + 499u) << "format 2: the sum";
    m.setFormat(7);
    EXPECT_EQ(m.length(), 0u);
    m.setFormat(1);
    m.setDivision(0x8000);
    EXPECT_EQ(m.length(), 0u) << "no division left after the top bit";
}

TEST(Midi, TitleAndCopyrightComeFromTheFirstTrack) {
    Midi m;
    EXPECT_STREQ(m.titel().c_str(), "");
    EXPECT_STREQ(m.copyright().c_str(), "");
    Midi song = richSong();
    EXPECT_STREQ(song.titel().c_str(), "Song");
    EXPECT_STREQ(song.copyright().c_str(), "");

    // Texts of a later track do not count.
    auto* notice = new MidiMetaEvent;
    notice->setType(0x02);
    notice->setContent(MString("(c) us"));
    song[0].push_back(notice);
    auto* later = new MidiMetaEvent;
    later->setType(0x02);
    later->setContent(MString("(c) them"));
    song[1].push_back(later);
    auto* otherName = new MidiMetaEvent;
    otherName->setType(0x03);
    otherName->setContent(MString("Melody"));
    song[2].push_back(otherName);
    EXPECT_STREQ(song.copyright().c_str(), "(c) us");
    EXPECT_STREQ(song.titel().c_str(), "Song");
    // The former second track is now the first, so its notice counts. The name "Melody" is still
    // one track behind, which leaves the title empty.
    song.erase(song.begin());
    EXPECT_STREQ(song.copyright().c_str(), "(c) them");
    EXPECT_STREQ(song.titel().c_str(), "");
}

TEST(Midi, MovingHandsTheTracksOn) {
    Midi song = richSong();
    Midi moved(std::move(song));
    EXPECT_EQ(moved.size(), 3u);
    EXPECT_EQ(moved.division(), 960);
    Midi assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.size(), 3u);
    // Erasing after two moves shows that the target holds a working list of tracks and not just
    // their number.
    assigned.erase(assigned.begin());
    EXPECT_EQ(assigned.size(), 2u);
}

TEST(Midi, ChunkEndIsFoundAfterALookAheadIntoTheNextChunk) {
    // The first track ends with a delay and a timing clock whose look-ahead
    // for a status byte takes the "M" of the next chunk; that byte is still
    // delivered to the next chunk.
    Bytes b = header(1, 2, 480);
    const Bytes tracks{'M', 'T', 'r', 'k', 0, 0, 0, 3,    0x00, 0xF8, 0x05, 'M',
                       'T', 'r', 'k', 0,   0, 0, 4, 0x00, 0xFF, 0x2F, 0x00, 0x77};
    b.insert(b.end(), tracks.begin(), tracks.end());

    testsupport::TempDir dir;
    const std::string path = dir.file("lookahead.mid");
    testsupport::writeFile(path, std::string(b.begin(), b.end()));
    MotorolaFileIO real(MString(path.c_str()), FileIO::read);
    MemoryFileIO memory(b);
    // The same bytes pass through a file on disk and through memory, so the handing back of the
    // looked-at byte is tested on both kinds of stream.
    for (FileIO* file : {static_cast<FileIO*>(&real), static_cast<FileIO*>(&memory)}) {
        Midi m;
        *file >> m;
        ASSERT_EQ(m.size(), 2u);
        ASSERT_EQ(m[0].size(), 2u);
        // "M" is 0x4D, below 0x80 and so no status byte. The clock status is repeated with the
        // delay of 5, and as a clock has no data bytes, the "M" is left for the chunk name.
        EXPECT_EQ(m[0][1].status(), 0xF8);
        EXPECT_EQ(m[0][1].delay().value(), 5u);
        EXPECT_TRUE(m[1].empty());
        // The 0x77 behind the second chunk belongs to no track and stays unread, so the position
        // is one short of the size.
        EXPECT_EQ(file->tell(), static_cast<int32_t>(b.size()) - 1);
    }
}

// Every prefix of a valid file is an incomplete file: reading it must end
// with an Exception (the end of the file, or a header or chunk check), never
// a crash or a success.
TEST(MidiHostile, EveryTruncationEndsWithAnException) {
    const Bytes full = written(richSong());
    for (size_t n = 0; n < full.size(); ++n) {
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_NE(readId(cut), 0u) << "prefix of " << n << " bytes";
    }
    EXPECT_EQ(readId(full), 0u);
}

TEST(MidiHostile, TruncatedRealFilesEndWithTheEndOfFile) {
    const Bytes full = written(richSong());
    testsupport::TempDir dir;
    const std::string path = dir.file("cut.mid");
    // From 14 bytes on the header is whole, so each cut falls into the chunks and 4 is the one
    // result allowed. The step of 7 samples the cuts instead of rewriting the file for each
    // length.
    for (size_t n = 14; n < full.size(); n += 7) {
        testsupport::writeFile(path, std::string(full.begin(), full.begin() + n));
        MotorolaFileIO in(MString(path.c_str()), FileIO::read);
        Midi m;
        EXPECT_EQ(thrownId([&] { in >> m; }), 4u) << n;
    }
}

// The identifiers a broken file may end with: the stream's end of file, the
// delay range, the data-byte checks of the messages and the header, chunk and
// status checks.
bool isReadFailure(unsigned long id) {
    // Success is not in the list, so callers have to allow 0 themselves. An identifier from
    // elsewhere, such as the 39 for writing a system reset, makes them fail.
    for (unsigned long known : {4, 10, 12, 13, 18, 20, 22, 24, 26, 28, 30, 34, 35, 36, 47}) {
        if (id == known) {
            return true;
        }
    }
    return false;
}

TEST(MidiHostile, CorruptedBytesReadOrEndWithAReadFailure) {
    // Every byte of a valid file set to a few telling values.
    const Bytes full = written(richSong());
    for (size_t i = 0; i < full.size(); ++i) {
        // 0x00 and 0x7F are the ends of the data-byte range, 0x80 is the lowest status byte, 0xF4
        // is a status that tracks refuse and 0xFF opens a meta event. Where the byte already has
        // the value, the file is unchanged and must still be read.
        for (unsigned char v : {0x00, 0x7F, 0x80, 0xF4, 0xFF}) {
            Bytes b = full;
            b[i] = v;
            const unsigned long id = readId(b);
            EXPECT_TRUE(id == 0 || isReadFailure(id)) << "byte " << i << " = " << int(v);
        }
    }
}

TEST(MidiHostile, RandomChunkContentsReadOrEndWithAReadFailure) {
    // The fixed seed gives the same 3000 files on each run, so a failing round can be repeated.
    std::mt19937 random(2024);
    int failures = 0;
    int successes = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes b = header(1, 1, 96);
        // At most 63 bytes, so the length fits into the last byte of the chunk's length field.
        const size_t n = random() % 64;
        b.insert(b.end(), {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<unsigned char>(n)});
        for (size_t i = 0; i < n; ++i) {
            // Mostly small data bytes, sometimes status bytes and long lengths.
            const unsigned r = random() % 4;
            b.push_back(static_cast<unsigned char>(r == 0 ? 0x80 | random() : random() % 128));
        }
        const unsigned long id = readId(b);
        EXPECT_TRUE(id == 0 || isReadFailure(id)) << "round " << round << " ID " << id;
        failures += id != 0;
        successes += id == 0;
    }
    // Both outcomes must occur, or the generator would be testing just one side of the reader.
    EXPECT_GT(failures, 0);
    EXPECT_GT(successes, 0);
}

TEST(MidiHostile, HugeLengthsInTinyFilesAreNotTrusted) {
    Bytes metaFile = header(1, 1, 480);
    // The chunk length of 10 is right, but the text inside announces 268435455 bytes and three
    // follow.
    const Bytes hugeMeta{'M',  'T',  'r',  'k',  0x00, 0x00, 0x00, 0x0A, 0x00,
                         0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 'a',  'b',  'c'};
    metaFile.insert(metaFile.end(), hugeMeta.begin(), hugeMeta.end());
    EXPECT_EQ(readId(metaFile), 4u);

    Bytes chunkFile = header(1, 1, 480);
    const Bytes hugeChunk{'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x90, 0x3C, 0x64};
    chunkFile.insert(chunkFile.end(), hugeChunk.begin(), hugeChunk.end());
    EXPECT_EQ(readId(chunkFile), 4u) << "reads on to the end of the file";

    Bytes sysexFile = header(1, 1, 480);
    // The exclusive message has no closing 0xF7, so its content runs into the end of the data.
    const Bytes openSysex{'M', 'T', 'r', 'k', 0x00, 0x00, 0x00, 0x05, 0x00, 0xF0, 0x43, 0x01, 0x02};
    sysexFile.insert(sysexFile.end(), openSysex.begin(), openSysex.end());
    EXPECT_EQ(readId(sysexFile), 4u);

    EXPECT_EQ(readId(header(1, 0xFFFF, 480)), 4u) << "65535 tracks announced, none there";
}

TEST(MidiHostile, TracksReadBeforeAFailureStay) {
    Bytes b = header(1, 2, 480);
    const Bytes good{'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00};
    b.insert(b.end(), good.begin(), good.end());
    // The track reader skips one stray byte before a chunk, so five wrong letters are needed:
    // neither XYZW nor YZWV is a chunk name.
    b.insert(b.end(), {'X', 'Y', 'Z', 'W', 'V', 0, 0, 0, 0});
    MemoryFileIO file(b);
    Midi m;
    EXPECT_EQ(thrownId([&] { file >> m; }), 35u);
    EXPECT_EQ(m.size(), 1u);
}

} // namespace
