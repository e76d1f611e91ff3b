/*
 * Turns a score's text into tables once, in the constructor, and answers each later query by
 * searching them. Tags, blocks, motifs and lengths come from the tokens and refer to them by index
 * or through another table, while played notes and time signatures come from the conversion and
 * carry byte spans or ticks. The queries rely on the order in which the tables were filled or
 * sorted, as several use binary search or stop at the first entry past the offset. Messages are
 * worked out anew on each call, from the conversion's diagnostics and the tokens. When the text is
 * over the size limit the token list is empty, so structure queries find nothing, while notes,
 * messages and bar positions still work.
 */
#include "tools/tsn-ls/ScoreAnalysis.h"

#include "embed/WebConversion.h"
#include "midi/MetaEvents.h"
#include "tools/tsn-ls/TextDocument.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace {

using Kind = ScoreToken::Kind;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where a word of the text ends: blanks, brackets, commas and argument
// brackets.
bool isBoundary(char c) {
    return isBlank(c) || c == '[' || c == ']' || c == '{' || c == '}' || c == '(' || c == ')' ||
           c == ',' || c == '<' || c == '>';
}

// Reads the digits of a number token up to a decimal point, if it has one.
uint64_t numberOf(const std::string& text, const ScoreToken& t) {
    uint64_t value = 0;
    for (std::size_t i = t.begin; i < t.end && text[i] != '.'; ++i) {
        if (text[i] == '\r') {
            continue; // read as if it were not there
        }
        // Once the value has passed UINT32_MAX, further digits are dropped. The result so stays
        // below 43 thousand million, and findLengths can multiply it by 7 or 4 without overflowing
        // 64 bits.
        value = value > UINT32_MAX ? value : value * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    return value;
}

} // namespace

// The members are initialized in the order the class declares them: text_ has to stay first, since
// tokens_ and conversion_ are made from it and the parameter has been moved from by then. The
// three passes fill separate tables and do not read each other's results.
ScoreAnalysis::ScoreAnalysis(std::string text, const std::vector<std::string>& options)
    : text_(std::move(text)),
      tokens_(text_.size() <= kMaxStructureBytes ? lexScore(text_) : std::vector<ScoreToken>()),
      conversion_(convertText(text_, options, "score", true)) {
    findStructure();
    findNotes();
    findLengths();
}

// Looks for the first token that begins after offset and takes the one before it, so the tokens
// must be in text order. The end counts as inside: with tokens [0,3) and [5,8), offset 3 gives the
// first and offset 4 none. When two tokens touch, as [0,3) and [3,5), offset 3 gives the second.
std::size_t ScoreAnalysis::tokenAt(std::size_t offset) const {
    const auto after = std::upper_bound(
        tokens_.begin(), tokens_.end(), offset,
        [](std::size_t o, const ScoreToken& t) { return o < static_cast<std::size_t>(t.begin); });
    if (after == tokens_.begin()) {
        return SIZE_MAX;
    }
    const std::size_t i = static_cast<std::size_t>(after - tokens_.begin()) - 1;
    return offset <= tokens_[i].end ? i : SIZE_MAX;
}

