// A hint is only as good as its fix: for each mistake the message comes with
// a hint at the place of the mistake, and the text the hint suggests, put in
// place of the mistake, converts without any message.
#include "front/Embedding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the tables below. Its score is converted twice by expectHintMendsIt: as it stands, to
// check the message and hint, and again with wrong replaced by right, to check that the advice
// works. The rows fill the fields by position, so reordering the fields silently changes what a
// row means, as nearly all of them are strings.
struct Mistake {
    // Only labels the row in a failure's trace; it plays no part in the conversion.
    std::string what;
    std::string score;
    // Given to both conversions, so the mended score is judged under the same settings as the
    // faulty one.
    std::vector<std::string> options;
    // Compared as a whole, so a prefix such as "Warning: " and the consequence after the colon
    // belong to it.
    std::string message;               // the message as printed
    // Also compared as a whole. It is empty where the message carries the advice itself, as for
    // \transpose<"5">.
    std::string hint;                  // the whole hint after it
    // The first occurrence in score is the one replaced, so this must be long enough not to match
    // anything earlier. For \key<e> a bare "e" would hit the "e" of "key" at offset 4 instead of
    // the argument at offset 7.
    std::string wrong;                 // the text at fault in score
    // Must stand in the message or the hint as one unbroken piece, and must be complete enough to
    // take the place of wrong unaided.
    std::string right;                 // what the hint says to write instead
    // Often narrower than wrong: for \key<e> only "e" is underlined, while the whole tag is
    // replaced. The default lets a row stop after right, and the place is then not checked.
    std::string fault = std::string(); // the text an editor underlines, when checked
};

// Returns the first diagnostic with exactly this message, or null if there is none. The pointer
// leads into r.diagnostics, so the conversion must outlive it; passing a temporary would leave it
// dangling.
const Diagnostic* find(const EmbeddedConversion& r, const std::string& message) {
    for (const Diagnostic& d : r.diagnostics) {
        if (d.message == message) {
            return &d;
        }
    }
    return nullptr;
}

// Text for failure output: what was really reported, so that a changed wording can be read
// straight from the test log. Without diagnostics it is empty.
std::string listed(const EmbeddedConversion& r) {
    std::string all;
    for (const Diagnostic& d : r.diagnostics) {
        all += d.message + "\n  " + d.hint + "\n";
    }
    return all;
}

// Checks a row in two halves: the faulty score must give the expected message, hint and place,
// then the mended score must convert without any diagnostic. A failed ASSERT leaves only this
// function, so the calling loop still goes on to the next row.
void expectHintMendsIt(const Mistake& m) {
    // All rows fail at the same lines of this function; the trace tells which row it was.
    SCOPED_TRACE(m.what);
    // Kept in a named variable because d points into its diagnostics until the place is checked.
    const EmbeddedConversion wrong = convertText(m.score, m.options);
    const Diagnostic* d = find(wrong, m.message);
    // Has to stop here rather than carry on, since d is dereferenced next.
    ASSERT_NE(d, nullptr) << listed(wrong);
    EXPECT_EQ(d->hint, m.hint);
    // The fix is in the hint, or in a message that is its own hint.
    EXPECT_NE((d->message + "\n" + d->hint).find(m.right), std::string::npos)
        << "the hint does not suggest the fix";
    if (!m.fault.empty()) {
        // The source range is half-open and counts from 0, whereas the hints count characters from
        // 1. In "[ \key<e> f# ]" the hint says char 8 and the range is 7 to 8, which cuts out "e".
        EXPECT_EQ(m.score.substr(d->source.begin, d->source.end - d->source.begin), m.fault);
    }

    std::string mended = m.score;
    const std::size_t at = mended.find(m.wrong);
    // A row whose wrong text does not occur in its score ends here; replace() would throw on npos.
    ASSERT_NE(at, std::string::npos);
    // Changes that one place and leaves the rest of the score alone: "[ c1/4 c8 d e ]" becomes "[
    // c1/4 c/8 d e ]".
    mended.replace(at, m.wrong.size(), m.right);
    const EmbeddedConversion fixed = convertText(mended, m.options);
    // The status alone would prove too little: a score can be reported on and still end with 0, as
    // the odd bytes in hostile_test.cpp do. Hence the separate check for diagnostics.
    EXPECT_EQ(fixed.status, 0) << mended;
    // Demands that there be none at all, so advice that cures one message but brings on another
    // fails too.
    EXPECT_TRUE(fixed.diagnostics.empty()) << mended << "\n" << listed(fixed);
}

} // namespace

