#include "tools/mididump/MidiLint.h"

#include "base/Format.h"
#include "midi/NotePairing.h"
#include "tools/mididump/MidiDump.h"

#include <algorithm>

namespace {

// Denominators of time signatures are powers of two; up to 2^7 (a 128th
// note) stands for a beat in real scores.
constexpr unsigned maxDenominatorPower = 7;

std::string bytesText(size_t n) {
    return formatText("%zu byte%s", n, n == 1 ? "" : "s");
}

class TrackLint {
public:
    TrackLint(const MidiTrackChunk& track, size_t number, std::vector<LintProblem>& out)
        : track_(track), number_(number), out_(out) {}

    void run() {
        const size_t first = out_.size();
        // The reader has taken the end-of-track event that closed the chunk
        // away (and with it its delay, so the end is at the last event left);
        // others right before it are still at the end of the track.
        size_t closing = track_.size();
        while (closing > 0 && isMidiMetaEvent(track_[closing - 1], MidiMetaEvent::typeEndOfTrack)) {
            --closing;
        }
        NotePairing notes(number_);
        for (size_t i = 0; i < track_.size(); ++i) {
            const NotePairing::Result r = notes.add(track_[i]);
            if (const MidiMetaEvent* meta = asMidiMetaEvent(track_[i])) {
                checkMeta(*meta, notes.tick(), i, i >= closing);
            }
            checkNote(r, notes.tick(), i);
        }
        notes.forEachSounding([this](const PairedNote& n) {
            add(LintProblem::error, n.onTick, n.onEvent,
                formatText("note-on ch=%u key=%u has no note-off", n.channel, n.key));
        });
        const uint64_t now = notes.tick();
        const size_t ends = track_.endOfTracksDropped() + (track_.size() - closing);
        if (ends == 0) {
            add(LintProblem::error, now, track_.size(),
                "no end-of-track event at the end of the track");
        } else if (ends > 1) {
            add(LintProblem::error, now, track_.size(),
                formatText("%zu end-of-track events at the end of the track (one expected)", ends));
        }
        std::stable_sort(out_.begin() + static_cast<std::ptrdiff_t>(first), out_.end(),
                         [](const LintProblem& a, const LintProblem& b) {
                             // A note-on that never ends and strikes a
                             // sounding key again: the error first.
                             if (a.tick != b.tick) {
                                 return a.tick < b.tick;
                             }
                             if (a.event != b.event) {
                                 return a.event < b.event;
                             }
                             return a.severity == LintProblem::error &&
                                    b.severity == LintProblem::warning;
                         });
    }

private:
    void add(LintProblem::Severity severity, uint64_t tick, size_t event, std::string text) {
        LintProblem p;
        p.severity = severity;
        p.track = number_;
        p.tick = tick;
        p.event = event;
        p.text = std::move(text);
        out_.push_back(std::move(p));
    }

    // A meta event of a fixed size; false (and a problem) when it has another.
    bool hasSize(const MidiMetaEvent& m, size_t size, const char* what, uint64_t tick,
                 size_t event) {
        if (m.bytes().size() == size) {
            return true;
        }
        add(LintProblem::error, tick, event,
            formatText("%s with %s (%zu expected)", what, bytesText(m.bytes().size()).c_str(),
                       size));
        return false;
    }