// lineNumber must be at least 1, which both calls in messages() check first; a line past the last
// one is taken as the last. lineStarts holds at least the 0 of the first line.
TextSpan ScoreAnalysis::spanOfPlace(const std::vector<std::size_t>& lineStarts, int64_t lineNumber,
                                    int64_t column) const {
    // Lines count from 1; the char counts the bytes of the line from 0 on
    // the first line and from 1 on the later ones.
    const std::size_t line =
        static_cast<std::size_t>(std::min<int64_t>(lineNumber, int64_t(lineStarts.size()))) - 1;
    const std::size_t start = lineStarts[line];
    std::size_t end = line + 1 < lineStarts.size() ? lineStarts[line + 1] - 1 : text_.size();
    while (end > start && text_[end - 1] == '\r') {
        --end;
    }
    // On a later line that begins at offset 10, char 7 is byte 6 of the line and offset 16; on the
    // first line, char 7 is offset 7. The next step keeps the place between the line's start and
    // its end, whatever the column says.
    const int64_t byte = column - (line == 0 ? 0 : 1);
    std::size_t at = std::min(end, start + static_cast<std::size_t>(std::max<int64_t>(0, byte)));
    // The reader notices a mistake at the end of what it has read: a place
    // on a blank or at the line's end means the piece before.
    if ((at >= text_.size() || isBlank(text_[at])) && at > start && !isBlank(text_[at - 1])) {
        --at;
    }
    // The fallback is a single byte, or an empty span at the end of the text. It stands when no
    // token covers the place, as in a text too large for tokens.
    TextSpan span{at, std::min(text_.size(), at + 1)};
    const std::size_t token = tokenAt(at);
    // tokenAt also returns a token that ends right at the place; such a token does not cover it
    // and must not widen the span.
    if (token != SIZE_MAX && at < tokens_[token].end) {
        const ScoreToken& t = tokens_[token];
        if (t.kind == Kind::other) {
            // Unknown characters side by side are one piece, but each has
            // a message of its own: the character at the place.
            std::size_t begin = at;
            // Steps back over UTF-8 continuation bytes (10xxxxxx) to the byte that starts the
            // character. Three steps at most are enough, since a character has no more than four
            // bytes, and the token's begin is not passed.
            while (begin > t.begin && begin + 3 > at &&
                   (static_cast<unsigned char>(text_[begin]) & 0xC0) == 0x80) {
                --begin;
            }
            const std::size_t end = begin + utf8Length(text_, begin);
            // If the character found does not reach the place, the one-byte span is kept, so the
            // result still holds the place.
            span = end > at ? TextSpan{begin, std::min<std::size_t>(end, t.end)} : span;
        } else if (t.kind != Kind::comment && t.kind != Kind::lineComment &&
                   t.kind != Kind::ignored) {
            // Comments and skipped text may be long: only their place.
            span = {t.begin, t.end};
        }
    }
    return span;
}

// Each Message points into conversion_.diagnostics, so the result must not be used after this
// object is gone. A span known from the source is preferred to a line and char, and a diagnostic
// with neither stays unplaced.
std::vector<ScoreAnalysis::Message> ScoreAnalysis::messages() const {
    std::vector<std::size_t> lineStarts{0};
    for (std::size_t i = 0; i < text_.size(); ++i) {
        if (text_[i] == '\n') {
            lineStarts.push_back(i + 1);
        }
    }
    const TextPlaces places(text_);
    std::vector<Message> result;
    for (const Diagnostic& d : conversion_.diagnostics) {
        Message m;
        m.diagnostic = &d;
        if (d.source.end > d.source.begin) {
            // The note or tag at fault, which the reader often notices only
            // at the piece after it.
            m.placed = true;
            m.span = {static_cast<std::size_t>(places.at(d.source.begin).offset),
                      static_cast<std::size_t>(places.endOffset(d.source.end))};
            // The end is limited first and then the begin against it, so that the span lies inside
            // the text and is never reversed.
            m.span.end = std::min(m.span.end, text_.size());
            m.span.begin = std::min(m.span.begin, m.span.end);
        } else if (d.line > 0) {
            m.placed = true;
            m.span = spanOfPlace(lineStarts, d.line, d.column);
        }
        // A hint line that names a place ("... at line 3, char 7: ...", the
        // bracket still open, the note meant) points there.
        std::size_t from = 0;
        while (from < d.hint.size()) {
            std::size_t lineEnd = d.hint.find('\n', from);
            // The last hint line has no line feed and ends with the hint; from then becomes one
            // more than the size, which ends the loop.
            lineEnd = lineEnd == std::string::npos ? d.hint.size() : lineEnd;
            const std::string hintLine = d.hint.substr(from, lineEnd - from);
            from = lineEnd + 1;
            const std::size_t at = hintLine.find("line ");
            if (at == std::string::npos) {
                continue;
            }
            char* after = nullptr;
            const long line = std::strtol(hintLine.c_str() + at + 5, &after, 10);
            // strtol gives 0 when no digits follow "line ", so ordinary prose with that word is
            // passed over here as well. Only the first "line " of each hint line is tried.
            if (line <= 0 || std::string(after).compare(0, 7, ", char ") != 0) {
                continue;
            }
            const long column = std::strtol(after + 7, nullptr, 10);
            // A hint names a note or tag by a place inside it: the word
            // around that place, up to blanks and brackets.
            const TextSpan place = spanOfPlace(lineStarts, line, column);
            // Starts empty at the piece's begin and grows both ways. A place inside "c/8" gives
            // all of "c/8", though the lexer splits it into several tokens. Where nothing can be
            // added, as at a bracket with a blank before it, the word stays empty and the piece
            // itself is used.
            TextSpan word{place.begin, place.begin};
            while (word.begin > 0 && !isBoundary(text_[word.begin - 1])) {
                --word.begin;
            }
            while (word.end < text_.size() && !isBoundary(text_[word.end])) {
                ++word.end;
            }
            m.related.push_back({word.end > word.begin ? word : place, hintLine});
        }
        // The bytes of one character that is no character of a score are
        // told about one by one: one message for the character.
        if (!result.empty() && m.placed && result.back().placed && d.hint.empty() &&
            result.back().span.begin == m.span.begin && result.back().span.end == m.span.end &&
            result.back().diagnostic->message == d.message &&
            result.back().diagnostic->severity == d.severity) {
            continue;
        }
        result.push_back(m);
    }
    return result;
}

