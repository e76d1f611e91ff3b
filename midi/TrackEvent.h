// TrackEvent: one event of a track as a plain value, the way a track holds
// it. A channel message (note off and on, key pressure, controller, program,
// channel pressure, pitch bend) is its three bytes; every other event (meta
// events, system exclusive, system common and real-time messages) is held as
// its MidiMessage object, which the view points to.
#pragma once

#include "midi/ChannelMessages.h"
#include "midi/Message.h"
#include "midi/MetaEvents.h"

#include <cstdint>
#include <memory>

struct TrackEvent {
    // The delta time before the event, in ticks.
    uint32_t delay = 0;
    // A channel message's status byte with its channel in the low four bits;
    // for any other event the status() of its message.
    unsigned char status = 0;
    // The data bytes of a channel message: key and velocity (or pressure),
    // controller and value, program or pressure (and 0), or pitch bend's low
    // and high seven bits. 0 for other events.
    unsigned char data1 = 0;
    unsigned char data2 = 0;
    // The message of an event held as an object; null for a channel message
    // held as its bytes. The event's delay is delay: the object may stand
    // for several events of a track, with a delay of its own that is none of
    // theirs.
    const MidiMessage* message = nullptr;

    static bool isChannelStatus(unsigned char s) { return s >= 0x80 && s < 0xF0; }
    bool isChannel() const { return isChannelStatus(status); }
    // The kind of message, as MidiMessage::status() gives it (channel bits 0).
    unsigned char kind() const { return isChannel() ? status & 0xF0 : status; }
    unsigned char channel() const { return status & 0x0F; }
    // Note messages and key pressure: the key and the velocity (pressure).
    unsigned char key() const { return data1; }
    unsigned char dynamic() const { return data2; }
    // 0 to 16383, 8192 the centre.
    uint16_t pitchBend() const { return static_cast<uint16_t>(data1 | data2 << 7); }
    // Program change and channel pressure have one data byte, the other
    // channel messages two; status is a channel message's status byte.
    static bool hasSecondDataByte(unsigned char status) { return (status & 0xE0) != 0xC0; }
    // The meta event, or null for any other event.
    const MidiMetaEvent* meta() const { return message ? asMidiMetaEvent(*message) : nullptr; }
    bool isMeta(unsigned char type) const { return message && isMidiMetaEvent(*message, type); }

    // The view of m (which must outlive it when it is no channel message).
    // Inline for the note messages, which make up most of a track.
    static TrackEvent of(const MidiMessage& m) {
        const unsigned char s = m.status();
        if (s != 0x80 && s != 0x90) {
            return ofOther(m, s);
        }
        const auto& note = static_cast<const MidiKeyMessage&>(m);
        return TrackEvent{m.delay().value(), static_cast<unsigned char>(s | note.channel()),
                          note.key(), note.dynamic(), nullptr};
    }
    // A new message object with the event's values, delay included.
    std::unique_ptr<MidiMessage> toMessage() const;

private:
    // of() for the messages other than note-off and note-on, whose status()
    // is s.
    static TrackEvent ofOther(const MidiMessage& m, unsigned char s);
};

// The message object of a channel message's status byte (its channel set),
// with data bytes 0; null for a status byte of any other message.
std::unique_ptr<MidiChannelMessage> newChannelMessage(unsigned char status);