// The suggestions keep what was meant where it can be told: "Bb" becomes "H&", "Ebm" the
// lower-case minor "e&", and "6:8" keeps its numbers as "6/8". D# major would need nine sharps,
// beyond the limit of seven, so the same-sounding E& with three flats is offered. Values out of
// range get the nearest limit or a plain example: 9 sharps become 7, 0/4 becomes 4/4.
TEST(HintFixes, ASignatureOrTempoWrittenAnotherWayIsShownInTheNotation) {
    // No row here gives a fault, so this table checks the wording and the cure but not the
    // underlined place.
    const std::vector<Mistake> mistakes = {
        {"a flat written b",
         "[ \\key<\"Bb\"> c ]\n",
         {},
         "Unknown key 'Bb': C major is written",
         "did you mean \\key<\"H&\">?",
         "\"Bb\"",
         "\"H&\""},
        {"a minor key with m",
         "[ \\key<\"Ebm\"> f ]\n",
         {},
         "Unknown key 'Ebm': C major is written",
         "did you mean \\key<\"e&\">?",
         "\"Ebm\"",
         "\"e&\""},
        {"a sharp key no key signature has",
         "[ \\key<\"D#\"> d ]\n",
         {},
         "Unknown key 'D#': C major is written",
         "did you mean \\key<\"E&\">?",
         "\"D#\"",
         "\"E&\""},
        {"too many sharps",
         "[ \\key<9> c# ]\n",
         {},
         "Key signature 9 lies outside -7..7: C major is written",
         "a key signature has up to 7 sharps (1 to 7) or flats (-1 to -7): \\key<7>",
         "\\key<9>",
         "\\key<7>"},
        {"common time",
         "[ c \\meter<\"C\"> d ]\n",
         {},
         "Meter 'C' is not written n/m: no time signature is written",
         "write the beats and the note value with a slash between them: \\meter<\"4/4\">",
         "\\meter<\"C\">",
         "\\meter<\"4/4\">"},
        {"a colon for the slash",
         "[ \\meter<\"6:8\"> c ]\n",
         {},
         "Meter '6:8' is not written n/m: no time signature is written",
         "write the beats and the note value with a slash between them: \\meter<\"6/8\">",
         "\\meter<\"6:8\">",
         "\\meter<\"6/8\">"},
        {"a note value that is no power of two",
         "[ \\meter<\"3/5\"> c ]\n",
         {},
         "Meter '3/5': the denominator is no power of two, 4 is written",
         "the note value is a power of two (1, 2, 4, 8, 16, 32 ...): \\meter<\"3/4\">",
         "\\meter<\"3/5\">",
         "\\meter<\"3/4\">"},
        {"no beats",
         "[ \\meter<\"0/4\"> c ]\n",
         {},
         "Meter '0/4': the numerator lies outside 1..255, no time signature is written",
         "a bar has 1 to 255 beats, such as \\meter<\"4/4\">",
         "\\meter<\"0/4\">",
         "\\meter<\"4/4\">"},
        {"a tempo as a bare number",
         "[ \\tempo<\"Allegro\", \"120\"> c ]\n",
         {},
         "Tempo '120' gives no tempo from 1 to 65535 quarter notes per minute: the tempo change is "
         "ignored",
         "a tempo is a note value and how many of them a minute: \\tempo<\"Allegro\", \"1/4=120\">",
         "\\tempo<\"Allegro\", \"120\">",
         "\\tempo<\"Allegro\", \"1/4=120\">"},
        {"a ramp's target without a note value",
         "[ \\accel<\"\", \"fast\">( c d ) ]\n",
         {},
         "Tempo 'fast' has a note value with the denominator 0: the tempo change is ignored",
         "a tempo is a note value and how many of them a minute: \\accel<\"\", \"1/4=120\"> (120 "
         "quarter notes a minute)",
         "\\accel<\"\", \"fast\">",
         "\\accel<\"\", \"1/4=120\">"},
    };
    for (const Mistake& m : mistakes) {
        expectHintMendsIt(m);
    }
}