// Walks the tokens once, with a stack of the blocks still open. A tag looks ahead for its
// arguments, but i does not jump over them. Tags and blocks are added in text order, which tagAt
// and sequenceAt depend on.
void ScoreAnalysis::findStructure() {
    std::vector<std::size_t> open; // indexes into blocks_
    // The token after which a "(" is the range of the last tag.
    std::size_t tagEnd = SIZE_MAX;
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
        const ScoreToken& t = tokens_[i];
        if (t.kind == Kind::tag) {
            TagUse use;
            use.token = i;
            std::size_t j = i + 1;
            // "\mark:2": a number after the name, ignored.
            if (j + 1 < tokens_.size() && tokens_[j].kind == Kind::symbol &&
                text_[tokens_[j].begin] == ':' && tokens_[j + 1].kind == Kind::number) {
                j += 2;
            }
            if (j < tokens_.size() && tokens_[j].kind == Kind::argOpen) {
                for (++j; j < tokens_.size() && tokens_[j].inArguments &&
                          tokens_[j].kind != Kind::argClose;
                     ++j) {
                    if (tokens_[j].kind == Kind::string || tokens_[j].kind == Kind::number) {
                        use.arguments.push_back(j);
                    }
                }
                // The argument list was never closed: j goes back to the last token that still
                // belongs to it, so that tagEnd is a token of the tag in either case.
                if (j >= tokens_.size() || tokens_[j].kind != Kind::argClose) {
                    --j;
                }
            } else {
                // j stands one past the tag here. For a bare tag this returns it to i; for
                // "\mark:2" it goes from i + 3 to i + 2, the number.
                --j;
            }
            tags_.push_back(use);
            tagEnd = j;
            continue;
        }
        if (t.kind == Kind::open) {
            Block b;
            b.openToken = i;
            // The end of the text is a provisional end, which stays if no closing bracket comes.
            b.span = {t.begin, text_.size()};
            if (t.bracket == '[') {
                b.kind = Block::Kind::sequence;
            } else if (t.bracket == '{') {
                b.kind = t.inSequence ? Block::Kind::chord : Block::Kind::segment;
            } else {
                b.kind = Block::Kind::range;
                // Only a "(" directly after the tag's last token is its range. The test i > 0 is
                // needed because for the first token i - 1 wraps to SIZE_MAX, the very value
                // tagEnd has before any tag.
                if (i > 0 && i - 1 == tagEnd && !tags_.empty()) {
                    b.owner = tags_.back().token;
                    // The size of blocks_ is the index this block gets when it is added below.
                    tags_.back().range = blocks_.size();
                }
            }
            open.push_back(blocks_.size());
            blocks_.push_back(b);
            continue;
        }
        if (t.kind == Kind::close) {
            // The bracket closes the innermost block it matches; a "]" ends
            // everything opened inside its sequence.
            const char want = t.bracket == ']' ? '[' : t.bracket == '}' ? '{' : '(';
            auto match = std::find_if(open.rbegin(), open.rend(), [&](std::size_t b) {
                return text_[tokens_[blocks_[b].openToken].begin] == want;
            });
            if (match != open.rend()) {
                // Turns the reverse iterator into an index from the bottom of the stack. With "["
                // and then "(" open, a "]" gives keep 0: both blocks end at the "]", but only the
                // "[" is marked closed. A closing bracket that matches nothing open changes
                // nothing.
                const std::size_t keep = static_cast<std::size_t>(open.rend() - match) - 1;
                for (std::size_t k = keep; k < open.size(); ++k) {
                    blocks_[open[k]].span.end = t.end;
                    blocks_[open[k]].closed = k == keep;
                }
                open.resize(keep);
            }
        }
    }
    // Motifs are gathered after the walk, when the tags have their arguments. A tag whose first
    // argument is not a string is left out.
    for (std::size_t k = 0; k < tags_.size(); ++k) {
        const std::string name = tagName(tags_[k]);
        if ((name == "\\motif" || name == "\\play") && !tags_[k].arguments.empty() &&
            tokens_[tags_[k].arguments[0]].kind == Kind::string) {
            const ScoreToken& s = tokens_[tags_[k].arguments[0]];
            MotifUse use;
            use.name = stringValue(tags_[k].arguments[0]);
            use.nameSpan = {s.begin + 1, s.end - 1};
            use.definition = name == "\\motif";
            use.tag = k;
            motifs_.push_back(use);
        }
    }
}

