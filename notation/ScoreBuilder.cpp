/*
 * Builds the score model from calls that follow the score as it is read: sequences begin and end,
 * tags open, apply and close, and notes arrive with their times. Tags go on a stack; applyTag
 * changes the sequence's state or writes directions, and endTag restores the state or writes what
 * needs the range's end. addNote gives a note the current state and place finds its lane.
 * modelTime and finishRange turn the reader's times into the model's, without ornaments and with
 * written-out repeats. At the end of the score the sequences are grouped into parts, with upbeat,
 * key and clef.
 */
#include "notation/ScoreBuilder.h"

#include "expand/ChordTrack.h"
#include "expand/TagTable.h"
#include "notation/Signatures.h"
#include "reader/Reader.h"
#include "theory/ChordSymbol.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace notation {

namespace {

// Argument n of the tag being applied. A null string comes back empty, so the callers test for
// empty text and never for null.
std::string text(int n) {
    const char* s = argumentString(n);
    return s ? std::string(s) : std::string();
}

// The number after "MIDI " in an instrument's second argument, -1 without it.
int programOf(const std::string& s) {
    // "MIDI 40" gives 40 and "MIDI 200" gives -1. The number is read up to the first character
    // that is not a digit.
    if (s.compare(0, 5, "MIDI ") != 0)
        return -1;
    const long n = std::strtol(s.c_str() + 5, nullptr, 10);
    return n >= 0 && n <= 127 ? static_cast<int>(n) : -1;
}

// The written dynamic marks of MusicXML.
bool isDynamicMark(const std::string& s) {
    static const char* const marks[] = {"pppppp", "ppppp", "pppp", "ppp", "pp",   "p",     "mp",
                                        "mf",     "f",     "ff",   "fff", "ffff", "fffff", "ffffff",
                                        "sf",     "sfp",   "sfpp", "fp",  "rf",   "rfz",   "sfz",
                                        "sffz",   "fz",    "n",    "pf",  "sfzp"};
    for (const char* m : marks)
        if (s == m)
            return true;
    return false;
}

// A sequence of rests only (a conductor's part of tempo steps) sounds no
// note.
bool sounds(const Sequence& s) {
    for (const Note& n : s.notes)
        if (n.key >= 0)
            return true;
    return false;
}

Rational lengthOf(int32_t num, int32_t den, int dots) {
    // A denominator of 0 from noteLength becomes the lost fraction, which addNote tests for before
    // it uses the length.
    const Length l = noteLength(num, den, dots);
    return l.den == 0 ? Rational(0, 0) : Rational(l);
}

} // namespace

ScoreBuilder::ScoreBuilder(Score& score, Warn warn, const int (&channelUsage)[16],
                           bool writeOutRepeats)
    : score_(score), warn_(std::move(warn)), writeOutRepeats_(writeOutRepeats) {
    // A copy, so the caller's table may change or go away afterwards.
    std::memcpy(channelUsage_, channelUsage, sizeof channelUsage_);
}

// Closes what is still open when the reading stopped early. The sequence must be closed before the
// score: endSequence can add a sequence of drums, and endScore has to find it to give it a part.
void ScoreBuilder::finish() {
    if (inSequence_)
        endSequence();
    if (inScore_)
        endScore();
    // A document has a part, even when the score was not begun.
    if (score_.parts.empty())
        score_.parts.emplace_back();
}

void ScoreBuilder::beginScore() {
    // Whatever an earlier score left in the model is dropped, and the channels are handed out from
    // 0 again.
    score_ = Score();
    inScore_ = true;
    nextChannel_ = 0;
}

void ScoreBuilder::endScore() {
    inScore_ = false;
    const Sequence* withNotes = nullptr;
    for (const Sequence& s : score_.sequences) {
        // Rests count: a sequence of rests and tempo steps follows the
        // music as it is played.
        if (s.notes.empty())
            continue;
        // Comparing each sequence with the one before it is enough, since equal lists stay equal
        // along the chain. The lists must match in times, counts and order.
        if (withNotes != nullptr && s.repeats != withNotes->repeats)
            score_.repeatsDiffer = true;
        withNotes = &s;
    }
    // Sequences of one \staff id share a part; the others have one each.
    std::unordered_map<int32_t, std::size_t> partOfStaff;
    // The first sequence of a staff opens the part and gives it its channel, program and name;
    // later ones only add their index. The map holds indexes and not pointers, because adding a
    // part can move the others in memory.
    for (std::size_t i = 0; i < score_.sequences.size(); ++i) {
        const Sequence& s = score_.sequences[i];
        Part* part = nullptr;
        if (s.hasStaff) {
            const auto found = partOfStaff.find(s.staffId);
            if (found != partOfStaff.end())
                part = &score_.parts[found->second];
            else
                partOfStaff.emplace(s.staffId, score_.parts.size());
        }
        if (part == nullptr) {
            score_.parts.emplace_back();
            part = &score_.parts.back();
            part->channel = s.channel;
            part->program = s.program;
            part->percussion = s.channel == 9 || s.drums;
            part->name = !s.instrument.empty() ? s.instrument : s.title;
        }
        part->sequences.push_back(i);
    }
    // A sequence without notes and without a name (the opening sequence of
    // title, tempo and meter) makes no part of its own when others exist:
    // its directions go to the first part.
    if (score_.parts.size() > 1) {
        auto isHeader = [this](const Part& p) {
            for (std::size_t i : p.sequences)
                if (sounds(score_.sequences[i]) || !score_.sequences[i].instrument.empty())
                    return false;
            return true;
        };
        std::vector<std::size_t> headers;
        for (const Part& p : score_.parts)
            if (isHeader(p))
                headers.insert(headers.end(), p.sequences.begin(), p.sequences.end());
        // When every sequence is a header nothing is taken away, or the score would be left
        // without the part that carries its directions.
        if (!headers.empty() && headers.size() < score_.sequences.size()) {
            score_.parts.erase(std::remove_if(score_.parts.begin(), score_.parts.end(), isHeader),
                               score_.parts.end());
            // Their rests only held the places of their marks.
            for (std::size_t i : headers)
                score_.sequences[i].notes.clear();
            if (!score_.parts.empty()) {
                std::vector<std::size_t>& first = score_.parts.front().sequences;
                // The headers go before the part's own sequences, in their order, so a search
                // through the part meets their key at time 0 first.
                first.insert(first.begin(), headers.begin(), headers.end());
            }
        }
    }
    findUpbeat();
    // A document has a part, even of a score without music.
    if (score_.parts.empty())
        score_.parts.emplace_back();
    // The opening key: a part's own, else the first one the score sets at
    // its start.
    auto keyAtStart = [this](const Part& p, const Direction*& found) {
        // The first key found stays, since found is set only while it is null. Called for one part
        // it finds that part's key; called for all parts with the same pointer it finds the first
        // of the score. Keys after time 0 do not count.
        for (std::size_t i : p.sequences)
            for (const Direction& d : score_.sequences[i].directions)
                if (d.kind == Direction::Kind::Key && d.time.isZero() && found == nullptr)
                    found = &d;
    };
    const Direction* scoreKey = nullptr;
    for (const Part& p : score_.parts)
        keyAtStart(p, scoreKey);
    for (Part& p : score_.parts) {
        const Direction* key = nullptr;
        keyAtStart(p, key);
        if (key == nullptr)
            key = scoreKey;
        // A percussion part keeps the key signature it was made with, without sharps or flats.
        if (key != nullptr && !p.percussion) {
            p.openingKey = key->number;
            p.openingMinor = key->minor;
        }
        p.openingClef = p.percussion ? "percussion" : clefForRange(p);
        // One note with a key, a drum included, is enough to make the part an ordinary staff.
        // Slashes need at least one rest marked kSlash and no such note.
        bool pitched = false, slashes = false;
        for (std::size_t i : p.sequences)
            for (const Note& n : score_.sequences[i].notes) {
                pitched = pitched || n.key >= 0;
                slashes = slashes || (n.marks & kSlash);
            }
        p.slashes = slashes && !pitched && !p.percussion;
        // A staff of slashes for a walking bass is a bass player's.
        for (std::size_t i : p.sequences)
            if (p.slashes && score_.sequences[i].walkingBass)
                p.openingClef = "bass";
    }
}

