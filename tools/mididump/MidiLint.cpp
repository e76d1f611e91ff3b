/*
 * Judges a file's events as the scan delivers them and gathers the findings for one report at the
 * end. Each event goes first through the note pairing, which also keeps the current tick and event
 * count, and then through the checks that read both from it. End-of-track events are held back
 * until the next event or the end of the track shows whether they came too early. Every finding
 * passes through add, which counts it and keeps its text while its kind is below the limit. When a
 * track ends, its unended notes are added and its findings sorted, so the report only has to walk
 * the list.
 */
#include "tools/mididump/MidiLint.h"

#include "base/Format.h"
#include "tools/mididump/EventText.h"

#include <algorithm>

namespace {

// Denominators of time signatures are powers of two; up to 2^7 (a 128th
// note) stands for a beat in real scores.
constexpr unsigned maxDenominatorPower = 7;

// What the line that counts the problems not shown calls each kind.
const char* const kKindNames[LintProblem::kinds] = {
    "note-on without a note-off",
    "note-on struck again while it sounds",
    "note of no length",
    "note-off that ends no sounding note",
    "track without an end-of-track event at its end",
    "track with more than one end-of-track event at its end",
    "end-of-track event before the end of the track",
    "end-of-track event with bytes",
    "tempo 0",
    "tempo of another size",
    "time signature with numerator 0",
    "time signature with a denominator out of range",
    "time signature of another size",
    "key signature with more than 7 sharps or flats",
    "key signature with a mode out of range",
    "key signature of another size",
    "problem of the header",
};

std::string bytesText(size_t n) {
    return formatText("%zu byte%s", n, n == 1 ? "" : "s");
}

// The order of a track's problems: by time, then by event; a note-on that
// never ends and strikes a sounding key again gives the error first.
bool inReportOrder(const LintProblem& a, const LintProblem& b) {
    if (a.tick != b.tick) {
        return a.tick < b.tick;
    }
    if (a.event != b.event) {
        return a.event < b.event;
    }
    return a.severity == LintProblem::error && b.severity == LintProblem::warning;
}

} // namespace

void MidiLint::add(LintProblem::Severity severity, LintProblem::Kind kind, uint64_t tick,
                   size_t event, std::string text) {
    (severity == LintProblem::error ? errors_ : warnings_) += 1;
    // Counted even when not kept: the 101st problem of a kind finds 100 here, raises it to 101 and
    // leaves no entry. After add, the last entry of shown_ is therefore the new one only while the
    // kind is below the limit.
    if (counts_[kind]++ >= kShownProblemsOfAKind) {
        return;
    }
    LintProblem p;
    p.severity = severity;
    p.kind = kind;
    p.track = track_;
    p.tick = tick;
    p.event = event;
    p.text = std::move(text);
    shown_.push_back(std::move(p));
}

void MidiLint::header(const MidiHeader& h) {
    const auto headerProblem = [this](std::string text) {
        add(LintProblem::error, LintProblem::headerProblem, 0, 0, std::move(text));
        // Sound because a header gives at most two problems, far below the limit, so add has just
        // stored this one.
        shown_.back().inHeader = true;
    };
    if (h.format > 2) {
        headerProblem(formatText("format %u unknown (0, 1 or 2 expected)", h.format));
    }
    if (h.format == 0 && h.tracks != 1) {
        headerProblem(
            formatText("format 0 with %u tracks (exactly one expected)", unsigned{h.tracks}));
    }
    if (h.division == 0) {
        headerProblem("division 0 (ticks per quarter note must be above 0)");
    }
}

void MidiLint::beginTrack(size_t track) {
    track_ = track;
    // An index rather than an iterator, since shown_ may reallocate as it grows. Everything before
    // it belongs to the header or to earlier tracks and must keep its place.
    trackFirstShown_ = shown_.size();
    notes_ = NotePairing(track);
    endsOfTrack_.clear();
}

void MidiLint::event(const MidiMessage& m) {
    // Every event must go through the pairing, end-of-track events too, and before any check: the
    // checks take the time from tick() and the event's index from events() - 1.
    const NotePairing::Result r = notes_.add(m);
    const MidiMetaEvent* meta = asMidiMetaEvent(m);
    if (meta != nullptr && meta->type() == MidiMetaEvent::typeEndOfTrack) {
        // Whether it ends the track is known with the next event.
        endsOfTrack_.push_back({notes_.tick(), notes_.events() - 1, meta->bytes().size()});
        return;
    }
    // Another event follows, so the end-of-track events held so far were early.
    endOfTracks(false);
    if (meta != nullptr) {
        checkMeta(*meta);
    }
    checkNote(r, m);
}

