/*
 * Keeps a meta event as a type byte and raw content bytes, and converts tempo, time signature and
 * key signature to and from such content. Only the file functions carry these events; the plain
 * stream and sequencer ones throw. On reading, bestimmeMidiMetaEvent looks at the type to choose
 * the class, and fileIn then consumes type, length and content. The from functions give an empty
 * optional unless type and byte count both match.
 */
#include "midi/MetaEvents.h"

#include "base/Exception.h"
#include "midi/DataBytes.h"

#include <algorithm>
#include <string>

namespace {

// How much of a declared length is reserved before the bytes arrive: a
// length field is not trusted further than this.
constexpr uint32_t trustedLength = 4096;

// Three bytes, most significant first.
uint32_t tempoOf(const std::vector<unsigned char>& b) {
    // Indexes unchecked, so callers first make sure of three bytes. 07 A1 20 gives 0x07A120,
    // 500000 microseconds a quarter or 120 quarters a minute.
    return (static_cast<uint32_t>(b[0]) << 16) | (static_cast<uint32_t>(b[1]) << 8) | b[2];
}

std::unique_ptr<MidiMetaEvent> metaEvent(unsigned char type, const unsigned char* data,
                                         uint32_t length) {
    auto e = std::make_unique<MidiMetaEvent>();
    e->setType(type);
    e->setContent(data, MidiDelay(length));
    return e;
}

} // namespace

IO& MidiFileMessage::out(IO&) const {
    throw Exception(ErrorId::MetaOutsideFile);
}
IO& MidiFileMessage::in(IO&) {
    throw Exception(ErrorId::MetaOutsideFile);
}
SequencerIO& MidiFileMessage::sequencerOut(SequencerIO&) const {
    throw Exception(ErrorId::MetaOutsideFile);
}
SequencerIO& MidiFileMessage::sequencerIn(SequencerIO&) {
    throw Exception(ErrorId::MetaOutsideFile);
}

// Overridden only to report a meta event sent to a port under an identifier of its own.
SequencerIO& MidiMetaEvent::sequencerOut(SequencerIO&) const {
    throw Exception(ErrorId::MetaToSequencer);
}

FileIO& MidiMetaEvent::fileOut(FileIO& file) const {
    file << status() << type_ << length();
    for (unsigned char b : content_) {
        file << b;
    }
    return file;
}

// Starts at the type byte, with the status byte already consumed.
FileIO& MidiMetaEvent::fileIn(FileIO& file) {
    unsigned char type = 0;
    MidiDelay length;
    file >> type;
    type_ = type;
    file >> length;
    std::vector<unsigned char> collected;
    // A declared length of 1000000 reserves 4096 bytes; the vector grows further only as bytes
    // arrive.
    collected.reserve(std::min(length.value(), trustedLength));
    for (uint32_t i = 0; i < length.value(); ++i) {
        collected.push_back(midibytes::read(file));
    }
    // Replaced only after the last byte is in, so a read that throws midway leaves the old
    // content, though type_ is already new.
    content_ = std::move(collected);
    return file;
}

// The caller owns the array and frees it with delete[]. For empty content *data is left untouched,
// so go by the returned length before using it.
MidiDelay MidiMetaEvent::content(unsigned char** data) const {
    if (!content_.empty()) {
        unsigned char* copy = new unsigned char[content_.size()];
        std::copy(content_.begin(), content_.end(), copy);
        *data = copy;
    }
    return length();
}

MString MidiMetaEvent::content() const {
    const std::string text(content_.begin(), content_.end());
    // c_str() ends the text at the first zero byte of the content.
    return MString(text.c_str());
}

void MidiMetaEvent::setContent(const MString& text) {
    const MidiDelay length(static_cast<uint32_t>(text.length()));
    const char* chars = text.c_str();
    content_.assign(chars, chars + length.value());
}

// The range must not lie inside this event's own content, which assign overwrites.
void MidiMetaEvent::setContent(const unsigned char* data, const MidiDelay& length) {
    content_.assign(data, data + length.value());
}

void MidiMetaEvent::setContent(const MidiMetaEvent& other) {
    content_ = other.content_;
}

MidiMetaSetTempo::MidiMetaSetTempo() {
    setType(typeSetTempo);
    // Three zero bytes let tempo() answer 0 on a fresh event instead of throwing.
    mutableBytes().assign(3, 0);
}

