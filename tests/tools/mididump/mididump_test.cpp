// The mididump program, run as a binary on files written by the MIDI classes
// and on broken files.
#include "base/ErrorId.h"
#include "tools/mididump/EventText.h"
#include "tools/mididump/MidiDump.h"

#include "support/MidiBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace {

using miditest::after;
using miditest::meta;
using miditest::writeMidi;
using testsupport::run;

// Every kind of event the listing names, in two tracks.
Midi everyKind() {
    Midi m;
    m.setFormat(1);
    // The chunks and events are made with new and handed over through push_back; nothing here
    // deletes them or touches them once their chunk has been pushed.
    auto* conductor = new MidiTrackChunk;
    auto* tempo = new MidiMetaSetTempo;
    tempo->setTempo(500000);
    conductor->push_back(tempo);
    // The second byte is the denominator's power of two: 3 gives 2^3 = 8, so the listing shows 6/8
    // and then the last two bytes as they stand.
    conductor->push_back(meta(0, 0x58, {6, 3, 24, 8}));
    // The first byte is signed: 0xFE is -2, which means two flats, and the 1 after it means minor.
    conductor->push_back(meta(0, 0x59, {0xFE, 1}));
    conductor->push_back(meta(0, 0x59, {3, 0}));
    // A quote, a backslash and a control byte in one text: the listing puts text in quotes, so it
    // has to escape all three to stay unambiguous.
    conductor->push_back(meta(0, 0x03, {'S', 'o', '"', '\\', 0x01}));
    conductor->push_back(meta(0, 0x7F, {0x00, 0xAB}));
    conductor->push_back(meta(0, 0x21, {}));
    // An end-of-track with another event behind it: the listing goes on past it, and the next
    // delta of 5 adds to these 10 ticks to give 15.
    conductor->push_back(meta(10, 0x2F, {}));
    conductor->push_back(after(5, new MidiMetaSetTempo)); // tempo 0
    m.push_back(conductor);

    auto* notes = new MidiTrackChunk;
    auto* pc = new MidiProgramChange;
    pc->setChannel(3);
    pc->setProgram(19);
    notes->push_back(pc);
    auto* cc = new MidiControlChange;
    // The value is left unset and lists as val=0.
    cc->setControl(101);
    notes->push_back(cc);
    auto* on = new MidiNoteOn;
    on->setKey(60);
    on->setDynamic(101);
    notes->push_back(on);
    auto* kp = new MidiKeyPressure;
    kp->setChannel(1);
    kp->setKey(60);
    kp->setDynamic(20);
    notes->push_back(after(100, kp));
    auto* cp = new MidiChannelPressure;
    cp->setChannel(2);
    cp->setPressure(30);
    notes->push_back(cp);
    auto* pb = new MidiPitchBendChange;
    // 8192 is the centre of the 14-bit range 0 to 16383; it is listed as that raw number, not as
    // an offset from the centre.
    pb->setPitchBend(8192);
    notes->push_back(pb);
    auto* off = new MidiNoteOff;
    off->setKey(60);
    off->setDynamic(101);
    notes->push_back(after(380, off));
    auto* sx = new MidiSystemExclusive;
    sx->setManufacturer(0x43);
    const unsigned char data[] = {1, 2, 3};
    // The count covers the three data bytes alone; the manufacturer is set apart from them and
    // listed apart, as man=0x43.
    sx->setContent(data, MidiDelay(3));
    // After 100 + 380 ticks this event lands at 1000480. Its delta has seven digits, one more than
    // the column's six, so the listing must widen the column rather than cut the number.
    notes->push_back(after(1000000, sx));
    auto* sp = new MidiSongPositionPointer;
    // 300 needs both 7-bit data bytes, 2 * 128 + 44, so losing or swapping one of them would
    // change the number listed.
    sp->setPosition(300);
    notes->push_back(sp);
    notes->push_back(new MidiTuneRequest);
    m.push_back(notes);
    return m;
}

