// The page's side of the conversion: settings JSON to options, the answer
// as JSON, and the failures that must still give an answer.
#include "embed/Json.h"
#include "embed/WebConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Parses an answer and fails the test if it is no valid JSON. The failure does not stop the test,
// so callers still get a value back.
JsonValue parsed(const std::string& text) {
    JsonValue v;
    std::string error;
    EXPECT_TRUE(parseJson(text, v, error)) << error << "\n" << text;
    return v;
}

TEST(WebSettings, NamedValuesBecomeTheCommandLinesOptions) {
    const struct {
        const char* settings;
        std::vector<std::string> options;
    } table[] = {
        {"", {}},
        {"{}", {}},
        {R"({"tempo":120,"ticks":480,"format0":true,"intensity":0.75,"multiTempo":false})",
         {"-sq120", "-st480", "-0", "-si0.75"}},
        {R"({"factors":{"normal":0.9,"marcato":1.25},"dynamics":[["p\u00e9",0.3]],
             "channels":{"allow":[10],"deny":[0,1]},"multiTempo":true})",
         {"-sf0.9", "-sz1.25", "-sdp\xC3\xA9,0.3", "-sct,10", "-scf,0", "-scf,1", "-sm"}},
        {R"({"tempo":90,"options":["-0","-sq60"]})", {"-sq90", "-0", "-sq60"}},
    };
    for (const auto& row : table) {
        std::vector<std::string> options;
        std::string error;
        EXPECT_TRUE(settingsToOptions(row.settings, options, error)) << row.settings << error;
        EXPECT_EQ(options, row.options) << row.settings;
    }
    // Wrong top-level type, wrong value types, text that breaks off, and a dynamics entry without
    // its intensity: each must return false and also leave a message.
    for (const char* wrong : {"[1]", "{\"tempo\":\"fast\"}", "{\"options\":[1]}",
                              "{\"tempo\":", "{\"format0\":1}", "{\"dynamics\":[[\"pp\"]]}"}) {
        std::vector<std::string> options;
        std::string error;
        EXPECT_FALSE(settingsToOptions(wrong, options, error)) << wrong;
        EXPECT_FALSE(error.empty()) << wrong;
    }
}

TEST(WebConversion, AnswersWithTheFilesNotesAndEventsAndItsBytes) {
    // Three quarter notes at 60 per quarter in 3/4, an unknown character
    // and a sequence that is never closed.
    const WebConversion answer =
        convertForPage("[ \\meter<\"3/4\"> c d !\n e", R"({"tempo":60,"ticks":480})");
    const JsonValue v = parsed(answer.json);
    ASSERT_EQ(v.kind, JsonValue::Kind::object);
    // Status 1 reports the errors, yet the notes read are still converted and the file's bytes are
    // delivered, as checked below.
    EXPECT_EQ(v.member("status")->text, "1");
    // The second line is " e", two characters long, so char 3 is the end of the text, where the
    // closing bracket is missed.
    EXPECT_NE(v.member("stdout")->text.find("ERROR: parse error (line 2, char 3)"),
              std::string::npos);
    EXPECT_EQ(v.member("division")->text, "480");
    EXPECT_FALSE(answer.midi.empty());
    // The four letters that open the header chunk of a standard MIDI file.
    EXPECT_EQ(std::string(answer.midi.begin(), answer.midi.begin() + 4), "MThd");

    const JsonValue& diagnostics = *v.member("diagnostics");
    ASSERT_EQ(diagnostics.items.size(), 2u);
    EXPECT_EQ(diagnostics.items[0].member("message")->text, "Unknown character");
    EXPECT_EQ(diagnostics.items[0].member("line")->text, "1");
    EXPECT_EQ(diagnostics.items[0].member("severity")->text, "error");
    EXPECT_EQ(diagnostics.items[1].member("message")->text, "parse error");
    EXPECT_EQ(diagnostics.items[1].member("char")->text, "3");

    const JsonValue& notes = *v.member("notes");
    ASSERT_EQ(notes.items.size(), 3u);
    const char* const keys[] = {"60", "62", "64"};
    // A quarter note is 480 ticks here, so the starts lie 480 apart. The unknown character between
    // d and e takes no time.
    const char* const ons[] = {"0", "480", "960"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(notes.items[i].member("key")->text, keys[i]) << i;
        EXPECT_EQ(notes.items[i].member("on")->text, ons[i]) << i;
        EXPECT_EQ(notes.items[i].member("track")->text, "1") << i;
    }
    // The last note starts at 960 and sounds for 384 of its 480 ticks, four fifths: 960 + 384 =
    // 1344. The length of the piece ends with this note-off and not at the full 1440.
    EXPECT_EQ(notes.items[2].member("off")->text, "1344");
    // One sequence gives two tracks, and its notes carry track number 1.
    EXPECT_EQ(v.member("tracks")->items.size(), 2u);
    EXPECT_EQ(v.member("lengthTicks")->text, "1344");
    // 60 quarters a minute make one a second, which is 1,000,000 microseconds.
    EXPECT_EQ(v.member("tempos")->items.at(0).member("usPerQuarter")->text, "1000000");
    EXPECT_EQ(v.member("timeSignatures")->items.at(0).member("num")->text, "3");
    EXPECT_EQ(v.member("timeSignatures")->items.at(0).member("den")->text, "4");
    // Every channel's pitch wheel is centred at the start.
    EXPECT_EQ(v.member("pitchBends")->items.size(), 16u);
    // The middle of the 14-bit range 0..16383, meaning no bend.
    EXPECT_EQ(v.member("pitchBends")->items.at(0).member("value")->text, "8192");
}