std::string ScoreBuilder::clefForRange(const Part& p) const {
    // The bass clef for music that lies mostly below middle C.
    int64_t below = 0, all = 0;
    for (std::size_t i : p.sequences)
        for (const Note& n : score_.sequences[i].notes)
            if (n.key >= 0 && !(n.marks & kGrace)) {
                ++all;
                below += n.key < 60 ? 1 : 0;
            }
    // More than half must lie below key 60: 3 notes of 5 give the bass clef, 2 of 4 stay in
    // treble. Rests and grace notes are not counted, and a part without notes gets treble.
    return all > 0 && below * 2 > all ? "bass" : "treble";
}

void ScoreBuilder::beginSequence() {
    score_.sequences.emplace_back();
    inSequence_ = true;
    Sequence& s = sequence();
    // The channels of the sequences in order, as the translation hands them
    // out: the next allowed one, wrapping after 15.
    for (int tries = 0; tries < 16; ++tries) {
        // With nextChannel_ at 9 and channel 9 not allowed, the sequence takes 10 and the next
        // search starts at 11. After 15 the remainder brings the search back to 0. When no channel
        // is allowed the sequence keeps channel 0.
        const int c = (nextChannel_ + tries) % 16;
        if (channelUsage_[c]) {
            s.channel = c;
            nextChannel_ = c + 1;
            break;
        }
    }
    // Everything held for the sequence before goes: open tags, marks, lanes, a waiting lyric, and
    // the time corrections of modelTime.
    seq_ = SequenceState();
}

void ScoreBuilder::endSequence() {
    inSequence_ = false;
    Sequence& s = sequence();
    // Lanes are only added while a sequence is read, so their number and the latest of their ends
    // are final here.
    s.lanes = static_cast<int>(seq_.lanes.size());
    for (const Lane& lane : seq_.lanes)
        if (lane.end > s.end)
            s.end = lane.end;
    std::size_t drums = 0, pitched = 0;
    for (const Note& n : s.notes) {
        drums += (n.marks & kDrum) ? 1 : 0;
        pitched += n.key >= 0 && !(n.marks & kDrum) ? 1 : 0;
    }
    // Without drums the flag stays false. With drums and no pitched note the whole sequence
    // becomes a drum sequence and is not split.
    if (drums == 0)
        return;
    // Rests go with the drums unless pitched notes need them.
    s.drums = pitched == 0;
    if (s.drums)
        return;
    // A \drums range inside a sequence of pitched notes: its drums are
    // written on a percussion staff of their own, below it.
    Sequence kit;
    kit.title = s.title;
    kit.instrument = "Drums";
    kit.channel = 9;
    kit.drums = true;
    // The drums keep the lane numbers they were given among the pitched notes, so the new sequence
    // needs as many lanes, even where some stay empty.
    kit.lanes = s.lanes;
    kit.end = s.end;
    kit.firstBarLine = s.firstBarLine;
    std::vector<Note> kept;
    for (Note& n : s.notes) {
        if (!(n.marks & kDrum)) {
            kept.push_back(n);
            continue;
        }
        // A lyric is an index into its own sequence's list. The syllable is copied to the new list
        // and the note pointed at its new place; the old index would name another syllable there
        // or none.
        if (n.lyric >= 0) {
            kit.lyrics.push_back(s.lyrics[static_cast<std::size_t>(n.lyric)]);
            n.lyric = static_cast<int32_t>(kit.lyrics.size() - 1);
        }
        kit.notes.push_back(n);
    }
    s.notes = std::move(kept);
    // This must stay the last step: adding a sequence can move the others in memory, after which s
    // no longer refers to this one.
    score_.sequences.push_back(std::move(kit));
}