void MidiLint::endOfTracks(bool atEnd) {
    for (const EndOfTrack& e : endsOfTrack_) {
        if (!atEnd) {
            add(LintProblem::error, LintProblem::earlyEndOfTrack, e.tick, e.event,
                "end-of-track event before the end of the track");
        }
        if (e.bytes > 0) {
            add(LintProblem::error, LintProblem::endOfTrackBytes, e.tick, e.event,
                "end-of-track event with " + bytesText(e.bytes) + " (none expected)");
        }
    }
    // At the end of the track the list is kept, because endTrack still counts its entries.
    if (!atEnd) {
        endsOfTrack_.clear();
    }
}

void MidiLint::endTrack(size_t, size_t endOfTracksDropped) {
    endOfTracks(true);
    // The notes that never end, the earliest first, as many as are shown.
    const size_t room =
        kShownProblemsOfAKind - std::min(counts_[LintProblem::noNoteOff], kShownProblemsOfAKind);
    // Used as a heap with the latest note-on in front, so the note to give up is at hand and no
    // more than room notes are held, however many sound.
    std::vector<PairedNote> unended;
    const auto later = [](const PairedNote& a, const PairedNote& b) {
        return a.onEvent < b.onEvent;
    };
    size_t more = 0;
    // With room for 2 and note-ons at events 9, 3 and 5, the heap first holds 9 and 3; then 5
    // displaces 9, which is only counted in more.
    notes_.forEachSounding([&](const PairedNote& n) {
        if (unended.size() < room) {
            unended.push_back(n);
            std::push_heap(unended.begin(), unended.end(), later);
        } else if (room > 0 && n.onEvent < unended.front().onEvent) {
            std::pop_heap(unended.begin(), unended.end(), later);
            unended.back() = n;
            std::push_heap(unended.begin(), unended.end(), later);
            ++more;
        } else {
            ++more;
        }
    });
    // Turns the heap into ascending order of events, so add receives the earliest first.
    std::sort_heap(unended.begin(), unended.end(), later);
    for (const PairedNote& n : unended) {
        add(LintProblem::error, LintProblem::noNoteOff, n.onTick, n.onEvent,
            formatText("note-on ch=%u key=%u has no note-off", n.channel, n.key));
    }
    // The notes left out still count. With 97 found in earlier tracks and 5 sounding now, room is
    // 3: add brings the count to 100, this line to 102, and the report says 2 more are not shown.
    counts_[LintProblem::noNoteOff] += more;
    errors_ += more;

    // The reader has taken the end-of-track event that closed the chunk away
    // (and with it its delay, so the end is at the last event left); others
    // right before it are still at the end of the track.
    const uint64_t now = notes_.tick();
    // One dropped by the reader and one still held make 2, which is one too many; exactly 1 is
    // right.
    const size_t ends = endOfTracksDropped + endsOfTrack_.size();
    if (ends == 0) {
        // events() is one past the last index, so this finding sorts behind those of the events at
        // the same tick.
        add(LintProblem::error, LintProblem::noEndOfTrack, now, notes_.events(),
            "no end-of-track event at the end of the track");
    } else if (ends > 1) {
        add(LintProblem::error, LintProblem::manyEndsOfTrack, now, notes_.events(),
            formatText("%zu end-of-track events at the end of the track (one expected)", ends));
    }
    // Needed because a missing note-off is found only now but belongs at the tick of its note-on,
    // perhaps far back in the track.
    std::stable_sort(shown_.begin() + static_cast<std::ptrdiff_t>(trackFirstShown_), shown_.end(),
                     inReportOrder);
    // Fresh objects drop the state of the finished track; a new vector, unlike clear(), does not
    // hold on to the old storage.
    notes_ = NotePairing();
    endsOfTrack_ = std::vector<EndOfTrack>();
}

bool MidiLint::hasSize(const MidiMetaEvent& m, size_t size, LintProblem::Kind kind,
                       const char* what) {
    // A wrong size is reported here and the caller then skips the value checks, so one event does
    // not draw complaints about values it does not properly hold.
    if (m.bytes().size() == size) {
        return true;
    }
    add(LintProblem::error, kind, notes_.tick(), notes_.events() - 1,
        formatText("%s with %s (%zu expected)", what, bytesText(m.bytes().size()).c_str(), size));
    return false;
}

