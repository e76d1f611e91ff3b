/*
 * Holds the fixed table of tags and answers lookups on it by name, by identity and by likeness.
 * All of them read the same rows: tagInfo() through a map built from forEachTagName(), tagName()
 * by a scan, and nearestTagName() by offering it every name. Rows and names live as long as the
 * program, so the references and views handed out stay valid. A name that is not found leads to a
 * separate row kept outside the table.
 */
#include "expand/TagTable.h"

#include "base/Nearest.h"

#include <unordered_map>

namespace {

// The defaults require no argument and list no kinds to check.
constexpr TagArguments none;
// The optional target of a ramp (argument 1, a name, is not read).
constexpr TagArguments rampTarget{0, nullptr, "*n"};
// As for a ramp, the first argument may be of any kind, but the target here is a text such as a
// tempo's "1/4=120", not a number.
constexpr TagArguments tempoTarget{0, nullptr, "*s"};
// With least at 0 the argument may be left out; when given, it is expected to be a whole number.
constexpr TagArguments optionalInteger{0, nullptr, "i"};

// Two bits in one value, which TagInfo::has() tests separately: the notes in the range belong to
// the next note and also take no time.
constexpr uint8_t kOrnament = kRoleOrnament | kRoleTimeless;
// For tags that change nothing in the sound but are written in the sheet music. A tag the sheet
// music leaves out takes kRoleLayout alone, as Tactus does.
constexpr uint8_t kPage = kRoleLayout | kRoleWritten;

// Names on one row of the notation's tag list share a row.
const TagInfo kTagTable[] = {
    {Tag::Intensity,
     "\\i \\intens",
     {1, "Missing option for '\\intens<s[,r]>'\n", "sf", "\\intens<\"mf\", 0.65>"},
     0},
    {Tag::Crescendo, "\\cresc", rampTarget, 0},
    {Tag::Diminuendo, "\\dim", rampTarget, 0},
    {Tag::CrescendoBegin, "\\crescBegin", none, 0},
    {Tag::DiminuendoBegin, "\\dimBegin", none, 0},
    {Tag::CrescendoEnd, "\\crescEnd", rampTarget, 0},
    {Tag::DiminuendoEnd, "\\dimEnd", rampTarget, 0},
    {Tag::Instrument,
     "\\instr",
     {1, "Missing option for '\\instr<s[,\"MIDI n\"]>'\n", "ss", "\\instr<\"Flute\", \"MIDI 73\">"},
     0},
    {Tag::Tempo,
     "\\tempo",
     {1, "Missing option for '\\tempo<s[,\"x/y=n\"]>'\n", "ss",
      "\\tempo<\"Allegro\", \"1/4=120\">"},
     0},
    {Tag::Accelerando, "\\accel", tempoTarget, 0},
    {Tag::Ritardando, "\\rit", tempoTarget, 0},
    {Tag::AccelerandoBegin, "\\accelBegin", none, 0},
    {Tag::RitardandoBegin, "\\ritBegin", none, 0},
    {Tag::AccelerandoEnd, "\\accelEnd", tempoTarget, 0},
    {Tag::RitardandoEnd, "\\ritEnd", tempoTarget, 0},
    // "\staff" checks its own arguments: one, or three.
    {Tag::Staff, "\\staff", {0, nullptr, "*ii"}, 0},
    {Tag::Alter, "\\alter", {1, "Missing option for '\\alter<f>'\n", "n", "\\alter<0.5>"}, 0},
    {Tag::Tie, "\\tie", none, 0},
    {Tag::Drums, "\\drums", none, 0},
    // Its arguments: the pattern, and the octaves the chords move by.
    {Tag::Chords, "\\chords", {0, nullptr, "si"}, 0},
    {Tag::Staccato, "\\stacc", none, 0},
    {Tag::Accent, "\\accent", none, 0},
    {Tag::Marcato, "\\marcato", none, 0},
    {Tag::Tenuto, "\\ten", none, 0},
    {Tag::Slur, "\\slur \\sl", none, 0},
    {Tag::Trill, "\\trill", optionalInteger, kOrnament},
    {Tag::Mordent, "\\mord", optionalInteger, kOrnament},
    {Tag::Turn, "\\turn", optionalInteger, kOrnament},
    {Tag::Grace, "\\grace", optionalInteger, kOrnament},
    {Tag::Tremolo, "\\trem", optionalInteger, 0},
    {Tag::Fermata, "\\fermata", none, 0},
    {Tag::Cue, "\\cue", none, 0},
    {Tag::RepeatBegin, "\\repeatBegin", optionalInteger, kRoleRepeatBegin},
    {Tag::RepeatEnd, "\\repeatEnd", optionalInteger, kRoleRepeatEnd},
    {Tag::Meter,
     "\\meter",
     {1, "Missing option for '\\meter<\"n/m\">'\n", "s", "\\meter<\"3/4\">"},
     0},
    {Tag::Key, "\\key", {1, "Missing option for '\\key<s>|<i>'\n", "", "\\key<\"G\">"}, 0},
    {Tag::Octave, "\\oct", {1, "Missing option for '\\oct<i>'\n", "i", "\\oct<1>"}, 0},
    {Tag::Text, "\\text \\t", {1, "Missing option for '\\text<s>'\n", "s", "\\text<\"la\">"}, 0},
    {Tag::Title, "\\title", {1, "Missing option for '\\title<s>'\n", "s", "\\title<\"Song\">"}, 0},
    {Tag::Composer,
     "\\composer",
     {1, "Missing option for '\\composer<s>'\n", "s", "\\composer<\"Anonymous\">"},
     0},
    {Tag::Mark,
     "\\mark \\label",
     {1, "Missing option for '\\mark<s>' or '\\label<s>\n", "s", "\\mark<\"A\">"},
     0},
    {Tag::Beam, "\\beam \\bm", none, kPage},
    {Tag::BeamsAuto, "\\beamsAuto", none, kPage},
    {Tag::BeamsOff, "\\beamsOff", none, kPage},
    {Tag::Clef, "\\clef", none, kPage},
    {Tag::StemsAuto, "\\stemsAuto", none, kPage},
    {Tag::StemsUp, "\\stemsUp", none, kPage},
    {Tag::StemsDown, "\\stemsDown", none, kPage},
    {Tag::Bar, "\\bar", none, kPage},
    {Tag::DoubleBar, "\\doubleBar", none, kPage},
    // A conductor's beat: nothing on the page shows it.
    {Tag::Tactus, "\\tactus", none, kRoleLayout},
    {Tag::Transpose, "\\transpose", none, kRoleExpander},
    {Tag::Swing, "\\swing", none, kRoleExpander},
    {Tag::Motif, "\\motif", none, kRoleExpander},
    {Tag::Play, "\\play", none, kRoleExpander},
    {Tag::Pass, "\\pass", none, kRoleExpander},
};

// Kept out of kTagTable so that forEachTagName() does not offer it as a name and
// tagName(Tag::Unknown) finds no row and returns an empty view.
const TagInfo kUnknownTag = {Tag::Unknown, "", none, 0};

} // namespace

