/*
 * Checks the bytes that channel, system and system exclusive messages write and read, and the
 * limits of their setters. Writing emits the status byte and then the data, while in and fileIn
 * expect the status to be consumed already and read only what follows it. Values read from a
 * stream meet the same limits as values given to a setter and fail with the same ids. Memory
 * streams stand in for a file and for a live line, since system reset and system exclusive
 * messages differ between the two.
 */
#include "midi/ChannelMessages.h"
#include "midi/SystemMessages.h"

#include "MemoryFileIO.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TEST(ChannelMessages, WriteStatusWithChannelAndDataBytes) {
    MidiNoteOn on;
    on.setChannel(9);
    on.setKey(60);
    on.setDynamic(100);
    // The channel fills the low four bits of the status byte: 0x90 with channel 9 gives 0x99.
    EXPECT_EQ(fileBytes(on), (Bytes{0x99, 0x3C, 0x64}));

    MidiNoteOff off;
    off.setChannel(9);
    off.setKey(60);
    off.setDynamic(100);
    EXPECT_EQ(fileBytes(off), (Bytes{0x89, 0x3C, 0x64}));

    MidiKeyPressure kp;
    kp.setChannel(1);
    kp.setKey(61);
    kp.setDynamic(5);
    EXPECT_EQ(fileBytes(kp), (Bytes{0xA1, 0x3D, 0x05}));

    MidiControlChange cc;
    cc.setChannel(15);
    cc.setControl(7);
    cc.setValue(127);
    EXPECT_EQ(fileBytes(cc), (Bytes{0xBF, 0x07, 0x7F}));

    MidiProgramChange pc;
    pc.setChannel(3);
    pc.setProgram(19);
    EXPECT_EQ(fileBytes(pc), (Bytes{0xC3, 0x13}));

    MidiChannelPressure cp;
    cp.setChannel(2);
    cp.setPressure(90);
    EXPECT_EQ(fileBytes(cp), (Bytes{0xD2, 0x5A}));

    MidiPitchBendChange pb;
    // The 14-bit value goes out as two groups of seven bits, the low one first: 8192 = 64 * 128 +
    // 0 gives 00 40.
    pb.setPitchBend(8192);
    EXPECT_EQ(fileBytes(pb), (Bytes{0xE0, 0x00, 0x40}));
    pb.setPitchBend(16383);
    EXPECT_EQ(fileBytes(pb), (Bytes{0xE0, 0x7F, 0x7F}));
}

TEST(ChannelMessages, EveryWriteCarriesTheStatusByte) {
    MidiNoteOn on;
    on.setKey(60);
    on.setDynamic(1);
    MemoryFileIO file;
    on.fileOut(file);
    // The second write must repeat 0x90: a message does not leave out its status because the one
    // before had the same.
    on.fileOut(file);
    EXPECT_EQ(file.bytes(), (Bytes{0x90, 0x3C, 0x01, 0x90, 0x3C, 0x01}));
}

TEST(ChannelMessages, InReadsTheDataBytesOnly) {
    MidiPitchBendChange pb;
    MemoryFileIO bend{0x00, 0x40};
    pb.in(bend);
    EXPECT_EQ(pb.pitchBend(), 8192);

    MidiNoteOn on;
    // The third byte looks like the status of a next message. It must stay unread, so the position
    // ends at 2.
    MemoryFileIO note{0x3C, 0x64, 0x99};
    on.fileIn(note);
    EXPECT_EQ(on.key(), 60);
    EXPECT_EQ(on.dynamic(), 100);
    EXPECT_EQ(note.position(), 2u);
    EXPECT_EQ(on.channel(), 0) << "in sets no channel";

    MidiProgramChange pc;
    MemoryFileIO program{0x13};
    pc.in(program);
    EXPECT_EQ(pc.program(), 19);
}

TEST(ChannelMessages, DataByteWithTopBitSetThrowsTheSettersId) {
    MidiNoteOn on;
    // 0x90 fails as a key before the second byte matters. In the next case the key 0x40 is valid
    // and the velocity 0x80 fails, which gives the other id.
    MemoryFileIO badKey{0x90, 0x40};
    EXPECT_EQ(thrownId([&] { on.in(badKey); }), 12u);
    MemoryFileIO badVelocity{0x40, 0x80};
    EXPECT_EQ(thrownId([&] { on.in(badVelocity); }), 13u);

    // Pitch bend takes the bytes unmasked, only the range check guards it.
    MidiPitchBendChange pb;
    // 0x00 + 0x80 * 128 = 16384, one more than the largest pitch bend.
    MemoryFileIO badBend{0x00, 0x80};
    EXPECT_EQ(thrownId([&] { pb.in(badBend); }), 24u);
    EXPECT_EQ(pb.pitchBend(), 0);
}

