// The score model as MusicXML: what the page shows for what the score says.
#include "notation/NotationTestSupport.h"
#include "notation/NoteValues.h"

#include <gtest/gtest.h>

using notationtest::convert;
using notationtest::elements;
using notationtest::noteWords;

namespace {

// The notes of a one-sequence score.
std::string words(const std::string& music) {
    const notation::NotationResult r = convert(music);
    EXPECT_EQ(r.parseResult, 0) << music;
    return noteWords(r.musicXml);
}

} // namespace

TEST(NoteValues, LengthsAreTypesDotsTupletsAndTiedChains) {
    struct Case {
        notation::Rational length;
        const char* values; // type:dots, "*a:n" a tuplet, " " between tied values
    };
    const Case cases[] = {
        {{1, 4}, "quarter:0"},         {{3, 8}, "quarter:1"},     {{7, 16}, "quarter:2"},
        {{5, 16}, "quarter:0 16th:0"}, {{1, 12}, "eighth:0*3:2"}, {{1, 6}, "quarter:0*3:2"},
        {{1, 20}, "16th:0*5:4"},       {{2, 1}, "breve:0"},       {{15, 8}, "whole:2 eighth:0"},
    };
    for (const Case& c : cases) {
        std::vector<notation::WrittenValue> values;
        ASSERT_TRUE(notation::writtenValues(c.length, values)) << c.values;
        std::string text;
        notation::Rational sum;
        for (const notation::WrittenValue& v : values) {
            if (!text.empty())
                text += ' ';
            text += std::string(notation::typeName(v.type)) + ":" + std::to_string(v.dots);
            if (v.actual != 1)
                text += "*" + std::to_string(v.actual) + ":" + std::to_string(v.normal);
            sum = sum + v.length;
        }
        EXPECT_EQ(text, c.values);
        EXPECT_EQ(sum, c.length) << c.values; // the values last the length exactly
    }
    std::vector<notation::WrittenValue> none;
    EXPECT_FALSE(notation::writtenValues({0, 1}, none));
    EXPECT_FALSE(notation::writtenValues({1, 0}, none));
    EXPECT_TRUE(none.empty());
}

