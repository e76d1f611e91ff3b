/*
 * Converts between message objects and the compact TrackEvent values that a track holds. ofOther
 * takes the values out of a message, toMessage builds a new object from them, and both pick the
 * concrete class by the high four bits of the status. For an event that is no channel message the
 * value just points to the object, and toMessage copies it.
 */
#include "midi/TrackEvent.h"

TrackEvent TrackEvent::ofOther(const MidiMessage& m, unsigned char s) {
    TrackEvent e;
    e.delay = m.delay().value();
    e.status = s;
    if (!isChannelStatus(e.status)) {
        // The pointer is borrowed; data1 and data2 stay 0.
        e.message = &m;
        return e;
    }
    const auto& channelMessage = static_cast<const MidiChannelMessage&>(m);
    // status() has the channel bits at 0, so the channel can be put in with an or: 0x90 on channel
    // 3 becomes 0x93.
    e.status = static_cast<unsigned char>(e.status | channelMessage.channel());
    switch (e.status & 0xF0) {
    case 0x80:
    case 0x90:
    case 0xA0: {
        const auto& k = static_cast<const MidiKeyMessage&>(m);
        e.data1 = k.key();
        e.data2 = k.dynamic();
        break;
    }
    case 0xB0: {
        const auto& c = static_cast<const MidiControlChange&>(m);
        e.data1 = c.control();
        e.data2 = c.value();
        break;
    }
    case 0xC0:
        e.data1 = static_cast<const MidiProgramChange&>(m).program();
        break;
    case 0xD0:
        e.data1 = static_cast<const MidiChannelPressure&>(m).pressure();
        break;
    default: {
        // The other channel kinds are handled above, which leaves 0xE0. The 14-bit bend is split
        // into two 7-bit halves: 8192 gives data1 0 and data2 64, which pitchBend() joins again.
        const uint16_t bend = static_cast<const MidiPitchBendChange&>(m).pitchBend();
        e.data1 = static_cast<unsigned char>(bend & 0x7F);
        e.data2 = static_cast<unsigned char>(bend >> 7);
        break;
    }
    }
    return e;
}

std::unique_ptr<MidiMessage> TrackEvent::toMessage() const {
    if (!isChannel()) {
        std::unique_ptr<MidiMessage> m(message->copy());
        m->setDelay(MidiDelay(delay)); // a shared object's own delay is not the event's
        return m;
    }
    // Not null, since isChannel() held above; the channel is already set from the low four bits of
    // status.
    std::unique_ptr<MidiChannelMessage> m = newChannelMessage(status);
    switch (kind()) {
    case 0x80:
    case 0x90:
    case 0xA0: {
        auto& k = static_cast<MidiKeyMessage&>(*m);
        k.setKey(data1);
        k.setDynamic(data2);
        break;
    }
    case 0xB0: {
        auto& c = static_cast<MidiControlChange&>(*m);
        c.setControl(data1);
        c.setValue(data2);
        break;
    }
    case 0xC0:
        static_cast<MidiProgramChange&>(*m).setProgram(data1);
        break;
    case 0xD0:
        static_cast<MidiChannelPressure&>(*m).setPressure(data1);
        break;
    default:
        static_cast<MidiPitchBendChange&>(*m).setPitchBend(pitchBend());
        break;
    }
    m->setDelay(MidiDelay(delay));
    return m;
}

std::unique_ptr<MidiChannelMessage> newChannelMessage(unsigned char status) {
    std::unique_ptr<MidiChannelMessage> m;
    switch (status & 0xF0) {
    case 0x80:
        m = std::make_unique<MidiNoteOff>();
        break;
    case 0x90:
        m = std::make_unique<MidiNoteOn>();
        break;
    case 0xA0:
        m = std::make_unique<MidiKeyPressure>();
        break;
    case 0xB0:
        m = std::make_unique<MidiControlChange>();
        break;
    case 0xC0:
        m = std::make_unique<MidiProgramChange>();
        break;
    case 0xD0:
        m = std::make_unique<MidiChannelPressure>();
        break;
    case 0xE0:
        m = std::make_unique<MidiPitchBendChange>();
        break;
    default:
        // Returns the null pointer before setChannel below could use it.
        return m;
    }
    // The low nibble is always a channel in range.
    m->setChannel(status & 0x0F);
    return m;
}