// Turns the reader's time into the model's. At reader time 5/4, with 1/8 spent on ornaments and 2
// whole notes added by written-out repeats, the result is 5/4 - 1/8 + 2 = 25/8. A time that is
// lost stays lost, and the callers that place notes or bar lines test for it.
Rational ScoreBuilder::modelTime(int32_t num, int32_t den) const {
    Rational t = reduced(num, den);
    // Mostly there are no ornaments' notes or written-out repeats to count.
    if (!seq_.timeless.isZero())
        t = t - seq_.timeless;
    if (!seq_.repeatShift.isZero())
        t = t + seq_.repeatShift;
    return t;
}

void ScoreBuilder::logText(const char* text) {
    if (passLog_)
        warn_(text);
}

void ScoreBuilder::warnAt(const std::string& message) {
    const ScorePlace place = notePlace();
    warn_("Warning: " + message + " (" + placeText(place) + ")\n");
}

// Takes notes and rests alike; a negative noteName is a rest. The note ends in one of three ways:
// dropped as unusable, collected for an ornament, or given the state of the open tags and handed
// to place.
void ScoreBuilder::addNote(int noteName, int octave, int accidentals, int32_t durNum,
                           int32_t durDen, int dots, int32_t timeNum, int32_t timeDen) {
    if (!inSequence_)
        return;
    const Rational length = lengthOf(durNum, durDen, dots);
    // A note of no length ("/0") is not written, as it is not played.
    if (length.lost() || length.num <= 0)
        return;
    // A drum's key is its instrument: octave shifts never move it.
    const bool drum = seq_.drumParts > 0;
    // Name 0 in octave 1 is 48 + 12 = 60, middle C; one flat makes it 59, and an octave shift of 1
    // makes it 72. The sum is taken in 64 bits so that a huge octave fails the range test below
    // and does not wrap into it.
    const int64_t key = noteName < 0 ? -1
                                     : 48 + 12 * (int64_t(octave) + (drum ? 0 : seq_.octaveShift)) +
                                           noteName + accidentals;
    if (noteName >= 0 && (key < 0 || key > 127))
        return; // the translation refuses the score; nothing to write
    // Notes within an ornament are set aside for its main note and rests in it are dropped.
    // ornamentPlayed adds up the time they sound: two notes under a value of 1/32 make 1/16,
    // whatever their written lengths.
    if (seq_.ornamentDepth > 0) {
        if (key >= 0) {
            seq_.collected.push_back(Collected{static_cast<int>(key), length});
            seq_.ornamentPlayed =
                seq_.ornamentPlayed + (seq_.ornamentValue.isZero() ? length : seq_.ornamentValue);
        }
        return;
    }
    Note note;
    note.start = modelTime(timeNum, timeDen);
    note.length = length;
    note.key = static_cast<int16_t>(key);
    if (note.start.lost())
        return;
    if (key >= 0) {
        note.marks = seq_.marks | (drum ? kDrum : 0);
        note.tremolo = seq_.tremolo;
        note.beam = seq_.beam;
        note.stem = seq_.stem;
        // An alter of 0.5 semitones becomes 50 cents.
        note.cents = static_cast<int16_t>(std::lround(seq_.alter * 100.0));
        // The syllable waits through rests and ornaments until a note with a key comes, and is
        // used up by that note.
        if (seq_.lyricPending) {
            note.lyric = static_cast<int32_t>(sequence().lyrics.size());
            Lyric lyric;
            lyric.text = seq_.lyric;
            // "Hal-" opens a word, "le-" is its middle and "lu" its end, as wordGoesOn remembers
            // whether the syllable before had a hyphen. A lone "-" is kept as text and opens no
            // word.
            const bool goesOn = lyric.text.size() > 1 && lyric.text.back() == '-';
            if (goesOn)
                lyric.text.pop_back();
            using Syllabic = Lyric::Syllabic;
            lyric.syllabic = seq_.wordGoesOn ? (goesOn ? Syllabic::Middle : Syllabic::End)
                                             : (goesOn ? Syllabic::Begin : Syllabic::Single);
            seq_.wordGoesOn = goesOn;
            sequence().lyrics.push_back(std::move(lyric));
            seq_.lyricPending = false;
        }
    } else {
        // Of the marks in force a rest takes only the fermata; articulations need a sounding note.
        note.marks = seq_.marks & kFermata;
    }
    place(note);
}

void ScoreBuilder::barLine(int32_t timeNum, int32_t timeDen) {
    // firstBarLine starts at -1, so a value from 0 up means it is already set and later bar lines
    // are ignored. Bar lines inside an ornament are passed over, as its time is not part of the
    // model's.
    if (!inSequence_ || seq_.ornamentDepth > 0 || sequence().firstBarLine >= Rational())
        return;
    const Rational at = modelTime(timeNum, timeDen);
    if (!at.lost())
        sequence().firstBarLine = at;
}

void ScoreBuilder::findUpbeat() {
    // The meter the score opens with (4/4 without one).
    Rational bar(1, 1);
    // The first meter at time 0 counts, in the order of the sequences; later ones do not replace
    // it.
    bool found = false;
    for (const Sequence& s : score_.sequences)
        for (const Direction& d : s.directions)
            if (!found && d.kind == Direction::Kind::Meter && d.time.isZero()) {
                bar = Rational(d.beats, d.beatType);
                found = true;
            }
    // The earliest first bar line of the sequences that sound; an upbeat
    // when it closes less than a bar and every other such sequence agrees
    // (its first bar line that or whole bars later).
    Rational upbeat(-1, 1);
    for (const Sequence& s : score_.sequences)
        if (sounds(s) && s.firstBarLine > Rational() &&
            (upbeat < Rational() || s.firstBarLine < upbeat))
            upbeat = s.firstBarLine;
    // An upbeat is a plain value: one of tuplet length reads as a mistake
    // (and notation programs round such a bar).
    if (!(upbeat > Rational()) || !(upbeat < bar) || (upbeat.den & (upbeat.den - 1)) != 0)
        return;
    for (const Sequence& s : score_.sequences) {
        if (!sounds(s) || !(s.firstBarLine > Rational()))
            continue;
        // The distance in bars must be whole. In 4/4, first bar lines at 1/4 and 5/4 are one bar
        // apart and give an upbeat of 1/4; at 1/4 and 3/4 they are half a bar apart and give none.
        // The test on den works because the product is in lowest terms.
        const Rational bars = (s.firstBarLine - upbeat) * Rational(bar.den, bar.num);
        if (bars.lost() || bars.den != 1)
            return;
    }
    score_.upbeat = upbeat;
}

