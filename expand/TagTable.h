// The notation's tags: every name, the arguments each needs, and the roles
// by which the expander treats it. The translator adds what each tag does
// (its actions, found by the tag's identity); the unknown-tag hint offers
// every name of the table.
//
// To add a tag: give it an identity in Tag, a row in the table (TagTable.cpp)
// and, for a tag of the translator, its actions (translate/Tags.cpp; the
// compiler names a Tag without them). A tag the expander carries out itself
// has the role kRoleExpander and its case in ScoreExpander.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One tag with all its names.
enum class Tag : uint8_t {
    Unknown, // a name that is no tag
    Intensity,
    Crescendo,
    Diminuendo,
    CrescendoBegin,
    DiminuendoBegin,
    CrescendoEnd,
    DiminuendoEnd,
    Instrument,
    Tempo,
    Accelerando,
    Ritardando,
    AccelerandoBegin,
    RitardandoBegin,
    AccelerandoEnd,
    RitardandoEnd,
    Staff,
    Alter,
    Tie,
    Drums,
    Chords, // chord symbols that play: the notes come from the chord track
    Staccato,
    Accent,
    Marcato,
    Tenuto,
    Slur,
    Trill,
    Mordent,
    Turn,
    Grace,
    Tremolo,
    Fermata,
    Cue,
    RepeatBegin,
    RepeatEnd,
    Meter,
    Key,
    Octave,
    Text,
    Title,
    Composer,
    Mark,
    // The printed page's tags, which have no sound (kRoleLayout).
    Beam,
    BeamsAuto,
    BeamsOff,
    Clef,
    StemsAuto,
    StemsUp,
    StemsDown,
    Bar,
    DoubleBar,
    Tactus,
    // Carried out by the expander.
    Transpose,
    Swing,
    Motif,
    Play,
    Pass,
};

// What a tag is to the expander: bits of TagInfo::roles.
enum TagRole : uint8_t {
    kRoleExpander = 1 << 0,    // carried out by the expander, never passed on
    kRoleOrnament = 1 << 1,    // its range's notes decorate the next note, the main note
    kRoleTimeless = 1 << 2,    // its range's notes take no time of the music
    kRoleRepeatBegin = 1 << 3, // starts a repeated section
    kRoleRepeatEnd = 1 << 4,   // ends a repeated section
    kRoleLayout = 1 << 5,      // belongs to the printed page: it changes nothing in the sound
    kRoleWritten = 1 << 6,     // ... and the sheet music writes it (tsn2xml)
};

// The arguments a tag needs: with fewer than least of them, missing is
// written on the log and the conversion fails. kinds holds one letter for
// each argument the tag reads, in order: 's' a text, 'i' a whole number,
// 'f' a decimal number, 'n' either number, '*' anything; an argument of
// another kind is warned about, as the tag reads it as the empty text or 0.
// (The expander checks its own tags' arguments itself.)
struct TagArguments {
    int least = 0;
    const char* missing = nullptr;
    const char* kinds = "";
    // The tag written with arguments that work, shown after missing.
    const char* example = nullptr;
};

// One row of the tag table.
struct TagInfo {
    Tag tag;
    const char* names; // with their backslashes, separated by spaces: "\slur \sl"
    TagArguments arguments;
    uint8_t roles;

    bool has(TagRole role) const { return (roles & role) != 0; }
};

// The row of a name (with its backslash, compared exactly); a name that is
// no tag gets the row of Tag::Unknown.
const TagInfo& tagInfo(std::string_view name);

// The first name of a tag's row ("\slur" of "\slur \sl"); empty for
// Tag::Unknown.
std::string_view tagName(Tag tag);

// The tag name of the table nearest to a name that is no tag ("\tempp":
// "\tempo"); empty when none is close.
std::string nearestTagName(const char* name);

// Calls f(name) with every name of the table, in the table's order.
template <typename F> void forEachTagName(F f);

// The table's rows, for forEachTagName.
struct TagTableView {
    const TagInfo* rows;
    std::size_t count;
};
TagTableView tagTable();

template <typename F> void forEachTagName(F f) {
    const TagTableView table = tagTable();
    for (std::size_t i = 0; i < table.count; ++i) {
        std::string_view names = table.rows[i].names;
        while (!names.empty()) {
            const std::size_t space = names.find(' ');
            f(names.substr(0, space), table.rows[i]);
            names.remove_prefix(space == std::string_view::npos ? names.size() : space + 1);
        }
    }
}
