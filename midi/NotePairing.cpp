/*
 * Keeps a first-in, first-out queue of sounding notes for each channel and key, linked by index
 * through pooled entries. add() moves the clock and the event count on, then appends an entry at a
 * note-on, or unlinks the oldest at a note-off and puts it on the free list for reuse. Events must
 * come in track order, because ticks and indexes are running totals. trackNotes() stores each note
 * when it begins and overwrites it once its end is known.
 */
#include "midi/NotePairing.h"

#include "midi/ChannelMessages.h"

#include <new>

NotePairing::NotePairing(size_t track) : track_(track) {
    heads_.fill(none);
    tails_.fill(none);
}

PairedNote NotePairing::sounding(size_t slot, const Held& h) const {
    PairedNote n;
    n.onTick = h.onTick;
    n.offTick = tick_;
    n.onEvent = h.onEvent;
    n.number = h.number;
    n.offEvent = events_;
    n.track = track_;
    // Undoes the slot sum of add(): slot 316 is channel 2, key 60.
    n.channel = static_cast<unsigned char>(slot / 128);
    n.key = static_cast<unsigned char>(slot % 128);
    n.velocity = h.velocity;
    return n;
}

uint32_t NotePairing::newEntry() {
    if (free_ != none) {
        const uint32_t entry = free_;
        free_ = held(entry).next;
        return entry;
    }
    if (used_ == none) {
        throw std::bad_alloc(); // more notes at once than can be counted
    }
    // Entries 0 to 4095 fill the first block, so taking entry 4096 adds the second.
    if (used_ % blockSize == 0) {
        blocks_.push_back(std::make_unique<Held[]>(blockSize));
    }
    return used_++;
}

NotePairing::Result NotePairing::add(const TrackEvent& e) {
    Result result;
    tick_ += e.delay;
    const size_t event = events_++;
    const unsigned char status = e.kind();
    if (status != 0x80 && status != 0x90) {
        return result;
    }
    const size_t slot = e.channel() * 128u + e.key();
    if (status == 0x90 && e.dynamic() > 0) {
        if (event > UINT32_MAX || begun_ > UINT32_MAX) {
            throw std::bad_alloc(); // a track longer than any file holds
        }
        const uint32_t entry = newEntry();
        held(entry) = Held{tick_, static_cast<uint32_t>(event), static_cast<uint32_t>(begun_++),
                           none, e.dynamic()};
        if (heads_[slot] == none) {
            result.step = Step::noteOn;
            heads_[slot] = entry;
        } else {
            result.step = Step::restrike;
            result.since = held(heads_[slot]).onTick;
            held(tails_[slot]).next = entry;
        }
        tails_[slot] = entry;
        ++live_;
        result.note = sounding(slot, held(entry));
        result.note.offTick = tick_;
        return result;
    }
    const uint32_t oldest = heads_[slot];
    if (oldest == none) {
        result.step = Step::strayOff;
        return result;
    }
    result.step = Step::noteOff;
    result.note = sounding(slot, held(oldest));
    // sounding() filled in events_, which already counts this event and so is one too high for its
    // index.
    result.note.offEvent = event;
    result.note.ended = true;
    heads_[slot] = held(oldest).next;
    if (heads_[slot] == none) {
        tails_[slot] = none;
    }
    held(oldest).next = free_;
    free_ = oldest;
    --live_;
    return result;
}

std::vector<PairedNote> trackNotes(const MidiTrackChunk& track, size_t trackNumber) {
    std::vector<PairedNote> notes;
    NotePairing pairing(trackNumber);
    for (const TrackEvent e : track) {
        const NotePairing::Result r = pairing.add(e);
        if (r.step == NotePairing::Step::noteOn || r.step == NotePairing::Step::restrike) {
            notes.push_back(r.note);
        } else if (r.step == NotePairing::Step::noteOff) {
            // Numbers count from 0 and every begun note was pushed, so the number is also the
            // note's index here.
            notes[r.note.number] = r.note;
        }
    }
    // Notes without an off were stored with offTick equal to onTick; this moves their end to the
    // last event.
    pairing.forEachSounding([&notes](const PairedNote& n) { notes[n.number] = n; });
    return notes;
}