// A chord symbol becomes two things: a Harmony direction with its text at its start, and a rest of
// its length that holds its place in the sequence.
void ScoreBuilder::addChordSymbol(const char* symbol, int32_t durNum, int32_t durDen, int dots,
                                  int32_t timeNum, int32_t timeDen) {
    bool slash = false;
    if (inSequence_ && seq_.ornamentDepth == 0 && symbol != nullptr) {
        const Rational at = modelTime(timeNum, timeDen);
        if (!at.lost())
            addDirection(Direction::Kind::Harmony, at, symbol);
        // Under N.C. the rhythm section rests.
        slash = !readChordSymbol(symbol).chord.noChord;
    }
    // place can drop the rest, for instance under a note that sounds on. The count before and
    // after tells whether it was written, so that an earlier rest is not marked as a slash in its
    // stead.
    const std::size_t before = inSequence_ ? sequence().notes.size() : 0;
    addNote(-1, 1, 0, durNum, durDen, dots, timeNum, timeDen);
    if (slash && sequence().notes.size() > before && sequence().notes.back().key < 0)
        sequence().notes.back().marks |= kSlash;
}

// Gives the note its lane and appends it, or drops it. In order it tries a key already struck at
// this moment, a chord to join, a lane that is free, and last a new lane.
void ScoreBuilder::place(Note& note) {
    Sequence& s = sequence();
    const Rational end = note.start + note.length;
    const bool rest = note.key < 0;
    // A key struck twice at once sounds once, until the first of them ends:
    // it is written once, as it was first written.
    if (!rest)
        for (std::size_t i = s.notes.size(), seen = 0; i-- > 0 && seen < 64; ++seen) {
            // Notes of one moment stand together at the end of the list, so the search stops at
            // the first other start, or after 64 notes. A grace note has its main note's start and
            // key range but is no second strike of the key.
            Note& other = s.notes[i];
            if (other.start != note.start)
                break;
            if (other.key == note.key && !(other.marks & kGrace))
                return;
        }
    // A chord: the notes of one start and one length share a lane.
    for (std::size_t i = 0; i < seq_.lanes.size(); ++i) {
        // c/4 and e/4 at one start share the lane, with kChord on the second. g/2 at the same
        // start differs in length, finds the lane busy and goes on to another one.
        Lane& lane = seq_.lanes[i];
        if (lane.groupStart == note.start && !lane.groupIsRest) {
            if (rest && lane.end >= end)
                return; // a rest beside the notes of a chord: nothing to write
            if (!rest && lane.groupLength == note.length) {
                note.lane = static_cast<uint16_t>(i);
                note.marks |= kChord;
                s.notes.push_back(note);
                ++score_.notes;
                return;
            }
        }
    }
    // The lowest lane that has ended by the note's start is taken, so the music returns to the
    // first voice as soon as that is free. This keeps the notes of a lane from overlapping.
    std::size_t chosen = seq_.lanes.size();
    for (std::size_t i = 0; i < seq_.lanes.size(); ++i)
        if (seq_.lanes[i].end <= note.start) {
            chosen = i;
            break;
        }
    if (chosen == seq_.lanes.size()) {
        if (rest)
            return; // silence under music that sounds on: nothing to write
        if (seq_.lanes.size() >= kMaxLanes) {
            if (!warnedLanes_) {
                warnAt("more than 16 notes sound at once in one sequence: the notes beyond are "
                       "not written");
                warnedLanes_ = true;
            }
            return;
        }
        // The note is still written. The flag only keeps a passage of such chords from repeating
        // the message.
        if (!warnedChord_) {
            warnAt("the notes of a chord differ in length, or a note begins before the one "
                   "before it ends: written in a voice of its own");
            warnedChord_ = true;
        }
        seq_.lanes.emplace_back();
    }
    Lane& lane = seq_.lanes[chosen];
    // The lane now remembers this note as the head of a group: later notes of the same start
    // compare their length with it, and a group begun by a rest is not joined.
    lane.end = end;
    lane.groupStart = note.start;
    lane.groupLength = note.length;
    lane.groupIsRest = rest;
    note.lane = static_cast<uint16_t>(chosen);
    // This comes before the note is appended, since the grace notes go into the same list and have
    // to precede it. Notes that join a chord returned above, so the ornament belongs to the
    // chord's first note.
    if (!rest)
        attachOrnament(note);
    s.notes.push_back(note);
    ++score_.notes;
}