uint32_t MidiMetaSetTempo::tempo() const {
    const std::vector<unsigned char>& b = bytes();
    // fileIn and setContent can leave any number of bytes here. Extra bytes are ignored, whereas
    // Tempo::from insists on exactly three.
    if (b.size() < 3) {
        throw Exception(ErrorId::ShortTempo);
    }
    return tempoOf(b);
}

// Three bytes hold values up to 16777215; higher bits are dropped.
void MidiMetaSetTempo::setTempo(const uint32_t t) {
    const unsigned char b[3] = {static_cast<unsigned char>((t >> 16) & 0xFF),
                                static_cast<unsigned char>((t >> 8) & 0xFF),
                                static_cast<unsigned char>(t & 0xFF)};
    mutableBytes().assign(b, b + 3);
}

std::optional<Tempo> Tempo::from(const MidiMetaEvent& m) {
    if (m.type() != MidiMetaEvent::typeSetTempo || m.bytes().size() != 3) {
        return std::nullopt;
    }
    return Tempo{tempoOf(m.bytes())};
}

std::unique_ptr<MidiMetaSetTempo> Tempo::event() const {
    auto e = std::make_unique<MidiMetaSetTempo>();
    e->setTempo(microsecondsPerQuarter);
    return e;
}

std::optional<TimeSignature> TimeSignature::from(const MidiMetaEvent& m) {
    const std::vector<unsigned char>& b = m.bytes();
    if (m.type() != MidiMetaEvent::typeTimeSignature || b.size() != 4) {
        return std::nullopt;
    }
    // The second byte is a power of two: 6/8 is stored as 6 and 3.
    return TimeSignature{b[0], b[1], b[2], b[3]};
}

std::unique_ptr<MidiMetaEvent> TimeSignature::event() const {
    const unsigned char b[4] = {numerator, denominatorPower, clocksPerClick,
                                thirtySecondsPerQuarter};
    return metaEvent(MidiMetaEvent::typeTimeSignature, b, 4);
}

std::optional<KeySignature> KeySignature::from(const MidiMetaEvent& m) {
    const std::vector<unsigned char>& b = m.bytes();
    if (m.type() != MidiMetaEvent::typeKeySignature || b.size() != 2) {
        return std::nullopt;
    }
    // The first byte is a signed count, negative for flats: 0xFD is 253, and 253 - 256 gives -3.
    // event() turns -3 back into 0xFD with its mask.
    return KeySignature{b[0] < 128 ? b[0] : b[0] - 256, b[1]};
}

std::unique_ptr<MidiMetaEvent> KeySignature::event() const {
    const unsigned char b[2] = {static_cast<unsigned char>(sharps & 0xFF), mode};
    return metaEvent(MidiMetaEvent::typeKeySignature, b, 2);
}

MidiMetaEndOfTrack::MidiMetaEndOfTrack() {
    setType(typeEndOfTrack);
}

// peek leaves the type byte in the stream for fileIn, which also gives a plain MidiMetaEvent its
// type. The caller owns the result.
MidiMetaEvent* bestimmeMidiMetaEvent(IO& io) {
    switch (io.peek()) {
    case MidiMetaEvent::typeEndOfTrack:
        return new MidiMetaEndOfTrack;
    case MidiMetaEvent::typeSetTempo:
        return new MidiMetaSetTempo;
    default:
        return new MidiMetaEvent;
    }
}

const MidiMetaEvent* asMidiMetaEvent(const MidiMessage& m) {
    // The status test spares other messages the dynamic_cast, which still decides whether a 0xFF
    // message is of this class.
    if (m.status() != 0xFF) {
        return nullptr;
    }
    return dynamic_cast<const MidiMetaEvent*>(&m);
}

MidiMetaEvent* asMidiMetaEvent(MidiMessage& m) {
    if (m.status() != 0xFF) {
        return nullptr;
    }
    return dynamic_cast<MidiMetaEvent*>(&m);
}

bool isMidiMetaEvent(const MidiMessage& m, unsigned char type) {
    const MidiMetaEvent* meta = asMidiMetaEvent(m);
    return meta != nullptr && meta->type() == type;
}