// Covers wrong kinds of argument, values out of range and missing targets. Suggested numbers
// follow from the score: after \i<"p", 0.4> a crescendo is offered 0.60 and a diminuendo 0.20, a
// step of 0.2 either way. For a decimal comma the digits must survive as written: 0,05 has to give
// 0.05, though its second part read as a number is just 5.
TEST(HintFixes, AnArgumentOfAnotherKindIsShownAsTheTagReadsIt) {
    // Several rows replace a bare number such as "1" or "4". That works only because the digit
    // stands nowhere earlier in the score; a note like c1/4 put in front would be changed instead.
    // Only the diminuendo row gives a fault: the tag's name is underlined, while the text replaced
    // runs on to the ">".
    const std::vector<Mistake> mistakes = {
        {"a decimal comma",
         "[ \\intens<\"p\", 0,5> c ]\n",
         {"-sdp,0.7"},
         "Warning: argument 2 of \\intens should be a decimal number (such as 0.7), not the whole "
         "number 0",
         "a decimal is written with a point, not a comma: 0.5",
         "0,5",
         "0.5"},
        {"a decimal comma before a leading zero",
         "[ \\intens<\"p\", 0,05> c ]\n",
         {"-sdp,0.7"},
         "Warning: argument 2 of \\intens should be a decimal number (such as 0.7), not the whole "
         "number 0",
         "a decimal is written with a point, not a comma: 0.05",
         "0,05",
         "0.05"},
        {"a whole number for a decimal",
         "[ \\intens<\"p\", 1> c ]\n",
         {"-sdp,0.7"},
         "Warning: argument 2 of \\intens should be a decimal number (such as 0.7), not the whole "
         "number 1",
         "a whole number is not read here: write 1.0",
         "1",
         "1.0"},
        {"a tempo without quotes",
         "[ \\tempo<\"Allegro\", 120> c ]\n",
         {},
         "Warning: argument 2 of \\tempo should be a text in double quotes, not the whole number "
         "120",
         "it is read as the empty text: a tempo is a text with its note value, \"1/4=120\"",
         "120",
         "\"1/4=120\""},
        {"a text without quotes",
         "[ \\mark<4> c ]\n",
         {},
         "Warning: argument 1 of \\mark should be a text in double quotes, not the whole number 4",
         "it is read as the empty text: put it in double quotes, \"4\"",
         "4",
         "\"4\""},
        {"an intensity without its marking",
         "[ \\i<0.7> c ]\n",
         {},
         "Warning: argument 1 of \\i should be a text in double quotes, not the decimal number 0.7",
         "it is read as the empty text: the marking comes first, \\i<\"\", 0.7>",
         "\\i<0.7>",
         "\\i<\"\", 0.7>"},
        {"a tempo without its marking",
         "[ \\tempo<120> c ]\n",
         {},
         "Warning: argument 1 of \\tempo should be a text in double quotes, not the whole number "
         "120",
         "it is read as the empty text: the marking comes first, \\tempo<\"\", \"1/4=120\">",
         "\\tempo<120>",
         "\\tempo<\"\", \"1/4=120\">"},
        {"semitones in quotes",
         "[ \\transpose<\"5\">( c ) ]\n",
         {},
         "Wrong range of option for '\\transpose<i>': a number is written without quotes, "
         "\\transpose<5>",
         "",
         "\\transpose<\"5\">",
         "\\transpose<5>"},
        {"a bend beyond two semitones",
         "[ \\alter<3>( c ) ]\n",
         {},
         "Wrong range of option for '\\alter<f>'",
         "a bend is -2.0 to 2.0 semitones: \\alter<2.0>",
         "\\alter<3>",
         "\\alter<2.0>"},
        {"a crescendo with no loudness to start from",
         "[ \\cresc<\"\", 0.9>( c d ) e ]\n",
         {},
         "Warning: \\cresc begins before anything is written in its sequence: the notes it covers "
         "keep their loudness, and only its target holds after it",
         "give it a loudness to start from, written before it: \\intens<\"\", 0.80> \\cresc",
         "\\cresc",
         "\\intens<\"\", 0.80> \\cresc"},
        // Without the loudness to reach a crescendo changes nothing; the fix
        // keeps the tag's own text.
        {"a diminuendo without its target",
         "[ \\i<\"p\", 0.4> c \\dim<\"dim.\">( d e ) f ]\n",
         {},
         "Warning: \\dim has no intensity to reach: it changes nothing",
         "give it the intensity to reach as its second argument: \\dim<\"dim.\", 0.20>",
         "\\dim<\"dim.\">",
         "\\dim<\"dim.\", 0.20>",
         "\\dim"},
        {"the end of a crescendo without its target",
         "[ \\i<\"p\", 0.4> c \\crescBegin d e \\crescEnd f ]\n",
         {},
         "Warning: \\crescEnd has no intensity to reach: it changes nothing",
         "give it the intensity to reach as its second argument: \\crescEnd<\"\", 0.60>",
         "\\crescEnd",
         "\\crescEnd<\"\", 0.60>"},
        // An accelerando's is 20 % faster than the tempo in force.
        {"an accelerando without its target",
         "[ \\tempo<\"\", \"1/4=120\"> c \\accel( d e ) f ]\n",
         {},
         "Warning: \\accel has no tempo to reach: it changes nothing",
         "give it the tempo to reach as its second argument: \\accel<\"\", \"1/4=144\">",
         "\\accel",
         "\\accel<\"\", \"1/4=144\">"},
        {"an intensity above the loudest",
         "[ \\intens<\"\", 1.5> c ]\n",
         {},
         "Warning: the intensity 1.5 of \\intens lies above 1.0: it plays as 1.0 (velocity 127)",
         "an intensity lies between 0.0 (silent) and 1.0 (the loudest): \\intens<\"\", 1.0>",
         "\\intens<\"\", 1.5>",
         "\\intens<\"\", 1.0>"},
        {"an intensity below silence, the short name",
         "[ \\i<\"ff\", -0.5> c ]\n",
         {},
         "Warning: the intensity -0.5 of \\i lies below 0.0 (silent)",
         "an intensity lies between 0.0 (silent) and 1.0 (the loudest): \\i<\"ff\", 0.0>",
         "\\i<\"ff\", -0.5>",
         "\\i<\"ff\", 0.0>"},
        {"a number in quotes",
         "[ \\trem<\"16\">( c ) ]\n",
         {},
         "Warning: argument 1 of \\trem should be a whole number, not the text \"16\"",
         "it is read as 0: a number is written without quotes, 16",
         "\"16\"",
         "16"},
        {"a decimal for a whole number",
         "[ \\oct<1.5>( c ) ]\n",
         {},
         "Warning: argument 1 of \\oct should be a whole number, not the decimal number 1.5",
         "it is read as 0: a whole number is written without a point, such as 1",
         "1.5",
         "1"},
        {"a program named otherwise",
         "[ \\instr<\"Trumpet\",\"Program 56\"> c ]\n",
         {},
         "Warning: the instrument 'Trumpet' names its program as 'Program 56', not as \"MIDI n\": "
         "program 0 is chosen",
         "write the General MIDI program number after \"MIDI \": \\instr<\"Trumpet\", \"MIDI 56\">",
         "\\instr<\"Trumpet\",\"Program 56\">",
         "\\instr<\"Trumpet\", \"MIDI 56\">"},
        // The tag whose name the word begins with, not the nearer \crescEnd.
        {"a word for a tag",
         "[ c \\crescendo<\"\",0.9>( c d ) ]\n",
         {},
         "WARING unknown tag: \\crescendo",
         "did you mean \\cresc?",
         "\\crescendo",
         "\\cresc"},
    };
    for (const Mistake& m : mistakes) {
        expectHintMendsIt(m);
    }
}