void ScoreBuilder::attachOrnament(Note& main) {
    if (seq_.pendingOrnamentTag == 0)
        return;
    const Tag kind = static_cast<Tag>(seq_.pendingOrnamentTag);
    // Cleared before the test for notes, so that an ornament without any is used up here and does
    // not pass to a later note.
    seq_.pendingOrnamentTag = 0;
    if (seq_.pending.empty())
        return;
    // Two notes of 1/32 before a quarter play 1/16; doubled that is 1/8, less than 1/4, so they
    // are slashed. Two of 1/16 double to exactly 1/4 and are not.
    if (kind == Tag::Grace) {
        // The grace notes stand before their main note, in its lane. Played
        // in less than half of the main note's time they are short grace
        // notes (acciaccature), else long ones (appoggiature) that take
        // their time from it.
        const uint16_t slashed =
            seq_.pendingPlayed + seq_.pendingPlayed < main.length ? kShortGrace : 0;
        for (const Collected& c : seq_.pending) {
            Note grace;
            grace.start = main.start;
            // The written value only: the start is the main note's, and no lane's end is moved by
            // it.
            grace.length = c.length;
            grace.key = static_cast<int16_t>(c.key);
            grace.marks = kGrace | slashed | (main.marks & kCue);
            grace.lane = main.lane;
            sequence().notes.push_back(grace);
        }
    } else if (kind == Tag::Trill) {
        main.ornament = Ornament::Trill;
    } else if (kind == Tag::Mordent) {
        // A mordent on C written c h0: down to the lower neighbour; one
        // that goes up is the inverted (upper) mordent.
        const int other = seq_.pending.size() > 1 ? seq_.pending[1].key : seq_.pending[0].key;
        // The second collected note decides, or the only one. For main key 60 with c h0 collected
        // it is 59, below the main note: a Mordent.
        main.ornament = other < main.key ? Ornament::Mordent : Ornament::InvertedMordent;
    } else if (kind == Tag::Turn) {
        // The first collected note decides: at or above the main key it is a Turn, below it an
        // InvertedTurn.
        main.ornament = seq_.pending[0].key >= main.key ? Ornament::Turn : Ornament::InvertedTurn;
    }
    seq_.pending.clear();
}

void ScoreBuilder::addDirection(Direction::Kind kind, Rational time, const std::string& words) {
    Direction d;
    d.kind = kind;
    d.time = time;
    d.text = words;
    sequence().directions.push_back(std::move(d));
}

// Remembers what endTag needs. Both starts are kept: the reader's to tell a range from a point,
// the model's to write directions. The tag is pushed even outside a sequence, so that each endTag
// takes off its own tag.
void ScoreBuilder::beginTag(const char* name, int32_t, int32_t timeNum, int32_t timeDen) {
    OpenTag tag;
    const TagInfo& info = tagInfo(name);
    tag.kind = info.tag;
    tag.roles = info.roles;
    tag.start = Rational(timeNum, timeDen);
    tag.modelStart = modelTime(timeNum, timeDen);
    tag.firstNote = inSequence_ ? sequence().notes.size() : 0;
    tag.savedMarks = seq_.marks;
    seq_.open.push_back(std::move(tag));
}