void MidiLint::checkMeta(const MidiMetaEvent& m) {
    const uint64_t tick = notes_.tick();
    const size_t event = notes_.events() - 1;
    switch (m.type()) {
    case MidiMetaEvent::typeSetTempo:
        // The size test must stay on the left: the result of from is dereferenced without a check
        // of its own.
        if (hasSize(m, 3, LintProblem::tempoSize, "tempo") &&
            Tempo::from(m)->microsecondsPerQuarter == 0) {
            add(LintProblem::error, LintProblem::tempoZero, tick, event,
                "tempo 0 (microseconds per quarter note must be above 0)");
        }
        break;
    case MidiMetaEvent::typeTimeSignature:
        if (hasSize(m, 4, LintProblem::timeSize, "time signature")) {
            const TimeSignature time = *TimeSignature::from(m);
            if (time.numerator == 0) {
                add(LintProblem::error, LintProblem::timeNumerator, tick, event,
                    "time signature with numerator 0");
            }
            // Power 7 passes as 128; power 8 is reported as 2^8 with 1 to 128 expected.
            if (time.denominatorPower > maxDenominatorPower) {
                add(LintProblem::error, LintProblem::timeDenominator, tick, event,
                    formatText("time signature with denominator 2^%u (1 to %u expected)",
                               time.denominatorPower, 1u << maxDenominatorPower));
            }
        }
        break;
    case MidiMetaEvent::typeKeySignature:
        if (hasSize(m, 2, LintProblem::keySize, "key signature")) {
            const KeySignature key = *KeySignature::from(m);
            // Negative counts are flats, so -9 is reported as "9 flats".
            if (key.sharps < -7 || key.sharps > 7) {
                add(LintProblem::error, LintProblem::keySharps, tick, event,
                    formatText("key signature with %d %s (7 at most)",
                               key.sharps < 0 ? -key.sharps : key.sharps,
                               key.sharps < 0 ? "flats" : "sharps"));
            }
            if (key.mode > 1) {
                add(LintProblem::error, LintProblem::keyMode, tick, event,
                    formatText("key signature with mode %u (0 major or 1 minor expected)",
                               key.mode));
            }
        }
        break;
    default:
        break;
    }
}

void MidiLint::checkNote(const NotePairing::Result& r, const MidiMessage& m) {
    const uint64_t tick = notes_.tick();
    const size_t event = notes_.events() - 1;
    // Tick and event are those of the event just added. A note-on at tick 960 with its note-off at
    // 960 is thus listed under the note-off's index.
    if (r.step == NotePairing::Step::restrike) {
        add(LintProblem::warning, LintProblem::restrike, tick, event,
            formatText("note-on ch=%u key=%u struck again while it sounds (since tick %llu)",
                       r.note.channel, r.note.key, static_cast<unsigned long long>(r.since)));
    } else if (r.step == NotePairing::Step::noteOff && r.note.offTick == r.note.onTick) {
        add(LintProblem::warning, LintProblem::noLength, tick, event,
            formatText("note-on ch=%u key=%u ends at the tick it starts (a note of no length)",
                       r.note.channel, r.note.key));
    } else if (r.step == NotePairing::Step::strayOff) {
        add(LintProblem::warning, LintProblem::strayOff, tick, event,
            describeEvent(m) + " ends no sounding note");
    }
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

std::string MidiLint::report() const {
    // Relies on the totals, not on shown_, as do the closing figures, so problems beyond the limit
    // are included.
    if (errors_ + warnings_ == 0) {
        return "clean\n";
    }
    std::string out;
    for (const LintProblem& p : shown_) {
        out += describeProblem(p);
        out += '\n';
    }
    for (size_t kind = 0; kind < LintProblem::kinds; ++kind) {
        // A count of 130 gives "30 more not shown"; a count of exactly 100 gives no line, as all
        // of them are listed.
        if (counts_[kind] > kShownProblemsOfAKind) {
            const size_t more = counts_[kind] - kShownProblemsOfAKind;
            out += formatText("%zu more not shown: %s\n", more, kKindNames[kind]);
        }
    }
    return out + formatText("%zu error%s, %zu warning%s\n", errors_, errors_ == 1 ? "" : "s",
                            warnings_, warnings_ == 1 ? "" : "s");
}
