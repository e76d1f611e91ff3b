/* The grammar of the notation language.
 *
 * A score is one sequence "[ ... ]" or a segment "{ [ ... ], [ ... ] }" of
 * sequences played together. A sequence holds events (notes and rests),
 * chords and tags; a tag may have arguments in angle brackets and a range of
 * symbols in parentheses. Each production's action calls the ScoreReader as
 * soon as it is reduced; no tree is built. The empty markers scoreOpen,
 * sequenceOpen, chordOpen and rangeOpen exist only to run an action at their
 * place.
 *
 * Every token carries its place and whether a bar line stands before it;
 * the places of notes and tags go to the ScoreReader for its messages, the
 * bar lines for its bar checks.
 *
 * The lists are left-recursive, so sequences of any length need no stack;
 * only nested ranges do. The stacks hold 150 entries and never grow: nesting
 * that needs more is reported as "parser stack overflow".
 */

%code requires {
#include "reader/Scanner.h"

#include <cstdint>

// Where a token begins, and where the bar line before it stands (barLine 0:
// none).
// A symbol's text runs from begin to end (offsets into the input).
struct TokenPlace {
    int32_t line = 0;
    int32_t column = 0;
    int32_t barLine = 0;
    int32_t barColumn = 0;
    uint32_t begin = 0;
    uint32_t end = 0;
};
}

%code {
#include "reader/Reader.h"
#include "reader/ReaderState.h"

#include <cstring>
#include <string>
#include <vector>

// Fixed stacks of 150 entries.
#define YYINITDEPTH 150
#define YYMAXDEPTH 150

// A production takes the place of its first symbol and the text up to the
// end of its last one; an empty one the place where the symbol before it
// ended, without its bar line and without text.
#define YYLLOC_DEFAULT(Current, Rhs, N)                                                        \
    do {                                                                                       \
        if (N) {                                                                               \
            (Current) = YYRHSLOC(Rhs, 1);                                                      \
            (Current).end = YYRHSLOC(Rhs, N).end;                                              \
        } else {                                                                               \
            (Current) = YYRHSLOC(Rhs, 0);                                                      \
            (Current).barLine = 0;                                                             \
            (Current).begin = (Current).end;                                                   \
        }                                                                                      \
    } while (0)

namespace {

ScoreReader& score() { return readerState().score; }
const char* text(uint32_t slot) { return readerState().texts.get(slot); }
void release(uint32_t slot) { readerState().texts.release(slot); }
ScorePlace place(const TokenPlace& p) { return ScorePlace{p.line, p.column, p.begin, p.end}; }
SourceSpan text(const TokenPlace& p) { return SourceSpan{p.begin, p.end}; }
// A bar line before the token at p closes a bar at the current time.
void bar(const TokenPlace& p) {
    if (p.barLine != 0) {
        score().onBarLine(ScorePlace{p.barLine, p.barColumn});
    }
}

// What the parser does for each note of a run: a note in one piece is acted
// on as soon as it is read, a name alone once the note after it is read,
// and either one becomes an event once the note after it is read.
void playPlainNoteRun() {
    ReaderState& state = readerState();
    Scanner& scanner = state.scanner;
    const std::vector<PlainNoteRun::Note>& notes = state.run.notes;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const PlainNoteRun::Note& n = notes[i];
        const int32_t nextLine = i + 1 < notes.size() ? notes[i + 1].standLine : state.run.afterLine;
        const int32_t nextColumn =
            i + 1 < notes.size() ? notes[i + 1].standColumn : state.run.afterColumn;
        if (n.bare) {
            scanner.standAt(nextLine, nextColumn);
        } else {
            scanner.standAt(n.standLine, n.nameColumn);
        }
        if (n.barLine != 0) {
            score().onBarLine(ScorePlace{n.barLine, n.barColumn});
        }
        score().onPlainNote(n.note, ScorePlace{n.line, n.column, n.begin, n.end});
        scanner.standAt(nextLine, nextColumn);
        score().onEvent(SourceSpan{n.begin, n.end});
    }
}

} // namespace

static int yylex(YYSTYPE* value, TokenPlace* where);
static bool readPlainNoteRun(TokenPlace* where);
static void yyerror(TokenPlace* where, const char* message);
}