// Acts on the tag opened last, so it must follow that tag's beginTag before another one opens.
// What it stores in saved and text goes through the reference to the stack, where endTag finds it.
void ScoreBuilder::applyTag(int argCount) {
    if (seq_.open.empty() || !inSequence_)
        return;
    OpenTag& tag = seq_.open.back();
    const Rational now = tag.modelStart;
    Sequence& s = sequence();
    // An ornament's notes are collected for its main note.
    if (tag.roles & kRoleOrnament) {
        // Only the outermost ornament starts a new collection; one nested in it adds its notes to
        // the same list. ornamentStart is in the reader's time, because the ornament's length is
        // later measured there.
        if (seq_.ornamentDepth++ == 0) {
            seq_.ornamentStart = tag.start;
            seq_.collected.clear();
            seq_.ornamentPlayed = Rational();
            // With a whole number n each of its notes is played as an n-th.
            const bool value = argCount >= 1 && argumentKind(1) == 'i' && argumentInt(1) > 0;
            seq_.ornamentValue = value ? Rational(1, argumentInt(1)) : Rational();
        }
        return;
    }
    switch (tag.kind) {
    case Tag::Title:
        // The first title names the score, and each sequence also keeps the first title of its
        // own.
        if (score_.title.empty())
            score_.title = text(1);
        if (s.title.empty())
            s.title = text(1);
        break;
    case Tag::Composer:
        if (score_.composer.empty())
            score_.composer = text(1);
        break;
    case Tag::Text:
        seq_.lyric = text(1);
        // An argument that is not a string leaves nothing pending, which also drops a syllable
        // still waiting for its note.
        seq_.lyricPending = argumentKind(1) == 's';
        break;
    case Tag::Mark:
        if (!text(1).empty())
            addDirection(Direction::Kind::Rehearsal, now, text(1));
        break;
    case Tag::Tempo: {
        Direction d;
        d.kind = Direction::Kind::Tempo;
        d.time = now;
        d.text = text(1);
        if (argCount >= 2 && argumentKind(2) == 's')
            tempoFromText(text(2), d.beat, d.perMinute);
        // A tempo with neither words nor a speed that could be read would show nothing, so it is
        // left out.
        if (!d.text.empty() || d.perMinute > 0)
            s.directions.push_back(std::move(d));
        break;
    }
    case Tag::Accelerando:
    case Tag::Ritardando:
    case Tag::AccelerandoBegin:
    case Tag::RitardandoBegin: {
        const bool accel = tag.kind == Tag::Accelerando || tag.kind == Tag::AccelerandoBegin;
        std::string words = argCount >= 1 ? text(1) : std::string();
        tag.text = words.empty() ? (accel ? "accel." : "rit.") : words;
        // The Begin forms open their dashes at once and wait for an End tag. The range forms only
        // keep their words here; finishRange writes both ends when it knows where the range stops.
        if (tag.kind == Tag::AccelerandoBegin || tag.kind == Tag::RitardandoBegin) {
            addDirection(Direction::Kind::DashesStart, now, tag.text);
            seq_.dashesStart = now;
        }
        break;
    }
    case Tag::AccelerandoEnd:
    case Tag::RitardandoEnd:
        // A start of -1 means that no dashes are open, so an End without its Begin writes nothing.
        if (seq_.dashesStart >= Rational(0, 1)) {
            addDirection(Direction::Kind::DashesStop, now);
            seq_.dashesStart = Rational(-1, 1);
        }
        break;
    case Tag::Intensity: {
        const std::string mark = text(1);
        // "mf" is written as a dynamic mark, while a text such as "dolce" becomes words.
        if (!mark.empty())
            addDirection(isDynamicMark(mark) ? Direction::Kind::Dynamic : Direction::Kind::Words,
                         now, mark);
        break;
    }
    case Tag::CrescendoBegin:
    case Tag::DiminuendoBegin: {
        Direction d;
        d.kind = Direction::Kind::WedgeStart;
        d.time = now;
        d.number = tag.kind == Tag::CrescendoBegin ? 1 : 2;
        s.directions.push_back(d);
        seq_.wedgeStart = now;
        break;
    }
    case Tag::CrescendoEnd:
    case Tag::DiminuendoEnd:
        // The same rule as for the dashes: a stop is written only while a wedge is open.
        if (seq_.wedgeStart >= Rational(0, 1)) {
            addDirection(Direction::Kind::WedgeStop, now);
            seq_.wedgeStart = Rational(-1, 1);
        }
        break;
    case Tag::Staccato:
        // Staccato and tenuto exclude each other, and the inner tag wins. The marks before it were
        // saved by beginTag and come back when it closes.
        seq_.marks = (seq_.marks & ~(kTenuto)) | kStaccato;
        break;
    case Tag::Tenuto:
        seq_.marks = (seq_.marks & ~(kStaccato)) | kTenuto;
        break;
    case Tag::Slur:
        // Within a slur the articulations of note length give way to it.
        seq_.marks &= ~(kStaccato | kTenuto);
        // The depth before this slur: 0 for the outermost, which finishRange turns into bit 0,
        // slur number 1.
        tag.saved = seq_.slurDepth++;
        break;
    case Tag::Accent:
        seq_.marks = (seq_.marks & ~kMarcato) | kAccent;
        break;
    case Tag::Marcato:
        seq_.marks = (seq_.marks & ~kAccent) | kMarcato;
        break;
    case Tag::Fermata:
        seq_.marks |= kFermata;
        break;
    case Tag::Cue:
        seq_.marks |= kCue;
        break;
    case Tag::Tremolo: {
        tag.saved = seq_.tremolo;
        // Strokes of an n-th note: one beam for eighths, two for sixteenths.
        int beams = 3;
        if (argCount >= 1 && argumentKind(1) == 'i' && argumentInt(1) >= 8) {
            beams = 0;
            // For 16 the loop runs at 16 and 8 and gives two beams; for 32 it gives three. Without
            // a number from 8 up the three set above stay.
            for (int32_t v = argumentInt(1); v >= 8 && beams < 8; v /= 2)
                ++beams;
        }
        seq_.tremolo = static_cast<uint8_t>(beams);
        break;
    }
    case Tag::RepeatBegin:
    case Tag::RepeatEnd: {
        const int32_t times = argCount >= 1 && argumentKind(1) == 'i' ? argumentInt(1) : 0;
        // In this mode no repeat signs are written. The begin marks where the section's notes and
        // directions start, and the end copies them. A count at the end goes before the one at the
        // begin, and without either the section is played twice. An end without a begin does
        // nothing.
        if (writeOutRepeats_) {
            if (tag.kind == Tag::RepeatBegin) {
                seq_.sectionOpen = true;
                seq_.sectionStart = now;
                seq_.sectionNote = s.notes.size();
                seq_.sectionDirection = s.directions.size();
                seq_.sectionPasses = times > 0 ? times : 2;
            } else if (seq_.sectionOpen) {
                repeatSection(times > 0 ? times : seq_.sectionPasses, now);
            }
            break;
        }
        // Tested before repeatOpen is set anew, as the question is whether an earlier repeat is
        // still open.
        if (tag.kind == Tag::RepeatBegin && seq_.repeatOpen)
            score_.repeatsNest = true;
        seq_.repeatOpen = tag.kind == Tag::RepeatBegin;
        Direction d;
        d.kind = tag.kind == Tag::RepeatBegin ? Direction::Kind::RepeatBegin
                                              : Direction::Kind::RepeatEnd;
        d.time = now;
        d.number = times;
        s.directions.push_back(d);
        // Time and count go into one list, which endScore compares between the sequences: the same
        // signs at other times, or with other counts, make them differ.
        s.repeats.push_back(d.time);
        s.repeats.push_back(Rational(d.number, 1));
        break;
    }
    case Tag::Pass: {
        std::string numbers;
        for (int i = 1; i <= argCount; ++i)
            if (argumentKind(i) == 'i' && argumentInt(i) > 0) {
                if (!numbers.empty())
                    numbers += ", ";
                numbers += std::to_string(argumentInt(i));
            }
        // The arguments 1 and 3 give "1, 3"; those that are not positive whole numbers are
        // skipped. An empty text stays with the tag, so that finishRange writes no stop for an
        // ending that was not begun.
        tag.text = numbers;
        if (!numbers.empty()) {
            addDirection(Direction::Kind::EndingStart, now, numbers);
            s.repeats.push_back(now);
        }
        break;
    }
    case Tag::Meter: {
        Direction d;
        d.kind = Direction::Kind::Meter;
        d.time = now;
        if (meterFromText(text(1), d.beats, d.beatType))
            s.directions.push_back(d);
        break;
    }
    case Tag::Key: {
        Direction d;
        d.kind = Direction::Kind::Key;
        d.time = now;
        if (argumentKind(1) == 'i') {
            const int32_t n = argumentInt(1);
            // More than seven sharps or flats are cut to seven: 9 becomes 7.
            d.number = n < -7 ? -7 : (n > 7 ? 7 : n);
        } else {
            keyFromName(text(1), d.number, d.minor);
        }
        s.directions.push_back(d);
        break;
    }
    case Tag::Clef:
        addDirection(Direction::Kind::Clef, now, text(1));
        break;
    case Tag::Octave:
        tag.saved = seq_.octaveShift;
        if (argumentKind(1) == 'i')
            seq_.octaveShift = argumentInt(1);
        break;
    case Tag::Alter:
        // saved holds whole numbers, so the bend is kept in thousandths: 0.5 as 500, divided again
        // when the range closes.
        tag.saved = static_cast<int32_t>(std::lround(seq_.alter * 1000.0));
        if (argumentKind(1) == 'f' || argumentKind(1) == 'i') {
            const double v = argumentKind(1) == 'f' ? argumentFloat(1) : double(argumentInt(1));
            // A bend of more than two semitones either way is ignored and the one in force stays.
            if (v >= -2.0 && v <= 2.0)
                seq_.alter = v;
        }
        break;
    case Tag::Instrument:
        s.instrument = text(1);
        if (argCount >= 2)
            s.program = programOf(text(2));
        // A second argument without a usable MIDI number gives program 0. With a name alone the
        // program stays what it was.
        if (s.program < 0 && argCount >= 2)
            s.program = 0;
        break;
    case Tag::Staff:
        if (argCount == 3 && argumentKind(2) == 'i' && argumentKind(3) == 'i') {
            // The first such tag settles which staff the sequence belongs to. Later ones can still
            // change the channel and the program.
            if (!s.hasStaff) {
                s.hasStaff = true;
                s.staffId = argumentInt(1);
            }
            const int32_t channel = argumentInt(2);
            if (channel >= 0 && channel <= 15) {
                s.channel = channel;
                // The next sequence looks for its channel after this one, not after the one it was
                // handed at the start. A value of 16 wraps to 0 there.
                nextChannel_ = channel + 1;
            }
            if (argumentInt(3) >= 0 && argumentInt(3) <= 127)
                s.program = argumentInt(3);
        }
        break;
    case Tag::Swing: {
        Direction d;
        d.kind = Direction::Kind::Swing;
        d.time = now;
        d.text = text(1);
        if (argCount >= 2 && argumentKind(2) == 'f') {
            const double r = argumentFloat(2);
            if (r >= 0.5 && r <= 0.8) {
                // The pair's time in steps of 1/120, as it is played.
                const long first = std::lround(r * 120.0);
                // Lowest terms: 0.667 gives 80 and 40 steps, written 2 to 1; 0.75 gives 90 and 30,
                // written 3 to 1. The limits on r keep both parts above zero.
                const long g = gcd64(first, 120 - first);
                d.beats = static_cast<int32_t>(first / g);
                d.beatType = static_cast<int32_t>((120 - first) / g);
                s.directions.push_back(d);
            }
        }
        break;
    }
    case Tag::Drums:
        // A count and not a flag, so that the end of an inner range does not end the drums of the
        // one around it.
        ++seq_.drumParts;
        break;
    case Tag::Chords: {
        ChordTrack::Pattern pattern = ChordTrack::Pattern::Block;
        if (argCount >= 1 && ChordTrack::patternOf(text(1), pattern) &&
            pattern == ChordTrack::Pattern::Walk)
            s.walkingBass = true;
        break;
    }
    case Tag::Beam:
        tag.saved = seq_.beam;
        // Each range gets a number of its own, so two ranges side by side are not beamed together.
        seq_.beam = ++beamRanges_;
        break;
    case Tag::BeamsAuto:
    case Tag::BeamsOff:
        tag.saved = seq_.beam;
        seq_.beam = tag.kind == Tag::BeamsOff ? -1 : 0;
        break;
    case Tag::StemsAuto:
    case Tag::StemsUp:
    case Tag::StemsDown:
        tag.saved = static_cast<int32_t>(seq_.stem);
        seq_.stem = tag.kind == Tag::StemsUp     ? Stem::Up
                    : tag.kind == Tag::StemsDown ? Stem::Down
                                                 : Stem::Auto;
        break;
    case Tag::Bar:
        addDirection(Direction::Kind::Barline, now, argCount >= 1 ? text(1) : std::string());
        break;
    case Tag::DoubleBar:
        addDirection(Direction::Kind::Barline, now, "||");
        break;
    // Tie, Crescendo and Diminuendo also come here: they need the end of their range, so
    // finishRange does their work.
    default:
        break;
    }
}

