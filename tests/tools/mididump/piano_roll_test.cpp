// mididump --svg, run as a binary: where the notes, keys and bars of small
// files land in the piano roll, and the failures.
#include "support/MidiBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace miditest;
using testsupport::run;

struct Element {
    std::string name;
    std::map<std::string, std::string> attrs;
    // A missing attribute gives -1e300, far from any real coordinate, so an equality or near check
    // on it fails without a throw. Text that is no number reads as 0, as strtod does.
    double number(const std::string& a) const {
        const auto it = attrs.find(a);
        return it == attrs.end() ? -1e300 : std::strtod(it->second.c_str(), nullptr);
    }
    bool has(const std::string& a) const { return attrs.count(a) > 0; }
};

// The start tags of the document (self-closing ones included) in order.
std::vector<Element> startTags(const std::string& svg) {
    std::vector<Element> result;
    // Group 2 takes the whole run of attributes, because a repeated group keeps only its last
    // match; the second expression then splits that run. End tags don't match, since a letter must
    // follow the '<'.
    static const std::regex tag(R"(<([A-Za-z][\w-]*)((?:\s+[\w:-]+="[^"<]*")*)\s*/?>)");
    static const std::regex attr(R"(([\w:-]+)="([^"]*)\")");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tag); it != std::sregex_iterator();
         ++it) {
        Element e;
        e.name = (*it)[1];
        // This has to be a named string: the iterators below point into it, and a temporary would
        // be gone before the loop ran.
        const std::string attrs = (*it)[2];
        for (auto a = std::sregex_iterator(attrs.begin(), attrs.end(), attr);
             a != std::sregex_iterator(); ++a) {
            e.attrs[(*a)[1]] = (*a)[2];
        }
        result.push_back(e);
    }
    return result;
}

// Background rows and the cells of a dense roll are rects too, but only a note's rect carries
// data-key.
std::vector<Element> notes(const std::vector<Element>& tags) {
    std::vector<Element> result;
    for (const Element& e : tags) {
        if (e.name == "rect" && e.has("data-key")) {
            result.push_back(e);
        }
    }
    return result;
}

// Every tag closed in order, every '&' an entity, no '<' outside tags: what an
// XML parser needs of this document.
::testing::AssertionResult wellFormed(const std::string& svg) {
    std::vector<std::string> open;
    size_t i = 0;
    while (i < svg.size()) {
        if (svg[i] == '&') {
            static const std::regex entity(R"(&(amp|lt|gt|quot|apos|#[0-9]+);)");
            std::smatch m;
            // Eight characters hold the longest named entity (six) and a numeric one of up to five
            // digits. The match must sit at position 0, since the search would also find a good
            // entity a little after a bare '&'.
            const std::string rest = svg.substr(i, 8);
            if (!std::regex_search(rest, m, entity) || m.position(0) != 0) {
                return ::testing::AssertionFailure() << "bare & at " << i;
            }
        }
        if (svg[i] != '<') {
            ++i;
            continue;
        }
        const size_t end = svg.find('>', i);
        if (end == std::string::npos) {
            return ::testing::AssertionFailure() << "unclosed tag at " << i;
        }
        const std::string body = svg.substr(i + 1, end - i - 1);
        // The name runs from after a leading slash to the first space, newline or slash, so
        // "/text" gives "text". Where none of these follows, find_first_of returns npos and substr
        // takes the rest.
        const std::string name =
            body.substr(body[0] == '/' ? 1 : 0, body.find_first_of(" \n/", body[0] == '/' ? 1 : 0) -
                                                    (body[0] == '/' ? 1 : 0));
        if (body[0] == '/') {
            if (open.empty() || open.back() != name) {
                return ::testing::AssertionFailure() << "</" << name << "> closes nothing open";
            }
            open.pop_back();
        } else if (body.back() != '/') {
            open.push_back(name);
        }
        // An empty stack after a tag means the root has closed, and then only spaces and newlines
        // may follow.
        if (open.empty() && svg.find_first_not_of(" \n", end + 1) != std::string::npos) {
            return ::testing::AssertionFailure() << "text after the root element";
        }
        i = end + 1;
    }
    if (!open.empty()) {
        return ::testing::AssertionFailure() << "<" << open.back() << "> never closed";
    }
    return ::testing::AssertionSuccess();
}

