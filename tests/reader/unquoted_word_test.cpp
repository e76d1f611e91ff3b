// A word meant as a text among a tag's arguments is found with its place,
// and the tag is shown with every such word in quotes.
#include "reader/UnquotedWord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(UnquotedWord, TheFirstBareWordIsNamedAndEveryOneQuoted) {
    struct Case {
        std::string input; // the list's '<' is the first one
        std::string word;  // empty: none is found
        std::string mended;
    };
    const std::vector<Case> cases = {
        {"[ \\key<e> ]", "e", "\\key<\"e\">"},
        {"[ \\tempo<Allegro, \"1/4=120\"> ]", "Allegro", "\\tempo<\"Allegro\", \"1/4=120\">"},
        {"[ \\instr<Flute,Program 56> ]", "Flute", "\\instr<\"Flute\", \"Program 56\">"},
        // Commas and escaped quotes inside a text belong to it.
        {"[ \\mark<\"a, b\", x> ]", "x", "\\mark<\"a, b\", \"x\">"},
        {"[ \\mark<\"say \\\"hi, there\\\"\", x> ]", "x",
         "\\mark<\"say \\\"hi, there\\\"\", \"x\">"},
        // Numbers, numbers with a unit and named values are no words.
        {"[ \\staff<1, 2, 3> ]", "", ""},
        {"[ \\alter<-2cm, 50%, .5> ]", "", ""},
        {"[ \\x<width=wide> ]", "", ""},
        // Nor is anything else that is no name.
        {"[ \\staff<%\"Bass\", 2> ]", "", ""},
        // No tag before the '<', or no '>' to end the list on its line.
        {"[ c<e> ]", "", ""},
        {"[ \\key<e\n> ]", "", ""},
        {"[ \\key<e( c ) ]", "", ""},
        {"[ \\key<e", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const std::size_t lessThan = c.input.find('<');
        const UnquotedWord found = findUnquotedWord(c.input, lessThan, 3, 20);
        if (c.word.empty()) {
            EXPECT_EQ(found.hint, "");
            continue;
        }
        const std::size_t at = c.input.find(c.word, lessThan);
        EXPECT_EQ(found.place.begin, at);
        EXPECT_EQ(found.place.end, at + c.word.size());
        EXPECT_EQ(found.place.line, 3);
        EXPECT_EQ(found.place.column, static_cast<int32_t>(20 + at - lessThan));
        EXPECT_EQ(found.hint, "'" + c.word + "' at line 3, char " +
                                  std::to_string(20 + at - lessThan) +
                                  ": a text argument is written in double quotes: " + c.mended);
    }
}
