#include "format/Formatter.h"

#include "format/ScoreLexer.h"
#include "reader/ScoreCharacters.h"

#include <algorithm>
#include <vector>

namespace {

using Kind = ScoreToken::Kind;

// The deepest level of indentation.
constexpr std::size_t kMaxIndentDepth = 32;

using score_chars::isDigit;
using score_chars::isNameChar;
using score_chars::isTagChar;

// Where a note's parts stand after its name: accidentals, the octave (with
// its sign), "*" multiplier, "/" divisor, dots, in this order.
enum class NotePart {
    none,
    name,
    accidentals,
    sign,
    octave,
    star,
    multiplier,
    slash,
    divisor,
    dots
};

class Layout {
public:
    Layout(const std::string& text, std::size_t begin, std::size_t end,
           const FormatOptions& options)
        : text_(text), tokens_(lexScore(text)), begin_(begin), end_(end), options_(options) {
        const std::size_t lineEnd = text.find('\n');
        newline_ = lineEnd != std::string::npos && lineEnd > 0 && text[lineEnd - 1] == '\r' ? "\r\n"
                                                                                            : "\n";
    }

    std::string run() {
        if (tokens_.empty() && text_.size() >= UINT32_MAX) {
            return text_;
        }
        computeSeparators();
        std::size_t previousEnd = 0;
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            const ScoreToken& t = tokens_[i];
            if (formats(i) && t.kind != Kind::ignored) {
                placeCanonically(i);
            } else {
                putText(previousEnd, t.begin);
            }
            appendToken(t);
            if (t.kind == Kind::open) {
                ++depth_;
            } else if (t.kind == Kind::close && depth_ > 0) {
                --depth_;
            }
            previousEnd = t.end;
        }
        // Text after a Ctrl-Z, and a comment left open at the end, get no
        // line end: both would take it in.
        const bool closed = tokens_.empty() ||
                            (tokens_.back().kind != Kind::ignored &&
                             (tokens_.back().kind != Kind::comment || endsComment(tokens_.back())));
        if (closed && end_ >= text_.size()) {
            if (!out_.empty()) {
                newLine(0);
            }
        } else {
            putText(previousEnd, text_.size());
        }
        return out_;
    }

private:
    bool endsComment(const ScoreToken& t) const {
        return t.end - t.begin >= 4 && text_.compare(t.end - 2, 2, "*)") == 0;
    }

    bool formats(std::size_t i) const {
        return tokens_[i].begin >= begin_ && tokens_[i].begin < end_;
    }

    std::size_t lineEnds(std::size_t i) const {
        const std::size_t from = i == 0 ? 0 : tokens_[i - 1].end;
        return static_cast<std::size_t>(
            std::count(text_.begin() + from, text_.begin() + tokens_[i].begin, '\n'));
    }

    // Whether the piece that follows last may be written right after it
    // without the converter reading the two as one.
    bool canJoin(const ScoreToken& before, const ScoreToken& after) const {
        const char a = text_[before.end - 1];
        const char b = text_[after.begin];
        if (before.kind == Kind::tag && isTagChar(b)) {
            return false;
        }
        if ((isNameChar(a) && isNameChar(b)) || (isDigit(a) && isDigit(b)) ||
            (a == '.' && isDigit(b)) || (a == '(' && b == '*') || (a == '"' && b == '"') ||
            a == '\\' || before.kind == Kind::lineComment || after.kind == Kind::comment ||
            before.kind == Kind::comment) {
            return false;
        }
        return true;
    }

    // The blank (or none) that goes before each piece on its line.
    void computeSeparators() {
        space_.assign(tokens_.size(), true);
        NotePart part = NotePart::none;
        for (std::size_t i = 1; i < tokens_.size(); ++i) {
            const ScoreToken& a = tokens_[i - 1];
            const ScoreToken& b = tokens_[i];
            const bool sameLine = lineEnds(i) == 0;
            bool space = true;
            const NotePart nextPart = continueNote(part, i, sameLine);
            if (a.kind == Kind::other || b.kind == Kind::other) {
                space = a.end != b.begin;
            } else if (nextPart != NotePart::none) {
                space = false;
            } else if (a.inArguments) {
                space = a.kind == Kind::comma;
            } else if (b.kind == Kind::argOpen || b.kind == Kind::comma) {
                space = false;
            } else if (a.kind == Kind::tag && b.kind == Kind::symbol && text_[b.begin] == ':') {
                space = false;
            } else if (a.kind == Kind::symbol && text_[a.begin] == ':' && i >= 2 &&
                       tokens_[i - 2].kind == Kind::tag) {
                space = false;
            } else if (b.kind == Kind::open && b.bracket == '(' &&
                       (a.kind == Kind::tag || a.kind == Kind::argClose ||
                        (a.kind == Kind::number && i >= 3 && tokens_[i - 3].kind == Kind::tag))) {
                space = false;
            } else if (a.kind == Kind::open && a.bracket == '{' && a.inSequence) {
                space = false;
            } else if (b.kind == Kind::close && b.bracket == '}' && b.inSequence) {
                space = false;
            }
            part = nextPart;
            if (b.kind == Kind::word && b.inSequence && !b.inArguments) {
                part = NotePart::name;
            } else if (b.kind == Kind::string && b.inSequence && !b.inArguments) {
                // A chord symbol takes a length as a note does, but no
                // accidentals or octave.
                part = NotePart::octave;
            }
            space_[i] = space || !canJoin(a, b);
        }
    }