// A call that must fail, with the id it must throw. The functions capture the test's messages by
// reference, so a case must not outlive them.
struct SetterCase {
    const char* name;
    std::function<void()> set;
    unsigned long id;
};

TEST(ChannelMessages, SettersRejectValuesOutOfRangeAndKeepTheOldValue) {
    MidiNoteOn on;
    MidiNoteOff off;
    MidiKeyPressure kp;
    MidiControlChange cc;
    MidiProgramChange pc;
    MidiChannelPressure cp;
    MidiPitchBendChange pb;
    // The values differ from each other and from zero, so a rejected call that still stored or
    // reset something would show in the checks after the loop.
    on.setChannel(4);
    on.setKey(1);
    on.setDynamic(2);
    cc.setControl(3);
    cc.setValue(4);
    pc.setProgram(5);
    cp.setPressure(6);
    pb.setPitchBend(7);

    // Most cases sit one above the limit: 15 for a channel, 127 for a data byte, 16383 for a pitch
    // bend. The control number and its value share the id 18.
    const SetterCase cases[] = {
        {"setChannel 16", [&] { on.setChannel(16); }, 11},
        {"note on setKey 128", [&] { on.setKey(128); }, 12},
        {"note on setDynamic 128", [&] { on.setDynamic(128); }, 13},
        {"note off setKey 255", [&] { off.setKey(255); }, 12},
        {"note off setDynamic 128", [&] { off.setDynamic(128); }, 13},
        {"key pressure setKey 128", [&] { kp.setKey(128); }, 12},
        {"key pressure setDynamic 128", [&] { kp.setDynamic(128); }, 13},
        {"setControl 128", [&] { cc.setControl(128); }, 18},
        {"setValue 128", [&] { cc.setValue(128); }, 18},
        {"setProgram 128", [&] { pc.setProgram(128); }, 20},
        {"setPressure 128", [&] { cp.setPressure(128); }, 22},
        {"setPitchBend 16384", [&] { pb.setPitchBend(16384); }, 24},
    };
    for (const SetterCase& c : cases) {
        EXPECT_EQ(thrownId(c.set), c.id) << c.name;
    }
    EXPECT_EQ(on.channel(), 4);
    EXPECT_EQ(on.key(), 1);
    EXPECT_EQ(on.dynamic(), 2);
    EXPECT_EQ(cc.control(), 3);
    EXPECT_EQ(cc.value(), 4);
    EXPECT_EQ(pc.program(), 5);
    EXPECT_EQ(cp.pressure(), 6);
    EXPECT_EQ(pb.pitchBend(), 7);

    // The largest valid values pass.
    on.setChannel(15);
    on.setKey(127);
    on.setDynamic(127);
    cc.setControl(127);
    cc.setValue(127);
    pc.setProgram(127);
    cp.setPressure(127);
    pb.setPitchBend(16383);
    EXPECT_EQ(fileBytes(on), (Bytes{0x9F, 0x7F, 0x7F}));
    // No channel was set here, so the status stays 0xB0, whereas the note on above carries channel
    // 15.
    EXPECT_EQ(fileBytes(cc), (Bytes{0xB0, 0x7F, 0x7F}));
    EXPECT_EQ(fileBytes(pc), (Bytes{0xC0, 0x7F}));
    EXPECT_EQ(fileBytes(cp), (Bytes{0xD0, 0x7F}));
    EXPECT_EQ(pb.pitchBend(), 16383);
}

TEST(ChannelMessages, CopyIsADistinctObjectWithTheSameValues) {
    MidiControlChange cc;
    cc.setDelay(96);
    cc.setChannel(3);
    cc.setControl(7);
    cc.setValue(100);
    // copy() returns a plain pointer that the caller owns, so it goes straight into a smart
    // pointer.
    std::unique_ptr<MidiMessage> copy(cc.copy());
    ASSERT_NE(copy.get(), &cc);
    auto* c = dynamic_cast<MidiControlChange*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->delay().value(), 96u);
    EXPECT_EQ(c->channel(), 3);
    EXPECT_EQ(c->control(), 7);
    EXPECT_EQ(c->value(), 100);
    // Changing the copy must not reach back into the original.
    c->setValue(1);
    EXPECT_EQ(cc.value(), 100);
}