%define api.pure full
%define api.location.type {TokenPlace}
%define parse.error custom
%locations
%expect 0

%union {
    int32_t integer;
    double decimal;
    uint32_t text;  /* a slot of the token texts */
    int added;      /* an argument production appended an argument */
    PlainNote note; /* a plain note read in one piece */
}

%token <integer> INTEGER
%token <decimal> DECIMAL
%token <text> UNIT NAME TAGNAME STRING
%token <note> NOTE BARENOTE
%token PLAINRUN /* plain notes, each followed by another (PlainNoteRun) */
%type <added> argument

%%

score
    : '{' scoreOpen sequenceList '}'    { score().onScoreEnd(); }
    | scoreOpen sequence                { score().onScoreEnd(); }
    ;

scoreOpen
    : %empty                            { score().onScoreStart(); }
    ;

sequenceList
    : %empty
    | sequence
    | sequenceList ',' sequence
    ;

sequence
    : '[' sequenceOpen symbols ']'      { bar(@4); score().onSequenceEnd(); }
    ;

sequenceOpen
    : %empty                            { score().onSequenceStart(); }
    ;

symbols
    : %empty
    | symbols event                     { score().onEvent(text(@2)); }
    | symbols tag
    | symbols chord                     { score().onChordEnd(); }
    | symbols PLAINRUN                  { playPlainNoteRun(); }
    ;

event
    : noteDuration
    | noteDuration '.'                  { score().onDots(1); }
    | noteDuration '.' '.'              { score().onDots(2); }
    ;

noteDuration
    : noteMultiplied
    | noteMultiplied '/' INTEGER        { score().onDivisor($3); }
    | NOTE                              { readerState().scanner.passNoteName(); bar(@1);
                                          score().onPlainNote($1, place(@1)); }
    | bareNote
    ;

/* A name alone: like a NAME, it is acted on once the token after it is read
 * (the second form, never scanned, makes the parser read that token first). */
bareNote
    : BARENOTE                          { bar(@1); score().onPlainNote($1, place(@1)); }
    | BARENOTE '<' INTEGER '>'          { bar(@1); score().onPlainNote($1, place(@1)); }
    ;

noteMultiplied
    : noteOctave
    | noteOctave '*' INTEGER            { score().onMultiplier($3); }
    | chordSymbol
    | chordSymbol '*' INTEGER           { score().onMultiplier($3); }
    ;

/* A chord symbol of a lead sheet, "Am7", takes a length as a note does. */
chordSymbol
    : STRING                            { bar(@1); score().onChordSymbol(text($1), place(@1));
                                          release($1); }
    ;

noteOctave
    : noteAccidentals
    | noteAccidentals INTEGER           { score().onOctave($2); }
    | noteAccidentals '+' INTEGER       { score().onOctave($3); }
    | noteAccidentals '-' INTEGER       { score().onOctave(-$3); }
    ;

noteAccidentals
    : noteWord
    | noteAccidentals '#'               { score().onAccidental(+1); }
    | noteAccidentals '&'               { score().onAccidental(-1); }
    ;

noteWord
    : NAME                              { bar(@1); score().onNoteName(text($1), place(@1));
                                          release($1); }
    | NAME '<' INTEGER '>'              { bar(@1); score().onNoteName(text($1), place(@1));
                                          release($1); }
    ;

chord
    : '{' chordOpen chordEvents '}'
    ;

/* @0 is the place of the '{' before it. */
chordOpen
    : %empty                            { bar(@0); score().onChordStart(); }
    ;

chordEvents
    : event                             { score().onChordMember(text(@1)); }
    | chordEvents ',' event             { score().onChordMember(text(@3)); }
    ;

tag
    : tagHead                           { score().onTagArguments(); score().onTagEnd(); }
    | tagHead '<' argumentsOpt '>'      { score().onTagArguments(); score().onTagEnd(); }
    | tagHead rangeOpen '(' symbols ')' { bar(@5); score().onTagEnd(); }
    | tagHead '<' argumentsOpt '>' rangeOpen '(' symbols ')'
                                        { bar(@8); score().onTagEnd(); }
    ;

rangeOpen
    : %empty                            { score().onTagArguments(); }
    ;