    // atEnd: m is one of the end-of-track events that end the track.
    void checkMeta(const MidiMetaEvent& m, uint64_t tick, size_t event, bool atEnd) {
        const std::vector<unsigned char>& b = m.bytes();
        switch (m.type()) {
        case MidiMetaEvent::typeEndOfTrack:
            if (!atEnd) {
                add(LintProblem::error, tick, event,
                    "end-of-track event before the end of the track");
            }
            if (!b.empty()) {
                add(LintProblem::error, tick, event,
                    "end-of-track event with " + bytesText(b.size()) + " (none expected)");
            }
            break;
        case MidiMetaEvent::typeSetTempo:
            if (hasSize(m, 3, "tempo", tick, event) &&
                Tempo::from(m)->microsecondsPerQuarter == 0) {
                add(LintProblem::error, tick, event,
                    "tempo 0 (microseconds per quarter note must be above 0)");
            }
            break;
        case MidiMetaEvent::typeTimeSignature:
            if (hasSize(m, 4, "time signature", tick, event)) {
                const TimeSignature time = *TimeSignature::from(m);
                if (time.numerator == 0) {
                    add(LintProblem::error, tick, event, "time signature with numerator 0");
                }
                if (time.denominatorPower > maxDenominatorPower) {
                    add(LintProblem::error, tick, event,
                        formatText("time signature with denominator 2^%u (1 to %u expected)",
                                   time.denominatorPower, 1u << maxDenominatorPower));
                }
            }
            break;
        case MidiMetaEvent::typeKeySignature:
            if (hasSize(m, 2, "key signature", tick, event)) {
                const KeySignature key = *KeySignature::from(m);
                if (key.sharps < -7 || key.sharps > 7) {
                    add(LintProblem::error, tick, event,
                        formatText("key signature with %d %s (7 at most)",
                                   key.sharps < 0 ? -key.sharps : key.sharps,
                                   key.sharps < 0 ? "flats" : "sharps"));
                }
                if (key.mode > 1) {
                    add(LintProblem::error, tick, event,
                        formatText("key signature with mode %u (0 major or 1 minor expected)",
                                   key.mode));
                }
            }
            break;
        default:
            break;
        }
    }

    void checkNote(const NotePairing::Result& r, uint64_t tick, size_t event) {
        if (r.step == NotePairing::Step::restrike) {
            add(LintProblem::warning, tick, event,
                formatText("note-on ch=%u key=%u struck again while it sounds (since tick %llu)",
                           r.note.channel, r.note.key, static_cast<unsigned long long>(r.since)));
        } else if (r.step == NotePairing::Step::noteOff && r.note.offTick == r.note.onTick) {
            add(LintProblem::warning, tick, event,
                formatText("note-on ch=%u key=%u ends at the tick it starts (a note of no length)",
                           r.note.channel, r.note.key));
        } else if (r.step == NotePairing::Step::strayOff) {
            add(LintProblem::warning, tick, event,
                describeEvent(track_[event]) + " ends no sounding note");
        }
    }

    const MidiTrackChunk& track_;
    size_t number_;
    std::vector<LintProblem>& out_;
};

void headerProblem(std::vector<LintProblem>& out, std::string text) {
    LintProblem p;
    p.inHeader = true;
    p.text = std::move(text);
    out.push_back(std::move(p));
}

} // namespace

std::vector<LintProblem> lintMidi(const Midi& m) {
    std::vector<LintProblem> problems;
    if (m.format() > 2) {
        headerProblem(problems, formatText("format %u unknown (0, 1 or 2 expected)", m.format()));
    }
    if (m.format() == 0 && m.size() != 1) {
        headerProblem(problems,
                      formatText("format 0 with %zu tracks (exactly one expected)", m.size()));
    }
    if (m.division() == 0) {
        headerProblem(problems, "division 0 (ticks per quarter note must be above 0)");
    }
    for (size_t i = 0; i < m.size(); ++i) {
        TrackLint(m[i], i, problems).run();
    }
    return problems;
}

std::string describeProblem(const LintProblem& p) {
    const char* severity = p.severity == LintProblem::error ? "error" : "warning";
    if (p.inHeader) {
        return formatText("header: %s: ", severity) + p.text;
    }
    return formatText("track %zu, tick %llu: %s: ", p.track,
                      static_cast<unsigned long long>(p.tick), severity) +
           p.text;
}

std::string lintReport(const std::vector<LintProblem>& problems) {
    std::string out;
    size_t errors = 0;
    for (const LintProblem& p : problems) {
        out += describeProblem(p);
        out += '\n';
        errors += p.severity == LintProblem::error ? 1 : 0;
    }
    const size_t warnings = problems.size() - errors;
    if (problems.empty()) {
        return "clean\n";
    }
    return out + formatText("%zu error%s, %zu warning%s\n", errors, errors == 1 ? "" : "s",
                            warnings, warnings == 1 ? "" : "s");
}

bool hasErrors(const std::vector<LintProblem>& problems) {
    return std::any_of(problems.begin(), problems.end(),
                       [](const LintProblem& p) { return p.severity == LintProblem::error; });
}
