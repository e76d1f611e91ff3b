#include "tools/mididump/PianoRoll.h"

#include "base/Format.h"
#include "midi/MetaText.h"
#include "midi/NotePairing.h"
#include "tools/mididump/MidiScan.h"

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

// What the first pass over the file finds: the size of the roll and the
// texts and meters drawn around the notes.
class Survey : public MidiVisitor {
public:
    struct Track {
        size_t notes = 0;
        std::string name;       // the first track name
        std::string instrument; // the first instrument name
        bool named = false;
        bool instrumentNamed = false;
    };

    void header(const MidiHeader& h) override {
        division = h.division;
        tracks.assign(h.tracks, Track());
    }
    void beginTrack(size_t track) override {
        track_ = track;
        now_ = 0;
    }
    void event(const MidiMessage& m) override {
        now_ += m.delay().value();
        Track& t = tracks[track_];
        if (m.status() == 0x90) {
            const auto* on = dynamic_cast<const MidiKeyMessage*>(&m);
            if (on != nullptr && on->dynamic() > 0) {
                lowest = std::min(lowest, static_cast<int>(on->key()));
                highest = std::max(highest, static_cast<int>(on->key()));
                ++t.notes;
                ++notes;
            }
            return;
        }
        const MidiMetaEvent* meta = asMidiMetaEvent(m);
        if (meta == nullptr) {
            return;
        }
        if (meta->type() == MidiMetaEvent::typeTrackName && !t.named) {
            t.name = xmlText(meta->bytes());
            t.named = true;
        } else if (meta->type() == MidiMetaEvent::typeInstrumentName && !t.instrumentNamed) {
            t.instrument = xmlText(meta->bytes());
            t.instrumentNamed = true;
        }
        // Signatures the lint would reject are passed over.
        const auto time = TimeSignature::from(*meta);
        if (time && time->numerator > 0 && time->denominatorPower <= 31) {
            meters.push_back({now_, time->numerator, time->denominatorPower});
        }
    }
    void endTrack(size_t, size_t) override { endTick = std::max(endTick, now_); }

    uint16_t division = 0;
    std::vector<Track> tracks;
    size_t notes = 0;
    int lowest = 127;
    int highest = 0;
    uint64_t endTick = 0;
    // The time signatures of all tracks, in file order until sorted.
    std::vector<Meter> meters{{0, 4, 2}};

private:
    size_t track_ = 0;
    uint64_t now_ = 0;
};

// The second pass of a roll that draws every note: the notes of every
// track, in the order of their note-ons.
class NoteCollector : public MidiVisitor {
public:
    explicit NoteCollector(std::vector<std::vector<PairedNote>>& notes) : notes_(notes) {}
    void header(const MidiHeader& h) override { notes_.assign(h.tracks, {}); }
    void beginTrack(size_t track) override { pairing_ = NotePairing(track); }
    void event(const MidiMessage& m) override {
        const NotePairing::Result r = pairing_.add(m);
        std::vector<PairedNote>& notes = notes_[r.note.track];
        if (r.step == NotePairing::Step::noteOn || r.step == NotePairing::Step::restrike) {
            notes.push_back(r.note);
        } else if (r.step == NotePairing::Step::noteOff) {
            notes[r.note.number] = r.note;
        }
    }
    void endTrack(size_t track, size_t) override {
        std::vector<PairedNote>& notes = notes_[track];
        pairing_.forEachSounding([&notes](const PairedNote& n) { notes[n.number] = n; });
    }

private:
    std::vector<std::vector<PairedNote>>& notes_;
    NotePairing pairing_;
};

// The second pass of a roll with more notes than it draws: how much every
// cell of a grid (a row per key, a column per few pixels) sounds, and the
// track that begins most notes there.
class DensityGrid : public MidiVisitor {
public:
    DensityGrid(size_t columns, double columnsPerTick, int lowest, int highest)
        : columns_(columns), perTick_(columnsPerTick), lowest_(lowest),
          rows_(static_cast<size_t>(highest - lowest + 1)), cover_(rows_ * columns_),
          full_(rows_ * (columns_ + 1)), cells_(rows_ * columns_) {}

    void header(const MidiHeader&) override {}
    void beginTrack(size_t track) override { pairing_ = NotePairing(track); }
    void event(const MidiMessage& m) override {
        const NotePairing::Result r = pairing_.add(m);
        if (r.step == NotePairing::Step::noteOff) {
            add(r.note);
        }
    }
    void endTrack(size_t, size_t) override {
        pairing_.forEachSounding([this](const PairedNote& n) { add(n); });
    }

