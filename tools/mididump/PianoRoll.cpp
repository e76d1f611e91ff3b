#include "tools/mididump/PianoRoll.h"

#include "base/Format.h"
#include "midi/MetaText.h"
#include "midi/NotePairing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double rightMargin = 12;
constexpr double minRollWidth = 240;
constexpr double titleHeight = 24;
constexpr double barNumberHeight = 12;
constexpr double legendLine = 14;
// Bar lines closer than this are not drawn: they would only grey the roll.
constexpr double minBarSpacing = 3;
// Bar numbers at least this far apart.
constexpr double minBarNumberSpacing = 24;
// A file claiming 0 ticks per quarter note is drawn as if it had this many.
constexpr uint16_t fallbackDivision = 480;

const char* const noteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

bool isBlackKey(int key) {
    const int k = key % 12;
    return k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
}

// Middle C, key 60, is C4.
std::string keyName(int key) {
    return formatText("%s%d", noteNames[key % 12], key / 12 - 1);
}

// A text of a meta event as XML character data (see readableText).
std::string xmlText(const std::vector<unsigned char>& b) {
    std::string s;
    for (const char c : readableText(b)) {
        switch (c) {
        case '&':
            s += "&amp;";
            break;
        case '<':
            s += "&lt;";
            break;
        case '>':
            s += "&gt;";
            break;
        case '"':
            s += "&quot;";
            break;
        default:
            s += c;
        }
    }
    return s;
}

// The text of the first meta event of the type in a track, or "".
std::string firstText(const MidiTrackChunk& t, unsigned char type) {
    for (const auto& e : t) {
        if (isMidiMetaEvent(*e, type)) {
            return xmlText(asMidiMetaEvent(*e)->bytes());
        }
    }
    return std::string();
}

std::string trackName(const MidiTrackChunk& t) {
    return firstText(t, MidiMetaEvent::typeTrackName);
}

// Track colours: hues a golden angle apart, so neighbouring tracks differ
// clearly however many there are.
std::string trackColour(size_t track) {
    const double hue = std::fmod(210.0 + 137.508 * static_cast<double>(track), 360.0);
    const double s = 0.65;
    const double l = 0.42;
    const double c = (1 - std::fabs(2 * l - 1)) * s;
    const double h = hue / 60.0;
    const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(h)) {
    case 0:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    default:
        r = c, b = x;
        break;
    }
    const double m = l - c / 2;
    const auto byte = [m](double v) { return static_cast<unsigned>(std::lround((v + m) * 255)); };
    return formatText("#%02x%02x%02x", byte(r), byte(g), byte(b));
}

struct Meter {
    uint64_t tick;
    unsigned numerator;
    unsigned power; // the denominator is 2^power
};

// The time signatures of all tracks in the order of time; the file begins in
// 4/4. Signatures the lint would reject are passed over.
std::vector<Meter> meters(const Midi& m) {
    std::vector<Meter> result{{0, 4, 2}};
    for (const auto& t : m) {
        uint64_t now = 0;
        for (const auto& e : *t) {
            now += e->delay().value();
            const MidiMetaEvent* meta = asMidiMetaEvent(*e);
            const auto time = meta ? TimeSignature::from(*meta) : std::nullopt;
            if (time && time->numerator > 0 && time->denominatorPower <= 31) {
                result.push_back({now, time->numerator, time->denominatorPower});
            }
        }
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const Meter& a, const Meter& b) { return a.tick < b.tick; });
    return result;
}

class Roll {
public:
    explicit Roll(const Midi& m) : midi_(m) {
        division_ = m.division() == 0 ? fallbackDivision : m.division();
        for (const auto& t : m) {
            notes_.push_back(trackNotes(*t, notes_.size()));
            uint64_t end = 0;
            for (const auto& e : *t) {
                end += e->delay().value();
            }
            endTick_ = std::max(endTick_, end);
            for (const PairedNote& n : notes_.back()) {
                lowest_ = std::min(lowest_, static_cast<int>(n.key));
                highest_ = std::max(highest_, static_cast<int>(n.key));
                ++noteCount_;
            }
        }
        if (noteCount_ == 0) {
            lowest_ = 60;
            highest_ = 71;
        }
        if (endTick_ == 0) {
            endTick_ = 4u * division_;
        }
        scale_ = pianoRollPixelsPerQuarter / division_;
        if (static_cast<double>(endTick_) * scale_ > pianoRollMaxWidth) {
            scale_ = pianoRollMaxWidth / static_cast<double>(endTick_);
        }
        rollWidth_ = std::max(static_cast<double>(endTick_) * scale_, minRollWidth);
        // The score's title: the first track name of the file (in a format 1
        // file often that of the first track after the tempo track).
        for (const auto& t : m) {
            title_ = trackName(*t);
            if (!title_.empty()) {
                break;
            }
        }
        top_ = 8 + (title_.empty() ? 0 : titleHeight) + barNumberHeight;
        rollHeight_ = (highest_ - lowest_ + 1) * pianoRollRowHeight;
    }

