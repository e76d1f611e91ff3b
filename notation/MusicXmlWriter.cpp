/*
 * Turns a score into a partwise MusicXML document and hands it to a sink in pieces. The bars are
 * cut first, from the times of all sequences, then a duration grid is chosen that fits them; the
 * header and the parts, bar by bar, follow. Voices and directions keep their place from one bar to
 * the next, so the bars of a part must be written in order. Beams and some tuplet ends are known
 * only after the notes they belong to, so their places are marked while writing and the texts are
 * put in when the bar is finished.
 */
#include "notation/MusicXmlWriter.h"

#include "base/Format.h"
#include "notation/Harmony.h"
#include "notation/NoteValues.h"
#include "notation/Spelling.h"
#include "theory/DrumNames.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#if defined(__GNUC__)
// Compilers that define __GNUC__ are made to inline these functions; others get the plain keyword,
// which matters for speed and not for the result.
#define TSN_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define TSN_ALWAYS_INLINE inline
#endif

namespace notation {

namespace {

// A growing run of characters, appended to without a call for the short
// pieces the document is made of.
class Text {
public:
    // The bytes at s must not lie in this text's own storage: reserve frees the old block before
    // the copy is made. An empty piece returns early because data_ may still be null, which memcpy
    // does not accept even for a length of 0.
    TSN_ALWAYS_INLINE void append(const char* s, std::size_t n) {
        if (n == 0)
            return;
        if (size_ + n > capacity_)
            reserve(size_ + n);
        std::memcpy(data_.get() + size_, s, n);
        size_ += n;
    }
    TSN_ALWAYS_INLINE Text& operator+=(std::string_view s) {
        append(s.data(), s.size());
        return *this;
    }
    Text& operator+=(char c) {
        append(&c, 1);
        return *this;
    }
    void reserve(std::size_t n) {
        if (n <= capacity_)
            return;
        // At least doubling keeps the total cost of many short appends in proportion to the text:
        // with room for 100, a need of 120 gives 200, and a need of 500 gives 500.
        const std::size_t capacity = std::max(n, capacity_ * 2);
        std::unique_ptr<char[]> data(new char[capacity]);
        if (size_ != 0)
            std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }
    // Longer by what the caller then writes into data(), or shorter.
    void resize(std::size_t n) {
        // The added characters are not set to anything, so a caller that lengthens the text must
        // fill them. Shortening keeps the storage.
        reserve(n);
        size_ = n;
    }
    // Keeps the storage, so a text used again for the next note or bar seldom allocates.
    void clear() { size_ = 0; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    char* data() { return data_.get(); }
    const char* data() const { return data_.get(); }
    // The view points into the storage and is no longer valid once an append or a reserve moves
    // it.
    std::string_view view() const { return std::string_view(data_.get(), size_); }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A text put into the document after it was written, at a place marked
// in it; of two at one place the lower order comes first (a note's beams
// before its notations).
struct Insert {
    // An offset into the output's held text, as mark() gives it; it loses its meaning when that
    // text is flushed or when something is put in before it.
    std::size_t at;
    int order;
    std::string_view text; // a literal

    // A note's beams instead of a text: the kind of each level from 1
    // (0 continue, 1 begin, 2 end, 3 forward hook, 4 backward hook).
    uint8_t beamLevels = 0;
    uint8_t beamKinds[8] = {};
};

// Appends the beam elements of an Insert.
void appendBeams(Text& out, const Insert& insert) {
    // The order must match the numbers that placeBeams stores in beamKinds.
    static constexpr std::string_view kinds[] = {"continue", "begin", "end", "forward hook",
                                                 "backward hook"};
    // An insert that carries a text has beamLevels 0 and gets nothing here, so release can treat
    // both sorts alike.
    for (int level = 1; level <= insert.beamLevels; ++level) {
        // Levels 1 to 8: one digit.
        out += "<beam number=\"";
        out += static_cast<char>('0' + level);
        out += "\">";
        out += kinds[insert.beamKinds[level - 1]];
        out += "</beam>";
    }
}

// The document as it is written, handed on in pieces of about 64 KB at the
// end of a bar (release), so that places marked in a bar's text stay where
// they are until then.
class Output {
public:
    // The extra 4096 characters are room for a bar that runs past the size of a piece; a longer
    // one makes the buffer grow. The sink is kept by reference and must outlive the output.
    explicit Output(const TextSink& sink) : sink_(sink) { buffer_.reserve(kPiece + 4096); }

    // A view: the length of a literal is known when it is compiled, and
    // with the call taken in, its copy is a few moves.
    TSN_ALWAYS_INLINE Output& operator<<(std::string_view s) {
        buffer_.append(s.data(), s.size());
        return *this;
    }
    TSN_ALWAYS_INLINE Output& operator<<(int64_t v) {
        // Octaves, voices and most durations: one or two digits.
        if (v >= 0 && v < 100) {
            // Both digits are made and a leading zero is stepped over: 7 becomes 07 and is
            // appended from its second character, 42 is appended whole.
            const char digits[2] = {static_cast<char>('0' + v / 10),
                                    static_cast<char>('0' + v % 10)};
            buffer_.append(v < 10 ? digits + 1 : digits, v < 10 ? 1 : 2);
            return *this;
        }
        char digits[24];
        char* end = digits + sizeof digits;
        char* p = end;
        // The magnitude is taken in unsigned arithmetic, because negating the smallest int64_t
        // would overflow. Its 19 digits and the sign fit well within the 24 characters, which are
        // filled from the end.
        uint64_t u = v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        do {
            *--p = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (v < 0)
            *--p = '-';
        buffer_.append(p, static_cast<std::size_t>(end - p));
        return *this;
    }
    Output& operator<<(int v) { return *this << static_cast<int64_t>(v); }
    // Text content and attribute values, escaped.
    Output& text(const std::string& s) {
        // The loop works on a copy of the character, so replacing a control character leaves s
        // alone. Tab and newline are kept, while a carriage return becomes a space. A title such
        // as A<B is written as A&lt;B.
        for (char c : s) {
            switch (c) {
            case '&':
                buffer_.append("&amp;", 5);
                break;
            case '<':
                buffer_.append("&lt;", 4);
                break;
            case '>':
                buffer_.append("&gt;", 4);
                break;
            case '"':
                buffer_.append("&quot;", 6);
                break;
            default:
                // Control characters are no XML; a byte that is no
                // character of UTF-8 stays as it is.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')
                    c = ' ';
                buffer_.append(&c, 1);
            }
        }
        return *this;
    }
    // A place in the text, for release to put a text in at.
    std::size_t mark() const { return buffer_.size(); }
    // Puts each text in at its place (in the order of their places) and
    // hands on what is written when it is a piece.
    void release(std::vector<Insert>& inserts) {
        // At one place the beams (order 0) come before a tuplet end (order 1), since MusicXML
        // wants a note's beams before its notations.
        const auto before = [](const Insert& a, const Insert& b) {
            return a.at != b.at ? a.at < b.at : a.order < b.order;
        };
        // They mostly come in the order of their places already.
        if (!std::is_sorted(inserts.begin(), inserts.end(), before))
            std::stable_sort(inserts.begin(), inserts.end(), before);
        if (!inserts.empty()) {
            // The texts one after the other, then the held text moved up
            // from its end, making room for each where it goes.
            texts_.clear();
            // ends_[i] is where text i ends in texts_, and the text before it ends where it
            // starts; for the first text the start is 0.
            ends_.clear();
            for (const Insert& insert : inserts) {
                texts_ += insert.text;
                appendBeams(texts_, insert);
                ends_.push_back(texts_.size());
            }
            // Example: the text ABCDEF with xx to go in at 2 and y at 4 grows from 6 to 9
            // characters. From the back, EF moves to 7, y goes to 6, CD moves to 4 and xx goes to
            // 2, which gives ABxxCDyEF. AB stays where it was.
            std::size_t from = buffer_.size();
            std::size_t to = from + texts_.size();
            buffer_.resize(to);
            // Taken after the resize, which may have moved the storage.
            char* data = buffer_.data();
            for (std::size_t i = inserts.size(); i-- > 0;) {
                const std::size_t at = inserts[i].at;
                to -= from - at;
                // Source and target can overlap, so this must be memmove. Working from the back,
                // the target lies at or after the source, and text still to be moved is not
                // overwritten.
                std::memmove(data + to, data + at, from - at);
                const std::size_t textStart = i > 0 ? ends_[i - 1] : 0;
                to -= ends_[i] - textStart;
                std::memcpy(data + to, texts_.data() + textStart, ends_[i] - textStart);
                from = at;
            }
        }
        // Flushing makes earlier marks invalid, so release may run only where none is still
        // needed: at the end of a bar, after its inserts are in.
        if (buffer_.size() >= kPiece)
            flush();
    }
    // Also called once after the closing tag, for the rest that never filled a piece. An empty
    // buffer does not reach the sink.
    void flush() {
        if (!buffer_.empty())
            sink_(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

private:
    static constexpr std::size_t kPiece = 1 << 16;
    const TextSink& sink_;
    Text buffer_;
    Text texts_;                    // the texts of a release
    std::vector<std::size_t> ends_; // ... where each ends in it
};

// Text that may not be valid UTF-8 is written with its bad bytes replaced.
std::string validUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The number of bytes that must follow, from the leading bits: C3 asks for one, E2 for
        // two, F0 for three. A byte that can't start a character, such as a stray continuation
        // byte, gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A character cut off by the end of the string is bad as well. The test of extra comes
        // first, so -1 does not enter the sum with the unsigned index.
        bool good = extra >= 0 && i + extra < s.size() + (extra == 0 ? 1 : 0);
        // A continuation byte has 10 as its top two bits.
        for (int k = 1; good && k <= extra; ++k)
            good = i + k < s.size() && (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
        if (!good) {
            // One byte is replaced and reading resumes at the next, so a good character right
            // after a bad byte is kept: C3 followed by the letter A gives ?A.
            out += '?';
            ++i;
            continue;
        }
        out.append(s, i, static_cast<std::size_t>(extra) + 1);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

struct Meter {
    int32_t beats = 4;
    int32_t beatType = 4;
};

// The beat of a bar: a dotted one in compound meters (6/8, 9/8, 12/8),
// else the meter's note value.
Rational beatOf(const Meter& meter) {
    // 6/8 has a beat of 3/8. 3/8 is not counted as compound and keeps a beat of 1/8, and 6/4 keeps
    // a quarter because its beat type is below 8.
    const bool compound = meter.beats % 3 == 0 && meter.beats > 3 && meter.beatType >= 8;
    return Rational(compound ? 3 : 1, meter.beatType);
}

// A bar from start up to but not including end, in whole notes from the beginning of the score. It
// is shorter than its meter where an upbeat, a meter change or a repeat cuts it. newMeter tells
// measure() to write the time signature.
struct Measure {
    Rational start;
    Rational end;
    Meter meter;
    bool newMeter = false;
};

// The least common multiple: for 4 and 6 the divisor is 2 and the result 2 * 6 = 12. A result
// above INT32_MAX sets overflow and returns a unchanged; overflow is not reset here, so the caller
// can test it once at the end.
int64_t lcm64(int64_t a, int64_t b, bool& overflow) {
    const int64_t g = gcd64(a, b);
    const FractionWide l = FractionWide(a / g) * b;
    if (l > INT32_MAX) {
        overflow = true;
        return a;
    }
    return static_cast<int64_t>(l);
}

// One voice of a part: the notes of one lane of one sequence.
struct Voice {
    // Borrowed from the score, like the notes that the indexes refer to.
    const Sequence* sequence;
    std::vector<uint32_t> notes; // indexes into sequence->notes
    std::size_t next = 0;        // the first note not yet written whole
    Rational writtenTo;          // how much of notes[next] has been written
};

const char* clefSign(const std::string& name, int& line, int& octaveChange) {
    octaveChange = 0;
    if (name == "bass") {
        line = 4;
        return "F";
    }
    if (name == "alto") {
        line = 3;
        return "C";
    }
    if (name == "tenor") {
        line = 4;
        return "C";
    }
    if (name == "percussion") {
        line = 0;
        return "percussion";
    }
    if (name == "treble-8vb") {
        octaveChange = -1;
    }
    line = 2;
    return "G";
}

// Directions that the barlines write.
bool isBarline(const Direction& d) {
    // The starts of repeats and endings are not among them: measure() takes those at the beginning
    // of a bar for its left barline.
    return d.kind == Direction::Kind::RepeatEnd || d.kind == Direction::Kind::EndingStop ||
           d.kind == Direction::Kind::Barline;
}

// Keep this list in step with clefSign, which would turn a name it does not know into a treble
// clef without a warning.
bool isClefName(const std::string& name) {
    return name == "treble" || name == "bass" || name == "alto" || name == "tenor" ||
           name == "treble-8vb" || name == "percussion";
}

// Writes one score, once. It holds references to the score, the settings and both sinks, which
// must outlive it. part() sets the fields that belong to a part, measure() those of a bar, and the
// vectors and texts among the fields are scratch space kept to save allocations.
class Writer {
public:
    Writer(const Score& score, const WriterSettings& settings, const TextSink& sink,
           const WarningSink& warn)
        : score_(score), settings_(settings), out_(sink), warn_(warn) {}

    // The order matters: the divisions are chosen from the bar starts as well as the notes, the
    // durations in the parts need the divisions, and the parts refer to the ids that the header
    // declares.
    void write() {
        buildMeasures();
        chooseDivisions();
        header();
        for (std::size_t p = 0; p < score_.parts.size(); ++p)
            part(p);
        out_ << "</score-partwise>\n";
        out_.flush();
    }

private:
    void buildMeasures();
    void chooseDivisions();
    void header();
    void part(std::size_t index);
    void measure(std::size_t m, std::vector<Voice>& voices,
                 std::vector<const Direction*>& directions, std::size_t& nextDirection);
    void writeNote(const Note& n, const Sequence& s, int voice, const Rational& length,
                   const WrittenValue& v, bool tieStop, bool tieStart, bool first, bool last,
                   bool tupletStart, bool tupletStop);
    void writeRest(const Rational& length, int voice, bool wholeMeasure);
    void writeDirection(const Direction& d, const Rational& offset);
    void writeHarmony(const std::string& symbol, const Rational& offset);
    void writeKey();
    void writeClef(std::string clef);
    void placeRepeats(std::vector<const Direction*>& directions);
    int64_t divisionsOf(const Rational& length) const;
    // writtenValues, remembered for the few lengths a score has.
    bool valuesOf(const Rational& length, std::vector<WrittenValue>& out);
    // Beams: each written note head of the voice is a slot, with the place
    // in the text where its beams go; a rest or a gap breaks the beams.
    struct BeamSlot {
        std::size_t at = 0;
        Rational start;
        // The note value as a power of two: 2 is a quarter, 3 an eighth, the longest that can have
        // a beam.
        int type = 2;
        // A positive number joins neighbouring notes with the same number, 0 leaves the grouping
        // to the beat, and a negative one keeps the note out of beams.
        int32_t group = 0; // Note::beam
        bool breaks = false;
    };
    // Rests and gaps put an empty slot in the list, so that notes next to each other in slots_ are
    // known to have nothing between them.
    void beamBreak() {
        BeamSlot b;
        b.breaks = true;
        slots_.push_back(b);
    }
    void placeBeams(const Measure& bar);
    void slashesByBeat(const Measure& bar, const Rational& from, const Rational& length,
                       std::vector<WrittenValue>& pieces);

    const Score& score_;
    const WriterSettings& settings_;
    Output out_;
    const WarningSink& warn_;
    std::vector<Measure> measures_;
    int64_t divisions_ = 1;
    bool rounded_ = false;
    // Per part, while it is written.
    int keySharps_ = 0;
    bool keyMinor_ = false;
    std::string openingClef_;
    bool percussion_ = false;
    bool slashes_ = false; // the part's chord symbols stand over rhythm slashes
    int middleLine_ = 34;  // the step of the clef's middle line, 7 an octave (B4)
    std::string partId_;
    // The alterations shown in the bar being written, by step * 16 + octave
    // + 1 (octaves -1 to 9): those of an earlier bar are left, marked with
    // its number.
    static constexpr int kPlaces = 7 * 16;
    int8_t shownAlter_[kPlaces] = {};
    // An entry of shownAlter_ counts only while its number here equals shownBar_.
    std::size_t shownIn_[kPlaces] = {};
    std::size_t shownBar_ = 0;
    // The alterations of the key keySharps_, by step.
    int keyAlter_[7] = {};
    // The key that keyAlter_ was filled for; the start value is no real key, so the first pitched
    // note fills the table.
    int keyAlterSharps_ = 1000;
    std::vector<WrittenValue> values_;
    std::vector<WrittenValue> pieces_; // of the note being written in measure()
    std::vector<BeamSlot> slots_;
    Text notations_; // of the note being written (kept for its room)
    std::vector<std::pair<int64_t, int64_t>> groups_; // placeBeams' groups of the slots
    std::vector<Insert> beamTexts_;                   // of the bar being written
    Rational pieceStart_;                             // where the note piece being written starts
    // npos while the voice has no tuplet note in the bar.
    std::size_t tupletEndMark_ = std::string::npos;   // after the last tuplet note's notations
    // A deque, because the list of directions points into it and adding at its end must not move
    // the elements already there.
    std::deque<Direction> placed_;                    // the barlines of repeats with endings
    // One remembered answer of writtenValues, failures included, so that a length with no written
    // form is not worked out again each time.
    struct KnownValues {
        bool filled = false;
        bool ok = false;
        Rational length;
        std::vector<WrittenValue> values;
    };
    KnownValues known_[64];
};

// Adds the values to out without clearing it, which is left to the caller. Whatever writtenValues
// had produced is added even when the result is false, so a caller that goes on after a failure
// must drop it.
bool Writer::valuesOf(const Rational& length, std::vector<WrittenValue>& out) {
    const uint64_t hash = (static_cast<uint64_t>(length.num) * 0x9E3779B97F4A7C15u) ^
                          static_cast<uint64_t>(length.den);
    // The shift by 58 leaves the top six bits, an index from 0 to 63. Two lengths that share an
    // entry replace each other; comparing the length below keeps one from getting the other's
    // values.
    KnownValues& known = known_[(hash * 0x9E3779B97F4A7C15u) >> 58];
    if (!known.filled || known.length != length) {
        known.filled = true;
        known.length = length;
        known.values.clear();
        known.ok = writtenValues(length, known.values);
    }
    out.insert(out.end(), known.values.begin(), known.values.end());
    return known.ok;
}

// The denominator of a quarter-note count of a time with this denominator
// divides it: 0 when den is no positive one.
int64_t quarterDenominatorBound(int64_t den) {
    if (den <= 0)
        return 0;
    // Times are in whole notes, so a count of quarters is four times as large and up to two
    // factors of 2 leave the denominator: 12 gives 3, 8 gives 2, 2 gives 1, and 3 stays 3.
    const int twos = __builtin_ctzll(static_cast<uint64_t>(den));
    return den >> (twos < 2 ? twos : 2);
}

bool namesPass(const std::string& numbers, int32_t pass) {
    // Picks whole numbers out of a text such as 1, 2. For pass 2 it reads 1, steps over the comma,
    // which strtol cannot read, then reads 2 and matches. The text 12 does not match pass 2, since
    // whole numbers are compared.
    const char* p = numbers.c_str();
    while (*p) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p)
            ++p;
        else {
            if (n == pass)
                return true;
            p = end;
        }
    }
    return false;
}

// A repeat with endings is written as the page shows it: the backward
// repeat stands at the end of every ending but the one of the last pass,
// which is left open, and not where the section ends.
void Writer::placeRepeats(std::vector<const Direction*>& directions) {
    // The copies of the part before may go: its list of directions is no longer in use.
    placed_.clear();
    std::vector<const Direction*> result;
    result.reserve(directions.size());
    // The index in result where the section of the next repeat sign begins: at its start sign, or
    // right after the previous repeat. beginPasses is the count given with the start sign, 0 for
    // none.
    std::size_t sectionStart = 0;
    int32_t beginPasses = 0;
    for (const Direction* d : directions) {
        if (d->kind == Direction::Kind::RepeatBegin) {
            sectionStart = result.size();
            beginPasses = d->number;
        }
        if (d->kind != Direction::Kind::RepeatEnd) {
            result.push_back(d);
            continue;
        }
        // The count at the end sign holds before the one at the start sign, and without either the
        // section is played twice.
        const int32_t passes = d->number > 0 ? d->number : (beginPasses > 0 ? beginPasses : 2);
        // A copy, since result is cut back and rebuilt below when the section has endings.
        std::vector<const Direction*> section(result.begin() + sectionStart, result.end());
        bool endings = false;
        for (const Direction* e : section)
            endings = endings || e->kind == Direction::Kind::EndingStop;
        if (!endings && passes <= 1) {
            // Played once in all: no repeat to show, nor its start.
            if (sectionStart < result.size() &&
                result[sectionStart]->kind == Direction::Kind::RepeatBegin)
                result.erase(result.begin() + static_cast<std::ptrdiff_t>(sectionStart));
        } else if (!endings) {
            // The sign is copied so that the count worked out here can be set without changing the
            // score.
            placed_.push_back(*d);
            placed_.back().number = passes;
            result.push_back(&placed_.back());
        } else {
            // Rebuilds the section. With two passes and the endings 1 and 2, the stop of ending 1
            // is followed by a backward repeat at the same time, and the stop of ending 2 is
            // marked open and gets none. The repeat sign at the section's end is not added itself.
            result.resize(sectionStart);
            for (const Direction* e : section) {
                if (e->kind != Direction::Kind::EndingStop) {
                    result.push_back(e);
                    continue;
                }
                placed_.push_back(*e);
                Direction& stop = placed_.back();
                // minor has no meaning of its own for an ending, so it serves as the flag that
                // measure() reads to write the type discontinue instead of stop.
                stop.minor = namesPass(e->text, passes); // the last: left open
                result.push_back(&stop);
                if (!stop.minor) {
                    placed_.push_back(*d);
                    placed_.back().time = e->time;
                    placed_.back().number = passes;
                    result.push_back(&placed_.back());
                }
            }
        }
        // What follows is a new section, and the count of the old start sign must not carry over
        // to it.
        sectionStart = result.size();
        beginPasses = 0;
    }
    directions = std::move(result);
}

int64_t Writer::divisionsOf(const Rational& length) const {
    // Lengths are in whole notes and divisions count parts of a quarter, hence the 4: with 2
    // divisions, 3/8 becomes 3 * 4 * 2 / 8 = 3. The product is formed in the wider type because it
    // may not fit in 64 bits.
    const FractionWide n = FractionWide(length.num) * 4 * divisions_;
    // A 64-bit division where the product fits, as it nearly always does.
    if (n > -FractionWide(INT64_MAX) && n < FractionWide(INT64_MAX))
        return static_cast<int64_t>(n) / length.den;
    return static_cast<int64_t>(n / length.den);
}

void Writer::buildMeasures() {
    // The meters and the points where a repeat or an ending begins or ends,
    // from every sequence: the bars of all parts line up.
    std::map<std::pair<int64_t, int64_t>, Meter> meterAt;
    std::vector<std::pair<Rational, Meter>> meters;
    std::vector<Rational> cuts;
    // The end of the music is the latest end of a sequence or time of a direction, so a sign after
    // the last note still gets a bar.
    Rational end;
    for (const Sequence& s : score_.sequences) {
        if (s.end > end)
            end = s.end;
        for (const Direction& d : s.directions) {
            if (d.time > end)
                end = d.time;
            switch (d.kind) {
            case Direction::Kind::Meter:
                meters.push_back({d.time, Meter{d.beats, d.beatType}});
                break;
            case Direction::Kind::RepeatBegin:
            case Direction::Kind::RepeatEnd:
            case Direction::Kind::EndingStart:
            case Direction::Kind::EndingStop:
            case Direction::Kind::Barline:
                cuts.push_back(d.time);
                break;
            default:
                break;
            }
        }
    }
    // Every bar is written for each part and each voice in it: their
    // number bounds the bars.
    std::size_t voices = 0;
    // Counts the lanes of sequences that have notes, in the way part() makes voices of them.
    for (const Sequence& s : score_.sequences)
        voices += s.notes.empty() ? 0 : static_cast<std::size_t>(s.lanes);
    // The 1 keeps the division below defined for a score without parts. With a limit of 1000 and 8
    // staves, 125 bars are allowed; the limit never falls below one bar.
    const std::size_t staves = std::max<std::size_t>({voices, score_.parts.size(), 1});
    const std::size_t most = std::max<std::size_t>(settings_.maxMeasures / staves, 1);
    // An upbeat is a short first bar.
    if (score_.upbeat > Rational())
        cuts.push_back(score_.upbeat);
    // The first meter of a time holds (the one written first in the score).
    std::stable_sort(meters.begin(), meters.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::sort(cuts.begin(), cuts.end());
    Meter meter;
    std::size_t nextMeter = 0;
    std::size_t nextCut = 0;
    Rational t;
    // True at first, so that the first bar counts as a new meter even when it is the default 4/4.
    bool changed = true;
    while (true) {
        // The meters that start here.
        bool found = false;
        // Takes the meters up to the start of this bar. The stable sort kept the order of writing,
        // so of several meters at t the first applies and the others are passed over.
        while (nextMeter < meters.size() && meters[nextMeter].first <= t) {
            if (!found) {
                const Meter next = meters[nextMeter].second;
                // The same meter again (a repeat written out) is no change.
                changed = changed || next.beats != meter.beats || next.beatType != meter.beatType;
                meter = next;
            }
            if (meters[nextMeter].first == t)
                found = true;
            ++nextMeter;
        }
        // A score without music still gets one bar, since the test waits until there is one.
        if (t >= end && !measures_.empty())
            break;
        Measure m;
        m.start = t;
        m.meter = meter;
        m.newMeter = changed;
        changed = false;
        // A full bar to begin with, shortened below to the next meter change or cut, whichever
        // comes first. With an upbeat of 1/4 in 4/4 the first bar runs from 0 to 1/4 and the
        // second from 1/4 to 5/4.
        m.end = t + Rational(meter.beats, meter.beatType);
        if (nextMeter < meters.size() && meters[nextMeter].first < m.end)
            m.end = meters[nextMeter].first;
        // Cuts at or before the bar's start have done their work, and several may share one time.
        while (nextCut < cuts.size() && cuts[nextCut] <= t)
            ++nextCut;
        if (nextCut < cuts.size() && cuts[nextCut] < m.end)
            m.end = cuts[nextCut];
        // A bar that would not move forward, as with a meter of 0 beats, or whose end could not be
        // computed exactly stops the loop, which would otherwise not finish.
        if (m.end.lost() || m.end <= t)
            break;
        measures_.push_back(m);
        t = m.end;
        // The limit applies even when the music ends exactly here, but then nothing is lost and no
        // warning is given.
        if (measures_.size() >= most) {
            if (t < end)
                warn_(formatText("Warning: the score's %zu parts and voices of %zu bars or more "
                                 "would be more than %zu bars of sheet music: the music after "
                                 "bar %zu is not written\n",
                                 staves, most, settings_.maxMeasures, most));
            break;
        }
    }
}

void Writer::chooseDivisions() {
    // The divisions of a quarter note: the least that makes every start,
    // end and length a whole number of them.
    bool overflow = false;
    // Grows by common multiples. A triplet eighth, 1/12, is 1/3 of a quarter and makes it 3; a
    // sixteenth, 1/4 of a quarter, then makes it 12.
    int64_t l = 1;
    auto take = [&](const Rational& r) {
        if (r.lost() || overflow)
            return;
        // Most times need no finer grid than the one so far.
        const int64_t bound = quarterDenominatorBound(r.den);
        if (bound != 0 && l % bound == 0)
            return;
        const Rational quarters = r * Rational(4, 1);
        if (!quarters.lost())
            l = lcm64(l, quarters.den, overflow);
    };
    for (const Measure& m : measures_)
        take(m.start);
    // A staff of rhythm slashes writes a slash a beat (a dotted quarter in
    // 6/8, though no note of the score may be that short).
    if (std::any_of(score_.parts.begin(), score_.parts.end(),
                    [](const Part& p) { return p.slashes; }))
        for (const Measure& m : measures_)
            take(beatOf(m.meter));
    for (const Sequence& s : score_.sequences) {
        for (const Note& n : s.notes) {
            take(n.start);
            take(n.length);
        }
        for (const Direction& d : s.directions)
            take(d.time);
    }
    // The pieces of notes split at bar lines and into written values.
    if (!overflow)
        for (const Sequence& s : score_.sequences)
            for (const Note& n : s.notes) {
                // Grace notes are written without a duration, so their pieces need no place in the
                // grid.
                if (n.marks & kGrace)
                    continue;
                // The written values of a length have denominators that
                // divide its own.
                const int64_t bound = quarterDenominatorBound(n.length.den);
                if (bound != 0 && l % bound == 0)
                    continue;
                values_.clear();
                // A length with no written form adds no pieces; its whole length was taken above.
                if (valuesOf(n.length, values_))
                    for (const WrittenValue& v : values_)
                        take(v.length);
            }
    // Beyond INT32_MAX the exact grid is given up for a fixed one of 2 to the 20th, the 1048576 of
    // the warning, whatever had been reached so far.
    if (overflow) {
        rounded_ = true;
        l = 1 << 20;
        warn_("Warning: the score's times need a finer grid than a MusicXML file can hold: "
              "they are written to the nearest 1/1048576 of a quarter note\n");
    }
    divisions_ = l;
}

void Writer::header() {
    out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
            "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
            "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
            "<score-partwise version=\"4.0\">\n";
    if (!score_.title.empty()) {
        out_ << "  <work>\n    <work-title>";
        out_.text(validUtf8(score_.title)) << "</work-title>\n  </work>\n";
    }
    out_ << "  <identification>\n";
    if (!score_.composer.empty()) {
        out_ << "    <creator type=\"composer\">";
        out_.text(validUtf8(score_.composer)) << "</creator>\n";
    }
    out_ << "    <encoding>\n      <software>";
    out_.text(settings_.software) << "</software>\n    </encoding>\n  </identification>\n";
    out_ << "  <part-list>\n";
    for (std::size_t p = 0; p < score_.parts.size(); ++p) {
        const Part& part = score_.parts[p];
        // part() forms the same id from the same index, and the two must agree for the document to
        // hold together.
        const std::string id = "P" + std::to_string(p + 1);
        out_ << "    <score-part id=\"" << id << "\">\n      <part-name>";
        // An unnamed third part is called Part 3.
        const std::string name = part.name.empty() ? "Part " + std::to_string(p + 1) : part.name;
        out_.text(validUtf8(name)) << "</part-name>\n";
        if (part.percussion) {
            // One instrument for each drum the part strikes.
            std::set<int> keys;
            for (std::size_t i : part.sequences)
                for (const Note& n : score_.sequences[i].notes)
                    if (n.key >= 0)
                        keys.insert(n.key);
            // The ids, such as P2-I38 for key 38 in the second part, are the ones writeNote refers
            // to. The set lists a drum once however often it is struck, and rests, whose key is
            // negative, were left out.
            for (int k : keys)
                out_ << "      <score-instrument id=\"" << id << "-I" << k
                     << "\">\n        <instrument-name>"
                     << (drumOfKey(k) ? std::string(drumOfKey(k)->title)
                                      : "Percussion " + std::to_string(k))
                     << "</instrument-name>\n      </score-instrument>\n";
            // A second loop over the same keys, because MusicXML wants the score instruments of a
            // part before its MIDI instruments. Keys count from 0 in the score and from 1 in this
            // element, so key 38 is written as 39.
            for (int k : keys)
                out_ << "      <midi-instrument id=\"" << id << "-I" << k
                     << "\">\n        <midi-channel>10</midi-channel>\n"
                     << "        <midi-unpitched>" << (k + 1)
                     << "</midi-unpitched>\n      </midi-instrument>\n";
        } else {
            out_ << "      <score-instrument id=\"" << id << "-I1\">\n        <instrument-name>";
            out_.text(validUtf8(name)) << "</instrument-name>\n      </score-instrument>\n";
            // Channel and program also count from 0 in the score and from 1 here. A negative
            // program, which means none was set, is written as 1.
            out_ << "      <midi-instrument id=\"" << id << "-I1\">\n        <midi-channel>"
                 << (part.channel + 1) << "</midi-channel>\n        <midi-program>"
                 << (part.program < 0 ? 1 : part.program + 1)
                 << "</midi-program>\n      </midi-instrument>\n";
        }
        out_ << "    </score-part>\n";
    }
    out_ << "  </part-list>\n";
}

void Writer::part(std::size_t index) {
    const Part& p = score_.parts[index];
    partId_ = "P" + std::to_string(index + 1);
    percussion_ = p.percussion;
    slashes_ = p.slashes;
    // These start values also clear what the part before left behind; key changes in the bars then
    // update them.
    keySharps_ = p.openingKey;
    keyMinor_ = p.openingMinor;
    openingClef_ = p.openingClef;
    out_ << "  <part id=\"" << partId_ << "\">\n";
    std::vector<Voice> voices;
    std::vector<const Direction*> directions;
    for (std::size_t si : p.sequences) {
        const Sequence& s = score_.sequences[si];
        // The index of this sequence's first lane among the voices; lane l of the sequence is
        // voice base + l, so a note's lane must be below lanes.
        const std::size_t base = voices.size();
        for (int l = 0; l < s.lanes; ++l)
            voices.push_back(Voice{&s, {}, 0, Rational()});
        if (s.lanes == 1)
            voices[base].notes.reserve(s.notes.size());
        // The notes go in by index and in the order of the sequence, which measure() relies on to
        // walk each voice from left to right.
        for (std::size_t i = 0; i < s.notes.size(); ++i)
            voices[base + s.notes[i].lane].notes.push_back(static_cast<uint32_t>(i));
        for (const Direction& d : s.directions)
            directions.push_back(&d);
    }
    // Voices without notes write nothing (a part of none keeps one); the
    // first voice fills its bars with rests.
    const bool silent =
        std::all_of(voices.begin(), voices.end(), [](const Voice& v) { return v.notes.empty(); });
    // In a silent part the first voice is left out of the removal, so that measure() has a voice
    // to write the rests and directions with.
    voices.erase(std::remove_if(voices.begin() + (silent && !voices.empty() ? 1 : 0), voices.end(),
                                [](const Voice& v) { return v.notes.empty(); }),
                 voices.end());
    // Brings the directions of the part's sequences together in time; at one time they keep the
    // order of the sequences. placeRepeats and measure() both need this order.
    std::stable_sort(directions.begin(), directions.end(),
                     [](const Direction* a, const Direction* b) { return a->time < b->time; });
    placeRepeats(directions);
    std::size_t nextDirection = 0;
    // Calls must run through the bars in order: the voices and nextDirection are left where the
    // next bar takes over.
    for (std::size_t m = 0; m < measures_.size(); ++m)
        measure(m, voices, directions, nextDirection);
    out_ << "  </part>\n";
}

// Writes one direction at the current point of the first voice. offset is how much later than that
// point it belongs, 0 when it stands there. Key and clef changes are written as attributes, which
// have no offset. Kinds that belong to barlines are not handled here and write nothing.
void Writer::writeDirection(const Direction& d, const Rational& offset) {
    using Kind = Direction::Kind;
    auto begin = [this](const char* placement) {
        out_ << "      <direction placement=\"" << placement << "\">\n";
    };
    // The offset has to follow the direction types and come before a sound element, so the kinds
    // that write a sound call this themselves and return.
    auto finish = [this, &offset]() {
        if (!offset.isZero() && !offset.lost())
            out_ << "        <offset>" << divisionsOf(offset) << "</offset>\n";
    };
    switch (d.kind) {
    case Kind::Tempo: {
        begin("above");
        if (!d.text.empty()) {
            out_ << "        <direction-type>\n          <words font-weight=\"bold\">";
            // A space keeps the words off the metronome mark after them.
            out_.text(validUtf8(d.text))
                << (d.perMinute > 0 ? " " : "") << "</words>\n        </direction-type>\n";
        }
        // Stays 0 for a tempo of words alone, and then no sound is written.
        double quarters = 0.0;
        if (d.perMinute > 0) {
            // The beat as a written value, when it is one.
            values_.clear();
            // Single means that the beat is one plain note value, dots allowed, with no tuplet
            // ratio. Other beats are shown as a quarter with the speed converted to match.
            const bool single = writtenValues(d.beat, values_) && values_.size() == 1 &&
                                values_[0].actual == 1 && values_[0].type >= -1;
            out_ << "        <direction-type>\n          <metronome parentheses=\"no\">\n"
                 << "            <beat-unit>" << (single ? typeName(values_[0].type) : "quarter")
                 << "</beat-unit>\n";
            if (single)
                for (int i = 0; i < values_[0].dots; ++i)
                    out_ << "            <beat-unit-dot/>\n";
            // Playback counts quarters: a beat of 3/8 at 80 a minute is 80 * 3 * 4 / 8 = 120
            // quarters. The metronome mark still shows a dotted quarter at 80.
            quarters = d.perMinute * double(d.beat.num) * 4.0 / double(d.beat.den);
            char perMinute[32];
            std::snprintf(perMinute, sizeof perMinute, "%g", single ? d.perMinute : quarters);
            out_ << "            <per-minute>" << perMinute
                 << "</per-minute>\n          </metronome>\n        </direction-type>\n";
        }
        finish();
        if (quarters > 0) {
            char tempo[32];
            std::snprintf(tempo, sizeof tempo, "%.6g", quarters);
            out_ << "        <sound tempo=\"" << tempo << "\"/>\n";
        }
        out_ << "      </direction>\n";
        return;
    }
    case Kind::Words:
        begin("below");
        out_ << "        <direction-type>\n          <words font-style=\"italic\">";
        out_.text(validUtf8(d.text)) << "</words>\n        </direction-type>\n";
        break;
    case Kind::Dynamic:
        // The text itself becomes the name of the element, so it must be a dynamic mark that
        // MusicXML has an element for, such as mf.
        begin("below");
        out_ << "        <direction-type>\n          <dynamics><" << d.text
             << "/></dynamics>\n        </direction-type>\n";
        break;
    case Kind::WedgeStart:
        // The number 1 in the output ties this start to the stop below. The direction's own number
        // tells the two shapes apart: 1 opens, another value closes.
        begin("below");
        out_ << "        <direction-type>\n          <wedge type=\""
             << (d.number == 1 ? "crescendo" : "diminuendo")
             << "\" number=\"1\"/>\n        </direction-type>\n";
        break;
    case Kind::WedgeStop:
        begin("below");
        out_ << "        <direction-type>\n          <wedge type=\"stop\" number=\"1\"/>\n"
                "        </direction-type>\n";
        break;
    case Kind::DashesStart:
        begin("above");
        // Words and dashes are two direction types of one direction, so the dashed line begins at
        // its text.
        out_ << "        <direction-type>\n          <words font-style=\"italic\">";
        out_.text(validUtf8(d.text)) << "</words>\n        </direction-type>\n";
        out_ << "        <direction-type>\n          <dashes type=\"start\" number=\"1\"/>\n"
                "        </direction-type>\n";
        break;
    case Kind::DashesStop:
        begin("above");
        out_ << "        <direction-type>\n          <dashes type=\"stop\" number=\"1\"/>\n"
                "        </direction-type>\n";
        break;
    case Kind::Rehearsal:
        begin("above");
        out_ << "        <direction-type>\n          <rehearsal>";
        out_.text(validUtf8(d.text)) << "</rehearsal>\n        </direction-type>\n";
        break;
    case Kind::Harmony:
        if (harmonyOf(d.text).noChord) {
            // "N.C." has no root to name: words where a symbol would stand.
            begin("above");
            out_ << "        <direction-type>\n          <words>N.C.</words>\n"
                    "        </direction-type>\n";
            break;
        }
        writeHarmony(d.text, offset);
        return;
    case Kind::Key:
        // A change inside a bar: the signature where it stands.
        if (percussion_ || (d.number == keySharps_ && d.minor == keyMinor_))
            return;
        // Set before the following notes are written, because writeNote spells its pitches and
        // decides on accidentals by this key.
        keySharps_ = d.number;
        keyMinor_ = d.minor;
        out_ << "      <attributes>\n";
        writeKey();
        out_ << "      </attributes>\n";
        return;
    case Kind::Clef:
        out_ << "      <attributes>\n";
        // This also moves the middle line on which later rhythm slashes stand.
        writeClef(d.text);
        out_ << "      </attributes>\n";
        return;
    case Kind::Swing:
        begin("above");
        out_ << "        <direction-type>\n          <words>Swing</words>\n"
                "        </direction-type>\n";
        // Called here and not at the shared end below, since the sound with the swing must come
        // after the offset.
        finish();
        {
            // The swung value: eighths by default.
            Rational value(1, 8);
            int32_t x = 0, y = 0;
            // The value stands in the text as a fraction such as 1/16; unless both numbers are
            // read and positive, the eighth remains.
            if (std::sscanf(d.text.c_str(), "%d/%d", &x, &y) == 2 && x > 0 && y > 0)
                value = reduced(x, y);
            values_.clear();
            // The swing type is written for a plain eighth (type 3) or sixteenth (type 4) and left
            // out otherwise.
            const bool single = writtenValues(value, values_) && values_.size() == 1 &&
                                values_[0].actual == 1 && values_[0].dots == 0 &&
                                values_[0].type >= 3 && values_[0].type <= 4;
            // For this kind beats and beatType hold the two parts of the swing ratio, not a meter.
            out_ << "        <sound>\n          <swing>\n            <first>" << d.beats
                 << "</first>\n            <second>" << d.beatType << "</second>\n";
            if (single)
                out_ << "            <swing-type>" << typeName(values_[0].type)
                     << "</swing-type>\n";
            out_ << "          </swing>\n        </sound>\n      </direction>\n";
        }
        return;
    default:
        return;
    }
    finish();
    out_ << "      </direction>\n";
}

void Writer::slashesByBeat(const Measure& bar, const Rational& from, const Rational& length,
                           std::vector<WrittenValue>& pieces) {
    // As a lead sheet writes a chord's time: a slash a beat, where the time
    // is whole beats from a beat.
    const Rational beat = beatOf(bar.meter);
    // Multiplying by this turns a time into beats. In 4/4 a half note from the third beat has
    // offset 2 and length 2 and becomes two quarter slashes; in 6/8 a full bar is 3/4 * 8/3 = 2
    // dotted quarters.
    const Rational perBeat(beat.den, beat.num);
    const Rational offset = (from - bar.start) * perBeat;
    const Rational beats = length * perBeat;
    // When the time does not begin on a beat, is not a whole number of beats or has more than 64
    // of them, pieces stays as the caller filled it.
    if (offset.lost() || beats.lost() || offset.den != 1 || beats.den != 1 || beats.num < 1 ||
        beats.num > 64)
        return;
    std::vector<WrittenValue> one;
    // The slash needs a beat that is one written value; otherwise the caller's pieces stay too.
    if (!writtenValues(beat, one) || one.size() != 1)
        return;
    pieces.assign(static_cast<std::size_t>(beats.num), one.front());
}

void Writer::placeBeams(const Measure& bar) {
    // The beat groups the notes.
    const Rational beat = beatOf(bar.meter);
    // Each slot's group, once: its \beam range, or the beat it falls in.
    groups_.clear();
    for (const BeamSlot& slot : slots_) {
        // The first number of the pair keeps the two sorts of group apart, so \beam range 1 is not
        // taken for beat 1.
        if (slot.group > 0) {
            groups_.emplace_back(1, slot.group);
            continue;
        }
        // The whole beats from the bar's start.
        const Rational from = slot.start - bar.start;
        // The division by the beat is done crosswise, without reducing a fraction: in 4/4 a note
        // 3/8 into the bar gives 3 * 4 over 8 * 1, which is 1, the second beat.
        const FractionWide num = FractionWide(from.num) * beat.den;
        const FractionWide den = FractionWide(from.den) * beat.num;
        if (!from.lost() && den > 0 && den < INT64_MAX && num < INT64_MAX && num > -INT64_MAX) {
            groups_.emplace_back(0, static_cast<int64_t>(num) / static_cast<int64_t>(den));
            continue;
        }
        // The slower way for numbers too large for 64 bits. If even this is not exact, the note
        // falls into the first beat's group.
        const Rational at = from * Rational(beat.den, beat.num);
        groups_.emplace_back(0, at.lost() || at.den == 0 ? 0 : at.num / at.den);
    }
    auto beamable = [](const BeamSlot& s) { return !s.breaks && s.type >= 3 && s.group >= 0; };
    std::size_t i = 0;
    while (i < slots_.size()) {
        if (!beamable(slots_[i])) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        // Extends the run while the notes are beamable and in one group; a break slot is not
        // beamable and so ends it.
        while (j < slots_.size() && beamable(slots_[j]) && groups_[j] == groups_[i])
            ++j;
        // A note alone in its group gets no beam and keeps its flag.
        if (j - i >= 2) {
            for (std::size_t k = i; k < j; ++k) {
                // The mark is where the note's notations start, and order 0 puts the beams ahead
                // of a tuplet end at the same place.
                Insert beams{slots_[k].at, 0, std::string_view()};
                // An eighth (type 3) has one level, a sixteenth two, and the eight entries of
                // beamKinds set the limit.
                for (int level = 1; level <= slots_[k].type - 2 && level <= 8; ++level) {
                    auto has = [&](std::size_t x) { return slots_[x].type - 2 >= level; };
                    // The neighbours count only if they reach this level too. For a dotted eighth
                    // and a sixteenth, level 1 is begin and end. At level 2 the sixteenth has no
                    // neighbour and is last in its run, so it gets a backward hook; with a note
                    // after it, it would get a forward one.
                    const bool before = k > i && has(k - 1);
                    const bool after = k + 1 < j && has(k + 1);
                    // continue, begin, end, forward hook, backward hook
                    beams.beamKinds[level - 1] = before && after ? 0
                                                 : after         ? 1
                                                 : before        ? 2
                                                 : k + 1 < j     ? 3
                                                                 : 4;
                    beams.beamLevels = static_cast<uint8_t>(level);
                }
                beamTexts_.push_back(std::move(beams));
            }
        }
        i = j;
    }
    // Emptied for the next voice, whose notes must not join this one's beams.
    slots_.clear();
}

void Writer::writeKey() {
    out_ << "        <key>\n          <fifths>" << keySharps_ << "</fifths>\n"
         << "          <mode>" << (keyMinor_ ? "minor" : "major") << "</mode>\n        </key>\n";
}

void Writer::writeClef(std::string clef) {
    // Clef names can come from the score's text, so an unknown one is reported and replaced
    // instead of stopping the document.
    if (!isClefName(clef)) {
        warn_("Warning: the clef '" + clef +
              "' is none of treble, bass, alto, tenor, treble-8vb and percussion: the "
              "treble clef is written\n");
        clef = "treble";
    }
    int line = 2, octaveChange = 0;
    const char* sign = clefSign(clef, line, octaveChange);
    // G4, F3 or C4 on the clef's line; the middle line two steps a line
    // from it.
    const int onLine = sign[0] == 'G' ? 32 : sign[0] == 'F' ? 24 : 28;
    middleLine_ = onLine + (3 - line) * 2 + 7 * octaveChange;
    out_ << "        <clef>\n          <sign>" << sign << "</sign>\n";
    if (line > 0)
        out_ << "          <line>" << line << "</line>\n";
    if (octaveChange != 0)
        out_ << "          <clef-octave-change>" << octaveChange << "</clef-octave-change>\n";
    out_ << "        </clef>\n";
}

// Writes root, kind, bass, degrees and offset in the order MusicXML asks for. For F/A the root is
// F, the bass A and the kind major with an empty text, since the symbol writes nothing between the
// root and the slash.
void Writer::writeHarmony(const std::string& symbol, const Rational& offset) {
    const Harmony h = harmonyOf(symbol);
    out_ << "      <harmony print-frame=\"no\">\n";
    out_ << "        <root>\n          <root-step>" << stepName(h.rootStep) << "</root-step>\n";
    if (h.rootAlter != 0)
        out_ << "          <root-alter>" << h.rootAlter << "</root-alter>\n";
    out_ << "        </root>\n";
    out_ << "        <kind text=\"";
    out_.text(validUtf8(h.kindText)) << "\">" << h.kind << "</kind>\n";
    if (h.hasBass) {
        out_ << "        <bass>\n          <bass-step>" << stepName(h.bassStep) << "</bass-step>\n";
        if (h.bassAlter != 0)
            out_ << "          <bass-alter>" << h.bassAlter << "</bass-alter>\n";
        out_ << "        </bass>\n";
    }
    for (const HarmonyDegree& d : h.degrees)
        out_ << "        <degree>\n          <degree-value>" << d.value
             << "</degree-value>\n          <degree-alter>" << d.alter
             << "</degree-alter>\n          <degree-type>" << d.type
             << "</degree-type>\n        </degree>\n";
    if (!offset.isZero() && !offset.lost())
        out_ << "        <offset>" << divisionsOf(offset) << "</offset>\n";
    out_ << "      </harmony>\n";
}

void Writer::writeRest(const Rational& length, int voice, bool wholeMeasure) {
    values_.clear();
    // A rest for the whole bar has no note type: programs show it as a whole-bar rest whatever the
    // meter is.
    if (wholeMeasure) {
        out_ << "      <note><rest measure=\"yes\"/><duration>" << divisionsOf(length)
             << "</duration><voice>" << voice << "</voice></note>\n";
        return;
    }
    // A length that no note values add up to becomes a plain step forward of the same duration, so
    // that what follows keeps its time.
    if (!valuesOf(length, values_)) {
        out_ << "      <forward><duration>" << divisionsOf(length) << "</duration></forward>\n";
        return;
    }
    const std::vector<WrittenValue> pieces = values_;
    for (const WrittenValue& v : pieces) {
        out_ << "      <note><rest/><duration>" << divisionsOf(v.length) << "</duration><voice>"
             << voice << "</voice><type>" << typeName(v.type) << "</type>";
        for (int i = 0; i < v.dots; ++i)
            out_ << "<dot/>";
        // A rest in a tuplet value opens and closes a bracket of its own here and leaves the
        // bracket that measure() keeps track of alone.
        if (v.actual != 1 || v.normal != 1)
            out_ << "<time-modification><actual-notes>" << v.actual
                 << "</actual-notes><normal-notes>" << v.normal
                 << "</normal-notes></time-modification>"
                 << "<notations><tuplet type=\"start\" bracket=\"no\"/>"
                 << "<tuplet type=\"stop\"/></notations>";
        out_ << "</note>\n";
    }
}

// Writes one note head of one piece. The elements come in the order MusicXML fixes, so new ones
// must be put in at their place. length is not used for a grace note. first and last tell whether
// the piece begins or ends the note: attacks such as slur starts, articulations and lyrics go to
// the first piece, slur ends and fermatas to the last.
void Writer::writeNote(const Note& n, const Sequence& s, int voice, const Rational& length,
                       const WrittenValue& v, bool tieStop, bool tieStart, bool first, bool last,
                       bool tupletStart, bool tupletStop) {
    const bool grace = (n.marks & kGrace) != 0;
    const bool cue = (n.marks & kCue) != 0;
    const bool chord = (n.marks & kChord) != 0;
    out_ << "      <note>";
    if (grace)
        out_ << ((n.marks & kShortGrace) ? "<grace slash=\"yes\"/>" : "<grace/>");
    else if (cue)
        out_ << "<cue/>";
    // A chord member shares the start of the note written before it and does not move the time on.
    if (chord)
        out_ << "<chord/>";
    Pitch pitch = spell(n.key, keySharps_);
    int alterCents = 0;
    if (n.cents != 0 && !percussion_) {
        // A bend of whole semitones moves the written pitch; what is left is
        // a microtonal alteration.
        const int semis = n.cents / 100;
        // 150 cents are one semitone and 50 left over, -250 are -2 and -50, as division rounds
        // towards zero. A bend whose whole semitones would leave the range 0 to 127 keeps the
        // key's own pitch.
        alterCents = n.cents % 100;
        const int key = n.key + semis;
        if (key >= 0 && key <= 127)
            pitch = spell(key, keySharps_);
    }
    if (percussion_) {
        // A drum has a place on the staff and no pitch, so neither key nor accidentals apply to
        // it.
        const DrumPlace shown = drumPlace(n.key);
        out_ << "<unpitched><display-step>" << stepName(shown.step)
             << "</display-step><display-octave>" << shown.octave
             << "</display-octave></unpitched>";
    } else {
        out_ << "<pitch><step>" << stepName(pitch.step) << "</step>";
        if (pitch.alter != 0 || alterCents != 0) {
            char alter[16];
            // The alteration is in semitones and may be a fraction: a sharp with 50 cents more is
            // written as 1.5.
            std::snprintf(alter, sizeof alter, "%g", pitch.alter + alterCents / 100.0);
            out_ << "<alter>" << alter << "</alter>";
        }
        out_ << "<octave>" << pitch.octave << "</octave></pitch>";
    }
    // A grace note takes no time, and MusicXML gives it no duration element.
    if (!grace)
        out_ << "<duration>" << divisionsOf(length) << "</duration>";
    // The form of a cue note in MusicXML has no tie element; the notations below leave its ties
    // out as well.
    if (!cue) {
        if (tieStop)
            out_ << "<tie type=\"stop\"/>";
        if (tieStart)
            out_ << "<tie type=\"start\"/>";
    }
    if (percussion_)
        out_ << "<instrument id=\"" << partId_ << "-I" << int(n.key) << "\"/>";
    out_ << "<voice>" << voice << "</voice><type>" << typeName(v.type) << "</type>";
    for (int i = 0; i < v.dots; ++i)
        out_ << "<dot/>";
    // The accidental, where the key and the bar before do not give it.
    if (!percussion_) {
        // The table is worked out again when the key differs from the one it was filled for, not
        // for every note.
        if (keyAlterSharps_ != keySharps_) {
            for (int step = 0; step < 7; ++step)
                keyAlter_[step] = keyAlteration(step, keySharps_);
            keyAlterSharps_ = keySharps_;
        }
        // C4 gives 0 * 16 + 4 + 1 = 5 and B4 gives 6 * 16 + 5 = 101. The 1 makes room for octave
        // -1.
        const int place = pitch.step * 16 + pitch.octave + 1;
        const bool inRange = place >= 0 && place < kPlaces;
        // What a reader would assume without a sign: the last alteration shown at this place in
        // the bar, else the key's. In G major an F4 natural meets 1, so a natural is written and 0
        // remembered; a second one needs no sign, and an F sharp after it needs a sharp.
        const int expected =
            inRange && shownIn_[place] == shownBar_ ? shownAlter_[place] : keyAlter_[pitch.step];
        if (expected != pitch.alter || alterCents != 0) {
            const std::string_view name = pitch.alter == 0    ? "natural"
                                          : pitch.alter == 1  ? "sharp"
                                          : pitch.alter == -1 ? "flat"
                                          : pitch.alter == 2  ? "double-sharp"
                                                              : "flat-flat";
            // A note tied from the one before does not repeat its sign, and the names here cover
            // whole semitones only, so a microtonal note has its alteration in the pitch alone.
            if (alterCents == 0 && !tieStop)
                out_ << "<accidental>" << name << "</accidental>";
            if (inRange) {
                shownAlter_[place] = static_cast<int8_t>(pitch.alter);
                shownIn_[place] = shownBar_;
            }
        }
    }
    if (v.actual != 1 || v.normal != 1)
        out_ << "<time-modification><actual-notes>" << v.actual << "</actual-notes><normal-notes>"
             << v.normal << "</normal-notes></time-modification>";
    if (n.stem != Stem::Auto)
        out_ << "<stem>" << (n.stem == Stem::Up ? "up" : "down") << "</stem>";
    if (percussion_ && std::strcmp(drumPlace(n.key).notehead, "normal") != 0)
        out_ << "<notehead>" << drumPlace(n.key).notehead << "</notehead>";
    // The notations.
    Text& notations = notations_;
    notations.clear();
    // The tie elements above are for the sound and the tied ones here for the drawn curve;
    // MusicXML keeps the two apart.
    if (!cue) {
        if (tieStop)
            notations += "<tied type=\"stop\"/>";
        if (tieStart)
            notations += "<tied type=\"start\"/>";
    }
    // A slur that ends here is closed before one of its number begins.
    for (int k = 0; k < 8 && last && n.slurStops; ++k)
        if (n.slurStops & (1u << k))
            notations += "<slur type=\"stop\" number=\"" + std::to_string(k + 1) + "\"/>";
    // Bit k stands for slur number k + 1, so a value of 5 starts slurs 1 and 3. Starting on the
    // first piece and ending on the last makes a slur span the whole of a note split by ties.
    for (int k = 0; k < 8 && first && n.slurStarts; ++k)
        if (n.slurStarts & (1u << k))
            notations += "<slur type=\"start\" number=\"" + std::to_string(k + 1) + "\"/>";
    // Of a chord the first note carries the bracket, as it does the ornaments, articulations,
    // fermata, beams and lyric.
    if (tupletStart && !chord)
        notations += "<tuplet type=\"start\" bracket=\"yes\"/>";
    if (tupletStop && !chord)
        notations += "<tuplet type=\"stop\"/>";
    if (first && !chord && (n.ornament != Ornament::None || n.tremolo != 0)) {
        notations += "<ornaments>";
        switch (n.ornament) {
        case Ornament::Trill:
            notations += "<trill-mark/>";
            break;
        case Ornament::Mordent:
            notations += "<mordent/>";
            break;
        case Ornament::InvertedMordent:
            notations += "<inverted-mordent/>";
            break;
        case Ornament::Turn:
            notations += "<turn/>";
            break;
        case Ornament::InvertedTurn:
            notations += "<inverted-turn/>";
            break;
        default:
            break;
        }
        if (n.tremolo != 0)
            notations += "<tremolo type=\"single\">" + std::to_string(n.tremolo) + "</tremolo>";
        // MuseScore 3 reads the rest of the part as lost without a space
        // before the end of the ornaments.
        notations += " </ornaments>";
    }
    // The marks are masked first so that an empty articulations element is not written for a note
    // with other marks only.
    const uint16_t articulations = n.marks & (kStaccato | kTenuto | kAccent | kMarcato);
    if (articulations && first && !chord) {
        notations += "<articulations>";
        if (n.marks & kAccent)
            notations += "<accent/>";
        if (n.marks & kMarcato)
            notations += "<strong-accent type=\"up\"/>";
        if (n.marks & kStaccato)
            notations += "<staccato/>";
        if (n.marks & kTenuto)
            notations += "<tenuto/>";
        notations += "</articulations>";
    }
    if ((n.marks & kFermata) && last && !chord)
        notations += "<fermata type=\"upright\"/>";
    // The mark must be taken before the notations are written, as the beams go ahead of them.
    // Grace notes take no part in beams, and a chord has one slot, that of its first note.
    if (!grace && !chord) {
        BeamSlot b;
        b.at = out_.mark();
        b.start = pieceStart_;
        b.type = v.type;
        b.group = n.beam;
        slots_.push_back(b);
    }
    if (!notations.empty())
        out_ << "<notations>" << notations.view() << "</notations>";
    // Here a closing bracket can still be put in: after the note's own notations, of which
    // MusicXML allows several, and before its lyric.
    if (!chord && (v.actual != 1 || v.normal != 1))
        tupletEndMark_ = out_.mark();
    if (n.lyric >= 0 && first && !chord) {
        // The order must match the values of the lyric's syllabic, which is used as the index.
        static const char* const syllabic[] = {"single", "begin", "middle", "end"};
        const Lyric& lyric = s.lyrics[static_cast<std::size_t>(n.lyric)];
        out_ << "<lyric number=\"1\"><syllabic>" << syllabic[static_cast<int>(lyric.syllabic)]
             << "</syllabic><text>";
        out_.text(validUtf8(lyric.text)) << "</text></lyric>";
    }
    out_ << "</note>\n";
}

// Writes one bar of the current part: the left barline and attributes, the voices one after the
// other with a step back between them, then the right barline. Directions already written are set
// to null in the list, so that a later pass or bar does not write them again.
void Writer::measure(std::size_t m, std::vector<Voice>& voices,
                     std::vector<const Direction*>& directions, std::size_t& nextDirection) {
    const Measure& bar = measures_[m];
    const Rational barLength = bar.end - bar.start;
    const Rational fullLength(bar.meter.beats, bar.meter.beatType);
    // release() puts these in but does not empty the list, so the last bar's must be cleared here.
    beamTexts_.clear();
    out_ << "    <measure number=\"" << static_cast<int64_t>(m + 1) << "\"";
    // A short first bar is an upbeat and is marked implicit, which keeps it out of the bar count
    // that programs show. A last bar of unusual length stays a counted one.
    if (barLength != fullLength && m + 1 == measures_.size() && m > 0)
        out_ << " implicit=\"no\"";
    else if (barLength < fullLength && m == 0)
        out_ << " implicit=\"yes\"";
    out_ << ">\n";
    // Raising the number makes the alterations remembered from earlier bars invalid at once,
    // without clearing the table. It goes on counting through the parts, so a new part does not
    // see those of the one before.
    ++shownBar_; // no alteration shown yet

    // What this part says at the bar's start: key and clef changes, the
    // repeat sign and an ending that begins here.
    int newKey = 1000;
    bool newMinor = keyMinor_;
    std::string clef;
    // One ending and one repeat sign a bar line holds, however many
    // sequences of the part say so.
    std::string leftEnding;
    bool forward = false;
    // d stays at the first direction still to be written while startEnd looks ahead; what is left
    // between them is written among the notes. Of several keys or clefs at one time the last one
    // holds.
    std::size_t d = nextDirection;
    std::size_t startEnd = d;
    for (; startEnd < directions.size() &&
           (directions[startEnd] == nullptr || directions[startEnd]->time <= bar.start);
         ++startEnd) {
        const Direction* dir = directions[startEnd];
        if (dir == nullptr)
            continue;
        switch (dir->kind) {
        case Direction::Kind::Key:
            newKey = dir->number;
            newMinor = dir->minor;
            break;
        case Direction::Kind::Clef:
            clef = dir->text;
            break;
        case Direction::Kind::RepeatBegin:
            forward = true;
            break;
        case Direction::Kind::EndingStart:
            leftEnding = "        <ending number=\"" + dir->text + "\" type=\"start\">" +
                         dir->text + ".</ending>\n";
            break;
        default:
            // The bar before takes the barlines at its end, so one found here stands at the start
            // of the piece, where no earlier bar can show it. It is dropped.
            if (!isBarline(*dir))
                continue; // written between the notes
            break;
        }
        directions[startEnd] = nullptr;
    }
    // Inside the barline the style, the ending and the repeat must come in this order.
    if (forward || !leftEnding.empty()) {
        out_ << "      <barline location=\"left\">\n";
        if (forward)
            out_ << "        <bar-style>heavy-light</bar-style>\n";
        out_ << leftEnding;
        if (forward)
            out_ << "        <repeat direction=\"forward\"/>\n";
        out_ << "      </barline>\n";
    }
    // A clef that the directions give at the very start takes the place of the part's opening
    // clef.
    if (m == 0 && clef.empty())
        clef = openingClef_;
    const bool first = m == 0;
    const bool keyChanges = newKey != 1000 && (newKey != keySharps_ || first);
    if (first || keyChanges || bar.newMeter || !clef.empty()) {
        out_ << "      <attributes>\n";
        // Written once for the part: the value holds for its later bars too.
        if (first)
            out_ << "        <divisions>" << divisions_ << "</divisions>\n";
        if (keyChanges || first) {
            if (newKey != 1000) {
                keySharps_ = newKey;
                keyMinor_ = newMinor;
            }
            writeKey();
        }
        if (bar.newMeter || first)
            out_ << "        <time>\n          <beats>" << bar.meter.beats
                 << "</beats>\n          <beat-type>" << bar.meter.beatType
                 << "</beat-type>\n        </time>\n";
        // The first bar gets a clef in any case, which also sets the middle line anew for this
        // part.
        if (!clef.empty() || first)
            writeClef(clef.empty() ? std::string("treble") : clef);
        out_ << "      </attributes>\n";
    }
    // The voices, the first with the directions between its notes.
    Rational written; // of the voice being written, from the bar's start
    for (std::size_t vi = 0; vi < voices.size(); ++vi) {
        Voice& voice = voices[vi];
        const int number = static_cast<int>(vi + 1);
        if (vi > 0) {
            // Nothing of this voice in the bar: nothing to write.
            if (voice.next >= voice.notes.size() ||
                voice.sequence->notes[voice.notes[voice.next]].start >= bar.end)
                continue;
            if (!written.isZero())
                out_ << "      <backup><duration>" << divisionsOf(written)
                     << "</duration></backup>\n";
        }
        written = Rational();
        // The time up to which this voice is written in the bar; it runs from the bar's start to
        // at most its end.
        Rational at = bar.start;
        const std::vector<Note>& notes = voice.sequence->notes;
        bool tupletOpen = false;
        Rational tupletWritten;
        int32_t tupletActual = 1, tupletNormal = 1;
        // Writes the waiting directions before until, or up to and including it. The first voice
        // alone does this, so a direction appears once. Those at the bar's end wait for the next
        // bar, and a time that has already been passed gets no offset.
        auto directionsUpTo = [&](const Rational& until, bool inclusive) {
            if (vi != 0)
                return;
            while (d < directions.size() &&
                   (directions[d] == nullptr ||
                    ((directions[d]->time < until || (inclusive && directions[d]->time == until)) &&
                     directions[d]->time < bar.end))) {
                if (directions[d] != nullptr && !isBarline(*directions[d])) {
                    const Rational offset = directions[d]->time - at;
                    writeDirection(*directions[d], offset > Rational() ? offset : Rational());
                    directions[d] = nullptr;
                }
                if (directions[d] != nullptr)
                    break; // a barline inside the bar: written at its end
                ++d;
            }
        };
        // A bracket that a full group did not close ends on the last note
        // written in it.
        tupletEndMark_ = std::string::npos;
        // Order 1 puts the closing bracket after beams marked at the same place. With no bracket
        // open this does nothing, so it can be called at each point where one might have to end.
        auto closeTuplet = [&]() {
            if (tupletOpen && tupletEndMark_ != std::string::npos)
                beamTexts_.push_back(Insert{tupletEndMark_, 1,
                                            "<notations><tuplet type=\"stop\"/>"
                                            "</notations>"});
            tupletOpen = false;
        };
        // Directions at the bar's start.
        directionsUpTo(bar.start, true);
        while (voice.next < voice.notes.size()) {
            const std::size_t headIndex = voice.notes[voice.next];
            const Note& head = notes[headIndex];
            if (head.start >= bar.end)
                break;
            // A note that began in an earlier bar starts before at, and its part in this bar then
            // runs from the bar's start.
            const Rational from = head.start > at ? head.start : at;
            if (head.start > at) {
                closeTuplet();
                beamBreak();
                const Rational gap = head.start - at;
                // The directions that fall in the gap go ahead of the rest, with their distance
                // from the start of the gap as offset.
                directionsUpTo(head.start, false);
                // The first voice shows its gaps as rests; the others step over theirs silently,
                // which keeps extra rests off the staff.
                if (vi == 0)
                    writeRest(gap, number, false);
                else
                    out_ << "      <forward><duration>" << divisionsOf(gap)
                         << "</duration></forward>\n";
                at = head.start;
            }
            // The group: grace notes, the head and its chord members.
            std::size_t count = 1;
            while (voice.next + count < voice.notes.size() &&
                   (notes[voice.notes[voice.next + count]].marks & kChord))
                ++count;
            if (head.marks & kGrace) {
                values_.clear();
                std::vector<WrittenValue> graceValues;
                // A grace note is drawn as one head: if its length needs several values, the first
                // is used without its dots. It takes no time, so at stays.
                if (valuesOf(head.length, graceValues)) {
                    WrittenValue v = graceValues.front();
                    v.dots = graceValues.size() == 1 ? v.dots : 0;
                    writeNote(head, *voice.sequence, number, Rational(), v, false, false, true,
                              true, false, false);
                }
                ++voice.next;
                continue;
            }
            directionsUpTo(from, true);
            const Rational end = head.start + head.length;
            // A half note on the fourth beat of 4/4 is cut into a quarter here, with a tie begun,
            // and a quarter in the next bar, where the tie ends.
            const Rational pieceEnd = end < bar.end ? end : bar.end;
            const Rational piece = pieceEnd - from;
            std::vector<WrittenValue>& pieces = pieces_;
            pieces.clear();
            // The call may have added values before it failed; they would not add up to the
            // length.
            if (!valuesOf(piece, pieces)) {
                pieces.clear();
            }
            if (slashes_ && head.key < 0 && (head.marks & kSlash))
                slashesByBeat(bar, from, piece, pieces);
            for (std::size_t k = 0; k < pieces.size(); ++k) {
                const WrittenValue& v = pieces[k];
                // They tell the real start and end of the note from the cuts at bar lines and
                // between written values; at the cuts ties are added.
                const bool firstPiece = from == head.start && k == 0;
                const bool lastPiece = pieceEnd == end && k + 1 == pieces.size();
                // Tuplet brackets over runs of one ratio, closed when a
                // full group of actual notes is written.
                bool tupletStart = false, tupletStop = false;
                if (v.actual != 1 || v.normal != 1) {
                    // A change of ratio ends the open bracket and begins another.
                    if (!tupletOpen || v.actual != tupletActual || v.normal != tupletNormal) {
                        closeTuplet();
                        tupletStart = true;
                        tupletOpen = true;
                        tupletActual = v.actual;
                        tupletNormal = v.normal;
                        tupletWritten = Rational();
                    }
                    tupletWritten = tupletWritten + v.length;
                    // A group lasts as long as its normal notes of the first
                    // type.
                    const Rational unit = Rational(1, int64_t(1) << (v.type < 0 ? 0 : v.type));
                    // For triplet eighths, 3 in the time of 2, the span is 2 * 1/8 = 1/4. With
                    // 1/12 a note the sum reaches it at the third note, which closes the bracket.
                    // A piece that ends the bar closes it as well, so no bracket crosses a bar
                    // line.
                    const Rational span = Rational(v.normal, 1) * unit;
                    if (tupletWritten >= span || (k + 1 == pieces.size() && pieceEnd == bar.end)) {
                        tupletStop = true;
                        tupletOpen = false;
                    }
                } else {
                    closeTuplet();
                }
                // writeNote reads this for the beam slot, so it must be set before the notes of
                // the piece are written.
                pieceStart_ = at;
                for (std::size_t c = 0; c < count; ++c) {
                    const Note& n = notes[voice.notes[voice.next + c]];
                    // A piece inside a split note is tied on both sides; at the note's own ends
                    // the ties are those the score asks for.
                    const bool tieStop = !firstPiece || (n.marks & kTieStop);
                    const bool tieStart = !lastPiece || (n.marks & kTieStart);
                    if (n.key < 0) {
                        // Beams do not run across rests or slashes here.
                        beamBreak();
                        // A rhythm slash: a slashed head on the middle line.
                        const bool slash = slashes_ && (n.marks & kSlash);
                        if (slash)
                            out_ << "      <note><unpitched><display-step>"
                                 << stepName(middleLine_ % 7) << "</display-step>"
                                 << "<display-octave>" << middleLine_ / 7
                                 << "</display-octave></unpitched>";
                        else
                            out_ << "      <note><rest/>";
                        out_ << "<duration>" << divisionsOf(v.length) << "</duration><voice>"
                             << number << "</voice><type>" << typeName(v.type) << "</type>";
                        for (int i = 0; i < v.dots; ++i)
                            out_ << "<dot/>";
                        if (v.actual != 1 || v.normal != 1)
                            out_ << "<time-modification><actual-notes>" << v.actual
                                 << "</actual-notes><normal-notes>" << v.normal
                                 << "</normal-notes></time-modification>";
                        if (slash)
                            out_ << "<stem>none</stem>"
                                    "<notehead>slash</notehead>";
                        // A rest's tuplet bracket, as a note's: notation
                        // programs group tuplets by their brackets.
                        const bool tuplet = v.actual != 1 || v.normal != 1;
                        Text& notations = notations_;
                        notations.clear();
                        if (tuplet && tupletStart && c == 0)
                            notations += "<tuplet type=\"start\" bracket=\"yes\"/>";
                        if (tuplet && tupletStop && c == 0)
                            notations += "<tuplet type=\"stop\"/>";
                        if ((n.marks & kFermata) && lastPiece)
                            notations += "<fermata type=\"upright\"/>";
                        if (!notations.empty())
                            out_ << "<notations>" << notations.view() << "</notations>";
                        // Taken after the rest's own notations, as in writeNote, so that
                        // closeTuplet can end a bracket on a rest too.
                        if (tuplet)
                            tupletEndMark_ = out_.mark();
                        out_ << "</note>\n";
                    } else {
                        writeNote(n, *voice.sequence, number, v.length, v, tieStop, tieStart,
                                  firstPiece, lastPiece, tupletStart && c == 0,
                                  tupletStop && c == 0);
                    }
                }
                at = at + v.length;
                // Directions passed inside a split note go between its pieces. After the last
                // piece they wait for the next note or the end of the bar.
                if (k + 1 < pieces.size())
                    directionsUpTo(at, false);
            }
            if (pieces.empty())
                at = pieceEnd;
            // next is not moved on, so the coming bar finds the same note again and writes what is
            // left of it.
            if (end > bar.end) {
                // The rest of the note goes on in the next bar.
                voice.writtenTo = bar.end;
                break;
            }
            voice.next += count;
        }
        if (at < bar.end) {
            directionsUpTo(bar.end, false);
            if (vi == 0) {
                // If nothing has been written in the bar yet, the rest is a whole-bar one. The
                // other voices simply end early.
                writeRest(bar.end - at, number, at == bar.start);
                at = bar.end;
            }
        }
        closeTuplet();
        // How far the next voice has to step back; a voice that ended early steps back less than a
        // bar.
        written = at - bar.start;
        // Done for each voice on its own, since the slots are shared and emptied there.
        placeBeams(bar);
        if (vi == 0) {
            directionsUpTo(bar.end, false);
            // After the last bar's notes: what stands at the end of the music.
            if (m + 1 == measures_.size())
                for (std::size_t k = d; k < directions.size(); ++k)
                    if (directions[k] && !isBarline(*directions[k])) {
                        // No bar follows to take the directions at the final time, so they are
                        // written here without an offset.
                        writeDirection(*directions[k], Rational());
                        directions[k] = nullptr;
                    }
        }
    }

    // The barline at the right: a repeat back, an ending that stops here, a
    // double bar.
    const bool last = m + 1 == measures_.size();
    std::string rightEnding, backward;
    std::string style;
    for (std::size_t k = d; k < directions.size(); ++k) {
        const Direction* dir = directions[k];
        if (dir == nullptr)
            continue;
        // The last bar takes the barlines that are left, whatever their time.
        if (dir->time > bar.end && !last)
            break;
        if (!isBarline(*dir))
            continue;
        if (dir->kind == Direction::Kind::RepeatEnd) {
            // A repeat sets the style even when a plain barline came first, while a plain barline
            // gives way to a style already set.
            style = "light-heavy";
            backward = "        <repeat direction=\"backward\"";
            // Two passes are what a backward repeat means by itself, so only a larger count is
            // written.
            if (dir->number > 2)
                backward += " times=\"" + std::to_string(dir->number) + "\"";
            backward += "/>\n";
        } else if (dir->kind == Direction::Kind::EndingStop) {
            rightEnding = "        <ending number=\"" + dir->text + "\" type=\"" +
                          (dir->minor ? "discontinue" : "stop") + "\"/>\n";
        } else if (dir->kind == Direction::Kind::Barline) {
            // Other texts give a regular line.
            if (style.empty())
                style = dir->text == "||"   ? "light-light"
                        : dir->text == "|." ? "light-heavy"
                        : dir->text == "!"  ? "dashed"
                                            : "regular";
        }
        directions[k] = nullptr;
    }
    // Moves past what has been written; entries set to null further on are skipped when they are
    // reached.
    while (d < directions.size() && directions[d] == nullptr)
        ++d;
    nextDirection = d;
    // The piece ends with a final barline unless the score asks for another one there.
    if (last && style.empty())
        style = "light-heavy";
    if (!rightEnding.empty() || !backward.empty() || !style.empty()) {
        out_ << "      <barline location=\"right\">\n";
        if (!style.empty())
            out_ << "        <bar-style>" << style << "</bar-style>\n";
        out_ << rightEnding << backward << "      </barline>\n";
    }
    out_ << "    </measure>\n";
    // Must come after the last text of the bar and before the next one: the marks refer to the
    // held text, which may be handed on here.
    out_.release(beamTexts_);
}

} // namespace

// The sink is called during this call, possibly several times, with pieces that end at the end of
// a bar, and a last time with the rest. The data is valid only until the sink returns.
void writeMusicXml(const Score& score, const WriterSettings& settings, const TextSink& sink,
                   const WarningSink& warn) {
    Writer(score, settings, sink, warn).write();
}

std::string musicXmlText(const Score& score, const WriterSettings& settings,
                         const WarningSink& warn) {
    std::string text;
    // The pieces arrive in order, so joining them gives the whole document.
    writeMusicXml(
        score, settings, [&text](const char* data, std::size_t size) { text.append(data, size); },
        warn);
    return text;
}

} // namespace notation
