// Reading back what the MusicXML writer wrote, for the tests: each note as
// a short word, the measures' attributes and barlines as text.
#pragma once

#include "notation/Notation.h"

#include <string>
#include <vector>

namespace notationtest {

// The MusicXML of a score text, with default settings.
notation::NotationResult convert(const std::string& score);

// The text between each <tag ...> and </tag> (tag with no attributes or
// with some), in document order.
std::vector<std::string> elements(const std::string& xml, const std::string& tag);

// One note as a word: "C#4/4" (step, alter as # or b, octave, "/" and the
// type as 1 2 4 8 16 ..., "." per dot), "R/4" for a rest, "x" an unpitched
// note, then "*3:2" a tuplet, "+" joins the chord before, "~" tied to the
// next, "(" and ")" a slur's ends (with the slur's number after it when it
// is not 1), "g" a grace note, "s" a short one (slashed), "!" a written
// accidental.
std::string noteWord(const std::string& note);
// The words of every note of the document (all parts, all voices).
std::string noteWords(const std::string& xml);

} // namespace notationtest