// Each row gives a fault, so the word itself must be underlined, without its tag or brackets, and
// the hint must repeat the whole tag with the other arguments intact.
TEST(HintFixes, AWordWithoutQuotesAmongTheArgumentsIsShownQuoted) {
    // The text replaced is the whole tag because the word may occur earlier. In the \play<riff>
    // row the first "riff" is the properly quoted one in \motif at offset 10; the one at fault is
    // at offset 30, char 31 in the hint.
    const std::vector<Mistake> mistakes = {
        {"a key",
         "[ \\key<e> f# ]\n",
         {},
         "parse error",
         "'e' at line 1, char 8: a text argument is written in double quotes: \\key<\"e\">",
         "\\key<e>",
         "\\key<\"e\">",
         "e"},
        {"a motif played",
         "[ \\motif<\"riff\">( c d ) \\play<riff> ]\n",
         {},
         "parse error",
         "'riff' at line 1, char 31: a text argument is written in double quotes: \\play<\"riff\">",
         "\\play<riff>",
         "\\play<\"riff\">",
         "riff"},
        {"a motif defined",
         "[ \\motif<riff>( c d ) \\play<\"riff\"> ]\n",
         {},
         "parse error",
         "'riff' at line 1, char 10: a text argument is written in double quotes: "
         "\\motif<\"riff\">",
         "\\motif<riff>",
         "\\motif<\"riff\">",
         "riff"},
        // A capital is an unknown character before it is a word.
        {"a tempo's name",
         "[ \\tempo<Allegro, \"1/4=120\"> c ]\n",
         {},
         "Unknown character",
         "'Allegro' at line 1, char 10: a text argument is written in double quotes: "
         "\\tempo<\"Allegro\", \"1/4=120\">",
         "\\tempo<Allegro, \"1/4=120\">",
         "\\tempo<\"Allegro\", \"1/4=120\">",
         "Allegro"},
        {"an instrument's name",
         "[ \\instr<Flute, \"MIDI 73\"> c ]\n",
         {},
         "parse error",
         "'Flute' at line 1, char 10: a text argument is written in double quotes: "
         "\\instr<\"Flute\", \"MIDI 73\">",
         "\\instr<Flute, \"MIDI 73\">",
         "\\instr<\"Flute\", \"MIDI 73\">",
         "Flute"},
    };
    for (const Mistake& m : mistakes) {
        expectHintMendsIt(m);
    }
}

