// A translator that writes down every call it receives, so that tests can
// compare the reader's action stream with the expected one as text.
#pragma once

#include "reader/Reader.h"
#include "reader/TranslatorInterface.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

class Recorder : public TranslatorInterface {
public:
    std::vector<std::string> calls;

    // The calls joined with " | ".
    std::string log() const {
        std::string out;
        for (const std::string& call : calls) {
            out += (out.empty() ? "" : " | ") + call;
        }
        return out;
    }

    void beginScore() override { calls.push_back("beginScore"); }
    void endScore() override { calls.push_back("endScore"); }
    void beginSequence() override { calls.push_back("beginSequence"); }
    void endSequence() override { calls.push_back("endSequence"); }
    // "note <name> <octave> <accidentals> <num>/<den> <dots> @<time>"
    void addNote(int noteName, int octave, int accidentals, int32_t durNum, int32_t durDen,
                 int dots, int32_t timeNum, int32_t timeDen) override {
        calls.push_back(format("note %d %d %d %d/%d %d @%d/%d", noteName, octave, accidentals,
                               durNum, durDen, dots, timeNum, timeDen));
    }
    void beginTag(const char* name, int32_t tagId, int32_t timeNum, int32_t timeDen) override {
        calls.push_back(format("tag %s:%d @%d/%d", name, tagId, timeNum, timeDen));
    }
    // "apply(<arguments>)", each argument as kind, name=, value and unit.
    void applyTag(int argCount) override {
        std::string text = "apply(";
        for (int n = 1; n <= argCount; ++n) {
            text += n > 1 ? ", " : "";
            text += argumentKind(n);
            text += ':';
            if (argumentName(n)[0] != '\0') {
                text += std::string(argumentName(n)) + "=";
            }
            switch (argumentKind(n)) {
            case 'i':
                text += std::to_string(argumentInt(n));
                break;
            case 'f':
                text += format("%g", argumentFloat(n));
                break;
            case 's':
                text += std::string("\"") + argumentString(n) + "\"";
                break;
            default:
                ADD_FAILURE() << "argument " << n << " of " << argCount << " missing";
            }
            text += argumentUnit(n);
        }
        calls.push_back(text + ")");
    }
    void endTag(int32_t timeNum, int32_t timeDen, int32_t lastNum, int32_t lastDen) override {
        calls.push_back(format("end @%d/%d last %d/%d", timeNum, timeDen, lastNum, lastDen));
    }

    template <typename... Args> static std::string format(const char* pattern, Args... args) {
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, pattern, args...);
        return buffer;
    }
};

// The result of one parse of a score held in memory, with what it printed.
struct Parsed {
    int result = 0;
    std::string log; // the translator calls
    std::string out; // standard output (the reader's messages)
    // out without the hint lines (two blanks, then words): the messages
    // alone.
    std::string messages;
};

inline std::string withoutHints(const std::string& text) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(start, 2, "  ") != 0) {
            kept.append(text, start, end - start);
        }
        start = end;
    }
    return kept;
}

inline Parsed parse(const std::string& score) {
    Recorder recorder;
    testing::internal::CaptureStdout();
    Parsed parsed;
    parsed.result = parseText(score.data(), score.size(), recorder);
    parsed.out = testing::internal::GetCapturedStdout();
    parsed.messages = withoutHints(parsed.out);
    parsed.log = recorder.log();
    return parsed;
}

// "\nERROR: <message> (line <line>, char <column>)\n"
inline std::string errorText(const char* message, long line, long column) {
    return Recorder::format("\nERROR: %s (line %ld, char %ld)\n", message, line, column);
}