TagTableView tagTable() {
    // The count follows from the array itself, so a new row needs no change here.
    return TagTableView{kTagTable, sizeof kTagTable / sizeof kTagTable[0]};
}

const TagInfo& tagInfo(std::string_view name) {
    // Built once, at the first call. The keys are views into the table's string literals, so no
    // name is copied, and both "\slur" and "\sl" lead to the same row. emplace() keeps the entry
    // it has, so a name listed twice would stay with its earlier row.
    static const std::unordered_map<std::string_view, const TagInfo*> byName = [] {
        std::unordered_map<std::string_view, const TagInfo*> m;
        forEachTagName([&m](std::string_view n, const TagInfo& row) { m.emplace(n, &row); });
        return m;
    }();
    auto found = byName.find(name);
    return found == byName.end() ? kUnknownTag : *found->second;
}

std::string_view tagName(Tag tag) {
    const TagTableView table = tagTable();
    for (std::size_t i = 0; i < table.count; ++i) {
        if (table.rows[i].tag == tag) {
            const std::string_view names = table.rows[i].names;
            // In a row with a single name find() returns npos, and substr() then takes the whole
            // of it.
            return names.substr(0, names.find(' '));
        }
    }
    return {};
}

std::string nearestTagName(const char* name) {
    // A null name is treated as the empty word, since a string_view must not be built from a null
    // pointer.
    const std::string_view word = name ? name : "";
    // A word cut short means the shortest tag it begins ("\\crescBeg" is
    // \\crescBegin); a longer word for a tag the longest tag that begins it
    // ("\\crescendo" is \\cresc, not the nearer \\crescEnd). Both of 3 letters
    // or more.
    std::string_view begun, begins;
    // One pass fills both candidates; they are views into the table and outlive the loop.
    forEachTagName([&](std::string_view candidate, const TagInfo&) {
        // The size counts the backslash, so 4 means three letters. For "\cres" the names "\cresc",
        // "\crescBegin" and "\crescEnd" all match, and the shortest, "\cresc", stays. Of two
        // equally short names the earlier in the table wins.
        if (word.size() >= 4 && candidate.substr(0, word.size()) == word &&
            (begun.empty() || candidate.size() < begun.size())) {
            begun = candidate;
        }
        // The lower limit on the candidate keeps out very short names: "\slurs" finds "\slur" and
        // "\titles" finds "\title", while "\sl" and "\t" are not considered.
        if (candidate.size() >= 4 && candidate.size() > begins.size() &&
            word.substr(0, candidate.size()) == candidate) {
            begins = candidate;
        }
    });
    if (!begun.empty() || !begins.empty()) {
        // A word can satisfy both rules: "\dimB" begins "\dimBegin" and is itself begun by "\dim".
        // The longer tag it was heading for, "\dimBegin", is preferred.
        return std::string(begun.empty() ? begins : begun);
    }
    // Reached only when neither prefix rule matched. The backslash counts here too, so a word of
    // up to three letters passes 1 and a longer one 2.
    NearestName nearest(word, word.size() <= 4 ? 1 : 2);
    forEachTagName(
        [&nearest](std::string_view candidate, const TagInfo&) { nearest.offer(candidate); });
    return std::string(nearest.best());
}
