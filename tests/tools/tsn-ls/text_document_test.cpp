// Positions as the protocol counts them: lines from 0, columns in UTF-16
// code units, whatever the bytes of the line are.
#include "tools/tsn-ls/TextDocument.h"

#include <gtest/gtest.h>

namespace {

TEST(TextDocument, CountsColumnsInUtf16CodeUnits) {
    // é: 2 bytes, 1 unit; €: 3 bytes, 1 unit; 𝄞: 4 bytes, 2 units; a lone
    // continuation byte: 1 unit.
    const TextDocument doc("ab\n\xC3\xA9x\xE2\x82\xAC"
                           "y\r\n\xF0\x9D\x84\x9Ez\x80q");
    struct Case {
        std::size_t offset;
        uint32_t line;
        uint32_t character;
    };
    const Case cases[] = {
        {0, 0, 0}, {2, 0, 2},  {3, 1, 0},  {5, 1, 1},  {6, 1, 2},
        {9, 1, 3}, {12, 2, 0}, {16, 2, 2}, {17, 2, 3}, {18, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const TextPosition p = doc.positionAt(c.offset);
        EXPECT_EQ(p.line, c.line);
        EXPECT_EQ(p.character, c.character);
        EXPECT_EQ(doc.offsetAt({c.line, c.character}), c.offset);
    }
    // Past the end of a line (before its CR LF) and past the last line.
    EXPECT_EQ(doc.offsetAt({1, 99}), 10u);
    EXPECT_EQ(doc.offsetAt({7, 0}), doc.text().size());
    // Inside a surrogate pair: the character's start.
    EXPECT_EQ(doc.offsetAt({2, 1}), 12u);
}

// A carriage return alone ends a line for the protocol, as LF and CR LF do.
TEST(TextDocument, EndsLinesAsTheProtocolDoes) {
    const TextDocument doc("a\rb\r\nc\nd");
    EXPECT_EQ(doc.lineCount(), 4u);
    const std::size_t starts[] = {0, 2, 5, 7};
    for (uint32_t line = 0; line < 4; ++line) {
        EXPECT_EQ(doc.offsetAt({line, 0}), starts[line]) << line;
        EXPECT_EQ(doc.positionAt(starts[line]).line, line);
    }
    EXPECT_EQ(doc.lineEnd(0), 1u);
    EXPECT_EQ(doc.lineEnd(1), 3u);
    EXPECT_EQ(doc.offsetAt({1, 9}), 3u);
}

// A line of many kilobytes: every place is counted from the line's start,
// whatever characters of 1 to 4 bytes (or bytes of none) stand before it,
// and a column inside a character stands before it.
TEST(TextDocument, CountsLongLinesOfMixedCharactersExactly) {
    const char* const pieces[] = {"c ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E",
                                  "\x80",  "\xF0\x9D", "\r\n",         "\r"};
    std::string text;
    for (unsigned i = 0; text.size() < 20000; ++i) {
        // Long stretches between line ends, the pieces in an order that
        // shifts against every 256-byte boundary.
        const unsigned k = (i * 7 + i / 13) % 8;
        text += k >= 6 && i % 500 != 0 ? "e" : pieces[k];
    }
    const TextDocument doc(text);
    std::size_t line = 0;
    std::size_t lineStart = 0;
    uint32_t units = 0;
    for (std::size_t i = 0; i <= text.size();) {
        const TextPosition p = doc.positionAt(i);
        ASSERT_EQ(p.line, line) << i;
        ASSERT_EQ(p.character, units) << i;
        // (Between CR and LF is no place of the protocol.)
        const bool betweenCrLf = i > 0 && text[i - 1] == '\r' && text[i] == '\n';
        ASSERT_EQ(doc.offsetAt({p.line, p.character}), betweenCrLf ? i - 1 : i) << i;
        if (i == text.size()) {
            break;
        }
        const std::size_t length = utf8Length(text, i);
        if (length == 4) {
            // Inside a surrogate pair, and a byte inside the character.
            ASSERT_EQ(doc.offsetAt({p.line, p.character + 1}), i) << i;
            ASSERT_EQ(doc.positionAt(i + 2).character, units + 2) << i;
        }
        const bool lineEnd = text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n');
        units += length == 4 ? 2 : 1;
        i += length;
        if (lineEnd) {
            ++line;
            lineStart = i;
            units = 0;
        }
        ASSERT_EQ(doc.lineStart(line), lineStart);
    }
    // Past the end of each line: its end.
    for (std::size_t l = 0; l < doc.lineCount(); ++l) {
        ASSERT_EQ(doc.offsetAt({uint32_t(l), UINT32_MAX}), doc.lineEnd(l)) << l;
    }
}

TEST(TextDocument, ReplacesRangesAsAnEditorChangesThem) {
    TextDocument doc("[ c d ]\n[ \xC3\xA9 e ]\n");
    doc.replace({1, 2}, {1, 3}, "f");
    EXPECT_EQ(doc.text(), "[ c d ]\n[ f e ]\n");
    doc.replace({0, 7}, {1, 0}, "");
    EXPECT_EQ(doc.text(), "[ c d ][ f e ]\n");
    doc.replace({5, 0}, {5, 0}, "% end\n");
    EXPECT_EQ(doc.text(), "[ c d ][ f e ]\n% end\n");
    EXPECT_EQ(doc.lineCount(), 3u);
}

TEST(TextDocument, ReplacesInvalidUtf8ForTheProtocol) {
    EXPECT_EQ(validUtf8("a\xC3\xA9"
                        "b\xFF"
                        "c\xE2\x82"),
              "a\xC3\xA9"
              "b\xEF\xBF\xBD"
              "c\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(validUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"); // a surrogate
}

} // namespace