// Both mistakes come to light only once the reader has moved on, so the fault column is what
// matters here: a range taken from the reader's position would cut out "d" or "f" instead of "c8"
// or "es".
TEST(HintFixes, ANoteIsNamedAtItsOwnPlaceNotWhereTheReaderStood) {
    const std::vector<Mistake> mistakes = {
        // The reader stands at d when c8 (octave 8) fails.
        {"a length without its slash",
         "[ c1/4 c8 d e ]\n",
         {},
         "a note outside the MIDI key range 0 to 127",
         "the note 'c8' at line 1, char 8: did you mean c/8?",
         "c8",
         "c/8",
         "c8"},
        // The reader notices the name at f.
        {"a German flat",
         "[ c1/4 d es f ]\n",
         {},
         "Unknown notename, replaced by rest.",
         "'es' at line 1, char 10 is not a note name: did you mean 'e&'?",
         "es",
         "e&",
         "es"},
    };
    for (const Mistake& m : mistakes) {
        expectHintMendsIt(m);
    }
}

// A decimal too large for any whole number still gets its whole part as the
// example, written out, not a value of undefined conversion.
TEST(HintFixes, AHugeDecimalForAWholeNumberIsShownWhole) {
    // The number is about 1.6 * 10^21, far above the 9.2 * 10^18 a signed 64-bit integer reaches.
    // It equals 2^24 * 5^20, which a double holds exactly, so the expected digits come out even if
    // the value passes through one.
    const EmbeddedConversion r =
        convertText("[ \\oct<1600000000000000000000.5>( c ) ]\n", {"-st480"});
    // Guards the index below: element 0 of an empty vector must not be touched.
    ASSERT_FALSE(r.diagnostics.empty()) << r.log;
    // Taken by position, not looked up by message, so this hint must belong to the first
    // diagnostic reported. Unlike the tables, the test does not convert the suggested number.
    EXPECT_EQ(r.diagnostics[0].hint,
              "it is read as 0: a whole number is written without a point, such as "
              "1600000000000000000000");
}