    std::string svg() {
        size_t legendLines = 0;
        for (const std::vector<PairedNote>& t : notes_) {
            legendLines += t.empty() ? 0 : 1;
        }
        const double width = std::ceil(pianoRollLeft + rollWidth_ + rightMargin);
        const double height =
            std::ceil(top_ + rollHeight_ + 8 + static_cast<double>(legendLines) * legendLine + 4);
        out_.reserve(noteCount_ * 260 + 4096);
        out_ += formatText("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" "
                           "height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" "
                           "data-scale=\"%.9g\" data-top=\"%.3f\" data-lowest-key=\"%d\" "
                           "data-highest-key=\"%d\" data-division=\"%u\">\n",
                           width, height, width, height, scale_, top_, lowest_, highest_,
                           midi_.division());
        out_ +=
            formatText("<rect width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\"/>\n", width, height);
        if (!title_.empty()) {
            out_ += formatText("<text x=\"%.3f\" y=\"%.3f\" font-size=\"14\" "
                               "font-weight=\"bold\">",
                               pianoRollLeft, 8 + titleHeight - 8) +
                    title_ + "</text>\n";
        }
        keys();
        bars();
        out_ += formatText("<rect x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\" "
                           "fill=\"none\" stroke=\"#808080\" stroke-width=\"1\"/>\n",
                           pianoRollLeft, top_, rollWidth_, rollHeight_);
        for (size_t t = 0; t < notes_.size(); ++t) {
            drawTrack(t);
        }
        if (noteCount_ == 0) {
            out_ += formatText("<text x=\"%.3f\" y=\"%.3f\" font-size=\"12\" fill=\"#808080\" "
                               "text-anchor=\"middle\">no notes</text>\n",
                               pianoRollLeft + rollWidth_ / 2, top_ + rollHeight_ / 2 + 4);
        }
        legend();
        out_ += "</svg>\n";
        return std::move(out_);
    }

private:
    double rowY(int key) const { return top_ + (highest_ - key) * pianoRollRowHeight; }
    double tickX(double tick) const { return pianoRollLeft + tick * scale_; }

    // Shaded rows for the black keys, a line below every C with its name.
    void keys() {
        out_ += "<g class=\"keys\">\n";
        for (int key = lowest_; key <= highest_; ++key) {
            if (isBlackKey(key)) {
                out_ += formatText("<rect x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\" "
                                   "fill=\"#ececec\"/>\n",
                                   pianoRollLeft, rowY(key), rollWidth_, pianoRollRowHeight);
            }
        }
        bool labelled = false;
        for (int key = lowest_; key <= highest_; ++key) {
            if (key % 12 == 0 && key > lowest_) {
                const double y = rowY(key) + pianoRollRowHeight;
                out_ += formatText("<line x1=\"%.3f\" y1=\"%.3f\" x2=\"%.3f\" y2=\"%.3f\" "
                                   "stroke=\"#a0a0a0\" stroke-width=\"1\"/>\n",
                                   pianoRollLeft, y, pianoRollLeft + rollWidth_, y);
            }
            // Every C is named; a roll without one names its lowest key.
            if (key % 12 == 0 || (key == highest_ && !labelled)) {
                const int named = key % 12 == 0 ? key : lowest_;
                out_ += formatText("<text x=\"%.3f\" y=\"%.3f\" font-size=\"9\" "
                                   "text-anchor=\"end\">%s</text>\n",
                                   pianoRollLeft - 4, rowY(named) + pianoRollRowHeight - 1,
                                   keyName(named).c_str());
                labelled = true;
            }
        }
        out_ += "</g>\n";
    }