// The outcome of one run with --svg. The last three numbers are the geometry the root element
// states about itself, from which the tests compute where things should lie.
struct Roll {
    int status;
    std::string err;
    std::string svg;
    std::vector<Element> tags;
    Element root;
    double scale;
    double top;
    double highest;
};

// Each call writes roll.svg in dir, so a second one replaces the first picture, while the Roll
// keeps its own copy of the text. Nothing is asserted here: with no tags, root stays empty and the
// three numbers are -1e300, so callers check status first.
Roll draw(const testsupport::TempDir& dir, const std::string& midi) {
    Roll r;
    const auto result = run(testsupport::mididumpBinary(), {"--svg", midi, "roll.svg"}, dir.path());
    r.status = result.status;
    r.err = result.err;
    r.svg = testsupport::readFile(dir.file("roll.svg"));
    r.tags = startTags(r.svg);
    if (!r.tags.empty()) {
        r.root = r.tags.front();
    }
    r.scale = r.root.number("data-scale");
    r.top = r.root.number("data-top");
    r.highest = r.root.number("data-highest-key");
    return r;
}

TEST(PianoRoll, NotesSitAtTheirTicksAndKeys) {
    testsupport::TempDir dir;
    // The first argument of on and off is a delta. In track 1 key 67 therefore starts at 480 + 480
    // = 960 and ends at 1200; in track 2 both keys start at 480 and end at 480 + 960 = 1440.
    writeTracks(dir.file("song.mid"), 1, 480,
                {track({text(0, 0x03, "Rock & Roll <live> \"1\"")}),
                 track({on(0, 0, 60, 127), off(480, 0, 60), on(480, 0, 67, 64), off(240, 0, 67)}),
                 track({on(480, 1, 55, 100), on(0, 1, 60, 1), off(960, 1, 55), off(0, 1, 60)})});
    const Roll r = draw(dir, "song.mid");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.svg.rfind("<svg", 0), 0u);
    EXPECT_TRUE(wellFormed(r.svg));
    EXPECT_EQ(r.root.name, "svg");
    EXPECT_EQ(r.root.attrs.at("xmlns"), "http://www.w3.org/2000/svg");
    // 32 pixels per quarter note at 480 ticks per quarter.
    EXPECT_NEAR(r.scale, 32.0 / 480, 1e-9);
    EXPECT_EQ(r.root.attrs.at("data-lowest-key"), "55");
    EXPECT_EQ(r.highest, 67);

    const std::vector<Element> ns = notes(r.tags);
    ASSERT_EQ(ns.size(), 4u);
    const struct {
        int track, key, velocity;
        double start, end;
    } expected[] = {{1, 60, 127, 0, 480},
                    {1, 67, 64, 960, 1200},
                    {2, 55, 100, 480, 1440},
                    {2, 60, 1, 480, 1440}};
    for (size_t i = 0; i < ns.size(); ++i) {
        const Element& n = ns[i];
        const auto& e = expected[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(n.number("data-track"), e.track);
        EXPECT_EQ(n.number("data-key"), e.key);
        EXPECT_EQ(n.number("data-velocity"), e.velocity);
        EXPECT_EQ(n.number("data-start"), e.start);
        EXPECT_EQ(n.number("data-end"), e.end);
        // 48 pixels of margin come before tick 0. Key 67 starts at x = 48 + 960 x 32 / 480 = 112
        // and is 240 ticks, or 16 pixels, wide.
        EXPECT_NEAR(n.number("x"), 48 + e.start * 32 / 480, 0.001);
        EXPECT_NEAR(n.number("width"), (e.end - e.start) * 32 / 480, 0.001);
        // Each key has a row of 8 pixels, counted down from the highest key 67, so key 60 lies 56
        // pixels below top.
        EXPECT_NEAR(n.number("y"), r.top + (67 - e.key) * 8, 0.001);
        EXPECT_NEAR(n.number("height"), 8, 0.001);
        EXPECT_FALSE(n.has("data-unended"));
    }
    // The same key in two tracks shares a row; louder is more opaque.
    EXPECT_EQ(ns[0].number("y"), ns[3].number("y"));
    EXPECT_GT(ns[0].number("fill-opacity"), ns[2].number("fill-opacity"));
    EXPECT_GT(ns[2].number("fill-opacity"), ns[3].number("fill-opacity"));
    EXPECT_GT(ns[3].number("fill-opacity"), 0.1);

    // One colour per track, on the track's group.
    std::map<std::string, std::string> colours;
    // Track 0 holds only its name, so no group is expected for it and two colours remain.
    for (const Element& e : r.tags) {
        if (e.name == "g" && e.has("data-track")) {
            colours[e.attrs.at("data-track")] = e.attrs.at("fill");
        }
    }
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_NE(colours["1"], colours["2"]);
    EXPECT_NE(r.svg.find(">Rock &amp; Roll &lt;live&gt; &quot;1&quot;</text>"), std::string::npos);
}