    struct Cell {
        double sounding = 0; // notes sounding there on average
        size_t track = 0;    // the track that begins most notes there
        bool begun = false;  // a note begins there
    };
    // The cells of a row (from the lowest key up), the tracks carried to the
    // right over cells where notes go on sounding.
    std::vector<Cell> row(size_t r) const {
        std::vector<Cell> out(columns_);
        double full = 0;
        size_t track = 0;
        for (size_t c = 0; c < columns_; ++c) {
            full += full_[r * (columns_ + 1) + c];
            const Vote& v = cells_[r * columns_ + c];
            if (v.track != none) {
                track = v.track;
            }
            out[c] = Cell{full + cover_[r * columns_ + c], track, v.track != none};
        }
        return out;
    }

private:
    // The track that begins the most notes in a cell, found in one pass
    // (the majority vote: a candidate and its lead).
    struct Vote {
        uint32_t track = none; // none: no note begins in the cell
        int32_t votes = 0;
    };
    static constexpr uint32_t none = UINT32_MAX;

    void add(const PairedNote& n) {
        const size_t r = static_cast<size_t>(n.key - lowest_);
        const double last = static_cast<double>(columns_);
        double a = std::min(static_cast<double>(n.onTick) * perTick_, last);
        // Every note covers at least a pixel, as a drawn one does.
        const double b =
            std::min(std::max(static_cast<double>(n.offTick) * perTick_, a + 0.5), last);
        a = std::min(a, b);
        size_t ia = static_cast<size_t>(a);
        if (ia >= columns_) {
            ia = columns_ - 1;
        }
        const size_t ib = std::min(static_cast<size_t>(b), columns_);
        if (ib <= ia) {
            cover_[r * columns_ + ia] += b - a;
        } else {
            cover_[r * columns_ + ia] += static_cast<double>(ia + 1) - a;
            full_[r * (columns_ + 1) + ia + 1] += 1;
            full_[r * (columns_ + 1) + ib] -= 1;
            if (ib < columns_) {
                cover_[r * columns_ + ib] += b - static_cast<double>(ib);
            }
        }
        Vote& v = cells_[r * columns_ + ia];
        const uint32_t track = static_cast<uint32_t>(n.track);
        if (v.votes == 0) {
            v.track = track;
            v.votes = 1;
        } else {
            v.votes += v.track == track ? 1 : -1;
        }
    }

    size_t columns_;
    double perTick_;
    int lowest_;
    size_t rows_;
    std::vector<double> cover_; // parts of cells covered by the ends of notes
    std::vector<double> full_;  // +1 / -1 where the whole cells a note covers begin / end
    std::vector<Vote> cells_;
    NotePairing pairing_;
};

class Roll {
public:
    // notes: every note of every track, or nothing when the roll is drawn
    // dense (then its grid is filled by a second pass over the file).
    Roll(Survey& survey, std::vector<std::vector<PairedNote>>* notes)
        : survey_(survey), notes_(notes) {
        division_ = survey.division == 0 ? fallbackDivision : survey.division;
        endTick_ = survey.endTick;
        noteCount_ = survey.notes;
        lowest_ = survey.lowest;
        highest_ = survey.highest;
        if (noteCount_ == 0) {
            lowest_ = 60;
            highest_ = 71;
        }
        if (endTick_ == 0) {
            endTick_ = 4u * division_;
        }
        const double maxWidth = notes_ != nullptr ? pianoRollMaxWidth : pianoRollDenseMaxWidth;
        scale_ = pianoRollPixelsPerQuarter / division_;
        if (static_cast<double>(endTick_) * scale_ > maxWidth) {
            scale_ = maxWidth / static_cast<double>(endTick_);
        }
        rollWidth_ = std::max(static_cast<double>(endTick_) * scale_, minRollWidth);
        // The score's title: the first track name of the file (in a format 1
        // file often that of the first track after the tempo track).
        for (const Survey::Track& t : survey.tracks) {
            title_ = t.name;
            if (!title_.empty()) {
                break;
            }
        }
        top_ = 8 + (title_.empty() ? 0 : titleHeight) + barNumberHeight;
        rollHeight_ = (highest_ - lowest_ + 1) * pianoRollRowHeight;
        std::stable_sort(survey.meters.begin(), survey.meters.end(),
                         [](const Meter& a, const Meter& b) { return a.tick < b.tick; });
    }

