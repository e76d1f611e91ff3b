// The source map: every note of the file leads back to the text of the note
// that made it, also when the note was made by a repeat, a chord, an
// ornament, a tremolo, a motif played again or the merge into format 0.
#include "embed/WebConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text of each note of the answer, in the answer's order (track by
// track, by start); "-" for a note without a text.
std::vector<std::string> noteTexts(const std::string& score, const char* settings = "") {
    const WebConversion answer = convertForPage(score, settings);
    JsonValue v;
    std::string error;
    EXPECT_TRUE(parseJson(answer.json, v, error)) << error;
    std::vector<std::string> texts;
    const JsonValue* notes = v.member("notes");
    if (notes == nullptr) {
        return texts;
    }
    for (const JsonValue& n : notes->items) {
        const JsonValue* src = n.member("src");
        if (src == nullptr || src->kind != JsonValue::Kind::array) {
            texts.push_back("-");
            continue;
        }
        const size_t begin = std::stoul(src->items.at(0).text);
        const size_t end = std::stoul(src->items.at(1).text);
        texts.push_back(end <= score.size() && begin < end ? score.substr(begin, end - begin)
                                                           : "out of the score");
    }
    return texts;
}

using Texts = std::vector<std::string>;

TEST(SourceMap, EveryNoteLeadsToTheTextThatMadeIt) {
    const struct {
        const char* what;
        std::string score;
        const char* settings;
        Texts texts;
    } table[] = {
        {"notes", "[ c d2/8 e. r f ]", "", {"c", "d2/8", "e.", "f"}},
        {"chord", "[ {c, e/8, g} a ]", "", {"c", "e/8", "g", "a"}},
        {"repeat",
         "[ \\repeatBegin c d \\repeatEnd<3> e ]",
         "",
         {"c", "d", "c", "d", "c", "d", "e"}},
        {"grace", "[ \\grace( h0/16 ) c1/4 ]", "", {"h0/16", "c1/4"}},
        {"trill",
         "[ \\trill( d1/32 c ) c/4 ]",
         "",
         {"d1/32", "c", "d1/32", "c", "d1/32", "c", "c/4"}},
        {"tremolo", "[ \\trem<8>( c1/2 ) d/4 ]", "", {"c1/2", "c1/2", "c1/2", "c1/2", "d/4"}},
        {"ornaments in a repeat",
         "[ \\repeatBegin \\grace( d/16 e/16 ) c/4 \\repeatEnd \\grace( f/16 ) g/4 ]",
         "",
         {"d/16", "e/16", "c/4", "d/16", "e/16", "c/4", "f/16", "g/4"}},
        {"motif", "[ \\motif<\"m\">( c d ) e \\play<\"m\"> ]", "", {"c", "d", "e", "c", "d"}},
        {"format 0", "{ [ c d ], [ e f ] }", R"({"format0":true})", {"c", "e", "d", "f"}},
        {"carriage returns", "[ c\r\n  d\r\n e ]", "", {"c", "d", "e"}},
        {"byte-order mark", "\xEF\xBB\xBF[ c d ]", "", {"c", "d"}},
    };
    for (const auto& row : table) {
        EXPECT_EQ(noteTexts(row.score, row.settings), row.texts) << row.what;
    }
}

TEST(SourceMap, PlacesCountAsTheReadersMessagesDo) {
    // The reader reports an unknown character at its own char: "!" and the
    // notes around it are counted alike. A byte-order mark before the text
    // (U+FEFF at the start of the page's text) counts in no place.
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(mark.empty() ? "no mark" : "a byte-order mark");
        const std::string score = mark + "[ c\n  d ! g ]";
        const WebConversion answer = convertForPage(score, "");
        JsonValue v;
        std::string error;
        ASSERT_TRUE(parseJson(answer.json, v, error)) << error;
        const JsonValue& notes = *v.member("notes");
        ASSERT_EQ(notes.items.size(), 3u);
        const char* const lines[] = {"1", "2", "2"};
        const char* const chars[] = {"2", "3", "7"};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(notes.items[i].member("line")->text, lines[i]) << i;
            EXPECT_EQ(notes.items[i].member("char")->text, chars[i]) << i;
        }
        const JsonValue& d = v.member("diagnostics")->items.at(0);
        EXPECT_EQ(d.member("line")->text, "2");
        EXPECT_EQ(d.member("char")->text, "5");
        EXPECT_EQ(v.member("diagnostics")->items.size(), 1u);
    }
}

} // namespace