TEST(MusicXml, NotesAsTheScoreWritesThem) {
    struct Case {
        const char* score;
        const char* notes;
    };
    const Case cases[] = {
        // Values, dots and rests; a bar filled up with a rest.
        {"[ c d/8 e f/2 ]", "C4/4 D4/8 E4/8 F4/2"},
        {"[ c/4. d/8 _/2 ]", "C4/4. D4/8 R/2"},
        // A note across the bar line: split and tied.
        {"[ c/2. d/2 e/4 ]", "C4/2. D4/4~ D4/4 E4/4 R/2"},
        // Triplets, and a fraction that is no single value.
        {"[ c/12 d e f/4 g/2 ]", "C4/8*3:2 D4/8*3:2 E4/8*3:2 F4/4 G4/2"},
        {"[ c*5/16 d/16 e/4 f/4 ]", "C4/4~ C4/16 D4/16 E4/4 F4/4 R/8"},
        // Chords, octaves and accidentals spelled for C major.
        {"[ {c/2, e, g} c#2/4 h&1 ]", "C4/2 +E4/2 +G4/2 C#5/4! Bb4/4!"},
        // The accidental holds to the bar's end; the next bar shows it again.
        {"[ f# f# f g | f# ]", "F#4/4! F#4/4 F4/4! G4/4 F#4/4! R/2."},
        // Slurs and ties of the score.
        {"[ \\slur( c d e ) \\tie( f f ) ]", "C4/4( D4/4 E4/4) F4/4~ F4/4 R/2."},
        // Slurs inside slurs are numbered by their depth; one over a single
        // note is none.
        {"[ \\slur( c \\slur( d e ) \\slur( f ) g ) \\slur( \\slur( a h ) c2 ) ]",
         "C4/4( D4/4(2 E4/4)2 F4/4 G4/4) A4/4((2 B4/4)2 C5/4)"},
        // \oct moves the notes; \transpose sounds (and is written) higher.
        {"[ \\oct<1>( c ) \\transpose<2>( c ) ]", "C5/4 D4/4 R/2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(words(c.score), c.notes) << c.score;
}

TEST(MusicXml, TupletBracketsCloseOnTheirLastNote) {
    // Each note's bracket ends: "[" starts one, "]" stops one.
    auto brackets = [](const std::string& score) {
        std::string all;
        for (const std::string& note : elements(convert(score).musicXml, "note")) {
            std::string word;
            if (note.find("<tuplet type=\"start\"") != std::string::npos)
                word += "[";
            if (note.find("<tuplet type=\"stop\"") != std::string::npos)
                word += "]";
            all += (all.empty() ? "" : " ") + (word.empty() ? "-" : word);
        }
        return all;
    };
    // A full group closes on its third note; one cut short by a plain
    // note, a bar line or another ratio closes where it stops.
    EXPECT_EQ(brackets("[ c/12 d e f/4 g/2 ]"), "[ - ] - -");
    EXPECT_EQ(brackets("[ c/12 d/4 e/2 f/6 ]"), "[] - - []");
    EXPECT_EQ(brackets("[ c/12 d e c/20 d e f g a/4 ]"), "[ - ] [ - - - ] - -");
}

TEST(MusicXml, KeysSpellTheBlackKeysAndSaveTheirAccidentals) {
    // In F major b flat needs no accidental; in D major f sharp and c sharp
    // none, a c natural one.
    EXPECT_EQ(words("[ \\key<\"F\"> h& a g f ]"), "Bb4/4 A4/4 G4/4 F4/4");
    EXPECT_EQ(words("[ \\key<\"D\"> f# c#2 c d ]"), "F#4/4 C#5/4 C5/4! D5/4");
    EXPECT_EQ(words("[ \\key<-3> e& a& ]"), "Eb4/4 Ab4/4 R/2");
    // A change inside a bar stands where it is written and spells what
    // follows; so does a clef.
    const std::string mid = convert("[ f# c \\key<\"D\"> \\clef<\"alto\"> f# c ]").musicXml;
    EXPECT_EQ(noteWords(mid), "F#4/4! C4/4 F#4/4 C4/4!");
    EXPECT_EQ(elements(elements(mid, "measure").front(), "key").size(), 2u);
    EXPECT_NE(mid.find("<sign>C</sign>"), std::string::npos);
    const std::string xml = convert("[ \\key<\"e\"> e ]").musicXml;
    EXPECT_NE(xml.find("<fifths>1</fifths>"), std::string::npos);
    EXPECT_NE(xml.find("<mode>minor</mode>"), std::string::npos);
}

TEST(MusicXml, MetersMakeTheBarsAndDivisionsKeepEveryTimeExact) {
    const std::string xml =
        convert("[ \\meter<\"3/4\"> c d e | f/12 g a _/2 | \\meter<\"6/8\"> c/8 d e f g a ]")
            .musicXml;
    EXPECT_EQ(elements(xml, "measure").size(), 3u);
    EXPECT_EQ(elements(xml, "time").size(), 2u);
    EXPECT_NE(xml.find("<beats>6</beats>"), std::string::npos);
    // A quarter is 6 divisions: eighths are 3, triplet eighths 2.
    EXPECT_NE(xml.find("<divisions>6</divisions>"), std::string::npos);
    long total = 0;
    for (const std::string& measure : elements(xml, "measure")) {
        long sum = 0;
        for (const std::string& note : elements(measure, "note"))
            if (note.find("<chord/>") == std::string::npos)
                sum += std::stol(elements(note, "duration").front());
        EXPECT_EQ(sum, 18) << measure; // 3/4 and 6/8: three quarters
        total += sum;
    }
    EXPECT_EQ(total, 54);
}

TEST(MusicXml, AnUpbeatIsAShortFirstBar) {
    // The bar lines show the upbeat: a first bar of one quarter in 3/4,
    // in every part that agrees.
    const std::string xml = convert("{ [ \\meter<\"3/4\"> g | c2/2 e/4 | d/2. ],"
                                    "  [ _/4 | c0/2. | g-1/2. ] }")
                                .musicXml;
    const std::vector<std::string> parts = elements(xml, "part");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(noteWords(elements(parts[0], "measure").front()), "G4/4");
    EXPECT_EQ(noteWords(elements(parts[1], "measure").front()), "R/4");
    EXPECT_NE(xml.find("<measure number=\"1\" implicit=\"yes\">"), std::string::npos);
    // Without a bar line before a full bar there is none.
    const std::string plain = convert("[ \\meter<\"3/4\"> g c2/2 | e/4 d/2 ]").musicXml;
    EXPECT_EQ(noteWords(elements(plain, "measure").front()), "G4/4 C5/2");
    // Parts that disagree about it keep full bars.
    const std::string other =
        convert("{ [ \\meter<\"3/4\"> g | c2/2. ], [ c/2 | d/2 e/2 ] }").musicXml;
    EXPECT_EQ(noteWords(elements(elements(other, "part").front(), "measure").front()),
              "G4/4 C5/2~");
}

TEST(MusicXml, PartsVoicesAndTheOpeningSequence) {
    // The opening sequence of title and key makes no part; its key holds
    // for the others. Low music gets the bass clef.
    const notation::NotationResult r =
        convert("{ [ \\title<\"Song\"> \\composer<\"Someone\"> \\key<\"G\"> ],"
                "  [ \\instr<\"Flute\", \"MIDI 73\"> d2 e f# g ],"
                "  [ \\instr<\"Cello\", \"MIDI 42\"> g-1/1 ] }");
    ASSERT_EQ(r.parseResult, 0);
    const std::string& xml = r.musicXml;
    const std::vector<std::string> names = elements(xml, "part-name");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "Flute");
    EXPECT_EQ(names[1], "Cello");
    EXPECT_EQ(elements(xml, "work-title").front(), "Song");
    EXPECT_NE(xml.find("<creator type=\"composer\">Someone</creator>"), std::string::npos);
    EXPECT_NE(xml.find("<midi-program>74</midi-program>"), std::string::npos);
    EXPECT_NE(xml.find("<midi-channel>2</midi-channel>"), std::string::npos);
    const std::vector<std::string> parts = elements(xml, "part");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_NE(parts[0].find("<fifths>1</fifths>"), std::string::npos);
    EXPECT_NE(parts[1].find("<fifths>1</fifths>"), std::string::npos);
    EXPECT_EQ(noteWords(parts[0]), "D5/4 E5/4 F#5/4 G5/4");
    EXPECT_NE(parts[1].find("<sign>F</sign>"), std::string::npos);

    // Sequences of one \\staff id are voices of one part.
    const std::string staves =
        convert("{ [ \\staff<1, 0, 0> c d ], [ \\staff<1, 0, 0> e/2 ], [ \\staff<2, 1, 0> g ] }")
            .musicXml;
    EXPECT_EQ(elements(staves, "part").size(), 2u);
    EXPECT_EQ(noteWords(elements(staves, "part").front()), "C4/4 D4/4 R/2 E4/2");

    // Notes that overlap without being a chord go into a voice of their own,
    // with a warning; the bar of the second voice is backed up to.
    const notation::NotationResult voices = convert("[ {c/2, e/4} d/4 f/2 ]");
    EXPECT_NE(voices.musicXml.find("<backup>"), std::string::npos);
    EXPECT_NE(voices.musicXml.find("<voice>2</voice>"), std::string::npos);
    bool warned = false;
    for (const MessageRecord& m : voices.messages)
        warned = warned || m.message.find("voice of its own") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST(MusicXml, MarksDirectionsAndOrnaments) {
    const std::string xml =
        convert("[ \\tempo<\"Allegro\", \"1/4=120\"> \\intens<\"p\"> \\stacc( c ) \\accent( d ) "
                "\\fermata( e ) \\trill( f/32 g ) f/4 | \\grace<32>( a/16 ) g \\t<\"la\"> c "
                "\\mark<\"A\"> d e ]")
            .musicXml;
    for (const char* expected :
         {"<per-minute>120</per-minute>", "<sound tempo=\"120\"/>", "Allegro", "<dynamics><p/>",
          "<staccato/>", "<accent/>", "<fermata", "<trill-mark/>", "<grace/>", "<text>la</text>",
          "<rehearsal>A</rehearsal>"})
        EXPECT_NE(xml.find(expected), std::string::npos) << expected;
    // The trill's own notes are not written: only its main note, then the
    // grace note before its main note.
    EXPECT_EQ(noteWords(elements(xml, "measure").front()), "C4/4 D4/4 E4/4 F4/4");
}

TEST(MusicXml, GraceNotesAreShortWhenTheyTakeLessThanHalfTheMainNote) {
    struct Case {
        const char* score;
        const char* notes; // "s" a short (slashed) grace note, "g" a long one
    };
    const Case cases[] = {
        // The guide's short grace note; one of half the main note is long.
        {"[ \\grace( h0/16 ) c1/4 \\grace( d/8 ) c/4 _/2 ]", "sB3/16 C4/4 gD4/8 C4/4 R/2"},
        // A group counts together: two 32nds before a quarter are short,
        // three eighths before a half long.
        {"[ \\grace( e/32 d ) c/4 \\grace( f/8 e d ) c/2 _/4 ]",
         "sE4/32 sD4/32 C4/4 gF4/8 gE4/8 gD4/8 C4/2 R/4"},
        // \grace<n> plays each note as an n-th, whatever its written value.
        {"[ \\grace<32>( d/8 ) c/4 \\grace<4>( d/16 ) c/4 _/2 ]", "sD4/8 C4/4 gD4/16 C4/4 R/2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(words(c.score), c.notes) << c.score;
}

TEST(MusicXml, LyricsAreSyllablesOfWords) {
    const std::string xml =
        convert("[ \\t<\"Hal-\"> c \\t<\"le-\"> d \\t<\"lu\"> e \\t<\"-\"> f ]").musicXml;
    std::string sung;
    for (const std::string& lyric : elements(xml, "lyric"))
        sung += elements(lyric, "syllabic").front() + ":" + elements(lyric, "text").front() + " ";
    // A hyphen alone is a syllable, not a joint.
    EXPECT_EQ(sung, "begin:Hal middle:le end:lu single:- ");
}

TEST(MusicXml, DrumsAreUnpitchedOnAPercussionStaff) {
    const notation::NotationResult r = convert("[ \\drums( bd sn bd sn ) ]");
    ASSERT_EQ(r.parseResult, 0);
    const std::string& xml = r.musicXml;
    EXPECT_NE(xml.find("<sign>percussion</sign>"), std::string::npos);
    EXPECT_EQ(noteWords(xml), "x/4 x/4 x/4 x/4");
    EXPECT_NE(xml.find("<midi-channel>10</midi-channel>"), std::string::npos);
    EXPECT_NE(xml.find("<midi-unpitched>37</midi-unpitched>"), std::string::npos); // key 36
    EXPECT_NE(xml.find("<midi-unpitched>39</midi-unpitched>"), std::string::npos); // key 38

    // Drums inside a pitched sequence get a staff of their own.
    const std::string mixed = convert("[ c d \\drums( bd sn ) ]").musicXml;
    EXPECT_EQ(elements(mixed, "part").size(), 2u);
}

TEST(MusicXml, RepeatsAndEndingsAreWrittenOnceWithTheirSigns) {
    const std::string xml =
        convert("[ \\repeatBegin c d e f | \\pass<1>( g/1 ) | \\pass<2>( c2/1 ) \\repeatEnd ]")
            .musicXml;
    EXPECT_NE(xml.find("<repeat direction=\"forward\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<repeat direction=\"backward\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<ending number=\"1\" type=\"start\">"), std::string::npos);
    EXPECT_NE(xml.find("<ending number=\"2\" type=\"start\">"), std::string::npos);
    EXPECT_EQ(noteWords(xml), "C4/4 D4/4 E4/4 F4/4 G4/1 C5/1");

    // Times: above two they are written; played once in all, no repeat.
    const std::string three = convert("[ \\repeatBegin c d e f \\repeatEnd<3> ]").musicXml;
    EXPECT_NE(three.find("<repeat direction=\"backward\" times=\"3\"/>"), std::string::npos);
    const std::string once = convert("[ \\repeatBegin c d e f \\repeatEnd<1> ]").musicXml;
    EXPECT_EQ(once.find("<repeat"), std::string::npos);
}

TEST(MusicXml, PartsThatRepeatDifferentlyAreWrittenOut) {
    // Repeat signs stand for the whole score: when one part repeats and
    // the other plays on, the repeat is written out, with a warning.
    const notation::NotationResult r =
        convert("{ [ \\repeatBegin<3> c d e f \\repeatEnd g/1 ], [ c/1 d/1 e/1 f/1 ] }");
    ASSERT_EQ(r.parseResult, 0);
    EXPECT_EQ(r.musicXml.find("<repeat"), std::string::npos);
    const std::vector<std::string> parts = elements(r.musicXml, "part");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(noteWords(parts[0]),
              "C4/4 D4/4 E4/4 F4/4 C4/4 D4/4 E4/4 F4/4 C4/4 D4/4 E4/4 F4/4 G4/1");
    EXPECT_EQ(noteWords(parts[1]), "C4/1 D4/1 E4/1 F4/1");
    int warnings = 0;
    for (const MessageRecord& m : r.messages)
        warnings += m.message.find("repeat differently") != std::string::npos ? 1 : 0;
    EXPECT_EQ(warnings, 1);

    // Repeat signs do not nest: a repeat inside a repeat is written out as
    // it is played.
    const std::string nested =
        convert("[ \\repeatBegin c \\repeatBegin d \\repeatEnd e \\repeatEnd f ]").musicXml;
    EXPECT_EQ(nested.find("<repeat"), std::string::npos);
    EXPECT_EQ(noteWords(nested), "C4/4 D4/4 D4/4 E4/4 F4/4 R/2.");

    // The same repeats in every part stay repeat signs.
    const std::string same =
        convert("{ [ \\repeatBegin c d e f \\repeatEnd ], [ \\repeatBegin c/1 \\repeatEnd ] }")
            .musicXml;
    std::size_t signs = 0;
    for (std::size_t at = 0; (at = same.find("<repeat direction", at)) != std::string::npos; ++at)
        ++signs;
    EXPECT_EQ(signs, 4u); // forward and backward in both parts
}

TEST(MusicXml, BeamsFollowTheBeatsOrTheBeamRanges) {
    // Each note's beams, level by level ("b" begin, "c" continue, "e" end,
    // "f"/"k" a forward or backward hook), "-" for none.
    auto beams = [](const std::string& score) {
        std::string all;
        for (const std::string& note : elements(convert(score).musicXml, "note")) {
            std::string word;
            for (const std::string& b : elements(note, "beam"))
                word += b == "begin"          ? "b"
                        : b == "continue"     ? "c"
                        : b == "end"          ? "e"
                        : b == "forward hook" ? "f"
                                              : "k";
            all += (all.empty() ? "" : " ") + (word.empty() ? "-" : word);
        }
        return all;
    };
    struct Case {
        const char* score;
        const char* beams;
    };
    const Case cases[] = {
        // Eighths beamed beat by beat; a quarter or a rest breaks them.
        {"[ c/8 d e f g/4 a/8 h ]", "b e b e - b e"},
        {"[ c/8 _ d e c/2 ]", "- - b e -"},
        // Sixteenths get a second beam; a lone one a hook.
        {"[ c/16 d e f c/8 d/16 e g/2 ]", "bb cc cc ee b cb ee -"},
        {"[ c/8. d/16 e/2. ]", "b ek -"},
        // Compound meters group by the dotted quarter.
        {"[ \\meter<\"6/8\"> c/8 d e f g a ]", "b c e b c e"},
        // A \beam range beams across beats; \beamsOff writes none.
        {"[ \\beam( c/8 d e f ) g/2 ]", "b c c e -"},
        {"[ \\beamsOff c/8 d e f g/2 ]", "- - - - -"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(beams(c.score), c.beams) << c.score;

    const std::string stems =
        convert("[ \\stemsUp c2 \\stemsDown( d1 ) e \\stemsAuto f ]").musicXml;
    const std::vector<std::string> notes = elements(stems, "note");
    ASSERT_GE(notes.size(), 4u);
    EXPECT_EQ(elements(notes[0], "stem"), std::vector<std::string>{"up"});
    EXPECT_EQ(elements(notes[1], "stem"), std::vector<std::string>{"down"});
    EXPECT_EQ(elements(notes[2], "stem"), std::vector<std::string>{"up"});
    EXPECT_TRUE(elements(notes[3], "stem").empty());
}

TEST(MusicXml, AShortScoreOfLongNotesIsCutAtTheMostBars) {
    // A few bytes of score must not become gigabytes of sheet music: the
    // bars of all parts together are bounded, with a warning.
    notation::NotationSettings settings;
    settings.writer.maxMeasures = 60;
    const notation::NotationResult r =
        notation::convertToMusicXml("{ [ c*1000 ], [ d*1000 ], [ e*1000 ] }", settings);
    EXPECT_EQ(elements(r.musicXml, "measure").size(), 60u); // 20 bars of each part
    bool warned = false;
    for (const MessageRecord& m : r.messages)
        warned = warned || m.message.find("after bar 20 is not written") != std::string::npos;
    EXPECT_TRUE(warned);
    // What is written still ends every part properly.
    EXPECT_EQ(elements(r.musicXml, "part").size(), 3u);
}

TEST(MusicXml, TextIsEscapedAndBadBytesReplaced) {
    const std::string xml = convert("[ \\title<\"Tom & <Jerry>\xff\"> c ]").musicXml;
    EXPECT_NE(xml.find("<work-title>Tom &amp; &lt;Jerry&gt;?</work-title>"), std::string::npos);
}

TEST(MusicXml, ASyntaxErrorWritesWhatWasReadWithTheReadersMessage) {
    const notation::NotationResult r = convert("[ c d e ) ]");
    EXPECT_EQ(r.parseResult, 1);
    ASSERT_FALSE(r.messages.empty());
    EXPECT_NE(noteWords(r.musicXml).find("C4/4 D4/4 E4/4"), std::string::npos);
}