// Bar lines at every bar from the start, closing the roll at its end.
TEST(PianoRoll, BarLinesFollowTheTimeSignature) {
    // A bar lasts numerator x 4 / denominator quarters. At 480 ticks 6/8 gives 6 x 240 = 1440, the
    // same as 3/4, while 2/4 gives 960 and so bars at 2400, 3360 and 4320 after the change at
    // 1440. A signature with numerator 0 changes nothing.
    const struct {
        const char* name;
        std::vector<std::vector<unsigned char>> signatures; // first at 0, second at 1440
        uint16_t division;
        std::vector<double> bars; // ticks
    } cases[] = {
        {"4/4 without a signature", {}, 480, {0, 1920, 3840}},
        {"3/4", {{3, 2, 24, 8}}, 480, {0, 1440, 2880, 4320}},
        {"3/4, then 6/8", {{3, 2, 24, 8}, {6, 3, 24, 8}}, 480, {0, 1440, 2880, 4320}},
        {"3/4, then 2/4", {{3, 2, 24, 8}, {2, 2, 24, 8}}, 480, {0, 1440, 2400, 3360, 4320}},
        {"5/8 at 96 ticks", {{5, 3, 24, 8}}, 96, {0, 240, 480, 720}},
        {"an unreadable signature keeps 4/4", {{0, 2, 24, 8}}, 480, {0, 1920, 3840}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        auto* conductor = new MidiTrackChunk;
        for (size_t i = 0; i < c.signatures.size(); ++i) {
            conductor->push_back(meta(i == 0 ? 0 : 1440, 0x58, c.signatures[i]));
        }
        // The note ends at 4500 ticks scaled to the division, which is 900 at 96 ticks a quarter.
        // That falls between two bar lines, so the last one expected is the last before the end.
        writeTracks(dir.file("bars.mid"), 1, c.division,
                    {conductor, track({on(0, 0, 60), off(4500 * c.division / 480, 0, 60)})});
        const Roll r = draw(dir, "bars.mid");
        ASSERT_EQ(r.status, 0) << r.err;
        // Only lines inside the bars group count; cutting at the first closing tag relies on no
        // group being nested in it.
        const size_t begin = r.svg.find("<g class=\"bars\"");
        ASSERT_NE(begin, std::string::npos);
        const std::vector<Element> lines =
            startTags(r.svg.substr(begin, r.svg.find("</g>", begin) - begin));
        std::vector<double> ticks;
        for (const Element& l : lines) {
            if (l.name == "line") {
                EXPECT_EQ(l.number("x1"), l.number("x2"));
                ticks.push_back((l.number("x1") - 48) / r.scale);
            }
        }
        ASSERT_EQ(ticks.size(), c.bars.size());
        for (size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_NEAR(ticks[i], c.bars[i], 0.1) << i;
        }
    }
}

TEST(PianoRoll, KeyRowsOctaveNamesAndUnendedNotes) {
    testsupport::TempDir dir;
    // B3 to C5: 14 rows, black keys C#4 D#4 F#4 G#4 A#4.
    writeTracks(dir.file("keys.mid"), 0, 480,
                {track({on(0, 0, 59), off(480, 0, 59), on(0, 0, 72), meta(960, 0x01, {'x'})})});
    // Key 72 starts at 480 and gets no note-off. The text event 960 ticks later is what carries
    // the track on to 1440.
    const Roll r = draw(dir, "keys.mid");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(wellFormed(r.svg));
    const std::vector<Element> ns = notes(r.tags);
    ASSERT_EQ(ns.size(), 2u);
    // The note never ended lasts to the end of its track, drawn dashed.
    EXPECT_EQ(ns[1].attrs.at("data-unended"), "true");
    EXPECT_EQ(ns[1].number("data-end"), 1440);
    EXPECT_NEAR(ns[1].number("width"), 960 * r.scale, 0.001);
    EXPECT_NEAR(ns[1].number("y"), r.top, 0.001);
    EXPECT_NEAR(ns[0].number("y"), r.top + 13 * 8, 0.001);

    std::vector<double> shaded;
    // Black-key rows are known by their fill alone, and dividing the offset from top by 8 turns y
    // into a row number. The expected list runs from the lowest key up, so the order of drawing is
    // checked too.
    for (const Element& e : r.tags) {
        if (e.name == "rect" && e.has("fill") && e.attrs.at("fill") == "#ececec") {
            shaded.push_back((e.number("y") - r.top) / 8);
        }
    }
    // Rows counted from the top: A#4 is 2 below C5, C#4 11 below.
    EXPECT_EQ(shaded, (std::vector<double>{11, 9, 6, 4, 2}));
    EXPECT_NE(r.svg.find(">C4</text>"), std::string::npos);
    EXPECT_NE(r.svg.find(">C5</text>"), std::string::npos);
    // C3 is key 48, below the lowest key 59 of this roll, so it gets no label.
    EXPECT_EQ(r.svg.find(">C3</text>"), std::string::npos);
}

TEST(PianoRoll, LongFilesAreScaledDownAndEmptyOnesDrawn) {
    testsupport::TempDir dir;
    writeTracks(dir.file("long.mid"), 0, 96, {track({on(0, 0, 40), off(10000000, 0, 40)})});
    const Roll r = draw(dir, "long.mid");
    ASSERT_EQ(r.status, 0) << r.err;
    // At 32 pixels per quarter this file would be over 3 million pixels wide (10000000 / 96 x 32),
    // so the scale shrinks to fit the notes into 100000.
    EXPECT_NEAR(r.scale, 100000.0 / 10000000, 1e-12);
    EXPECT_LT(r.root.number("width"), 100100);
    const std::vector<Element> ns = notes(r.tags);
    ASSERT_EQ(ns.size(), 1u);
    EXPECT_NEAR(ns[0].number("width"), 100000, 0.01);

    // With no notes and a division of 0 there is neither a key range nor a quarter length to scale
    // by, and the run must still succeed.
    writeTracks(dir.file("empty.mid"), 1, 0, {track({})});
    const Roll e = draw(dir, "empty.mid");
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_TRUE(wellFormed(e.svg));
    EXPECT_TRUE(notes(e.tags).empty());
    EXPECT_NE(e.svg.find(">no notes</text>"), std::string::npos);
}

TEST(PianoRoll, MoreNotesThanItDrawsBecomeShadedCellsOfTheirTracks) {
    // Track 1 plays key 60 in the first half, track 2 key 72 in the second:
    // 30000 notes each, more than the roll draws one by one.
    const int perTrack = 30000;
    auto* early = new MidiTrackChunk;
    auto* late = new MidiTrackChunk;
    // A default meta event carries the delay of 300000 ticks, so that late starts exactly where
    // early ends.
    late->push_back(after(static_cast<uint32_t>(perTrack) * 10, new MidiMetaEvent));
    for (int i = 0; i < perTrack; ++i) {
        // Each note lasts 10 ticks and the next starts on the tick where it ends, so 30000 of them
        // fill 300000 ticks.
        early->push_back(on(0, 0, 60));
        early->push_back(off(10, 0, 60));
        late->push_back(on(0, 1, 72, 50));
        late->push_back(off(10, 1, 72));
    }
    testsupport::TempDir dir;
    writeTracks(dir.file("dense.mid"), 1, 96, {track({text(0, 0x03, "Dense")}), early, late});
    const Roll r = draw(dir, "dense.mid");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(wellFormed(r.svg));
    EXPECT_EQ(r.root.attrs.at("data-dense"), "true");
    EXPECT_LE(r.root.number("width"), 4100);
    EXPECT_LT(r.svg.size(), 20000u) << "the picture does not grow with the notes";
    EXPECT_TRUE(notes(r.tags).empty()) << "no rectangle per note";
    // This is the x where track 1 stops and track 2 starts. A cell may straddle it, hence the
    // tolerance of one cell width on either side below.
    const double middle = 48 + perTrack * 10 * r.scale;
    const double cell = r.root.number("data-cell-width");
    // Indexed by track number, with slot 0 staying unused; the ASSERT in the loop guards the
    // index.
    size_t cells[3] = {0, 0, 0};
    for (const Element& e : r.tags) {
        if (e.name != "rect" || !e.has("data-track")) {
            continue;
        }
        const int track = static_cast<int>(e.number("data-track"));
        ASSERT_TRUE(track == 1 || track == 2);
        ++cells[track];
        EXPECT_DOUBLE_EQ(e.number("y"), r.top + (r.highest - (track == 1 ? 60 : 72)) * 8);
        if (track == 1) {
            EXPECT_LE(e.number("x") + e.number("width"), middle + cell);
        } else {
            EXPECT_GE(e.number("x"), middle - cell);
        }
    }
    EXPECT_GT(cells[1], 0u);
    EXPECT_GT(cells[2], 0u);
    EXPECT_NE(r.svg.find("track 2 (30000 notes)"), std::string::npos);
}

TEST(PianoRoll, FailuresLeaveNoPicture) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("text.mid"), "not music at all");
    writeTracks(dir.file("song.mid"), 0, 480, {track({on(0, 0, 60), off(480, 0, 60)})});
    const auto song = testsupport::readFile(dir.file("song.mid"));
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"--svg", "text.mid", "out.svg"},
         1,
         "mididump: cannot read text.mid: not a MIDI file (ID 34)\n"},
        {{"--svg", "song.mid", "no/such/dir/out.svg"},
         1,
         "mididump: cannot write no/such/dir/out.svg: No such file or directory\n"},
        {{"--svg", "song.mid", "./song.mid"},
         2,
         "mididump: ./song.mid is the input file; the piano roll needs another name\n"},
    };
    // The cases share one directory, so the two checks after the loop cover all the runs together.
    // "./song.mid" is the input under another spelling; it is refused with the usage status 2 and
    // must keep its bytes.
    for (const auto& c : cases) {
        const auto r = run(testsupport::mididumpBinary(), c.args, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(testsupport::fileExists(dir.file("out.svg")));
    EXPECT_EQ(testsupport::readFile(dir.file("song.mid")), song);
}

} // namespace
