// ExpansionTarget: what the ScoreExpander hands the expanded music to. The
// MIDI translator is one; a score model for notation is another. Besides
// the reader's operations (TranslatorInterface) the expander needs three
// things of its target: to be told where the next note was written, a place
// for its warnings, and how many more events it can hold (music played
// again is refused before it is played when it would not fit).
#pragma once

#include "reader/Diagnostics.h"
#include "reader/TranslatorInterface.h"

#include <cstdint>
#include <string>

class ExpansionTarget : public TranslatorInterface {
public:
    // Most events a conversion may hold, unless the target says otherwise.
    static constexpr uint64_t kDefaultEventLimit = uint64_t(1) << 26;

    // Whether the target wants the text of each note (setNoteSource before
    // its addNote); asked once per score, at beginScore.
    virtual bool keepsNoteSources() const { return false; }
    // The text of the note that the next addNote adds: where it was written,
    // also for a note played again (a motif, a later pass of a repeat).
    virtual void setNoteSource(const SourceSpan& source) { (void)source; }
    // A message of the expander (a warning, or the reason of a failure
    // before it throws), one or more whole lines.
    virtual void logText(const char* text) = 0;
    // A warning of the expander about the tag written at place, with its
    // hint line (empty: none); kind names it for a limit on repeats. The
    // text and the hint go to logText unless the target reports them its
    // own way.
    virtual void warn(const char* kind, const std::string& message, const std::string& hint,
                      ScorePlace place) {
        (void)kind;
        (void)place;
        logText(message.c_str());
        if (!hint.empty())
            logText(("  " + hint + "\n").c_str());
    }
    // Events the target holds now, and the most it may hold: music played
    // again that would go beyond is refused with Exception(ErrorId::TooLarge).
    virtual uint64_t eventsHeld() const { return 0; }
    virtual uint64_t eventLimit() const { return kDefaultEventLimit; }
};