std::string ScoreAnalysis::tagName(const TagUse& tag) const {
    const ScoreToken& t = tokens_[tag.token];
    return text_.substr(t.begin, t.end - t.begin);
}

// A token that is no string, or is too short to hold two quotes, is returned as written.
std::string ScoreAnalysis::stringValue(std::size_t token) const {
    const ScoreToken& t = tokens_[token];
    if (t.kind != Kind::string || t.end - t.begin < 2) {
        return text_.substr(t.begin, t.end - t.begin);
    }
    return text_.substr(t.begin + 1, t.end - t.begin - 2);
}

const ScoreAnalysis::TagUse* ScoreAnalysis::tagAt(std::size_t offset) const {
    const std::size_t token = tokenAt(offset);
    if (token == SIZE_MAX) {
        return nullptr;
    }
    // The last tag that starts at or before the token and whose arguments
    // reach it.
    auto after = std::upper_bound(tags_.begin(), tags_.end(), token,
                                  [](std::size_t t, const TagUse& u) { return t < u.token; });
    if (after == tags_.begin()) {
        return nullptr;
    }
    const TagUse& use = *(after - 1);
    if (use.token == token) {
        return &use;
    }
    const ScoreToken& t = tokens_[token];
    if (t.inArguments) {
        // Everything from the tag up to the token has to be argument text or the symbol and number
        // that may follow the name. Anything else in between means that the arguments belong to
        // something other than this tag.
        for (std::size_t j = use.token + 1; j <= token; ++j) {
            if (!tokens_[j].inArguments && tokens_[j].kind != Kind::symbol &&
                tokens_[j].kind != Kind::number) {
                return nullptr;
            }
        }
        return &use;
    }
    return nullptr;
}

const ScoreAnalysis::Block* ScoreAnalysis::sequenceAt(std::size_t offset) const {
    const Block* found = nullptr;
    for (const Block& b : blocks_) {
        if (b.span.begin > offset) {
            break;
        }
        // Blocks are ordered by their opening bracket, so the last match is the innermost. The end
        // of an unclosed sequence still counts as inside: in "[ c" offset 3 is in the sequence,
        // while in "[ c ]" offset 5 is not.
        if (b.kind == Block::Kind::sequence && offset < b.span.end + (b.closed ? 0 : 1)) {
            found = &b;
        }
    }
    return found;
}

// Joins the notes paired from each track with the places they came from, using the note's number
// as index into the track's sources. Notes without a source, or with an empty one, are left out.
void ScoreAnalysis::findNotes() {
    const Midi& midi = conversion_.midi;
    const TextPlaces places(text_);
    for (std::size_t track = 0; track < midi.size(); ++track) {
        if (track >= conversion_.noteSources.size()) {
            break;
        }
        const std::vector<SourceSpan>& sources = conversion_.noteSources[track];
        for (const PairedNote& n : trackNotes(midi[track], track)) {
            if (n.number >= sources.size() || sources[n.number].end <= sources[n.number].begin) {
                continue;
            }
            PlayedNote p;
            p.span = {static_cast<std::size_t>(places.at(sources[n.number].begin).offset),
                      static_cast<std::size_t>(places.endOffset(sources[n.number].end))};
            p.note = n;
            notes_.push_back(p);
        }
    }
    // The order by text serves the binary searches of noteAt, notesFrom and notesIn; the order by
    // tick within one place puts the earliest playing first, and that is the one kept below.
    std::stable_sort(notes_.begin(), notes_.end(), [](const PlayedNote& a, const PlayedNote& b) {
        return a.span.begin != b.span.begin ? a.span.begin < b.span.begin
                                            : a.note.onTick < b.note.onTick;
    });
    // A text played again by a repeat or a motif: its first note, counted.
    std::vector<PlayedNote> first;
    for (const PlayedNote& p : notes_) {
        if (!first.empty() && first.back().span.begin == p.span.begin &&
            first.back().note.key == p.note.key) {
            // A note played from the same text at ticks 0 and 1920 becomes one entry with onTick 0
            // and plays 2. The key is compared too, so that the different notes of a chord symbol
            // stay apart.
            ++first.back().plays;
        } else {
            first.push_back(p);
        }
    }
    notes_ = std::move(first);
    for (std::size_t track = 0; track < midi.size(); ++track) {
        uint64_t now = 0;
        for (const TrackEvent e : midi[track]) {
            now += e.delay;
            const MidiMetaEvent* meta = e.meta();
            if (const auto meter = meta ? TimeSignature::from(*meta) : std::nullopt) {
                // The limit on the power keeps the shifts in barBeat within the width of their
                // types, and a numerator of 0 would give a bar without length.
                if (meter->denominatorPower <= 16 && meter->numerator > 0) {
                    meters_.push_back({now, meter->numerator, meter->denominatorPower});
                }
            }
        }
    }
    // Brings the meters of all tracks into one timeline. barBeat subtracts ticks without sign and
    // needs them ascending; of several at the same tick the last one counts.
    std::stable_sort(meters_.begin(), meters_.end(),
                     [](const Meter& a, const Meter& b) { return a.tick < b.tick; });
}