TEST(WebConversion, BadSettingsAndHostileTextsStillGiveValidAnswers) {
    const WebConversion bad = convertForPage("[ c ]", "{\"tempo\":");
    const JsonValue v = parsed(bad.json);
    EXPECT_EQ(v.member("status")->text, "1");
    EXPECT_TRUE(bad.midi.empty());
    EXPECT_NE(v.member("diagnostics")->items.at(0).member("message")->text.find("no valid JSON"),
              std::string::npos);

    // Control characters, quotes and bytes that are no UTF-8 in the score
    // reach the answer's strings escaped.
    const WebConversion odd = convertForPage("[ c \\t<\"a\\\"\x01\xff\"> \"\t\x7f ]", "");
    parsed(odd.json);
    EXPECT_EQ(odd.json.find('\xff'), std::string::npos) << "the answer is UTF-8";
}

// JSON is UTF-8 whatever text is written: characters of every length pass,
// a lone surrogate (as an escape of one is read) is its escape again, other
// bytes that begin no character are the replacement character.
TEST(Json, WritesEveryTextAsUtf8) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", "\"a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\""},
        {"\xED\xB2\x80x", "\"\\udc80x\""},
        {"\xFF\xC3(\xF0\x9D\x84",
         "\"\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""}, // an overlong "/"
    };
    for (const Case& c : cases) {
        JsonWriter w;
        w.value(c.text);
        EXPECT_EQ(w.text(), c.json);
    }
    // A lone surrogate read from its escape is written as it was read.
    JsonValue v;
    std::string error;
    ASSERT_TRUE(parseJson("\"\\ud800\"", v, error)) << error;
    JsonWriter w;
    w.value(v.text);
    EXPECT_EQ(w.text(), "\"\\ud800\"");
}

} // namespace

