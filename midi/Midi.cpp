#include "midi/Midi.h"

#include "base/Exception.h"

#include <algorithm>
#include <queue>
#include <utility>

namespace {

const unsigned char headerTag[4] = {'M', 'T', 'h', 'd'};
constexpr uint32_t headerLength = 6;

// Format 1 to one track: all tracks merged by absolute time at once. At equal
// times the events of earlier tracks come first and every track keeps its own
// order, exactly as merging the tracks into the result one after the other,
// but in O(n log k) for n events in k tracks.
void mergeAll(const Midi::Tracks& tracks, MidiTrackChunk& result) {
    struct Cursor {
        uint64_t time; // absolute time of the next event of the track
        size_t track;
        size_t index;
    };
    const auto later = [](const Cursor& a, const Cursor& b) {
        return a.time != b.time ? a.time > b.time : a.track > b.track;
    };
    std::priority_queue<Cursor, std::vector<Cursor>, decltype(later)> next(later);
    for (size_t k = 0; k < tracks.size(); ++k) {
        const MidiTrackChunk& t = *tracks[k];
        if (!t.empty()) {
            next.push({t.event(0).delay, k, 0});
        }
    }
    uint64_t now = 0;
    while (!next.empty()) {
        Cursor c = next.top();
        next.pop();
        const MidiTrackChunk& t = *tracks[c.track];
        // Never more than the event's own delay, since the previous event of
        // its own track is already behind.
        result.appendCopy(t, c.index, MidiDelay(static_cast<uint32_t>(c.time - now)));
        now = c.time;
        if (++c.index < t.size()) {
            c.time += t.event(c.index).delay;
            next.push(c);
        }
    }
}

} // namespace

Midi::Midi(Midi&& other) noexcept
    : tracks_(std::move(other.tracks_)), format_(other.format_), division_(other.division_) {
    other.tracks_.clear();
}

Midi& Midi::operator=(Midi&& other) noexcept {
    if (this != &other) {
        tracks_ = std::move(other.tracks_);
        other.tracks_.clear();
        format_ = other.format_;
        division_ = other.division_;
    }
    return *this;
}

void Midi::push_back(MidiTrackChunk* t) {
    tracks_.emplace_back(t);
}

void Midi::push_back(std::unique_ptr<MidiTrackChunk> t) {
    tracks_.push_back(std::move(t));
}

Midi::iterator Midi::erase(const_iterator position) {
    return tracks_.erase(position);
}

MidiTrackChunk* Midi::convertToType0() const {
    if (format_ == 0 || tracks_.empty()) {
        return nullptr;
    }
    auto result = std::make_unique<MidiTrackChunk>();
    if (format_ == 1) {
        mergeAll(tracks_, *result);
    } else if (format_ == 2) {
        // Independent sequences are played one after the other.
        for (const auto& t : tracks_) {
            for (size_t i = 0; i < t->size(); ++i) {
                result->appendCopy(*t, i, MidiDelay(t->event(i).delay));
            }
        }
    }
    return result.release();
}

void Midi::convertToType0() {
    if (format_ == 0 || tracks_.empty()) {
        return;
    }
    std::unique_ptr<MidiTrackChunk> single(static_cast<const Midi&>(*this).convertToType0());
    tracks_.clear();
    tracks_.push_back(std::move(single));
    format_ = 0;
}

uint32_t Midi::length() const {
    if (tracks_.empty()) {
        return 0;
    }
    const uint16_t d = division_ & 0x7FFF;
    switch (format_) {
    case 0:
        return tracks_.front()->length(d);
    case 1: {
        uint32_t longest = 0;
        for (const auto& t : tracks_) {
            longest = std::max(longest, t->length(d));
        }
        return longest;
    }
    case 2: {
        uint32_t sum = 0;
        for (const auto& t : tracks_) {
            sum += t->length(d);
        }
        return sum;
    }
    default:
        return 0;
    }
}

MString Midi::titel() const {
    return tracks_.empty() ? MString() : tracks_.front()->titel();
}

MString Midi::copyright() const {
    return tracks_.empty() ? MString() : tracks_.front()->copyright();
}

FileIO& operator<<(FileIO& file, const Midi& m) {
    // A file with more tracks could only be written with a wrong count.
    if (m.size() > Midi::kMaxTracks) {
        throw Exception(ErrorId::TooLarge);
    }
    for (unsigned char c : headerTag) {
        file << c;
    }
    file << headerLength;
    file << m.format() << static_cast<uint16_t>(m.size()) << m.division();
    for (const auto& t : m) {
        file << *t;
    }
    return file;
}

MidiHeader readMidiHeader(FileIO& file) {
    unsigned char tag[4];
    file >> tag[0] >> tag[1] >> tag[2] >> tag[3];
    if (!std::equal(tag, tag + 4, headerTag)) {
        throw Exception(ErrorId::NotMidiFile);
    }
    uint32_t length = 0;
    file >> length;
    if (length != headerLength) {
        throw Exception(ErrorId::NotMidiFile);
    }
    MidiHeader h;
    file >> h.format >> h.tracks >> h.division;
    if (h.division & 0x8000) {
        // Time-code based divisions are not supported.
        throw Exception(ErrorId::TimeCodeDivision);
    }
    return h;
}

FileIO& operator>>(FileIO& file, Midi& m) {
    const MidiHeader h = readMidiHeader(file);
    m.setFormat(h.format);
    m.setDivision(h.division);
    for (uint16_t i = 0; i < h.tracks; ++i) {
        auto t = std::make_unique<MidiTrackChunk>();
        file >> *t;
        m.push_back(std::move(t));
    }
    return file;
}