    // The part of a note that piece i is, when it continues the note before
    // it on the same line; none otherwise.
    NotePart continueNote(NotePart part, std::size_t i, bool sameLine) const {
        const ScoreToken& t = tokens_[i];
        if (part == NotePart::none || !sameLine || t.inArguments) {
            return NotePart::none;
        }
        const char c = text_[t.begin];
        const bool symbol = t.kind == Kind::symbol;
        const bool number = t.kind == Kind::number;
        const bool numberNext =
            i + 1 < tokens_.size() && tokens_[i + 1].kind == Kind::number && lineEnds(i + 1) == 0;
        switch (part) {
        case NotePart::name:
        case NotePart::accidentals:
            if (symbol && (c == '#' || c == '&')) {
                return NotePart::accidentals;
            }
            if (symbol && (c == '+' || c == '-') && numberNext) {
                return NotePart::sign;
            }
            if (number) {
                return NotePart::octave;
            }
            break;
        case NotePart::sign:
            return number ? NotePart::octave : NotePart::none;
        case NotePart::star:
            return number ? NotePart::multiplier : NotePart::none;
        case NotePart::slash:
            return number ? NotePart::divisor : NotePart::none;
        default:
            break;
        }
        if (!symbol) {
            return NotePart::none;
        }
        if (c == '*' && part <= NotePart::octave) {
            return NotePart::star;
        }
        if (c == '/' && part <= NotePart::multiplier) {
            return NotePart::slash;
        }
        if (c == '.' && part != NotePart::star && part != NotePart::slash) {
            return NotePart::dots;
        }
        return NotePart::none;
    }

    void newLine(std::size_t blankLines) {
        while (out_.size() > tokenEnd_ && (out_.back() == ' ' || out_.back() == '\t')) {
            out_.pop_back();
        }
        column_ = 0; // the blanks just removed were at the end of a line
        for (std::size_t n = 0; n <= blankLines; ++n) {
            put(newline_);
        }
    }

    // The indentation of a line that begins with piece i: the brackets
    // open before it, less those it and the pieces after it close first.
    void indent(std::size_t i) {
        std::size_t depth = depth_;
        for (std::size_t j = i; j < tokens_.size() && depth > 0; ++j) {
            if (tokens_[j].kind != Kind::close || (j > i && lineEnds(j) != 0)) {
                break;
            }
            --depth;
        }
        // Brackets nested past any real score are indented as the deepest
        // level: the text stays about as long as it was.
        put(std::string(std::min(depth, kMaxIndentDepth) * options_.indentWidth, ' '));
        lineStartColumn_ = column_;
    }

    static std::size_t width(const char* from, const char* to) {
        std::size_t n = 0;
        for (const char* p = from; p < to; ++p) {
            n += (static_cast<unsigned char>(*p) & 0xC0) != 0x80 ? 1 : 0;
        }
        return n;
    }

    // Appends text, following the column where the output stands.
    void put(const char* from, const char* to) {
        out_.append(from, to);
        const char* lastEnd = nullptr;
        for (const char* p = from; p < to; ++p) {
            lastEnd = *p == '\n' ? p : lastEnd;
        }
        column_ = lastEnd ? width(lastEnd + 1, to) : column_ + width(from, to);
    }
    void put(const std::string& s) { put(s.data(), s.data() + s.size()); }
    void putText(std::size_t from, std::size_t to) { put(text_.data() + from, text_.data() + to); }

    // The width of the text from piece i on this line up to the next bar
    // line (included), as it will be written.
    std::size_t barWidth(std::size_t i) const {
        std::size_t width = 0;
        for (std::size_t j = i; j < tokens_.size(); ++j) {
            if (j > i && (lineEnds(j) != 0 || tokens_[j].kind == Kind::ignored)) {
                break;
            }
            width += space_[j] ? 1 : 0;
            const ScoreToken& t = tokens_[j];
            const char* from = text_.data() + t.begin;
            const char* to = text_.data() + t.end;
            const char* stop = std::find(from, to, '\n');
            width += Layout::width(from, stop);
            if (stop < to || t.kind == Kind::bar) {
                break;
            }
        }
        return width;
    }

    void placeCanonically(std::size_t i) {
        if (i == 0) {
            return;
        }
        const std::size_t ends = lineEnds(i);
        if (ends > 0) {
            newLine(ends > 1 ? 1 : 0);
            indent(i);
            return;
        }
        if (tokens_[i - 1].kind == Kind::bar && tokens_[i].kind != Kind::close) {
            if (column_ > lineStartColumn_ && column_ + barWidth(i) > options_.lineWidth) {
                newLine(0);
                indent(i);
                return;
            }
        }
        if (space_[i]) {
            put(" ");
        }
    }

    void appendToken(const ScoreToken& t) {
        std::size_t end = t.end;
        if (t.kind == Kind::lineComment) {
            while (end > t.begin + 1 && (text_[end - 1] == ' ' || text_[end - 1] == '\t')) {
                --end;
            }
        }
        const char* from = text_.data() + t.begin;
        if (std::find(from, text_.data() + end, '\n') != text_.data() + end) {
            lineStartColumn_ = 0;
        }
        putText(t.begin, end);
        tokenEnd_ = out_.size();
    }

    const std::string& text_;
    std::vector<ScoreToken> tokens_;
    std::size_t begin_;
    std::size_t end_;
    FormatOptions options_;
    std::string newline_;
    std::vector<bool> space_;
    std::string out_;
    std::size_t depth_ = 0;
    std::size_t tokenEnd_ = 0;        // where the text of the last piece ends in out_
    std::size_t column_ = 0;          // of the output's last line
    std::size_t lineStartColumn_ = 0; // where the text of that line begins
};

} // namespace

std::string formatScore(const std::string& text, const FormatOptions& options) {
    return Layout(text, 0, text.size() + 1, options).run();
}

std::string formatScoreRange(const std::string& text, std::size_t begin, std::size_t end,
                             const FormatOptions& options) {
    return Layout(text, begin, end, options).run();
}