// Appends the section's notes and directions once for each further pass. For a section from 0 to 2
// with three passes the copies are shifted by 2 and 4, and everything after it moves on by 4.
void ScoreBuilder::repeatSection(int32_t passes, Rational end) {
    seq_.sectionOpen = false;
    Sequence& s = sequence();
    const Rational length = end - seq_.sectionStart;
    // Written as a negation so that a lost length, which compares as neither more nor less,
    // returns here too.
    if (passes < 2 || !(length > Rational()))
        return;
    // The counts are taken before the copying, so the loops read the first pass only and not the
    // copies they append.
    const std::size_t notes = s.notes.size(), directions = s.directions.size();
    // Played again as often as the score says, but never beyond what a
    // score may hold.
    const uint64_t copies = uint64_t(passes - 1);
    if ((notes - seq_.sectionNote) * copies + s.notes.size() > eventLimit()) {
        warnAt("the repeat is too long to write out: written once");
        return;
    }
    for (uint64_t k = 1; k <= copies; ++k) {
        const Rational shift = length * Rational(static_cast<int64_t>(k), 1);
        for (std::size_t i = seq_.sectionNote; i < notes; ++i) {
            // A copy and not a reference, because the push below can move the list. Its marks,
            // slurs and lyric index go along unchanged.
            Note n = s.notes[i];
            n.start = n.start + shift;
            s.notes.push_back(n);
            ++score_.notes;
        }
        for (std::size_t i = seq_.sectionDirection; i < directions; ++i) {
            Direction d = s.directions[i];
            d.time = d.time + shift;
            s.directions.push_back(std::move(d));
        }
    }
    const Rational added = length * Rational(static_cast<int64_t>(copies), 1);
    // From here on modelTime adds the copies' time, so the next note follows the last pass.
    seq_.repeatShift = seq_.repeatShift + added;
    for (Lane& lane : seq_.lanes) {
        // Only lanes that sounded within the section move with it; one that ended earlier is free
        // anyway. A group start of -1 equals no note's start, so what follows begins a group of
        // its own.
        if (lane.end > seq_.sectionStart)
            lane.end = lane.end + added;
        lane.groupStart = Rational(-1, 1);
    }
}

