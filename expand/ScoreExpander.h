// ScoreExpander: the notation's extensions that change which music the
// reader's calls stand for, before the translator turns them into events.
//
//   \transpose<n>            n semitones added to every key
//   \swing<"1/8", r>         pairs of eighths played long-short
//   \motif<"name">( ... )    music kept under a name ...
//   \play<"name">            ... and played again here
//   \pass<1,3>( ... )        music played only on these passes of a repeat
//
// It sits between the reader and its target (an ExpansionTarget: the MIDI
// translator, or a score model for notation) and passes every other call on
// unchanged, so a score without these tags is translated exactly as without
// it. Music that is played again (a motif, the later passes of a repeat with
// endings, or one holding such a repeat) is replayed from the reader's
// recorded calls, as if written out: the notes are translated anew with the
// tempo, loudness, transposition and articulation in force where they sound.
// The reader's clock knows nothing of replayed or skipped music; the expander
// moves the times it passes on by the length of what it inserted or left out.
// Repeats nest: each context of calls (the reader's, a motif played, a later
// pass) handles the repeats that begin in it, the inner ones first; an ending
// belongs to the innermost repeat being played, also from inside a motif.
//
// The expander lives for one conversion: its state is made fresh with it.
//
// A target that writes notation rather than sound may ask (Options) for the
// repeats and their endings to be passed on as the tags they are, for volta
// brackets, and for swing to be passed on as a tag too; motifs are always
// written out and transposition always applied.
#pragma once