TEST(Mididump, ListsEveryEventWithItsTimes) {
    testsupport::TempDir dir;
    writeMidi(everyKind(), dir.file("song.mid"));
    const auto r = run(testsupport::mididumpBinary(), {"song.mid"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The first column is the running tick, the second the delta from the event before. The
    // running tick starts from 0 again in track 1.
    EXPECT_EQ(r.out, "format 1, 2 tracks, division 480\n"
                     "track 0: 9 events\n"
                     "       0      0  tempo 500000\n"
                     "       0      0  time-signature 6/8 24 8\n"
                     "       0      0  key-signature -2 minor\n"
                     "       0      0  key-signature 3 major\n"
                     "       0      0  meta type=0x03 text \"So\\\"\\\\\\x01\"\n"
                     "       0      0  meta type=0x7F [00 AB]\n"
                     "       0      0  meta type=0x21 []\n"
                     "      10     10  end-of-track\n"
                     "      15      5  tempo 0\n"
                     "track 1: 10 events\n"
                     "       0      0  program ch=3 prog=19\n"
                     "       0      0  control ch=0 ctl=101 val=0\n"
                     "       0      0  note-on ch=0 key=60 vel=101\n"
                     "     100    100  key-pressure ch=1 key=60 pressure=20\n"
                     "     100      0  channel-pressure ch=2 pressure=30\n"
                     "     100      0  pitch-bend ch=0 value=8192\n"
                     "     480    380  note-off ch=0 key=60 vel=101\n"
                     " 1000480 1000000  sysex man=0x43 [01 02 03]\n"
                     " 1000480      0  song-position 300\n"
                     " 1000480      0  tune-request\n");
}

TEST(Mididump, SingularCountsAndAnEmptyFile) {
    testsupport::TempDir dir;
    Midi m;
    // Differs from the default of 480, which none.mid shows below, so the header line must come
    // from the file's own division.
    m.setDivision(2880);
    auto* t = new MidiTrackChunk;
    t->push_back(new MidiTimingClock);
    m.push_back(t);
    writeMidi(m, dir.file("one.mid"));
    writeMidi(Midi(), dir.file("none.mid"));
    EXPECT_EQ(run(testsupport::mididumpBinary(), {"one.mid"}, dir.path()).out,
              "format 0, 1 track, division 2880\n"
              "track 0: 1 event\n"
              "       0      0  timing-clock\n");
    EXPECT_EQ(run(testsupport::mididumpBinary(), {"none.mid"}, dir.path()).out,
              "format 0, 0 tracks, division 480\n");
}

TEST(Mididump, UnreadableFilesNameTheFailure) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("text.mid"), "not music at all");
    // The length 18 is given because the literal holds zero bytes and would otherwise end at the
    // first one. The header is whole (format 1, one track, division 0x01E0 = 480), and the file
    // stops right after the track's ID, where its length should follow.
    testsupport::writeFile(dir.file("cut.mid"), std::string("MThd\0\0\0\6\0\1\0\1\1\xE0MTrk", 18));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"text.mid"}, "mididump: cannot read text.mid: not a MIDI file (ID 34)\n"},
        {{"cut.mid"}, "mididump: cannot read cut.mid: unexpected end of file (ID 4)\n"},
        {{"missing.mid"}, "mididump: cannot read missing.mid: cannot open the file (ID 1)\n"},
    };
    for (const Case& c : cases) {
        const auto r = run(testsupport::mididumpBinary(), c.args, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // Wrong usage is told apart from an unreadable file.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"a.mid", "b.mid"}}) {
        const auto r = run(testsupport::mididumpBinary(), args, dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // rfind with position 0 can match at the start alone, so this tests that the message
        // begins with the usage line.
        EXPECT_EQ(r.err.rfind("usage: mididump file.mid ", 0), 0u) << r.err;
    }
}

TEST(Mididump, ReadFailuresHaveTheirOwnWords) {
    // The first row, the last, a middle one, and identifiers without words
    // of their own.
    const std::pair<ErrorId, const char*> cases[] = {
        {ErrorId::CannotOpen, "cannot open the file"},
        {ErrorId::PitchBend, "data byte out of range"},
        {ErrorId::NoTrackHeader, "track chunk expected"},
        {ErrorId::TimeCodeDivision, "time-code division not supported"},
        {ErrorId::NotOpen, "read failure"},
        {ErrorId::TagArgument, "read failure"},
    };
    for (const auto& [id, words] : cases)
        EXPECT_EQ(describeReadFailure(static_cast<unsigned long>(id)), words)
            << static_cast<unsigned long>(id);
    // The function takes a plain number, so it must also have an answer for one that was not cast
    // from an ErrorId.
    EXPECT_EQ(describeReadFailure(9999), "read failure");
}

TEST(Mididump, OddMetaEventsFallBackToBytes) {
    // A time signature with an exponent too large and a tempo of two bytes.
    std::unique_ptr<MidiMetaEvent> bigExponent(meta(0, 0x58, {4, 40, 24, 8}));
    // 2^40 does not fit into 32 bits, so no denominator is worked out and the four bytes are shown
    // in hexadecimal: 40 is 28, 24 is 18.
    EXPECT_EQ(describeEvent(*bigExponent), "meta type=0x58 [04 28 18 08]");
    std::unique_ptr<MidiMetaEvent> shortTempo(meta(0, 0x51, {0x07, 0xA1}));
    // A tempo is three bytes long; 500000 would be 07 A1 20. With the last one gone there is no
    // value to print.
    EXPECT_EQ(describeEvent(*shortTempo), "meta type=0x51 [07 A1]");
    std::unique_ptr<MidiMetaEvent> oddKey(meta(0, 0x59, {0, 2}));
    // The mode byte is 0 for major or 1 for minor, so 2 has no name to print.
    EXPECT_EQ(describeEvent(*oddKey), "meta type=0x59 [00 02]");
    std::unique_ptr<MidiMetaEvent> longEnd(meta(0, 0x2F, {1}));
    // An end-of-track carries no data; with one byte in it the event is no longer listed under
    // that name.
    EXPECT_EQ(describeEvent(*longEnd), "meta type=0x2F [01]");
}

TEST(Mididump, SystemExclusivePacketsAreListedAsTheFileHoldsThem) {
    // A message split into two packets, then an escape of two real-time
    // bytes: each read by its count, nothing of them taken for other events.
    testsupport::TempDir dir;
    // The first packet's count of 3 covers 43 01 02, with no F7 at its end, so the message is
    // still open. The packet 16 ticks later holds 03 F7 and closes it. The last F7 packet carries
    // F8 and FA, which would be real-time events if they were read outside it.
    testsupport::writeFile(
        dir.file("sx.mid"),
        miditest::rawFile({0x00, 0xF0, 0x03, 0x43, 0x01, 0x02, 0x10, 0xF7, 0x02, 0x03,
                           0xF7, 0x00, 0xF7, 0x02, 0xF8, 0xFA, 0x00, 0xFF, 0x2F, 0x00}));
    const auto r = run(testsupport::mididumpBinary(), {"sx.mid"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // The closing FF 2F 00 of the file is not counted: the track lists its three packets and
    // nothing more.
    EXPECT_EQ(r.out, "format 0, 1 track, division 480\n"
                     "track 0: 3 events\n"
                     "       0      0  sysex man=0x43 [01 02] (continued in F7 packets)\n"
                     "      16     16  sysex-packet [03 F7]\n"
                     "      16      0  sysex-packet [F8 FA]\n");
}

} // namespace
