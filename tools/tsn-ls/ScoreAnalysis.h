// What the language server knows about one version of a score: its pieces
// (the formatter's lexer), its structure (sequences, segments, chords and
// ranges as the brackets nest, the tags with their arguments, the motifs),
// and its conversion by the converter itself, with the notes it played and
// where each came from. Every answer of the server is read from here.
#pragma once

#include "format/ScoreLexer.h"
#include "front/Embedding.h"
#include "midi/NotePairing.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A place in the text: byte offsets [begin, end).
struct TextSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

class ScoreAnalysis {
public:
    // The largest text whose pieces are kept (16 bytes each): a score of
    // some 300,000 bars. A larger one gets its conversion, its messages and
    // its notes, but no structure, so that a huge text cannot take the
    // memory of several copies of itself.
    static constexpr std::size_t kMaxStructureBytes = std::size_t(16) << 20;

    // Converts the text with the command line's options.
    explicit ScoreAnalysis(std::string text, const std::vector<std::string>& options = {});

    const std::string& text() const { return text_; }
    const std::vector<ScoreToken>& tokens() const { return tokens_; }
    const EmbeddedConversion& conversion() const { return conversion_; }

    // A message of the conversion with the piece of text it is about: the
    // note or tag at fault when the converter knows it, else the place it
    // names (the reader names the end of what it has read) widened to the
    // whole piece that stands there.
    struct Message {
        TextSpan span;
        bool placed = false; // false: the message names no place in the score
        const Diagnostic* diagnostic = nullptr;
        // The places its hint lines name, each with its line.
        struct Related {
            TextSpan span;
            std::string text;
        };
        std::vector<Related> related;
    };
    std::vector<Message> messages() const;

    // A bracket pair: what it opens, where, and the piece before it that
    // owns it (the tag of a range).
    struct Block {
        enum class Kind { sequence, segment, chord, range } kind = Kind::sequence;
        TextSpan span;                // from the opening to the closing bracket
        bool closed = false;          // false: runs to the end of the text
        std::size_t openToken = 0;    // index into tokens()
        std::size_t owner = SIZE_MAX; // the range's tag (token index), if any
    };
    const std::vector<Block>& blocks() const { return blocks_; }

    // A tag with its arguments as written.
    struct TagUse {
        std::size_t token = 0;              // the tag's token
        std::vector<std::size_t> arguments; // tokens of its strings and numbers, in order
        std::size_t range = SIZE_MAX;       // index into blocks() of its range, if any
    };
    const std::vector<TagUse>& tags() const { return tags_; }
    // The tag whose name or arguments hold offset, or nullptr.
    const TagUse* tagAt(std::size_t offset) const;
    // The text of a tag's name ("\motif") and of a string argument without
    // its quotes.
    std::string tagName(const TagUse& tag) const;
    std::string stringValue(std::size_t token) const;

    // The uses of motifs: \motif<"name"> defines one, \play<"name"> plays it.
    struct MotifUse {
        std::string name;
        TextSpan nameSpan; // the text between the quotes
        bool definition = false;
        std::size_t tag = 0; // index into tags()
    };
    const std::vector<MotifUse>& motifs() const { return motifs_; }

    // A note as it sounds: the text it came from and the note it made (the
    // first, when a repeat or a motif plays it again).
    struct PlayedNote {
        TextSpan span;
        PairedNote note;
        std::size_t plays = 1; // how often this text was played
    };
    // The note whose text holds offset, or nullptr.
    const PlayedNote* noteAt(std::size_t offset) const;
    // The first (at most limit) notes whose text begins in [begin, end).
    std::vector<PlayedNote> notesIn(std::size_t begin, std::size_t end, std::size_t limit) const;
    // Every note made from the text that begins at begin (the notes of a
    // chord symbol share their text), first played first.
    std::vector<PlayedNote> notesFrom(std::size_t begin) const;

    // The length of the note written at token (a word), with what carries
    // over from the notes before it, as a fraction of the whole note; 0/0
    // when token is no note.
    struct Length {
        uint64_t numerator = 0;
        uint64_t denominator = 0;
    };
    Length writtenLength(std::size_t token) const;

    // Bar (from 1) and beat (from 1, with its fraction) of a tick, by the
    // time signatures of the file.
    struct BarBeat {
        uint64_t bar = 1;
        double beat = 1;
    };
    BarBeat barBeat(uint64_t tick) const;

    // The index of the token that holds offset, or that ends right at it;
    // SIZE_MAX when none.
    std::size_t tokenAt(std::size_t offset) const;
    // The innermost sequence holding offset, or nullptr.
    const Block* sequenceAt(std::size_t offset) const;

private:
    // The piece at a place as the messages name it (line from 1, char).
    TextSpan spanOfPlace(const std::vector<std::size_t>& lineStarts, int64_t line,
                         int64_t column) const;
    void findStructure();
    void findNotes();
    void findLengths();

    std::string text_;
    std::vector<ScoreToken> tokens_;
    EmbeddedConversion conversion_;
    std::vector<Block> blocks_;
    std::vector<TagUse> tags_;
    std::vector<MotifUse> motifs_;
    std::vector<PlayedNote> notes_; // ordered by span.begin
    std::vector<Length> lengths_;   // by token; 0/0 for tokens that are no note
    struct Meter {
        uint64_t tick;
        unsigned numerator;
        unsigned denominatorPower;
    };
    std::vector<Meter> meters_;
};