TEST(SystemMessages, DataMessagesWriteAndRead) {
    MidiSongPositionPointer sp;
    sp.setPosition(300);
    // 300 = 2 * 128 + 44, and the low seven bits go first: 2C 02.
    EXPECT_EQ(fileBytes(sp), (Bytes{0xF2, 0x2C, 0x02}));
    MidiSongPositionPointer back;
    MemoryFileIO in{0x2C, 0x02};
    back.in(in);
    EXPECT_EQ(back.position(), 300);

    MidiTimeCode tc;
    tc.setTimeCode(0x35);
    EXPECT_EQ(fileBytes(tc), (Bytes{0xF1, 0x35}));
    MidiSongSelect ss;
    ss.setSelect(4);
    EXPECT_EQ(fileBytes(ss), (Bytes{0xF3, 0x04}));
    MemoryFileIO song{0x09};
    ss.in(song);
    EXPECT_EQ(ss.select(), 9);
}

TEST(SystemMessages, SettersRejectValuesOutOfRange) {
    MidiTimeCode tc;
    MidiSongPositionPointer sp;
    MidiSongSelect ss;
    ss.setSelect(3);
    EXPECT_EQ(thrownId([&] { tc.setTimeCode(128); }), 26u);
    EXPECT_EQ(thrownId([&] { sp.setPosition(16384); }), 28u);
    EXPECT_EQ(thrownId([&] { ss.setSelect(128); }), 30u);
    EXPECT_EQ(ss.select(), 3);
    // Read as 0x80 * 128 = 16384, which fails with the same id as the setter.
    MemoryFileIO badPosition{0x00, 0x80};
    EXPECT_EQ(thrownId([&] { sp.in(badPosition); }), 28u);
}

TEST(SystemMessages, StatusOnlyMessagesWriteOneByteAndReadNothing) {
    const std::unique_ptr<MidiMessage> messages[] = {
        std::make_unique<MidiTuneRequest>(),  std::make_unique<MidiEndOfExclusive>(),
        std::make_unique<MidiTimingClock>(),  std::make_unique<MidiStart>(),
        std::make_unique<MidiContinue>(),     std::make_unique<MidiStop>(),
        std::make_unique<MidiActiveSensing>()};
    // Paired with the messages above by index, so both lists must keep the same order and length.
    const unsigned char status[] = {0xF6, 0xF7, 0xF8, 0xFA, 0xFB, 0xFC, 0xFE};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(messages[i]->status(), status[i]);
        // F7 starts a packet in a file: alone it is an empty one.
        EXPECT_EQ(fileBytes(*messages[i]),
                  status[i] == 0xF7 ? (Bytes{0xF7, 0x00}) : Bytes{status[i]});
        // A byte is on offer and must be left alone: these messages have no data, and reading it
        // would swallow the start of whatever follows.
        MemoryFileIO in{0x11};
        messages[i]->fileIn(in);
        EXPECT_EQ(in.position(), 0u);
        messages[i]->setDelay(33);
        std::unique_ptr<MidiMessage> copy(messages[i]->copy());
        EXPECT_EQ(copy->status(), status[i]);
        EXPECT_EQ(copy->delay().value(), 33u);
    }
}

TEST(SystemMessages, SystemResetExistsOnlyOnALiveLine) {
    MidiSystemReset reset;
    // In a MIDI file FF introduces a meta event, so a reset cannot be stored there. All three
    // calls throw, and nothing may have been written before they do.
    MemoryFileIO file;
    EXPECT_EQ(thrownId([&] { reset.fileOut(file); }), 39u);
    EXPECT_EQ(thrownId([&] { reset.fileIn(file); }), 39u);
    EXPECT_EQ(thrownId([&] { reset.out(file); }), 39u);
    EXPECT_TRUE(file.bytes().empty());

    MemorySequencerIO port;
    reset.sequencerOut(port);
    EXPECT_EQ(port.output(), Bytes{0xFF});
    // Unlike the file functions, sequencerIn expects the status byte itself and rejects another
    // one.
    MemorySequencerIO good{0xFF};
    reset.sequencerIn(good);
    MemorySequencerIO bad{0xFE};
    EXPECT_EQ(thrownId([&] { reset.sequencerIn(bad); }), 33u);
}

