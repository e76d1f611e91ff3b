// Meta events: the non-MIDI events of a Standard MIDI File (texts, tempo,
// time and key signatures, end of track). In a track a meta event is FF, a
// type byte, a length as variable-length quantity and that many bytes.
#pragma once

#include "base/MString.h"
#include "midi/Message.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A message that exists only in files: its plain and sequencer operations
// throw ID 38, and so do its file operations unless a subclass overrides
// them.
class MidiFileMessage : public MidiMessage {
public:
    IO& out(IO& io) const override;
    IO& in(IO& io) override;
    SequencerIO& sequencerOut(SequencerIO& port) const override;
    SequencerIO& sequencerIn(SequencerIO& port) override;
};

class MidiMetaEvent : public MidiFileMessage {
public:
    // Meta types with a meaning of their own in this program.
    static constexpr unsigned char typeText = 0x01;
    static constexpr unsigned char typeCopyright = 0x02;
    static constexpr unsigned char typeTrackName = 0x03;
    static constexpr unsigned char typeInstrumentName = 0x04;
    static constexpr unsigned char typeLyric = 0x05;
    static constexpr unsigned char typeMarker = 0x06;
    static constexpr unsigned char typeCuePoint = 0x07;
    static constexpr unsigned char typeEndOfTrack = 0x2F;
    static constexpr unsigned char typeSetTempo = 0x51;
    static constexpr unsigned char typeTimeSignature = 0x58;
    static constexpr unsigned char typeKeySignature = 0x59;

    unsigned char status() const override { return 0xFF; }
    MidiMetaEvent* copy() const override { return new MidiMetaEvent(*this); }
    // Throws ID 45.
    SequencerIO& sequencerOut(SequencerIO& port) const override;
    FileIO& fileOut(FileIO& file) const override;
    // After the FF: type byte, length, content.
    FileIO& fileIn(FileIO& file) override;

    unsigned char type() const { return type_; }
    void setType(unsigned char t) { type_ = t; }

    MidiDelay length() const { return MidiDelay(static_cast<uint32_t>(content_.size())); }
    // Returns the length; when it is not 0, also hands out a new copy of the
    // content in *data (release it with delete[]); otherwise *data is left
    // alone.
    MidiDelay content(unsigned char** data) const;
    // The content as text, ending at its first zero byte.
    MString content() const;
    // The content bytes themselves, without a copy.
    const std::vector<unsigned char>& bytes() const { return content_; }

    // The characters of text without a terminator; a text longer than 2^28 - 1
    // throws ID 10.
    void setContent(const MString& text);
    void setContent(const unsigned char* data, const MidiDelay& length);
    // Takes other's content and length; the type stays.
    void setContent(const MidiMetaEvent& other);

protected:
    std::vector<unsigned char>& mutableBytes() { return content_; }

private:
    unsigned char type_ = 0;
    std::vector<unsigned char> content_;
};

// Tempo in microseconds per quarter note, three bytes, most significant first.
class MidiMetaSetTempo : public MidiMetaEvent {
public:
    MidiMetaSetTempo();
    MidiMetaSetTempo* copy() const override { return new MidiMetaSetTempo(*this); }
    // Throws ID 46 when the content is shorter than 3 bytes.
    uint32_t tempo() const;
    // Keeps the lowest 24 bits.
    void setTempo(const uint32_t t);
};

class MidiMetaEndOfTrack : public MidiMetaEvent {
public:
    MidiMetaEndOfTrack();
    MidiMetaEndOfTrack* copy() const override { return new MidiMetaEndOfTrack(*this); }
};

// Typed views of the meta events that carry values. from() reads an event of
// its type whose content has the size the file format gives it, and gives
// nothing for any other event; the values themselves are not checked (a
// checker wants to see them as they are). event() makes the event of the
// values, with a delay of 0.

// The tempo: microseconds per quarter note, three bytes, most significant
// first.
struct Tempo {
    uint32_t microsecondsPerQuarter = 500000;

    static std::optional<Tempo> from(const MidiMetaEvent& m);
    // Keeps the lowest 24 bits.
    std::unique_ptr<MidiMetaSetTempo> event() const;
};

// The time signature: numerator, the denominator as a power of two, MIDI
// clocks per metronome click and notated 32nd notes per quarter note.
struct TimeSignature {
    unsigned char numerator = 4;
    unsigned char denominatorPower = 2;
    unsigned char clocksPerClick = 24;
    unsigned char thirtySecondsPerQuarter = 8;

    static std::optional<TimeSignature> from(const MidiMetaEvent& m);
    std::unique_ptr<MidiMetaEvent> event() const;
};

// The key signature: sharps (above 0) or flats (below 0), stored as one
// signed byte, and the mode (0 major, 1 minor).
struct KeySignature {
    int sharps = 0;
    unsigned char mode = 0;

    static std::optional<KeySignature> from(const MidiMetaEvent& m);
    // Keeps the lowest 8 bits of sharps.
    std::unique_ptr<MidiMetaEvent> event() const;
};

// Called right after an FF status byte: looks at the type byte without
// consuming it and creates the matching (empty) meta event, owned by the
// caller, which fills it with fileIn.
MidiMetaEvent* bestimmeMidiMetaEvent(IO& io);

// The message as a meta event, or null when it is none (a system reset shares
// the status byte FF but is no meta event).
const MidiMetaEvent* asMidiMetaEvent(const MidiMessage& m);
MidiMetaEvent* asMidiMetaEvent(MidiMessage& m);
// True when m is a meta event of the given type.
bool isMidiMetaEvent(const MidiMessage& m, unsigned char type);
