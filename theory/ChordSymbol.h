// Chord symbols as lead sheets write them ("C", "Am7", "F/A", "G7sus4",
// "Bb13", "E7b9", "A-", "Cmaj7", "N.C.") read into a root, a bass and the
// chord's intervals, and voiced in close position.
//
// The grammar: a root A to G with "#" or "b" ("Bb" is B flat; the
// notation's own "H" and "&" are accepted too), then a quality (nothing for
// major, "m" "min" "mi" "-" minor, "dim" "°" "o" diminished, "aug" "+"
// augmented, "ø" half-diminished, "sus2", "sus4", "sus"), then a sixth or
// seventh ("6", "69", "7", "maj7" "M7" "ma7" "Δ" "Δ7", "dim7" "°7"; after
// "maj" or "M" a seventh is major, after "dim" diminished), an extension
// ("9", "11", "13", "maj9" ...), alterations ("b5" "#5" "b9" "#9" "#11"
// "b13", also in parentheses, and after the quality "-5" "+5" "-9" "+9"
// "+11" "-13"; "alt"), additions ("add2" "add4" "add9" "add11" "add13"),
// omissions ("no3" "no5") and a slash bass ("/E", "/Bb"). "Cb5" and "Fb5"
// are C and F with a flat fifth; "C-5" and "C+5" alter the fifth as well.
// A "5" right after the root is the power chord.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct ChordSymbol {
    int root = 0;               // pitch class, c = 0
    int bass = 0;               // pitch class of the lowest note: the slash bass or the root
    std::vector<int> intervals; // semitones above the root, ascending, starting with 0
    bool noChord = false;       // "N.C.": nothing sounds
};

struct ChordSymbolReading {
    ChordSymbol chord;
    // Empty when the whole text was understood. Otherwise what was not, with
    // its offset in the text; the chord is then the root's major triad (or C
    // when not even the root could be read), so the music goes on.
    std::string problem;
    std::size_t problemAt = 0;
    // The bytes of the root's name at the front of the text ("Bb" of
    // "Bb7"; "C" of "Cb5", C with a flat fifth); 0 when there is none.
    std::size_t rootLength = 0;
};

// Longest symbol read; a longer one is a mistake, not a chord.
constexpr std::size_t kLongestChordSymbol = 40;

// A symbol's text as a message shows it: at most `most` bytes, cut between
// characters, with "..." when cut; control characters (a line break in the
// quotes) as \n, \t or \xNN, so the message stays one line.
std::string visibleChordText(std::string_view text, std::size_t most = kLongestChordSymbol);

// A symbol transposed may be a little longer than written: a sign on its
// root and on its bass, the parentheses of a flat fifth ("Cb5/E" up a
// semitone is "C#(b5)/F").
constexpr std::size_t kLongestTransposedChordSymbol = kLongestChordSymbol + 4;

// Reads text, refusing one longer than `longest` (a symbol as written; a
// symbol that transposition wrote is read with kLongestTransposedChordSymbol).
ChordSymbolReading readChordSymbol(std::string_view text,
                                   std::size_t longest = kLongestChordSymbol);

// The pitch class a root name stands for (C, F#, Bb, H, E&), or -1.
int chordRootPitch(std::string_view name);

// Keys of the chord in close position, every note within one octave and the
// lowest at or above `low`: the inversion whose keys lie nearest `previous`
// (the voicing of the chord before), or root position when there
// is none. Extensions above the octave fold into it. No keys for N.C.
std::vector<int> voiceChord(const ChordSymbol& chord, int low, const std::vector<int>& previous);

// The symbol moved by semitones: its root and slash bass renamed (with
// flats when the root was written with one or is F, sharps otherwise), the
// rest as written. A text that is no symbol, and N.C., stay as they are.
std::string transposeChordSymbol(std::string_view text, int semitones);

// The key of the chord's bass: its pitch class in the octave from `low` up.
int bassKey(const ChordSymbol& chord, int low);