TEST(SystemMessages, ChannelMessagesUseThePlainBytesOnALiveLine) {
    MidiNoteOn on;
    on.setKey(60);
    on.setDynamic(100);
    MemorySequencerIO port;
    on.sequencerOut(port);
    EXPECT_EQ(port.output(), (Bytes{0x90, 0x3C, 0x64}));
}

TEST(SystemExclusive, WritesAndReadsItsContentBetweenF0AndF7) {
    MidiSystemExclusive sx;
    sx.setManufacturer(0x43);
    const unsigned char data[] = {1, 2, 3};
    // MidiDelay serves here as a plain byte count. The count in the file below is 5, as it also
    // covers the manufacturer and the closing F7.
    sx.setContent(data, MidiDelay(3));
    // In a file the count of the bytes after F0 comes first; on a line none.
    EXPECT_EQ(fileBytes(sx), (Bytes{0xF0, 0x05, 0x43, 0x01, 0x02, 0x03, 0xF7}));
    MemorySequencerIO port;
    sx.sequencerOut(port);
    EXPECT_EQ(port.output(), (Bytes{0xF0, 0x43, 0x01, 0x02, 0x03, 0xF7}));

    MidiSystemExclusive back;
    // The input starts at the manufacturer: F0 and the count that fileOut writes are not part of
    // what fileIn reads. The 0x55 after F7 belongs to something else and must stay unread.
    MemoryFileIO in{0x43, 0x01, 0x02, 0x03, 0xF7, 0x55};
    back.fileIn(in);
    EXPECT_EQ(back.manufacturer(), 0x43);
    EXPECT_EQ(back.length().value(), 3u);
    EXPECT_EQ(back.bytes(), (Bytes{1, 2, 3}));
    EXPECT_EQ(in.position(), 5u) << "the F7 is consumed";

    unsigned char* copy = nullptr;
    EXPECT_EQ(back.content(&copy).value(), 3u);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[2], 3);
    // content() hands out an array of its own, which the caller has to delete.
    delete[] copy;
}

TEST(SystemExclusive, EmptyContentAndLongContent) {
    MidiSystemExclusive sx;
    MemoryFileIO empty{0x7D, 0xF7};
    sx.in(empty);
    EXPECT_EQ(sx.length().value(), 0u);
    unsigned char* copy = nullptr;
    EXPECT_EQ(sx.content(&copy).value(), 0u);
    EXPECT_NE(copy, nullptr) << "a buffer is handed out even for no content";
    delete[] copy;

    // More than the first buffer's worth of bytes arrives intact.
    Bytes longMessage{0x43};
    for (int i = 0; i < 1000; ++i) {
        // The remainder keeps each byte below 0x80, so none of them can be taken for the F7 that
        // ends the message.
        longMessage.push_back(static_cast<unsigned char>(i % 128));
    }
    longMessage.push_back(0xF7);
    MemoryFileIO in(longMessage);
    sx.in(in);
    ASSERT_EQ(sx.length().value(), 1000u);
    EXPECT_EQ(sx.bytes()[999], 999 % 128);
}

TEST(SystemExclusive, MissingF7EndsWithTheEndOfFile) {
    MidiSystemExclusive sx;
    MemoryFileIO in{0x43, 0x01, 0x02};
    // Reaching the end of the input is an error; the bytes read so far do not count as a complete
    // message.
    EXPECT_EQ(thrownId([&] { sx.in(in); }), 4u);
}

TEST(SystemExclusive, CopyAndSetContentFromAnother) {
    MidiSystemExclusive sx;
    sx.setManufacturer(0x41);
    sx.setDelay(7);
    const unsigned char data[] = {9, 8};
    sx.setContent(data, MidiDelay(2));
    std::unique_ptr<MidiSystemExclusive> copy(sx.copy());
    // The bytes do not show the delay, so it is checked separately.
    EXPECT_EQ(fileBytes(*copy), fileBytes(sx));
    EXPECT_EQ(copy->delay().value(), 7u);

    MidiSystemExclusive other;
    other.setManufacturer(0x10);
    other.setContent(sx);
    EXPECT_EQ(other.manufacturer(), 0x10) << "the manufacturer is not taken over";
    EXPECT_EQ(other.bytes(), (Bytes{9, 8}));
}

} // namespace
