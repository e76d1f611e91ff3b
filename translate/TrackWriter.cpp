/*
 * Writes events into the current track while keeping running upper bounds of the track's bytes,
 * the file's bytes and the conversion's event count. Each append path first passes the event's
 * size to admit, which either raises those totals or throws through refuse, then tells the source
 * map the index, then stores the event. Batches are tested beforehand by roomFor, which changes no
 * total. Call reset before a conversion and beginTrack before each track.
 */
#include "translate/TrackWriter.h"

#include "base/Exception.h"
#include "base/MString.h"
#include "midi/MetaEvents.h"
#include "translate/SourceMap.h"

namespace {

// Seven bits go into each byte: 127 takes one byte, 128 takes two and 16384 takes three.
uint64_t variableLengthSize(uint32_t value) {
    uint64_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

// sizeInFile, kept inline for append: it runs for every event.
inline uint64_t fileSize(const TrackEvent& event) {
    uint64_t size = 4;
    if (event.isChannel() && !TrackEvent::hasSecondDataByte(event.status))
        size += 2;
    else if (const MidiMetaEvent* meta = event.meta()) {
        // A meta event of 200 data bytes counts 4 + 2 + 2 + 200 = 208, since its length needs two
        // bytes.
        const uint32_t length = static_cast<uint32_t>(meta->bytes().size());
        size += 2 + variableLengthSize(length) + length;
    } else
        size += 3;
    return size;
}

} // namespace

void TrackWriter::reset() {
    track_ = nullptr;
    pending_.clear();
    trackBytes_ = 0;
    // The file header, and the tempo track: chunk header, 49 events of at
    // most 10 bytes and the end of the track.
    fileBytes_ = 14 + 8 + 49 * 10 + 4;
    // One tempo event plus three events for each of 16 channels.
    scoreEvents_ = 49;
}

void TrackWriter::beginTrack(MidiTrackChunk* track) {
    track_ = track;
    // Only the track's total restarts; the file and score totals run on across tracks, and pending
    // events stay queued.
    trackBytes_ = 0;
    // The new track's chunk header and end of track.
    fileBytes_ += 8 + 4;
}

uint64_t TrackWriter::sizeInFile(const TrackEvent& event) {
    return fileSize(event);
}

void TrackWriter::append(std::unique_ptr<MidiMessage>&& event) {
    if (!track_) { // outside a sequence there is no track to receive it
        event.reset();
        return;
    }
    const TrackEvent e = TrackEvent::of(*event);
    admit(fileSize(e));
    // This must precede the push: size() is still the index the event will get, and event still
    // owns the message.
    if (sourceMap_)
        sourceMap_->placed(event.get(), *track_, track_->size());
    if (e.isChannel())
        track_->push_back(e); // the bytes are kept, the object goes
    else
        track_->push_back(std::move(event));
}

void TrackWriter::append(const TrackEvent& event, const SourceSpan* source) {
    if (!track_)
        return;
    admit(fileSize(event));
    if (sourceMap_)
        sourceMap_->placed(*track_, track_->size(), source);
    track_->push_back(event);
}

void TrackWriter::appendCopy(std::size_t index) {
    // Unlike append, this needs a current track and a valid index.
    const TrackEvent original = track_->event(index);
    admit(fileSize(original));
    if (sourceMap_)
        sourceMap_->copied(*track_, index, track_->size());
    track_->appendCopy(*track_, index, MidiDelay(original.delay));
}

void TrackWriter::appendPending(std::unique_ptr<MidiMessage>&& event,
                                const std::optional<SourceSpan>& source) {
    if (source && sourceMap_)
        sourceMap_->noteOn(event.get(), *source);
    append(std::move(event));
}

void TrackWriter::queueOutOfLine(std::unique_ptr<MidiMessage>&& event) {
    queue(std::move(event));
}

TrackWriter::Reservation TrackWriter::reserve(uint64_t count) {
    // With bytes given as 0 only the event counts are tested; admit tests the sizes when each
    // event is written.
    const Room room = roomFor(count, 1, 0);
    if (room != Room::Fits)
        refuse(room);
    return Reservation(*this, count);
}

bool TrackWriter::fits(uint64_t copies, uint64_t events, uint64_t bytes) const {
    return roomFor(copies, events, bytes) == Room::Fits;
}

TrackWriter::Room TrackWriter::roomFor(uint64_t copies, uint64_t events, uint64_t bytes) const {
    // Each limit is compared by division: copies x events could overflow.
    if (events != 0) {
        // Testing held first keeps the unsigned subtraction from wrapping. With 10 places left and
        // blocks of 3 events, 10 / 3 allows 3 copies and refuses a fourth.
        const uint64_t held = size() + pending_.size();
        if (held > kMaxTrackEvents || copies > (kMaxTrackEvents - held) / events)
            return Room::TrackFull;
        const uint64_t inMemory = eventsInMemory();
        if (inMemory > kMaxScoreEvents || copies > (kMaxScoreEvents - inMemory) / events)
            return Room::ScoreFull;
    }
    if (bytes != 0) {
        if (trackBytes_ > kMaxTrackBytes || copies > (kMaxTrackBytes - trackBytes_) / bytes)
            return Room::TrackFull;
        if (fileBytes_ > kMaxFileBytes || copies > (kMaxFileBytes - fileBytes_) / bytes)
            return Room::FileFull;
    }
    return Room::Fits;
}

void TrackWriter::refuse(Room room) const {
    // The number in the last message is kMaxScoreEvents, 2 to the power 26; change both together.
    const char* message = room == Room::TrackFull  ? "Track too large for a MIDI file\n"
                          : room == Room::FileFull ? "Score too large for a MIDI file\n"
                                                   : "Score too large: more than 67108864 events\n";
    if (log_)
        *log_ << MString(message);
    throw Exception(ErrorId::TooLarge);
}
