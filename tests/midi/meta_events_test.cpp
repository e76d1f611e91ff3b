/*
 * Checks meta events as bytes in a file, as objects that can be copied, and through typed views of
 * tempo, time signature and key signature. A read first consumes FF, lets a factory choose the
 * class by the type, and then has that object read its content. The general class accepts content
 * of other sizes, so a wrong size shows only when the value is asked for: tempo() throws, while a
 * view gives nothing. Meta events have no form on a live line, and the calls for it must fail.
 */
#include "midi/MetaEvents.h"
#include "midi/SystemMessages.h"

#include "MemoryFileIO.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Reads one meta event the way the track reader does: FF consumed, then
// bestimmeMidiMetaEvent and fileIn.
std::unique_ptr<MidiMetaEvent> readMeta(MemoryFileIO& file) {
    unsigned char status = 0;
    file >> status;
    EXPECT_EQ(status, 0xFF);
    // The factory returns an object that the caller owns. It has to run before fileIn, since the
    // class must be known before there is an object to read into.
    std::unique_ptr<MidiMetaEvent> m(bestimmeMidiMetaEvent(file));
    m->fileIn(file);
    return m;
}

TEST(MetaEvents, TempoEventBytes) {
    MidiMetaSetTempo tempo;
    // A new tempo event already has its three content bytes, all zero, so it can be written
    // without setting a tempo.
    EXPECT_EQ(fileBytes(tempo), (Bytes{0xFF, 0x51, 0x03, 0x00, 0x00, 0x00}));
    EXPECT_EQ(tempo.tempo(), 0u);
    tempo.setTempo(500000);
    // 500000 is 0x07A120, written with the highest byte first.
    EXPECT_EQ(fileBytes(tempo), (Bytes{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));
    EXPECT_EQ(tempo.tempo(), 500000u);

    // Three bytes hold 24 bits. The bit above them is dropped without an error, which leaves 5.
    tempo.setTempo((1u << 24) + 5);
    EXPECT_EQ(tempo.bytes(), (Bytes{0x00, 0x00, 0x05}));
    EXPECT_EQ(tempo.tempo(), 5u);
}

TEST(MetaEvents, EndOfTrackAndTextEvents) {
    EXPECT_EQ(fileBytes(MidiMetaEndOfTrack()), (Bytes{0xFF, 0x2F, 0x00}));

    MidiMetaEvent text;
    text.setType(0x01);
    text.setContent(MString("tie"));
    // The length counts the three letters only; no closing zero is written.
    EXPECT_EQ(fileBytes(text), (Bytes{0xFF, 0x01, 0x03, 0x74, 0x69, 0x65}));
    EXPECT_STREQ(text.content().c_str(), "tie");
    EXPECT_EQ(text.length().value(), 3u);
}

TEST(MetaEvents, LongContentWritesAMultiByteLength) {
    MidiMetaEvent m;
    m.setType(0x7F);
    const Bytes data(200, 0x2A);
    m.setContent(data.data(), MidiDelay(200));
    const Bytes out = fileBytes(m);
    // Four bytes come before the content: FF, the type and two for the length. 200 = 1 * 128 + 72,
    // so the length is 81 48, with the top bit marking that another byte follows.
    ASSERT_EQ(out.size(), 4u + 200u);
    EXPECT_EQ(out[2], 0x81);
    EXPECT_EQ(out[3], 0x48);
}

TEST(MetaEvents, ContentTextEndsAtTheFirstZeroByte) {
    MidiMetaEvent m;
    const unsigned char data[] = {'a', 'b', 0, 'c'};
    m.setContent(data, MidiDelay(4));
    EXPECT_STREQ(m.content().c_str(), "ab");
    // The length still counts the zero byte and what follows it; only the view as text stops
    // early.
    EXPECT_EQ(m.length().value(), 4u);
    m.setContent(nullptr, MidiDelay(0));
    EXPECT_STREQ(m.content().c_str(), "");
    unsigned char* untouched = nullptr;
    // The system exclusive message hands out a buffer even for no content, this one leaves the
    // pointer as it was. Callers should set it to null first.
    EXPECT_EQ(m.content(&untouched).value(), 0u);
    EXPECT_EQ(untouched, nullptr) << "no buffer for an empty content";
}

TEST(MetaEvents, ContentCopiesAndSetContentFromAnother) {
    MidiMetaEvent a;
    a.setType(0x03);
    a.setContent(MString("Melody"));
    unsigned char* copy = nullptr;
    ASSERT_EQ(a.content(&copy).value(), 6u);
    // Compared by count, as the buffer is not promised to end in a zero byte.
    EXPECT_EQ(std::memcmp(copy, "Melody", 6), 0);
    delete[] copy;

    MidiMetaEvent b;
    b.setType(0x05);
    b.setContent(a);
    EXPECT_EQ(b.type(), 0x05) << "the type is not taken over";
    EXPECT_STREQ(b.content().c_str(), "Melody");
}

TEST(MetaEvents, ReadingChoosesTheClassByType) {
    MemoryFileIO tempoBytes{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
    auto tempo = readMeta(tempoBytes);
    auto* t = dynamic_cast<MidiMetaSetTempo*>(tempo.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->tempo(), 500000u);

    MemoryFileIO emptyText{0xFF, 0x01, 0x00};
    auto text = readMeta(emptyText);
    const MidiMessage& textEvent = *text;
    // typeid demands exactly the general class, where a dynamic_cast would also accept a class
    // derived from it. The reference to the base makes it look up the type of the object itself.
    EXPECT_EQ(typeid(textEvent), typeid(MidiMetaEvent));
    EXPECT_EQ(text->type(), 0x01);
    EXPECT_EQ(text->length().value(), 0u);

    MemoryFileIO end{0xFF, 0x2F, 0x00};
    auto eot = readMeta(end);
    EXPECT_NE(dynamic_cast<MidiMetaEndOfTrack*>(eot.get()), nullptr);
}

TEST(MetaEvents, ShortTempoEventThrows46) {
    MemoryFileIO shortTempo{0xFF, 0x51, 0x02, 0x07, 0xA1};
    // Reading two content bytes succeeds; only the question for the tempo finds that one is
    // missing.
    auto tempo = readMeta(shortTempo);
    auto* t = dynamic_cast<MidiMetaSetTempo*>(tempo.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(thrownId([&] { t->tempo(); }), 46u);
}

TEST(MetaEvents, ExistOnlyInFiles) {
    MidiMetaSetTempo tempo;
    MidiMetaEvent text;
    MemoryFileIO file;
    MemorySequencerIO port;
    EXPECT_EQ(thrownId([&] { tempo.out(file); }), 38u);
    EXPECT_EQ(thrownId([&] { text.out(file); }), 38u);
    EXPECT_EQ(thrownId([&] { text.in(file); }), 38u);
    EXPECT_EQ(thrownId([&] { text.sequencerIn(port); }), 38u);
    // Sending to a port has an id of its own, while the other calls share 38.
    EXPECT_EQ(thrownId([&] { text.sequencerOut(port); }), 45u);
    EXPECT_EQ(thrownId([&] { tempo.sequencerOut(port); }), 45u);
}

TEST(MetaEvents, CopyKeepsClassTypeDelayAndContent) {
    MidiMetaSetTempo tempo;
    tempo.setTempo(600000);
    tempo.setDelay(1920);
    std::unique_ptr<MidiMessage> copy(tempo.copy());
    auto* t = dynamic_cast<MidiMetaSetTempo*>(copy.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->tempo(), 600000u);
    EXPECT_EQ(t->delay().value(), 1920u);
    // Changing the original afterwards shows that the two do not share their content.
    tempo.setTempo(1);
    EXPECT_EQ(t->tempo(), 600000u) << "the copy owns its content";

    MidiMetaEvent key;
    key.setType(0x59);
    const unsigned char sf[] = {0xFE, 0x01};
    key.setContent(sf, MidiDelay(2));
    key.setDelay(7);
    std::unique_ptr<MidiMessage> keyCopy(key.copy());
    EXPECT_TRUE(isMidiMetaEvent(*keyCopy, 0x59));
    EXPECT_EQ(keyCopy->delay().value(), 7u);
    // The delay of 7 is not among these bytes: fileOut writes the event alone.
    EXPECT_EQ(fileBytes(*keyCopy), (Bytes{0xFF, 0x59, 0x02, 0xFE, 0x01}));
    const unsigned char cMajor[] = {0x00, 0x00};
    key.setContent(cMajor, MidiDelay(2));
    EXPECT_EQ(fileBytes(*keyCopy), (Bytes{0xFF, 0x59, 0x02, 0xFE, 0x01}))
        << "the copy owns its content";
}

TEST(MetaEvents, HugeLengthInATinyFileEndsWithTheEndOfFile) {
    // FF 01 with a length of 2^28 - 1 and three bytes of content.
    MemoryFileIO hostile{0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c'};
    // The input ends long before the announced 268435455 bytes, and the read must report that end
    // as it does for any short input.
    EXPECT_EQ(thrownId([&] { readMeta(hostile); }), 4u);
    // Five length bytes, one more than a MIDI file allows. This fails on the length itself, hence
    // an id different from the one above.
    MemoryFileIO tooLong{0xFF, 0x01, 0x81, 0x80, 0x80, 0x80, 0x00};
    EXPECT_EQ(thrownId([&] { readMeta(tooLong); }), 10u);
}

TEST(MetaEvents, RecognisedThroughTheStatusAndTheType) {
    MidiMetaEndOfTrack eot;
    MidiSystemReset reset;
    MidiMetaEvent name;
    name.setType(0x03);
    EXPECT_TRUE(isMidiMetaEvent(eot, 0x2F));
    EXPECT_FALSE(isMidiMetaEvent(name, 0x2F));
    EXPECT_TRUE(isMidiMetaEvent(name, 0x03));
    EXPECT_FALSE(isMidiMetaEvent(reset, 0x2F)) << "a system reset shares FF but is no meta event";
    EXPECT_EQ(asMidiMetaEvent(reset), nullptr);
}

} // namespace

// The typed views read exactly the bytes of their events and write them back.
TEST(MetaEventViews, DecodeAndEncodeTheValueBytes) {
    struct Case {
        unsigned char type;
        Bytes content;
    };
    // Some values make no musical sense, such as a tempo of 0 or an upper number of 0. They must
    // come back unchanged, so the views may not correct or reject them.
    const Case cases[] = {
        {0x51, {0x07, 0xA1, 0x20}}, {0x51, {0x00, 0x00, 0x00}}, {0x58, {6, 3, 24, 8}},
        {0x58, {0, 40, 1, 2}},      {0x59, {0xFE, 1}}, // 2 flats, minor
        {0x59, {0x80, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        MidiMetaEvent m;
        m.setType(c.type);
        m.setContent(c.content.data(), MidiDelay(uint32_t(c.content.size())));
        // Stays null if no view accepts the event, which the assertion after the chain reports.
        std::unique_ptr<MidiMetaEvent> again;
        if (const auto t = Tempo::from(m)) {
            again = t->event();
        } else if (const auto t = TimeSignature::from(m)) {
            again = t->event();
        } else if (const auto k = KeySignature::from(m)) {
            again = k->event();
        }
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(fileBytes(*again), fileBytes(m));
    }
    MidiMetaEvent key;
    key.setType(0x59);
    const unsigned char twoFlatsMinor[] = {0xFE, 1};
    key.setContent(twoFlatsMinor, MidiDelay(2));
    // The first byte is read as a signed number: 0xFE is -2, that is two flats.
    EXPECT_EQ(KeySignature::from(key)->sharps, -2);
    EXPECT_EQ(Tempo{500000}.event()->tempo(), 500000u);
    // The second number is a power of two, so {3, 2} means 3/4. The 24 and 8 come from the
    // defaults of the view.
    EXPECT_EQ(fileBytes(*TimeSignature{3, 2}.event()), (Bytes{0xFF, 0x58, 0x04, 3, 2, 24, 8}));
}

TEST(MetaEventViews, OtherTypesAndSizesGiveNothing) {
    // Either the size is wrong for the type, or the size would suit a view but the type does not:
    // 0x01 has the three bytes of a tempo, 0x7F the four of a time signature.
    const struct {
        unsigned char type;
        Bytes content;
    } cases[] = {
        {0x51, {0x07, 0xA1}}, {0x51, {1, 2, 3, 4}}, {0x58, {4, 2, 24}},
        {0x59, {0}},          {0x01, {1, 2, 3}},    {0x7F, {4, 2, 24, 8}},
    };
    for (const auto& c : cases) {
        MidiMetaEvent m;
        m.setType(c.type);
        m.setContent(c.content.data(), MidiDelay(uint32_t(c.content.size())));
        EXPECT_FALSE(Tempo::from(m) || TimeSignature::from(m) || KeySignature::from(m))
            << int(c.type) << " with " << c.content.size() << " bytes";
    }
}
