// The embedding API: one call converts a score text into everything the
// program would produce for a file holding that text -- the MIDI bytes, the
// text it prints, the log text, the exit status -- plus the messages as a
// list of diagnostics with their place in the score. It reads and writes no
// file: the score comes from memory and the MIDI file stays there.
#pragma once

#include "midi/Midi.h"
#include "reader/TranslatorInterface.h"

#include <cstdint>
#include <string>
#include <vector>

struct Diagnostic {
    enum class Severity { error, warning, info };

    // Counted as the messages count them: line from 1, char as printed; 0 and
    // 0 when the message has no place in the score.
    int32_t line = 0;
    int32_t column = 0;
    Severity severity = Severity::error;
    std::string message;
    // The indented lines printed after the message, without their
    // indentation, joined by line ends; empty when there are none.
    std::string hint;
    // The text of the note or tag at fault, as byte offsets into the score
    // with carriage returns removed (as noteSources): what an editor
    // underlines. The place above is where the reader noticed the mistake,
    // often the token after it. Empty (begin == end) when no token is known:
    // then the place alone.
    SourceSpan source;
};

const char* severityName(Diagnostic::Severity severity);

struct EmbeddedConversion {
    int status = 1;
    // What the program prints after its banner, without the lines about its
    // configuration file (none is read here).
    std::string printed;
    // What the log stream receives (standard error when no -l option is
    // given), followed by the message of a fatal failure.
    std::string log;
    // The file as written, and the same file as a model; both empty when
    // no file was made.
    std::vector<unsigned char> midiBytes;
    Midi midi;
    // When asked for: [track][n] the text of the n-th note (note-on with a
    // velocity above 0) of each track of midi, as byte offsets into the
    // score with carriage returns removed; {0, 0} for a note without one.
    std::vector<std::vector<SourceSpan>> noteSources;
    std::vector<Diagnostic> diagnostics;
};

// Converts score with the command line's options ("-sq120", "-st480", "-0",
// "-sdpp,0.2", ...), as "tsn2midi <options> <name>" converts a file name.tsn
// holding the text when no configuration file is present. Options that name
// a file (-l, -c) are ignored with a message. Failures, also a fatal one
// and exhausted memory, come back as status 1 with their message. With
// withSources the result also tells where each note came from.
EmbeddedConversion convertText(const std::string& score, const std::vector<std::string>& options,
                               const std::string& name = "score", bool withSources = false);