// The end is exclusive here, unlike in tokenAt. Of several notes that begin at the same place, the
// last in the list is returned; notesFrom gives all of them.
const ScoreAnalysis::PlayedNote* ScoreAnalysis::noteAt(std::size_t offset) const {
    auto after =
        std::upper_bound(notes_.begin(), notes_.end(), offset,
                         [](std::size_t o, const PlayedNote& p) { return o < p.span.begin; });
    while (after != notes_.begin()) {
        --after;
        if (offset < after->span.end) {
            return &*after;
        }
        // Notes do not nest: the nearest one before is the only candidate.
        break;
    }
    return nullptr;
}

std::vector<ScoreAnalysis::PlayedNote> ScoreAnalysis::notesFrom(std::size_t begin) const {
    const auto first =
        std::lower_bound(notes_.begin(), notes_.end(), begin,
                         [](const PlayedNote& p, std::size_t o) { return p.span.begin < o; });
    const auto last =
        std::upper_bound(first, notes_.end(), begin,
                         [](std::size_t o, const PlayedNote& p) { return o < p.span.begin; });
    return std::vector<PlayedNote>(first, last);
}

// A note that begins before begin is not included, even when its text reaches into the range.
std::vector<ScoreAnalysis::PlayedNote> ScoreAnalysis::notesIn(std::size_t begin, std::size_t end,
                                                              std::size_t limit) const {
    auto from =
        std::lower_bound(notes_.begin(), notes_.end(), begin,
                         [](const PlayedNote& p, std::size_t o) { return p.span.begin < o; });
    std::vector<PlayedNote> result;
    for (; from != notes_.end() && from->span.begin < end && result.size() < limit; ++from) {
        result.push_back(*from);
    }
    return result;
}