    // A line at the start of every bar, numbered from 1 where there is room.
    void bars() {
        out_ += "<g class=\"bars\" stroke=\"#c8c8c8\" stroke-width=\"1\">\n";
        std::string numbers;
        const std::vector<Meter> ms = meters(midi_);
        double bar = 1;
        double lastNumberX = -minBarNumberSpacing;
        for (size_t i = 0; i < ms.size(); ++i) {
            const double begin = static_cast<double>(ms[i].tick);
            const double end =
                i + 1 < ms.size() ? static_cast<double>(ms[i + 1].tick) : rollWidth_ / scale_;
            if (end <= begin) {
                continue; // replaced by a signature at the same tick, or past the end
            }
            const double barTicks =
                ms[i].numerator * 4.0 * division_ / std::ldexp(1.0, static_cast<int>(ms[i].power));
            if (barTicks * scale_ < minBarSpacing) {
                bar += std::ceil((end - begin) / barTicks);
                continue;
            }
            for (double k = 0; begin + k * barTicks < end; ++k) {
                const double tick = begin + k * barTicks;
                const double x = tickX(tick);
                out_ += formatText("<line x1=\"%.3f\" y1=\"%.3f\" x2=\"%.3f\" y2=\"%.3f\"/>\n", x,
                                   top_, x, top_ + rollHeight_);
                if (x - lastNumberX >= minBarNumberSpacing) {
                    numbers += formatText("<text x=\"%.3f\" y=\"%.3f\">%.0f</text>\n", x + 2,
                                          top_ - 3, bar);
                    lastNumberX = x;
                }
                ++bar;
            }
        }
        out_ += "</g>\n<g class=\"bar-numbers\" font-size=\"8\" fill=\"#606060\">\n";
        out_ += numbers;
        out_ += "</g>\n";
    }

    void drawTrack(size_t track) {
        const std::vector<PairedNote>& t = notes_[track];
        if (t.empty()) {
            return;
        }
        const std::string colour = trackColour(track);
        out_ += formatText("<g class=\"track\" data-track=\"%zu\" fill=\"%s\" stroke=\"%s\" "
                           "stroke-width=\"0.5\">\n",
                           track, colour.c_str(), colour.c_str());
        for (const PairedNote& n : t) {
            const double width = std::max(static_cast<double>(n.offTick - n.onTick) * scale_, 1.0);
            const double opacity = 0.15 + 0.85 * n.velocity / 127.0;
            out_ += formatText(
                "<rect x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\" "
                "fill-opacity=\"%.3f\" data-track=\"%zu\" data-channel=\"%u\" data-key=\"%u\" "
                "data-velocity=\"%u\" data-start=\"%llu\" data-end=\"%llu\"%s>"
                "<title>%s ch %u vel %u, ticks %llu-%llu%s</title></rect>\n",
                tickX(static_cast<double>(n.onTick)), rowY(n.key), width, pianoRollRowHeight,
                opacity, track, n.channel, n.key, n.velocity,
                static_cast<unsigned long long>(n.onTick),
                static_cast<unsigned long long>(n.offTick),
                n.ended ? "" : " data-unended=\"true\" stroke-dasharray=\"2 1\"",
                keyName(n.key).c_str(), n.channel, n.velocity,
                static_cast<unsigned long long>(n.onTick),
                static_cast<unsigned long long>(n.offTick), n.ended ? "" : ", no note-off");
        }
        out_ += "</g>\n";
    }

    // One line per track with notes: its colour, number, name and note count.
    void legend() {
        out_ += "<g class=\"legend\" font-size=\"10\">\n";
        double y = top_ + rollHeight_ + 8;
        for (size_t track = 0; track < notes_.size(); ++track) {
            const size_t count = notes_[track].size();
            if (count == 0) {
                continue;
            }
            // A track without a name is known by its instrument.
            std::string name = trackName(midi_[track]);
            if (name.empty()) {
                name = firstText(midi_[track], MidiMetaEvent::typeInstrumentName);
            }
            out_ += formatText("<rect x=\"%.3f\" y=\"%.3f\" width=\"10\" height=\"10\" "
                               "fill=\"%s\"/>\n",
                               pianoRollLeft, y, trackColour(track).c_str());
            out_ += formatText("<text x=\"%.3f\" y=\"%.3f\">track %zu", pianoRollLeft + 14, y + 9,
                               track) +
                    (name.empty() ? std::string() : ": " + name) +
                    formatText(" (%zu note%s)</text>\n", count, count == 1 ? "" : "s");
            y += legendLine;
        }
        out_ += "</g>\n";
    }

    const Midi& midi_;
    std::vector<std::vector<PairedNote>> notes_;
    uint16_t division_ = fallbackDivision;
    uint64_t endTick_ = 0;
    int lowest_ = 127;
    int highest_ = 0;
    size_t noteCount_ = 0;
    double scale_ = 1;
    double rollWidth_ = 0;
    double top_ = 0;
    double rollHeight_ = 0;
    std::string title_;
    std::string out_;
};

} // namespace

std::string pianoRollSvg(const Midi& m) {
    return Roll(m).svg();
}