#include "expand/ExpansionTarget.h"
#include "expand/Swing.h"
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
    // The target itself while notes pass on unchanged and without their
    // texts.
    TranslatorInterface& noteReceiver() override;
    void beginTag(const char* name, int32_t tagId, int32_t timeNum, int32_t timeDen) override;
    void applyTag(int argCount) override;
    void endTag(int32_t timeNum, int32_t timeDen, int32_t lastNum, int32_t lastDen) override;
    // Passed on for the music as it is read, moved by what was played
    // before it; music played again brings no bar lines of its own.
    void barLine(int32_t timeNum, int32_t timeDen) override;
    void addChordSymbol(const char* symbol, int32_t durNum, int32_t durDen, int dots,
                        int32_t timeNum, int32_t timeDen) override;

    // Most semitones \transpose may shift by, either way.
    static constexpr int32_t kMaxTranspose = 48;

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
        bool drum = false; // read in a drum part: its key names an instrument
    };
    struct TagBeginCall {
        const TagInfo* info = nullptr; // the tag table's row of the name
        std::string name;              // as written, with its backslash
        int32_t tagId = 0;
        Fraction time;
        ScorePlace place; // where it is written, for the messages about it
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
        ScorePlace place;
        int32_t savedTranspose = 0;
        Swing savedSwing;
        bool forwarded = false;   // a tag of the translator, passed on to it
        bool muting = false;      // a \pass range of a pass it is not played on
        bool ornament = false;    // an ornament range: its notes take no time
        bool repeatBegin = false; // "\repeatBegin" and "\repeatEnd"
        bool repeatEnd = false;
        bool playsEndings = false;  // a "\repeatEnd" the expander plays the passes of
        bool carriesRanges = false; // ... with ranges open across it
        int32_t passes = 2;         // "\repeatBegin": how many times its section plays
        std::size_t recordFrom = 0; // \motif: its first call; "\repeatEnd": its own call
        std::string motifName;
        std::string deferredName; // "\repeatEnd": passed on at its arguments
        int32_t tagId = 0;
    };

    // Where the calls being handled come from and how their times move.
    struct Context {
        Fraction shift;       // added to the reader's times
        bool replay = false;  // the calls are played again from a recording
        int depth = 0;        // 0 for the reader's calls, one more for each replay inside
        std::size_t next = 0; // the index in recorded_ of the call after this one
    };

    struct Motif {
        std::size_t first = 0, last = 0; // its calls in recorded_
        Fraction start, end;             // the reader's times of its range
        uint64_t cost = 0;               // events it may write, with the motifs it plays
    };

    // The depth of a repeat whose later passes the expander is playing.
    static constexpr int kPlayedRepeat = -1;
    // A repeat whose section is open. Its calls are recorded in case the
    // expander has to play its passes: when it has endings, or holds a
    // repeat that has them. Otherwise the target repeats it.
    struct Repeat {
        int depth = 0;          // the Context::depth of the calls that hold it, or kPlayedRepeat
        bool writeOut = false;  // the expander plays its passes
        bool nested = false;    // a repeat began inside it
        ScorePlace nestedPlace; // ... at this "\repeatBegin"
        int32_t passes = 2;     // how many times the section is played in all
        int32_t pass = 1;       // the pass being played
        std::size_t first = 0;  // the section's first call in recorded_
        Fraction start;         // the reader's time where the section starts
    };

    void handle(const Call& call, Context& c);
    void handleNote(const NoteCall& note, Context& c);
    void handleSymbol(const SymbolCall& symbol, Context& c);
    void handleBegin(const TagBeginCall& begin, Context& c);
    void handleApply(const TagApplyCall& apply, Context& c);
    void handleEnd(const TagEndCall& end, Context& c);
    // A call of the reader: recorded while music may be played again, then
    // handled.
    void live(Call call);
    bool recording() const;
    // No extension at this point changes a note: it goes on as it is.
    bool notesPassUnchanged() const;

    void startOwn(OpenTag& tag, int argCount, Context& c);
    void endOwn(OpenTag& tag, Fraction end, Context& c);
    void play(const std::string& name, Fraction at, ScorePlace place, Context& c);
    // Plays the later passes of a repeat with endings, whose section's
    // calls end before recorded_[endCall], at the reader's time end.
    // carriesRanges: ranges open across the section's end were ended there
    // (endCrossingRanges); the last pass leaves them open.
    void replayRepeat(const Repeat& section, std::size_t endCall, Fraction end, bool carriesRanges,
                      Context& c);
    bool endCrossingRanges(const Repeat& section, Fraction end, Context& c);
    void endRepeat(const OpenTag& tag, Fraction end, Context& c);
    // The pass of the innermost repeat being played, 0 outside repeats.
    int32_t currentPass() const;
    // Replays recorded_[first, last), music recorded from the reader's time
    // from to to, so that it starts at the reader's time at (shifted by c);
    // returns how much longer than recorded it came out (endings left out,
    // motifs played inside it). Ranges still open at its end are closed
    // there, unless keepOpen: then the ends written later close them.
    Fraction replay(std::size_t first, std::size_t last, Fraction from, Fraction to, Fraction at,
                    Context& c, bool keepOpen = false);
    void markSectionEnd();
    void swingNote(Fraction& at, int32_t& durNum, int32_t& durDen, int& dots);
    // The outermost ornament range begins at t (shifted): where it sounds.
    Fraction beginOrnament(Fraction t);
    // t inside an ornament range, moved with it.
    Fraction inOrnament(Fraction t) const;
    uint64_t costOf(std::size_t first, std::size_t last) const;
    void checkRoom(uint64_t cost, const char* what);

    Fraction shifted(int32_t num, int32_t den, const Context& c) const;
    bool muted() const;
    // fail writes on the target's log and ends the conversion, given a place
    // as a message about the tag there; warn reports a warning at the place
    // of a tag, with its hint.
    [[noreturn]] void fail(const std::string& message) const;
    [[noreturn]] void fail(ScorePlace place, const std::string& message) const;
    void warn(const char* kind, const std::string& message, const std::string& hint,
              ScorePlace place) const;

    ExpansionTarget& target_;
    Options options_;
    bool keepSources_ = false; // the target wants each note's text
    Context live_;
    std::vector<OpenTag> open_;
    std::vector<Call> recorded_;
    std::map<std::string, Motif> motifs_;
    std::vector<std::string> playing_;  // motifs being played, innermost last
    std::vector<std::size_t> defining_; // open_ indexes of the \motif ranges being recorded
    std::vector<Repeat> repeats_;       // innermost last
    int32_t transpose_ = 0;
    Swing swing_;
    int ornamentDepth_ = 0;
    Fraction ornamentStart_; // where the outermost ornament range being read began
    Fraction ornamentTime_;  // the time that the ornament ranges so far took of the reader's clock
    // Added to the times inside the ornament range being read: it moves
    // with the swung start of its main note.
    Fraction ornamentShift_;

    int mutedRanges_ = 0; // \pass ranges open that this pass leaves out
    uint64_t replayedEvents_ = 0;
};