tagHead
    : TAGNAME                           { bar(@1); score().onTagName(text($1), 0, place(@1));
                                          release($1); }
    | TAGNAME ':' INTEGER               { bar(@1); score().onTagName(text($1), $3, place(@1));
                                          release($1); }
    ;

argument
    : INTEGER                           { score().onIntArgument($1, text(@1)); $$ = 1; }
    | INTEGER UNIT                      { score().onIntArgument($1, text(@1));
                                          score().onArgumentUnit(text($2)); release($2); $$ = 1; }
    | '-' INTEGER                       { score().onIntArgument(-$2, text(@2)); $$ = 1; }
    | '-' INTEGER UNIT                  { score().onIntArgument(-$2, text(@2));
                                          score().onArgumentUnit(text($3)); release($3); $$ = 1; }
    | '+' INTEGER                       { score().onIntArgument($2, text(@2)); $$ = 1; }
    | '+' INTEGER UNIT                  { score().onIntArgument($2, text(@2));
                                          score().onArgumentUnit(text($3)); release($3); $$ = 1; }
    | DECIMAL                           { score().onFloatArgument($1); $$ = 1; }
    | DECIMAL UNIT                      { score().onFloatArgument($1);
                                          score().onArgumentUnit(text($2)); release($2); $$ = 1; }
    | '-' DECIMAL                       { score().onFloatArgument(-$2); $$ = 1; }
    | '-' DECIMAL UNIT                  { score().onFloatArgument(-$2);
                                          score().onArgumentUnit(text($3)); release($3); $$ = 1; }
    | '+' DECIMAL                       { score().onFloatArgument($2); $$ = 1; }
    | '+' DECIMAL UNIT                  { score().onFloatArgument($2);
                                          score().onArgumentUnit(text($3)); release($3); $$ = 1; }
    | STRING                            { score().onStringArgument(text($1)); release($1); $$ = 1; }
    | TAGNAME                           { release($1); $$ = 0; }
    ;

argumentList
    : argument
    | NAME '=' argument                 { if ($3) score().onArgumentName(text($1)); release($1); }
    | argumentList ',' argument
    | argumentList ',' NAME '=' argument
                                        { if ($5) score().onArgumentName(text($3)); release($3); }
    ;

argumentsOpt
    : %empty
    | argumentList
    ;

%%

// The scanner's tokens as the parser's symbols; texts go into slots that the
// actions release.
static int yylex(YYSTYPE* value, TokenPlace* where) {
    ReaderState& state = readerState();
    Token& token = state.token;
    if (state.run.heldBack) {
        state.run.heldBack = false; // the note after a run, read already
        state.syntaxHint.onToken(token);
    } else {
        state.scanner.next(token);
        state.syntaxHint.onToken(token);
        if ((token.kind == kTokenNote || token.kind == kTokenBareNote) &&
            readPlainNoteRun(where)) {
            return PLAINRUN;
        }
    }
    where->line = token.line;
    where->column = token.column;
    where->barLine = token.barLine;
    where->barColumn = token.barColumn;
    where->begin = token.begin;
    where->end = token.end;
    switch (token.kind) {
    case kTokenEnd:
        return YYEOF;
    case kTokenInteger:
        value->integer = token.integer;
        return INTEGER;
    case kTokenDecimal:
        value->decimal = token.decimal;
        return DECIMAL;
    case kTokenUnit:
        value->text = state.texts.store(token.text, token.length);
        return UNIT;
    case kTokenName:
        value->text = state.texts.store(token.text, token.length);
        return NAME;
    case kTokenTagName:
        value->text = state.texts.store(token.text, token.length);
        return TAGNAME;
    case kTokenString:
        value->text = state.texts.store(token.text, token.length);
        return STRING;
    case kTokenNote:
        value->note = token.note;
        return NOTE;
    case kTokenBareNote:
        value->note = token.note;
        return BARENOTE;
    default:
        return token.kind; // a single character
    }
}

// The most notes a run holds: a run costs memory until its action.
constexpr std::size_t kLongestPlainNoteRun = 64;

