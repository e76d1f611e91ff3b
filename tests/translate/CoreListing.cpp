/*
 * Turns MIDI tracks into lines of text that tests can compare, and offers two ways to produce such
 * tracks. Harness drives the translator call by call: it points the translator state, which
 * outlives it, at its own Midi, and start() opens the score and sequence that note() then adds to.
 * convert() instead runs a whole score text through na_parse in a temporary directory and returns
 * the tracks, the log and the id of a caught Exception together. The Conversion methods then read
 * those tracks through the same listing functions.
 */
#include "CoreListing.h"

#include <sstream>

namespace coretest {

// Each line begins with the event's delay, counted from the event before it: a note off after 480
// ticks on channel 0, key 60, dynamic 64 reads "480 off 0 60 64".
std::vector<std::string> listing(const MidiTrackChunk& track) {
    std::vector<std::string> lines;
    for (const TrackEvent e : track) {
        const std::unique_ptr<MidiMessage> event = e.toMessage();
        std::ostringstream line;
        line << event->delay().value() << ' ';
        // The order of the tests matters: a tempo event is also a meta event, so the general meta
        // case must come after it. Meta content is printed as a C string and stops at its first
        // zero byte.
        if (auto* on = dynamic_cast<const MidiNoteOn*>(event.get()))
            line << "on " << int(on->channel()) << ' ' << int(on->key()) << ' '
                 << int(on->dynamic());
        else if (auto* off = dynamic_cast<const MidiNoteOff*>(event.get()))
            line << "off " << int(off->channel()) << ' ' << int(off->key()) << ' '
                 << int(off->dynamic());
        else if (auto* cc = dynamic_cast<const MidiControlChange*>(event.get()))
            line << "cc " << int(cc->channel()) << ' ' << int(cc->control()) << ' '
                 << int(cc->value());
        else if (auto* pc = dynamic_cast<const MidiProgramChange*>(event.get()))
            line << "program " << int(pc->channel()) << ' ' << int(pc->program());
        else if (auto* pb = dynamic_cast<const MidiPitchBendChange*>(event.get()))
            line << "bend " << int(pb->channel()) << ' ' << pb->pitchBend();
        else if (auto* tempo = dynamic_cast<const MidiMetaSetTempo*>(event.get()))
            line << "tempo " << tempo->tempo();
        else if (auto* meta = asMidiMetaEvent(*event))
            line << "meta " << int(meta->type()) << ' ' << meta->content().c_str();
        else
            line << "status " << int(event->status());
        lines.push_back(line.str());
    }
    return lines;
}

// Delays are kept as listed, not summed over the dropped lines: after "10 cc 0 7 100", the line
// "20 on 0 60 90" still says 20, though the note starts at tick 30.
std::vector<std::string> notes(const MidiTrackChunk& track) {
    std::vector<std::string> lines;
    for (const std::string& line : listing(track))
        if (line.find(" on ") != std::string::npos || line.find(" off ") != std::string::npos)
            lines.push_back(line);
    return lines;
}

// The reset clears what an earlier user left in the state. It must precede the assignment of midi,
// since it also drops that pointer, which the destructor relies on.
Harness::Harness(uint16_t division) : state(translatorState()) {
    state.reset();
    midi.setDivision(division);
    midi.setFormat(1);
    state.midi = &midi;
}

Harness::~Harness() {
    // The state outlives this Midi: leave no pointer into it.
    state.reset();
}

void Harness::start() {
    translator.beginScore();
    translator.beginSequence();
}

void Harness::note(int name, int32_t durNum, int32_t durDen, int32_t timeNum, int32_t timeDen,
                   int dots, int octave, int accidentals) {
    // addNote takes octave and accidentals before the duration, unlike this method; all are
    // integers, so a swapped pair would still compile.
    translator.addNote(name, octave, accidentals, durNum, durDen, dots, timeNum, timeDen);
}

} // namespace coretest

#include "base/Exception.h"
#include "io/TextFileIO.h"
#include "midi/NotePairing.h"
#include "support/TestSupport.h"
#include "translate/NaParse.h"

namespace coretest {

// A track that does not exist gives an empty list, so a comparison fails instead of the index
// running past the end.
std::vector<std::string> Conversion::track(size_t n) const {
    return n < midi.size() ? listing(midi[n]) : std::vector<std::string>();
}

// The qualifier is needed because plain notes would find this method, not the free function.
std::vector<std::string> Conversion::notes(size_t n) const {
    return n < midi.size() ? coretest::notes(midi[n]) : std::vector<std::string>();
}

// Gives the bytes as numbers, including zeros, at which listing() would cut the content short.
std::vector<std::vector<int>> Conversion::metaBytes(unsigned char type, size_t n) const {
    std::vector<std::vector<int>> found;
    if (n >= midi.size())
        return found;
    for (const TrackEvent event : midi[n]) {
        const MidiMetaEvent* meta = event.meta();
        if (meta && meta->type() == type)
            found.emplace_back(meta->bytes().begin(), meta->bytes().end());
    }
    return found;
}

Conversion convert(const std::string& score, const Settings& settings) {
    testsupport::TempDir dir;
    const std::string input = dir.file("score.tsn");
    const std::string logName = dir.file("log.txt");
    testsupport::writeFile(input, score);

    Conversion result;
    result.midi.setDivision(settings.division);
    {
        // The inner block destroys the log before readFile opens the same file below.
        TextFileIO log(MString(logName.c_str()), FileIO::write);
        try {
            result.parsed = na_parse(result.midi, MString(input.c_str()), settings, &log);
        } catch (const Exception& e) {
            // The exception ends here, so the log and whatever reached midi are still returned.
            result.failure = e.id();
        }
    }
    result.log = testsupport::readFile(logName);
    return result;
}

// A note on without its off leaves a sounding count of 1 and fails at the end; an off without its
// on fails at once.
bool notesBalanced(const MidiTrackChunk& track) {
    NotePairing pairing;
    for (const TrackEvent event : track)
        if (pairing.add(event).step == NotePairing::Step::strayOff)
            return false;
    return pairing.soundingCount() == 0;
}

} // namespace coretest