namespace {

// Converts a score to MIDI, the bytes back to a score and that score to MIDI again, then compares
// the two sets of notes. Key and start tick are compared; durations are not.
TEST(WebMidiToTsn, AFileOpensAsAScoreOfTheSameNotes) {
    const WebConversion first = convertForPage("[ c d/8 e {c, g} ]", "");
    const JsonValue back = parsed(midiToTsnJson(first.midi.data(), first.midi.size()));
    ASSERT_EQ(back.member("status")->text, "0");
    EXPECT_EQ(back.member("message")->text, "");
    const WebConversion again = convertForPage(back.member("text")->text, "");
    // Writes each note as key@start, such as 60@0, so that two answers compare as plain lists.
    const auto keysAndStarts = [](const WebConversion& c) {
        std::vector<std::string> notes;
        const JsonValue answer = parsed(c.json);
        for (const JsonValue& n : answer.member("notes")->items) {
            notes.push_back(n.member("key")->text + "@" + n.member("on")->text);
        }
        return notes;
    };
    EXPECT_EQ(keysAndStarts(again), keysAndStarts(first));
    // Three single notes and a chord of two. Without this count two empty lists would pass as
    // equal.
    EXPECT_EQ(keysAndStarts(first).size(), 5u);

    // No bytes at all, a header that breaks off after six bytes, and a real file cut at 30 bytes,
    // behind its 14-byte header. For the empty vector data() may be null, so a size of zero must
    // be handled without reading.
    for (const std::vector<unsigned char>& bad :
         {std::vector<unsigned char>{}, std::vector<unsigned char>{'M', 'T', 'h', 'd', 0, 0},
          std::vector<unsigned char>(first.midi.begin(), first.midi.begin() + 30)}) {
        const JsonValue failed = parsed(midiToTsnJson(bad.data(), bad.size()));
        EXPECT_EQ(failed.member("status")->text, "1") << bad.size();
        EXPECT_FALSE(failed.member("message")->text.empty()) << bad.size();
        EXPECT_EQ(failed.member("text")->text, "") << bad.size();
    }
}

} // namespace

TEST(WebConversion, AnAnswerWithoutAFileNamesTheDivisionAndFormatAskedFor) {
    // A score past the page's limit is refused before it is converted.
    const std::string tooLong = "[ " + std::string(kMaxPageScoreBytes, 'c') + " ]";
    const struct {
        const char* settings;
        const char* division;
        const char* format;
    } table[] = {
        {"", "2880", "1"},
        {R"({"ticks":96,"format0":true})", "96", "0"},
        {R"({"options":["-st480"]})", "480", "1"},
        {R"({"ticks":0})", "0", "1"}, // refused by the conversion, said as asked
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.settings);
        const WebConversion answer = convertForPage(tooLong, row.settings);
        const JsonValue v = parsed(answer.json);
        EXPECT_EQ(v.member("status")->text, "1");
        EXPECT_TRUE(answer.midi.empty());
        EXPECT_EQ(v.member("division")->text, row.division);
        EXPECT_EQ(v.member("format")->text, row.format);
    }
}

namespace {

TEST(WebMusicXml, TheScoreAsSheetMusicOrWhyThereIsNone) {
    // The settings' channels reach the parts: with channels 0 to 2 kept
    // free, two sequences play on channels 3 and 4 (4 and 5 counted from 1).
    const JsonValue two = parsed(musicXmlForPage("{ [ \\title<\"Two\"> c1/4 d e f ], [ c0/1 ] }",
                                                 R"({"options":["-scf,0","-scf,1","-scf,2"]})"));
    ASSERT_NE(two.member("xml"), nullptr);
    const std::string& xml = two.member("xml")->text;
    EXPECT_NE(xml.find("<work-title>Two</work-title>"), std::string::npos);
    EXPECT_NE(xml.find("<midi-channel>4</midi-channel>"), std::string::npos) << xml.substr(0, 2000);
    EXPECT_NE(xml.find("<midi-channel>5</midi-channel>"), std::string::npos);
    EXPECT_EQ(two.member("warnings")->text, "");

    // A score past the page's limit, and one with a mistake.
    const JsonValue tooLong =
        parsed(musicXmlForPage("[ " + std::string(kMaxPageScoreBytes, 'c') + " ]", ""));
    EXPECT_EQ(tooLong.member("error")->text, scoreTooLong(kMaxPageScoreBytes + 4));
    EXPECT_EQ(tooLong.member("xml"), nullptr);
    const JsonValue broken = parsed(musicXmlForPage("[ c d } e ", ""));
    // After a mistake the music read so far is written, as the conversion
    // plays it.
    ASSERT_NE(broken.member("xml"), nullptr);
    EXPECT_NE(broken.member("xml")->text.find("<step>D</step>"), std::string::npos);
}

} // namespace
