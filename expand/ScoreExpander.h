// ScoreExpander: the notation's extensions that change which music the
// reader's actions stand for, before the translator turns them into events.
//
//   \transpose<n>            n semitones added to every key
//   \swing<"1/8", r>         pairs of eighths played long-short
//   \motif<"name">( ... )    music kept under a name ...
//   \play<"name">            ... and played again here
//   \pass<1,3>( ... )        music played only on these passes of a repeat
//
// It sits between the reader and its target (an ExpansionTarget: the MIDI
// translator, or a score model for notation) and passes every other action
// on unchanged, so a score without these tags is translated exactly as
// without it. Music that is played again (a motif, the later passes of a
// repeat with endings) is replayed as the reader's actions: the notes are
// translated anew with the tempo, loudness, transposition and articulation
// in force where they sound. The reader's clock knows nothing of replayed or
// skipped music; the expander moves the times it passes on by the length of
// what it inserted or left out.
//
// The expander lives for one conversion: its state is made fresh with it.
//
// A target that writes notation rather than sound may ask (Options) for the
// repeats and their endings to be passed on as the tags they are, for volta
// brackets, and for swing to be passed on as a tag too; motifs are always
// written out and transposition always applied.
#pragma once

#include "expand/ExpansionTarget.h"
#include "expand/TagTable.h"
#include "reader/Fraction.h"
#include "reader/ScoreReader.h"
#include "reader/TranslatorInterface.h"

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

class ScoreExpander : public TranslatorInterface {
public:
    struct Options {
        // \repeatBegin, \repeatEnd and \pass are carried out: each pass of a
        // repeat with endings is played in turn. Off: they reach the target
        // as tags, the music between them once, as written.
        bool writeOutRepeats = true;
        // \swing moves the notes. Off: the \swing tag reaches the target and
        // the notes keep their written times.
        bool applySwing = true;
    };

    explicit ScoreExpander(ExpansionTarget& target) : ScoreExpander(target, Options{}) {}
    ScoreExpander(ExpansionTarget& target, Options options);

    void beginScore() override;
    void endScore() override;
    void beginSequence() override;
    void endSequence() override;
    void addNote(int noteName, int octave, int accidentals, int32_t durNum, int32_t durDen,
                 int dots, int32_t timeNum, int32_t timeDen) override;
    void beginTag(const char* name, int32_t tagId, int32_t timeNum, int32_t timeDen) override;
    void applyTag(int argCount) override;
    void endTag(int32_t timeNum, int32_t timeDen, int32_t lastNum, int32_t lastDen) override;
    void addChordSymbol(const char* symbol, int32_t durNum, int32_t durDen, int dots,
                        int32_t timeNum, int32_t timeDen) override;

    // Most semitones \transpose may shift by, either way.
    static constexpr int32_t kMaxTranspose = 48;
    // Swing ratios are used in steps of 1/kSwingSteps of the pair's time.
    static constexpr int64_t kSwingSteps = 120;

    // The reader's calls, as recorded for playing them again. Times are the
    // reader's own.
    struct NoteCall {
        int noteName = -1; // -1: a rest
        int octave = 0;
        int accidentals = 0;
        int32_t durNum = 0;
        int32_t durDen = 1;
        int dots = 0;
        Fraction time;
        SourceSpan source; // the note's text in the score
    };
    struct TagBeginCall {
        const TagInfo* info = nullptr; // the tag table's row of the name
        std::string name;              // as written, with its backslash
        int32_t tagId = 0;
        Fraction time;
    };
    struct TagApplyCall {
        int argCount = 0;
        std::vector<TagArgument> arguments; // kept only when recorded
    };
    struct TagEndCall {
        Fraction time;
        Fraction last; // the time of the range's last event
    };
    // A chord symbol that reaches the expander as a symbol (a target that
    // writes notation asks the chord track to leave symbols as they are).
    struct SymbolCall {
        std::string symbol;
        int32_t durNum = 0;
        int32_t durDen = 1;
        int dots = 0;
        Fraction time;
        SourceSpan source;
    };
    using Call = std::variant<NoteCall, TagBeginCall, TagApplyCall, TagEndCall, SymbolCall>;

private:
    // A tag that has begun and not yet ended.
    struct OpenTag {
        Tag own = Tag::Unknown; // a tag the expander carries out, or Unknown
        Fraction start;         // the reader's time of its start
        Fraction mappedStart;   // the time it starts at, after what was played or left out
        int32_t savedTranspose = 0;
        Fraction savedSwingLength;
        int64_t savedSwingSteps = 0;
        bool forwarded = false;   // a tag of the translator, passed on to it
        bool muting = false;      // a \pass range of a pass it is not played on
        bool ornament = false;    // an ornament range: its notes take no time
        bool repeatBegin = false; // "\repeatBegin" and "\repeatEnd"
        bool repeatEnd = false;
        bool playsEndings = false;  // a "\repeatEnd" whose section has endings
        std::size_t recordFrom = 0; // \motif: the first call of its range
        std::string motifName;
    };

