// The hints of the reader's messages, and the diagnostics that carry every
// message with its hint.
#include "reader/Diagnostics.h"
#include "reader/Reader.h"

#include "Recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each word goes through a whole parse, so the hint is checked as printed, with its place, and not
// as a bare return value.
TEST(NoteNameHint, NamesTheNearestSpelling) {
    const struct {
        const char* word;
        const char* hint;
    } cases[] = {
        {"es", "'es' at line 1, char 3 is not a note name: did you mean 'e&'?"},
        {"as", "'as' at line 1, char 3 is not a note name: did you mean 'a&'?"},
        {"des", "'des' at line 1, char 3 is not a note name: did you mean 'd&'?"},
        {"heses", "'heses' at line 1, char 3 is not a note name: did you mean 'h&&'?"},
        {"fisis", "'fisis' at line 1, char 3 is not a note name: did you mean 'f##'?"},
        {"eis", "'eis' at line 1, char 3 is not a note name: did you mean 'e#'?"},
        {"cs", "'cs' at line 1, char 3 is not a note name: did you mean 'c#'?"},
        {"eflat", "'eflat' at line 1, char 3 is not a note name: did you mean 'e&'?"},
        {"so", "'so' at line 1, char 3 is not a note name: did you mean 'sol'?"},
        {"sool", "'sool' at line 1, char 3 is not a note name: did you mean 'sol'?"},
        {"xyz", "'xyz' at line 1, char 3 is not a note name: notes are c d e f g a h (or b), cis "
                "dis fis gis ais, "
                "do re mi fa sol la si (or ti), with # and & for sharps and flats; _ is a rest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // The "[ " takes two characters, which puts every word at char 3, the place all the
        // expected hints give.
        const Parsed p = parse(std::string("[ ") + c.word + " c ]");
        const std::string expected = "  " + std::string(c.hint) + "\n";
        // Without this check, a shorter output would make the subtraction below wrap around and
        // substr throw. A failure here also ends the test, skipping the remaining words.
        ASSERT_GE(p.out.size(), expected.size());
        EXPECT_EQ(p.out.substr(p.out.size() - expected.size()), expected);
        // The message opens with a line break (1) and "ERROR: " (7), so its text starts at index
        // 8. As find returns the first match, this also shows that no other message came before
        // it.
        EXPECT_EQ(p.messages.find("Unknown notename, replaced by rest."), 1u + 7u);
    }
}

TEST(Diagnostics, AListenerGetsEachMessageWithItsHintAndPlace) {
    std::vector<MessageRecord> seen;
    diagnostics().setListener([&seen](const MessageRecord& d) { seen.push_back(d); });
    const Parsed p = parse("[ c\n  es ]");
    // The listener holds a reference to the local seen, so it is removed before the ASSERT below
    // can leave the test early.
    diagnostics().setListener(nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].stream, MessageStream::Output);
    EXPECT_EQ(seen[0].kind, "Unknown notename, replaced by rest.");
    // Setting a listener does not silence the output: the record's parts, joined with the indent
    // and line break, equal what was printed.
    EXPECT_EQ(seen[0].message + "  " + seen[0].hint + "\n", p.out);
    EXPECT_EQ(seen[0].place.line, 2);
    // The place the message prints.
    EXPECT_EQ(seen[0].place.column, 7);
    EXPECT_NE(p.out.find("(line 2, char 7)"), std::string::npos);
}

TEST(Diagnostics, EachKindIsCutAfterAHundredThenCounted) {
    testing::internal::CaptureStdout();
    Diagnostics& d = diagnostics();
    // Messages reported by earlier tests in the same process would otherwise count towards the
    // hundred.
    d.resetCounts();
    for (int i = 0; i < 205; ++i) {
        MessageRecord m;
        m.kind = i % 2 == 0 ? "even" : "odd";
        m.message = m.kind + "\n";
        // Only the first message of each kind has a hint; the others print no hint line.
        m.hint = i < 2 ? "hint" : "";
        d.report(m);
    }
    // Called before the capture ends, so that the summary lines land in out.
    d.reportSuppressed();
    const std::string out = testing::internal::GetCapturedStdout();
    // 103 "even" and 102 "odd": three and two of them left out.
    EXPECT_EQ(out.substr(0, 20), "even\n  hint\nodd\n  hi");
    std::size_t evens = 0;
    // The summary line has a quote after the word even, not a line break, so it is not counted.
    for (std::size_t at = out.find("even\n"); at != std::string::npos;
         at = out.find("even\n", at + 1)) {
        ++evens;
    }
    EXPECT_EQ(evens, 100u);
    const std::string tail = "\n3 more messages \"even\" were not shown\n"
                             "\n2 more messages \"odd\" were not shown\n";
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}
