#include "tools/midi2tsn/SequenceWriter.h"

#include "tools/midi2tsn/ScoreText.h"

#include "theory/DrumNames.h"

#include <algorithm>

namespace midi2tsn {

namespace {

constexpr uint64_t kLongestLength = uint64_t(1) << 30;
constexpr unsigned kBarsPerLine = 4;

} // namespace

std::string keyTag(const KeyChange& k) {
    return "\\key<\"" + keyName(k.sharps, k.minor) + "\">";
}

std::string meterTag(const MeterChange& m) {
    return "\\meter<\"" + std::to_string(m.numerator) + "/" +
           std::to_string(1u << m.denominatorPower) + "\">";
}

void SequenceWriter::tag(uint64_t t, const std::string& text) {
    restTo(t);
    startEvent(now_);
    word(text);
    ++stats_.tags;
}

void SequenceWriter::chord(const Chord& c, uint64_t written, Articulation a) {
    restTo(c.on);
    articulate(a);
    if (c.velocity != carried_.velocity)
        intensity(now_, c.velocity);
    startEvent(now_);
    grace();
    chordWord(c, written);
    now_ += written;
}

void SequenceWriter::grace() {
    if (grace_ == nullptr)
        return;
    chordWord(*grace_, graceLength_, "\\grace( ", " )");
    ++stats_.tags;
    grace_ = nullptr;
}

void SequenceWriter::gracesOnTheBeat(const Chord* graces, size_t count, Articulation a) {
    restTo(graces[0].on);
    articulate(a);
    for (size_t k = 0; k < count; ++k) {
        const Chord& g = graces[k];
        if (g.velocity != carried_.velocity)
            intensity(now_, g.velocity);
        if (k == 0) {
            startEvent(now_);
            ++stats_.tags;
        }
        chordWord(g, graces[k + 1].on - g.on, k == 0 ? "\\grace( " : "",
                  k + 1 == count ? " )" : "");
    }
}

void SequenceWriter::tiedNote(const Chord& c, uint64_t sounding) {
    restTo(c.on);
    if (c.velocity != carried_.velocity)
        intensity(now_, c.velocity);
    startEvent(now_);
    grace();
    word("\\tie(");
    ++stats_.tags;
    const uint64_t end = c.on + sounding;
    while (now_ < end) {
        const uint64_t next = std::min(end, nextStep(now_, end));
        startEvent(now_);
        meters();
        chordWord(c, next - now_);
        if (now_ != c.on) {
            ++stats_.ties;
            --stats_.notes; // the same note goes on
        }
        now_ = next;
    }
    word(")");
}

void SequenceWriter::articulate(Articulation a) {
    if (a == open_)
        return;
    if (open_ != Articulation::plain)
        word(")");
    open_ = a;
    if (a != Articulation::plain) {
        startEvent(now_);
        word(a == Articulation::staccato ? "\\stacc("
             : a == Articulation::tenuto ? "\\ten("
                                         : "\\slur(");
        ++stats_.tags;
    }
}

void SequenceWriter::intensity(uint64_t t, unsigned char velocity) {
    tag(t, "\\intens<\"" + marking_ + "\", " + intensityText(velocity) + ">");
    carried_.velocity = velocity;
    marking_.clear();
}

void SequenceWriter::restTo(uint64_t t) {
    meters();
    while (now_ < t) {
        const uint64_t next = nextStep(now_, t);
        startEvent(now_);
        const size_t begin = startWord();
        out_ += '_';
        appendLength(next - now_);
        lineLength_ += out_.size() - begin;
        now_ = next;
        meters();
    }
}

std::string SequenceWriter::finish(uint64_t end) {
    if (end > now_) {
        // (After the range of the last notes.)
        articulate(Articulation::plain);
        restTo(end);
    }
    // The changes where the voice ends stand in it too: tsn2midi measures
    // the last bar of each sequence by the meter it has read last.
    articulate(Articulation::plain);
    meters();
    // A voice that ends in a bar in which the meter changed, after a bar of
    // the new meter, rests to the end of that bar.
    const uint64_t barEnd = now_ != 0 && meter_ != 0 ? bars_.longBarEnd(now_ - 1) : 0;
    if (barEnd != 0 && meters_[meter_ - 1].tick < now_) {
        articulate(Articulation::plain);
        restTo(barEnd);
    }
    if (open_ != Articulation::plain)
        word(")");
    out_ += " ]";
    return std::move(out_);
}

uint64_t SequenceWriter::nextStep(uint64_t t, uint64_t end) const {
    uint64_t next = std::min(end, bars_.nextBreak(t));
    if (bars_.isBarLine(t)) {
        const uint64_t bar = bars_.barLength(t);
        const uint64_t last = std::min(end, bars_.segmentEnd(t));
        const uint64_t most = std::max<uint64_t>(1, kLongestLength / bar);
        const uint64_t bars = std::min(last > t ? (last - t) / bar : 0, most);
        if (bars >= 2)
            next = t + bars * bar;
    }
    return std::min(next, t + kLongestLength);
}

void SequenceWriter::chordWord(const Chord& c, uint64_t written, std::string_view prefix,
                               std::string_view suffix) {
    // Spelled for the key where the text stands (a tie goes on in the key
    // it reaches); drum keys name instruments, not pitches: no key
    // signature applies to them.
    const KeyChange key = drums_ ? KeyChange() : keys_.at(now_);
    if (key.sharps != spelledSharps_ || key.minor != spelledMinor_) {
        for (Spelled& s : spelled_)
            s.known = false;
        spelledSharps_ = key.sharps;
        spelledMinor_ = key.minor;
    }
    // (Straight into the text: a million notes make no string each.)
    const size_t begin = startWord();
    out_ += prefix;
    if (c.keys.size() > 1)
        out_ += '{';
    for (size_t i = 0; i < c.keys.size(); ++i) {
        // In a drum part the drums have their names, which carry no
        // octave; a key outside the drum kit keeps its pitch name.
        const DrumName* drum = drums_ ? drumOfKey(c.keys[i]) : nullptr;
        Spelled& spelled = spelled_[c.keys[i] & 0x7F];
        if (drum == nullptr && !spelled.known) {
            spelled.name =
                noteName(c.keys[i], key.sharps, key.minor, spelled.accidental, spelled.octave);
            spelled.known = true;
        }
        const bool accidental = drum == nullptr && spelled.accidental;
        const int octave = spelled.octave;
        if (i != 0)
            out_ += ", ";
        if (drum != nullptr)
            out_ += drum->shortName;
        else
            out_ += spelled.name;
        if (drum == nullptr && (octave != carried_.octave || !octaveWritten_)) {
            // (An octave lies between -5 and 6.)
            if (octave < 0)
                out_ += '-';
            out_ += char('0' + (octave < 0 ? -octave : octave) % 10);
            carried_.octave = octave;
            octaveWritten_ = true;
        }
        if (i == 0)
            appendLength(written);
        stats_.accidentals += accidental && !drums_ ? 1 : 0;
        ++stats_.notes;
    }
    if (c.keys.size() > 1)
        out_ += '}';
    out_ += suffix;
    lineLength_ += out_.size() - begin;
}

void SequenceWriter::appendLength(uint64_t ticks) {
    if (ticks == lengthTicks_)
        return;
    lengthTicks_ = ticks;
    // The few lengths of a piece come again and again.
    for (const LengthText& l : lengthTexts_)
        if (l.ticks == ticks && !l.text.empty()) {
            out_ += l.text;
            return;
        }
    LengthText& slot = lengthTexts_[nextLengthText_++ % lengthTexts_.size()];
    slot.ticks = ticks;
    slot.text = lengthText(ticks, division_);
    out_ += slot.text;
}

void SequenceWriter::meters() {
    for (; meter_ < meters_.size() && meters_[meter_].tick <= now_; ++meter_) {
        if (meters_[meter_].tick == 0)
            continue; // (among the tags of the start)
        startEvent(now_);
        word(meterTag(meters_[meter_]));
        ++stats_.tags;
    }
    const std::vector<KeyChange>& keys = keys_.changes();
    for (; key_ < keys.size() && keys[key_].tick <= now_; ++key_) {
        if (keys[key_].tick == 0)
            continue;
        startEvent(now_);
        word(keyTag(keys[key_]));
        ++stats_.tags;
    }
}

void SequenceWriter::startEvent(uint64_t t) {
    const uint64_t bar = bars_.barOf(t);
    if (bar > bar_) {
        // A change of meter that a chord sounding over it has delayed
        // stands in the bar it changes.
        for (; meter_ < meters_.size() && meters_[meter_].tick < bars_.barStart(t); ++meter_) {
            if (meters_[meter_].tick != 0) {
                word(meterTag(meters_[meter_]));
                ++stats_.tags;
            }
        }
        word("|");
        barsOnLine_ += 1;
        if (barsOnLine_ >= kBarsPerLine || lineLength_ > 50) {
            out_ += "\n   ";
            lineLength_ = 0;
            barsOnLine_ = 0;
        }
        bar_ = bar;
    }
}

size_t SequenceWriter::startWord() {
    if (lineLength_ > 100) {
        out_ += "\n   ";
        lineLength_ = 0;
    }
    out_ += ' ';
    lineLength_ += 1;
    return out_.size();
}

void SequenceWriter::word(std::string_view w) {
    startWord();
    out_ += w;
    lineLength_ += w.size();
}

} // namespace midi2tsn