// Reads on from the plain note just read while another plain note follows:
// every note but the last is one of the run, the last is held back. The
// counters stand after the run's first note, as after any token read. False,
// with nothing read, when no plain note follows.
static bool readPlainNoteRun(TokenPlace* where) {
    ReaderState& state = readerState();
    Token& token = state.token;
    Scanner& scanner = state.scanner;
    PlainNoteRun& run = state.run;
    const Token first = token;
    const auto note = [&scanner](const Token& t) {
        return PlainNoteRun::Note{t.note,   t.kind == kTokenBareNote,      t.line,
                                  t.column, t.barLine,                     t.barColumn,
                                  t.begin,  t.end,                         scanner.line(),
                                  scanner.column(), scanner.columnAfterNoteName()};
    };
    PlainNoteRun::Note read = note(token);
    if (!scanner.nextPlainNote(token)) {
        return false;
    }
    run.notes.clear();
    run.first = first;
    do {
        state.syntaxHint.onToken(token);
        run.notes.push_back(read);
        read = note(token);
    } while (run.notes.size() < kLongestPlainNoteRun && scanner.nextPlainNote(token));
    run.heldBack = true;
    // A syntax error at the run is one at its first note.
    state.syntaxHint.onToken(run.first);
    run.afterLine = scanner.line();
    run.afterColumn = scanner.column();
    const PlainNoteRun::Note& head = run.notes.front();
    scanner.standAt(head.standLine, head.standColumn);
    where->line = head.line;
    where->column = head.column;
    where->barLine = head.barLine;
    where->barColumn = head.barColumn;
    where->begin = head.begin;
    where->end = run.notes.back().end;
    return true;
}

// The expected token of the grammar in words.
static std::string expectedWords(yysymbol_kind_t symbol) {
    switch (symbol) {
    case YYSYMBOL_YYEOF:
        return "the end of the file";
    case YYSYMBOL_INTEGER:
        return "a number";
    case YYSYMBOL_DECIMAL:
        return "a decimal number";
    case YYSYMBOL_UNIT:
        return "a unit";
    case YYSYMBOL_NAME:
    case YYSYMBOL_NOTE:
    case YYSYMBOL_BARENOTE:
        return "a note name";
    case YYSYMBOL_TAGNAME:
        return "a tag";
    case YYSYMBOL_STRING:
        return "a text in double quotes";
    default:
        return yysymbol_name(symbol); // a character in single quotes
    }
}

// The parser stops at the first syntax error: "parse error" and the hint
// that says what was found, what was expected and what is still open.
static int yyreport_syntax_error(const yypcontext_t* context) {
    ReaderState& state = readerState();
    constexpr int kMostExpected = 6;
    // The plain notes and chord symbols are expected wherever a note name
    // is, and are not named apart from it.
    constexpr int kPlainNoteTokens = 3;
    // A run of plain notes is one more note token, left out before the
    // first ones are taken.
    yysymbol_kind_t all[YYNTOKENS];
    const int total = yypcontext_expected_tokens(context, all, YYNTOKENS);
    yysymbol_kind_t symbols[kMostExpected + kPlainNoteTokens];
    int count = 0;
    for (int i = 0; i < total && count < kMostExpected + kPlainNoteTokens; ++i) {
        if (all[i] != YYSYMBOL_PLAINRUN) {
            symbols[count++] = all[i];
        }
    }
    bool noteName = false;
    for (int i = 0; i < count; ++i) {
        noteName = noteName || symbols[i] == YYSYMBOL_NOTE;
    }
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i) {
        if (symbols[i] != YYSYMBOL_NOTE && symbols[i] != YYSYMBOL_BARENOTE &&
            !(noteName && symbols[i] == YYSYMBOL_STRING)) {
            expected.push_back(expectedWords(symbols[i]));
        }
    }
    // More than kMostExpected would be no help.
    if (expected.size() > kMostExpected) {
        expected.clear();
    }
    ScorePlace fault;
    const std::string hint = state.syntaxHint.hint(state.scanner, expected, fault);
    state.scanner.report("parse error", hint, fault);
    return 0;
}

// Running out of stack entries means the ranges are nested too deeply.
static void yyerror(TokenPlace*, const char* message) {
    const bool stackFull = std::strcmp(message, "memory exhausted") == 0;
    reportError(stackFull ? "parser stack overflow" : "parse error");
}

int runParser() { return yyparse(); }