void ScoreBuilder::endTag(int32_t timeNum, int32_t timeDen, int32_t, int32_t) {
    if (seq_.open.empty())
        return;
    // A copy, since the entry is removed at once. It is removed outside a sequence too, to keep
    // the stack in step with the tags.
    const OpenTag tag = seq_.open.back();
    seq_.open.pop_back();
    if (!inSequence_)
        return;
    // The ornament's own time comes off first: its range ends where the
    // music after it begins.
    const Rational readerEnd(timeNum, timeDen);
    finishRange(tag, readerEnd);
}

void ScoreBuilder::finishRange(const OpenTag& tag, Rational readerEnd) {
    Sequence& s = sequence();
    // Compared in the reader's time, where a tag without a range ends where it began.
    const bool hasLength = readerEnd != tag.start;
    const Rational end = readerEnd - seq_.timeless + seq_.repeatShift;
    const Rational start = tag.modelStart;
    std::vector<Note>& notes = s.notes;
    if (tag.roles & kRoleOrnament) {
        // Only the outermost ornament settles the time. If it ran from 0 to 1/16 for the reader,
        // 1/16 is added to timeless, and a main note read at 1/16 is written at 0.
        if (--seq_.ornamentDepth == 0) {
            // The ornament's notes take no time: what follows is written
            // where the main note begins.
            seq_.timeless = seq_.timeless + (readerEnd - seq_.ornamentStart);
            // The notes now wait for the next note that takes a lane. Another ornament closed
            // before then replaces them.
            seq_.pending = seq_.collected;
            seq_.pendingPlayed = seq_.ornamentPlayed;
            seq_.collected.clear();
            seq_.pendingOrnamentTag = static_cast<int>(tag.kind);
        }
        return;
    }
    switch (tag.kind) {
    case Tag::Staccato:
    case Tag::Tenuto:
    case Tag::Accent:
    case Tag::Marcato:
    case Tag::Fermata:
    case Tag::Cue:
        // Brings back the whole set as it was, including a mark that the tag had displaced.
        seq_.marks = tag.savedMarks;
        break;
    case Tag::Slur: {
        seq_.marks = tag.savedMarks;
        seq_.slurDepth = tag.saved;
        // A slur over a single note is none. Slurs inside slurs are
        // numbered by their depth (as deep as kMaxSlurs).
        std::size_t first = tag.firstNote, last = notes.size();
        while (first < last && (notes[first].key < 0 || (notes[first].marks & kGrace)))
            ++first;
        // Members of a chord are skipped at the end, so the slur closes on the chord's first note,
        // which carries the chord's signs.
        while (last > first && (notes[last - 1].key < 0 || (notes[last - 1].marks & kChord) ||
                                (notes[last - 1].marks & kGrace)))
            --last;
        // Two different starts are needed, so a single chord gets no slur. A slur one level inside
        // another has saved 1 and sets bit 1, slur number 2.
        if (tag.saved < kMaxSlurs && last > first + 1 &&
            notes[last - 1].start > notes[first].start) {
            const uint8_t bit = static_cast<uint8_t>(1u << tag.saved);
            notes[first].slurStarts |= bit;
            notes[last - 1].slurStops |= bit;
        }
        break;
    }
    case Tag::Tie:
        // Each note is tied to the next one of its key that begins where it
        // ends.
        for (std::size_t i = tag.firstNote; i < notes.size(); ++i) {
            Note& n = notes[i];
            if (n.key < 0 || (n.marks & kGrace))
                continue;
            // Looks back from the note over at most 32 others and takes the nearest match within
            // the range. A quarter at 0 ends at exactly 1/4, where the next one of its key begins.
            // A note in the middle of a chain gets both marks.
            for (std::size_t j = i; j-- > tag.firstNote && i - j <= 32;) {
                Note& before = notes[j];
                if (before.key == n.key && !(before.marks & kGrace) &&
                    before.start + before.length == n.start) {
                    before.marks |= kTieStart;
                    n.marks |= kTieStop;
                    break;
                }
            }
        }
        break;
    case Tag::Tremolo:
        seq_.tremolo = static_cast<uint8_t>(tag.saved);
        break;
    case Tag::Crescendo:
    case Tag::Diminuendo:
    case Tag::Accelerando:
    case Tag::Ritardando:
        // Both tests are needed: a range that holds only an ornament has length for the reader but
        // none in the model.
        if (hasLength && end > start) {
            Direction d;
            const bool wedge = tag.kind == Tag::Crescendo || tag.kind == Tag::Diminuendo;
            d.kind = wedge ? Direction::Kind::WedgeStart : Direction::Kind::DashesStart;
            d.time = start;
            d.number = tag.kind == Tag::Crescendo ? 1 : 2;
            d.text = tag.text;
            // Added when the range closes but timed at its start, so the list of directions is not
            // in order of time.
            s.directions.push_back(d);
            addDirection(wedge ? Direction::Kind::WedgeStop : Direction::Kind::DashesStop, end);
        }
        break;
    case Tag::Pass:
        if (!tag.text.empty())
            addDirection(Direction::Kind::EndingStop, end, tag.text);
        break;
    case Tag::Beam:
    case Tag::BeamsAuto:
    case Tag::BeamsOff:
        // A range restores what held before it; a point lasts.
        if (hasLength)
            seq_.beam = tag.saved;
        break;
    case Tag::StemsAuto:
    case Tag::StemsUp:
    case Tag::StemsDown:
        if (hasLength)
            seq_.stem = static_cast<Stem>(tag.saved);
        break;
    case Tag::Drums:
        // Without a range the drums last to the end of the sequence, where the state is made anew.
        if (hasLength && seq_.drumParts > 0)
            --seq_.drumParts;
        break;
    case Tag::Octave:
        if (hasLength)
            seq_.octaveShift = tag.saved;
        break;
    case Tag::Alter:
        if (hasLength)
            seq_.alter = tag.saved / 1000.0;
        break;
    default:
        break;
    }
}

} // namespace notation
