// Drum parts written by name: what they play, and what is said about names
// that are no drums.
#include "front/Embedding.h"
#include "front/FrontTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> noteOns(const EmbeddedConversion& c) {
    return fronttest::noteOns(c, true);
}

} // namespace

TEST(Drums, NamesPlayTheirGeneralMidiKeysOnChannelTen) {
    const struct {
        const char* score;
        std::vector<std::string> notes;
    } cases[] = {
        // Kit pieces, then a pitched note on the sequence's own channel.
        {"[ \\drums( bd/8 sn hh ohh ) c1/4 ]",
         {"0 9 36", "240 9 38", "480 9 42", "720 9 46", "960 0 60"}},
        // The number after a name picks a tom or a cymbal; it is no octave,
        // so the melody after the part keeps its own.
        {"[ d2/4 \\drums( tom1 tom6 crash2 ride1 ) d ]",
         {"0 0 74", "480 9 50", "960 9 41", "1440 9 57", "1920 9 51", "2400 0 74"}},
        // A chord of drums, aliases, a rest and a pitch name as the key it is.
        {"[ \\drums( {kick/4, hihat} _ snare c-1 ) ]",
         {"0 9 36", "0 9 42", "960 9 38", "1440 9 36"}},
        // Without a range: the rest of the sequence is the drum part.
        {"[ c1/4 \\drums bd sn ]", {"0 0 60", "480 9 36", "960 9 38"}},
        // Octave shifts move the melody, never the instruments.
        {"[ \\oct<1>( \\drums( bd/4 ) c ) ]", {"0 9 36", "480 0 72"}},
        // The other sequences keep their channels.
        {"{ [ \\drums( bd/4 ) ], [ c/4 ] }", {"0 9 36", "0 1 60"}},
        // ... also after a drum part that holds to the end of its sequence.
        {"{ [ \\drums bd/4 ], [ c/4 ] }", {"0 9 36", "0 1 60"}},
        {"{ [ c/4 ], [ \\drums sn/4 \\drums( bd ) ], [ d/4 ] }",
         {"0 0 60", "0 9 38", "480 9 36", "0 2 62"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        const EmbeddedConversion r = convertText(c.score, {"-st480"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(noteOns(r), c.notes);
        EXPECT_TRUE(r.diagnostics.empty()) << r.printed;
    }
}

TEST(Drums, NamesThatAreNoDrumsGetTheNearestOne) {
    const struct {
        const char* score;
        const char* hint;
    } cases[] = {
        {"[ \\drums( snr/4 ) ]", "'snr' is not a drum name: did you mean 'sn'?"},
        {"[ \\drums( tom9/4 ) ]", "'tom9' is not a drum name: did you mean 'tom6'?"},
        {"[ bd/4 ]", "'bd' is a drum name: drum names are read inside \\drums( ... )"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        const EmbeddedConversion r = convertText(c.score, {"-st480"});
        ASSERT_EQ(r.diagnostics.size(), 1u) << r.printed;
        EXPECT_EQ(r.diagnostics[0].message, "Unknown notename, replaced by rest.");
        EXPECT_EQ(r.diagnostics[0].hint, c.hint);
        // The name is a rest: the file is written without the note.
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(noteOns(r).empty());
    }
}

// A sign on a drum name would name another instrument's key ("sn#" the hand
// clap): the drum plays as named and the sign is warned about; on a pitch
// name in a drum part the sign is the key's, as everywhere.
TEST(Drums, SignsOnDrumNamesAreWarnedAboutAndLeftOut) {
    const EmbeddedConversion r = convertText("[ \\drums( sn#/4 bd&& c#-1 ) ]", {"-st480"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(noteOns(r), (std::vector<std::string>{"0 9 38", "480 9 36", "960 9 37"}));
    ASSERT_EQ(r.diagnostics.size(), 2u) << r.log;
    EXPECT_EQ(r.diagnostics[0].message,
              "Warning: the drum 'sn' takes no sharp or flat, 'sn' is played");
    EXPECT_EQ(r.diagnostics[0].line, 1);
    EXPECT_EQ(r.diagnostics[1].message,
              "Warning: the drum 'bd' takes no sharp or flat, 'bd' is played");
}