    // The grid of a dense roll, to be filled by a pass over the file.
    DensityGrid grid() const {
        return DensityGrid(columns(), scale_ / pianoRollDenseCellWidth, lowest_, highest_);
    }

    std::string svg(const DensityGrid* grid) {
        size_t legendLines = 0;
        for (const Survey::Track& t : survey_.tracks) {
            legendLines += t.notes == 0 ? 0 : 1;
        }
        const double width = std::ceil(pianoRollLeft + rollWidth_ + rightMargin);
        const double height =
            std::ceil(top_ + rollHeight_ + 8 + static_cast<double>(legendLines) * legendLine + 4);
        out_.reserve((notes_ != nullptr ? noteCount_ * 260 : 0) + 4096);
        out_ += formatText(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" "
            "height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" "
            "data-scale=\"%.9g\" data-top=\"%.3f\" data-lowest-key=\"%d\" "
            "data-highest-key=\"%d\" data-division=\"%u\"%s>\n",
            width, height, width, height, scale_, top_, lowest_, highest_, survey_.division,
            grid != nullptr
                ? formatText(" data-dense=\"true\" data-cell-width=\"%g\"", pianoRollDenseCellWidth)
                      .c_str()
                : "");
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
        if (grid != nullptr) {
            drawDensity(*grid);
        } else {
            for (size_t t = 0; t < notes_->size(); ++t) {
                drawTrack(t);
            }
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
        const std::vector<Meter>& ms = survey_.meters;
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
        const std::vector<PairedNote>& t = (*notes_)[track];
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
        for (size_t track = 0; track < survey_.tracks.size(); ++track) {
            const Survey::Track& t = survey_.tracks[track];
            const size_t count = t.notes;
            if (count == 0) {
                continue;
            }
            // A track without a name is known by its instrument.
            const std::string& name = t.name.empty() ? t.instrument : t.name;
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

    size_t columns() const {
        return static_cast<size_t>(std::ceil(rollWidth_ / pianoRollDenseCellWidth));
    }

    // The notes as shaded cells: in every row, runs of cells of the same
    // track and shade become one rectangle; the more notes sound in a cell,
    // the darker it is.
    void drawDensity(const DensityGrid& grid) {
        out_ += "<g class=\"density\">\n";
        const auto level = [](double sounding) {
            return sounding <= 0 ? 0 : static_cast<int>(std::ceil(std::min(sounding, 1.0) * 8));
        };
        for (int key = lowest_; key <= highest_; ++key) {
            const std::vector<DensityGrid::Cell> cells =
                grid.row(static_cast<size_t>(key - lowest_));
            for (size_t c = 0; c < cells.size();) {
                const int shade = level(cells[c].sounding);
                size_t end = c + 1;
                while (end < cells.size() && level(cells[end].sounding) == shade &&
                       cells[end].track == cells[c].track) {
                    ++end;
                }
                if (shade > 0) {
                    const double x =
                        pianoRollLeft + static_cast<double>(c) * pianoRollDenseCellWidth;
                    const double w =
                        std::min(static_cast<double>(end - c) * pianoRollDenseCellWidth,
                                 pianoRollLeft + rollWidth_ - x);
                    out_ += formatText("<rect x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\" "
                                       "fill=\"%s\" fill-opacity=\"%.3f\" data-track=\"%zu\"/>\n",
                                       x, rowY(key), w, pianoRollRowHeight,
                                       trackColour(cells[c].track).c_str(),
                                       0.15 + 0.85 * shade / 8.0, cells[c].track);
                }
                c = end;
            }
        }
        out_ += "</g>\n";
    }

    Survey& survey_;
    std::vector<std::vector<PairedNote>>* notes_;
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

bool pianoRollSvg(const char* name, std::string& svg, std::FILE* err) {
    Survey survey;
    if (!scanMidiFile(name, survey, "draw", err)) {
        return false;
    }
    try {
        if (survey.notes <= pianoRollMaxNotes) {
            std::vector<std::vector<PairedNote>> notes;
            NoteCollector collector(notes);
            if (!scanMidiFile(name, collector, "draw", err)) {
                return false;
            }
            svg = Roll(survey, &notes).svg(nullptr);
        } else {
            Roll roll(survey, nullptr);
            DensityGrid grid = roll.grid();
            if (!scanMidiFile(name, grid, "draw", err)) {
                return false;
            }
            svg = roll.svg(&grid);
        }
    } catch (const std::bad_alloc&) {
        std::fprintf(err, "mididump: cannot draw %s: out of memory\n", name);
        return false;
    }
    return true;
}