// Carries multiplier, divisor and dots from note to note as the tokens are read. In "[ c/8 d e*3/8
// ]" c is 1/8, d takes over 1/8 and e is 3/8.
void ScoreAnalysis::findLengths() {
    lengths_.assign(tokens_.size(), Length{});
    uint64_t multiplier = 1;
    uint64_t divisor = 4;
    unsigned dots = 0;
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
        const ScoreToken& t = tokens_[i];
        if (t.kind == Kind::open && t.bracket == '[') {
            // Every sequence starts with a quarter note.
            multiplier = 1;
            divisor = 4;
            dots = 0;
            continue;
        }
        // Words outside a sequence or among a tag's arguments keep the 0/0 they were given above
        // and leave the carried length alone.
        if (t.kind != Kind::word || !t.inSequence || t.inArguments) {
            continue;
        }
        bool hasMultiplier = false;
        bool hasDivisor = false;
        uint64_t m = 1;
        uint64_t d = 4;
        unsigned writtenDots = 0;
        std::size_t j = i + 1;
        auto symbolAt = [&](std::size_t k, char c) {
            return k < tokens_.size() && tokens_[k].kind == Kind::symbol &&
                   text_[tokens_[k].begin] == c && !tokens_[k].inArguments;
        };
        auto numberAt = [&](std::size_t k) {
            return k < tokens_.size() && tokens_[k].kind == Kind::number && !tokens_[k].inArguments;
        };
        // The parts of a note are taken in a fixed order: accidentals, a number with or without a
        // sign, "*" and its number, "/" and its number, dots. The first two do not affect the
        // length and are only stepped over.
        while (symbolAt(j, '#') || symbolAt(j, '&')) {
            ++j;
        }
        if ((symbolAt(j, '+') || symbolAt(j, '-')) && numberAt(j + 1)) {
            j += 2;
        } else if (numberAt(j)) {
            ++j;
        }
        if (symbolAt(j, '*') && numberAt(j + 1)) {
            hasMultiplier = true;
            m = numberOf(text_, tokens_[j + 1]);
            j += 2;
        }
        if (symbolAt(j, '/') && numberAt(j + 1)) {
            hasDivisor = true;
            d = numberOf(text_, tokens_[j + 1]);
            j += 2;
        }
        while (symbolAt(j, '.')) {
            ++writtenDots;
            ++j;
        }
        // A written divisor replaces the whole length: after "c*3/8", "d/8" is 1/8 again, and
        // earlier dots are gone. A multiplier alone counts whole notes, so "c*2" is 2/1. Dots
        // alone keep the carried fraction and change only the dots.
        if (hasDivisor) {
            multiplier = hasMultiplier ? m : 1;
            divisor = d;
            dots = writtenDots;
        } else if (hasMultiplier) {
            multiplier = m;
            divisor = 1;
            dots = writtenDots;
        } else if (writtenDots > 0) {
            dots = writtenDots;
        }
        Length length;
        // One dot makes the length 3/2 of itself, two or more make it 7/4. With multiplier 1,
        // divisor 8 and one dot, this gives 3 over 16.
        const uint64_t dotFactor = dots == 0 ? 1 : dots == 1 ? 3 : 7;
        length.numerator = multiplier * dotFactor;
        length.denominator = divisor * (dots == 0 ? 1 : dots == 1 ? 2 : 4);
        // A divisor of 0 gives 0/0, the same as for a token that is no note.
        if (length.denominator == 0) {
            length.numerator = 0;
        } else {
            const uint64_t g = std::gcd(length.numerator, length.denominator);
            if (g > 1) {
                length.numerator /= g;
                length.denominator /= g;
            }
        }
        lengths_[i] = length;
        // The loop's own ++i then goes on with the first token after the note. j is at least i +
        // 1, so the index never moves back.
        i = j - 1;
    }
}

ScoreAnalysis::Length ScoreAnalysis::writtenLength(std::size_t token) const {
    return token < lengths_.size() ? lengths_[token] : Length{};
}

// Counts whole bars from one meter change to the next, then from the last change to the tick,
// starting in 4/4. With 480 ticks to the quarter and a change to 3/4 at tick 2880, bar 1 takes
// 1920 ticks, the cut-off bar 2 ends at 2880 and bar 3 starts there; tick 3360 is bar 3, beat 2.
ScoreAnalysis::BarBeat ScoreAnalysis::barBeat(uint64_t tick) const {
    const uint64_t division = conversion_.midi.division();
    uint64_t bar = 1;
    uint64_t barStart = 0;
    unsigned numerator = 4;
    unsigned power = 2;
    // Reads numerator and power at each call, so its result follows the meter as the loop goes on.
    // The minimum of 1 keeps the divisions below from dividing by zero.
    auto barTicks = [&] { return std::max<uint64_t>(1, division * 4 * numerator >> power); };
    for (const Meter& m : meters_) {
        if (m.tick > tick) {
            break;
        }
        // The stretch up to this change is measured in the meter before it, so numerator and power
        // may be replaced only after barStart has moved.
        const uint64_t bars = (m.tick - barStart) / barTicks();
        bar += bars;
        barStart += bars * barTicks();
        if (barStart < m.tick) {
            // A meter that changes inside a bar starts a new one.
            ++bar;
            barStart = m.tick;
        }
        numerator = m.numerator;
        power = m.denominatorPower;
    }
    BarBeat result;
    const uint64_t bars = (tick - barStart) / barTicks();
    result.bar = bar + bars;
    const uint64_t within = tick - barStart - bars * barTicks();
    // A beat is the note value of the meter's denominator: in 6/8 with 480 ticks to the quarter it
    // has 240 ticks, and 720 ticks into the bar is beat 4.
    const double beatTicks = std::max(1.0, double(division * 4) / double(uint64_t(1) << power));
    result.beat = 1 + double(within) / beatTicks;
    return result;
}