    // Where the calls being handled come from and how their times move.
    struct Context {
        Fraction shift;      // added to the reader's times
        int32_t pass = 0;    // the repeat's pass (1 = the written one), 0 outside repeats
        bool replay = false; // the calls are played again from a recording
    };

    struct Motif {
        std::size_t first = 0, last = 0; // its calls in recorded_
        Fraction start, end;             // the reader's times of its range
        uint64_t cost = 0;               // events it may write, with the motifs it plays
    };

    // A repeat whose section is being recorded in case it has endings.
    struct Repeat {
        bool open = false;
        bool hasEndings = false;
        int32_t passes = 2;    // how many times the section is played in all
        std::size_t first = 0; // the section's first call in recorded_
        Fraction start;        // the reader's time where the section starts
    };

    void handle(const Call& call, Context& c);
    void handleNote(const NoteCall& note, Context& c);
    void handleSymbol(const SymbolCall& symbol, Context& c);
    void handleBegin(const TagBeginCall& begin, Context& c);
    void handleApply(const TagApplyCall& apply, Context& c);
    void handleEnd(const TagEndCall& end, Context& c);
    void record(Call call);
    bool recording() const;

    void startOwn(OpenTag& tag, int argCount, Context& c);
    void endOwn(OpenTag& tag, Fraction end, Context& c);
    void play(const std::string& name, Fraction at, Context& c);
    // Plays the later passes of a repeat with endings, whose section's
    // calls end before recorded_[endCall], at the reader's time end.
    void replayRepeat(const Repeat& section, std::size_t endCall, Fraction end, Context& c);
    // Replays recorded_[first, last), music recorded from the reader's time
    // from to to, so that it starts at the reader's time at (shifted by c);
    // returns how much longer than recorded it came out (endings left out,
    // motifs played inside it).
    Fraction replay(std::size_t first, std::size_t last, Fraction from, Fraction to, Fraction at,
                    int32_t pass, Context& c);
    void markSectionEnd();
    void swing(Fraction& at, int32_t& durNum, int32_t& durDen, int& dots);
    uint64_t costOf(std::size_t first, std::size_t last) const;
    void checkRoom(uint64_t cost, const char* what);

    Fraction shifted(int32_t num, int32_t den, const Context& c) const;
    bool muted() const;
    // Both write on the target's log; fail then ends the conversion.
    [[noreturn]] void fail(const std::string& message) const;
    void warn(const std::string& message) const;

    ExpansionTarget& target_;
    Options options_;
    bool keepSources_ = false; // the target wants each note's text
    Context live_;
    std::vector<OpenTag> open_;
    std::vector<Call> recorded_;
    std::map<std::string, Motif> motifs_;
    std::vector<std::string> playing_;  // motifs being played, innermost last
    std::vector<std::size_t> defining_; // open_ indexes of the \motif ranges being recorded
    Repeat repeat_;
    int32_t transpose_ = 0;
    Fraction swingLength_{0, 1}; // 0: no swing
    int64_t swingSteps_ = kSwingSteps / 2;
    int ornamentDepth_ = 0;
    int mutedRanges_ = 0; // \pass ranges open that this pass leaves out
    uint64_t replayedEvents_ = 0;
};
