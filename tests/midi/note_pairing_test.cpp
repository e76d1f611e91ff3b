// Pairing note-ons with the note-offs that end them.
#include "midi/NotePairing.h"

#include "support/MidiBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using miditest::off;
using miditest::on;

// The builder hands back a raw pointer, so wrapping it here frees the chunk when a test ends, also
// when an assertion fails.
std::unique_ptr<MidiTrackChunk> track(std::initializer_list<MidiMessage*> events) {
    return std::unique_ptr<MidiTrackChunk>(miditest::track(events));
}

// "onTick-offTick key ch vel" per note, "~" for one without a note-off.
std::vector<std::string> described(const std::vector<PairedNote>& notes) {
    std::vector<std::string> out;
    for (const PairedNote& n : notes) {
        // An unended note still prints an offTick, so "5~30" means started at 5 and still open
        // when the track ended at 30.
        out.push_back(std::to_string(n.onTick) + (n.ended ? "-" : "~") + std::to_string(n.offTick) +
                      " " + std::to_string(n.key) + " " + std::to_string(n.channel) + " " +
                      std::to_string(n.velocity));
    }
    return out;
}

TEST(NotePairing, OffsEndTheOldestNoteOfTheirChannelAndKey) {
    auto* silent = new MidiNoteOn; // velocity 0 ends a note like a note-off
    silent->setKey(60);
    silent->setDelay(MidiDelay(10));
    auto* pressure = new MidiKeyPressure; // starts and ends nothing
    pressure->setKey(64);
    // Delays add up to ticks 0, 5, 5, 5, 5, 15, 25, 30, 30. Two notes of key 60 overlap on channel
    // 0: the off at 15 must take the one from 0, and the silent note-on at 25 the one from 5.
    // Channel 1 keeps its own key 60 until 30, and the off for key 62 matches nothing.
    const auto t = track({on(0, 0, 60, 90), on(5, 0, 60, 80), on(0, 1, 60, 70), pressure,
                          on(0, 0, 64, 60), off(10, 0, 60), silent, off(5, 1, 60), off(0, 0, 62)});
    EXPECT_EQ(
        described(trackNotes(*t, 3)),
        (std::vector<std::string>{"0-15 60 0 90", "5-25 60 0 80", "5-30 60 1 70", "5~30 64 0 60"}));
    const std::vector<PairedNote> notes = trackNotes(*t, 3);
    EXPECT_EQ(notes[1].onEvent, 1u);
    EXPECT_EQ(notes[1].offEvent, 6u);
    EXPECT_EQ(notes[3].offEvent, t->size()) << "an unended note ends at the track's end";
    EXPECT_EQ(notes[2].track, 3u);
}

TEST(NotePairing, TellsWhatEachEventDid) {
    using Step = NotePairing::Step;
    // Two note-ons of one key need two offs, so the third off has no note left and is a stray. The
    // delays 0 + 7 + 3 give the final tick 10.
    const auto t = track({on(0, 0, 60), on(7, 0, 60), off(3, 0, 60), off(0, 0, 60), off(0, 0, 60),
                          miditest::text(0, 0x01, "x")});
    NotePairing pairing;
    std::vector<Step> steps;
    // A start value that no note here has, so the check for 0 fails if no restrike is reported.
    uint64_t since = 99;
    for (const TrackEvent e : *t) {
        const NotePairing::Result r = pairing.add(e);
        steps.push_back(r.step);
        since = r.step == Step::restrike ? r.since : since;
    }
    EXPECT_EQ(steps, (std::vector<Step>{Step::noteOn, Step::restrike, Step::noteOff, Step::noteOff,
                                        Step::strayOff, Step::other}));
    EXPECT_EQ(since, 0u) << "the restrike names the start of the note still sounding";
    EXPECT_EQ(pairing.tick(), 10u);
    EXPECT_EQ(pairing.events(), 6u);
    EXPECT_EQ(pairing.soundingCount(), 0u);
}

TEST(NotePairing, SoundingNotesComeByChannelThenKeyThenAge) {
    // The notes start at ticks 0, 1, 2 and 3, out of channel and key order, so the expected order
    // can't come from arrival alone. The two of key 70 differ in velocity, which shows the older
    // one first.
    const auto t = track({on(0, 2, 50), on(1, 0, 70), on(1, 0, 40), on(1, 0, 70, 33)});
    NotePairing pairing;
    for (const TrackEvent e : *t) {
        pairing.add(e);
    }
    std::vector<PairedNote> sounding;
    pairing.forEachSounding([&sounding](const PairedNote& n) { sounding.push_back(n); });
    EXPECT_EQ(described(sounding), (std::vector<std::string>{"2~3 40 0 100", "1~3 70 0 100",
                                                             "3~3 70 0 33", "0~3 50 2 100"}));
}

} // namespace
