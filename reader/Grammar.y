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
 * The lists are left-recursive, so sequences of any length need no stack;
 * only nested ranges do. The stacks hold 150 entries and never grow: nesting
 * that needs more is reported as "parser stack overflow".
 */

%code requires {
#include <cstdint>
}

%code {
#include "reader/Reader.h"
#include "reader/ReaderState.h"

#include <cstring>

// Fixed stacks of 150 entries.
#define YYINITDEPTH 150
#define YYMAXDEPTH 150

namespace {

ScoreReader& score() { return readerState().score; }
const char* text(uint32_t slot) { return readerState().texts.get(slot); }
void release(uint32_t slot) { readerState().texts.release(slot); }

} // namespace

static int yylex(YYSTYPE* value);
static void yyerror(const char* message);
}

%define api.pure full
%expect 0

%union {
    int32_t integer;
    double decimal;
    uint32_t text;  /* a slot of the token texts */
    int added;      /* an argument production appended an argument */
}

%token <integer> INTEGER
%token <decimal> DECIMAL
%token <text> UNIT NAME TAGNAME STRING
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
    : '[' sequenceOpen symbols ']'      { score().onSequenceEnd(); }
    ;

sequenceOpen
    : %empty                            { score().onSequenceStart(); }
    ;

symbols
    : %empty
    | symbols event                     { score().onEvent(); }
    | symbols tag
    | symbols chord                     { score().onChordEnd(); }
    ;

event
    : noteDuration
    | noteDuration '.'                  { score().onDots(1); }
    | noteDuration '.' '.'              { score().onDots(2); }
    ;

noteDuration
    : noteMultiplied
    | noteMultiplied '/' INTEGER        { score().onDivisor($3); }
    ;

noteMultiplied
    : noteOctave
    | noteOctave '*' INTEGER            { score().onMultiplier($3); }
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
    : NAME                              { score().onNoteName(text($1)); release($1); }
    | NAME '<' INTEGER '>'              { score().onNoteName(text($1)); release($1); }
    ;

chord
    : '{' chordOpen chordEvents '}'
    ;

chordOpen
    : %empty                            { score().onChordStart(); }
    ;

chordEvents
    : event                             { score().onChordMember(); }
    | chordEvents ',' event             { score().onChordMember(); }
    ;

tag
    : tagHead                           { score().onTagArguments(); score().onTagEnd(); }
    | tagHead '<' argumentsOpt '>'      { score().onTagArguments(); score().onTagEnd(); }
    | tagHead rangeOpen '(' symbols ')' { score().onTagEnd(); }
    | tagHead '<' argumentsOpt '>' rangeOpen '(' symbols ')'
                                        { score().onTagEnd(); }
    ;

rangeOpen
    : %empty                            { score().onTagArguments(); }
    ;

tagHead
    : TAGNAME                           { score().onTagName(text($1), 0); release($1); }
    | TAGNAME ':' INTEGER               { score().onTagName(text($1), $3); release($1); }
    ;

argument
    : INTEGER                           { score().onIntArgument($1); $$ = 1; }
    | INTEGER UNIT                      { score().onIntArgument($1);
                                          score().onArgumentUnit(text($2)); release($2); $$ = 1; }
    | '-' INTEGER                       { score().onIntArgument(-$2); $$ = 1; }
    | '-' INTEGER UNIT                  { score().onIntArgument(-$2);
                                          score().onArgumentUnit(text($3)); release($3); $$ = 1; }
    | '+' INTEGER                       { score().onIntArgument($2); $$ = 1; }
    | '+' INTEGER UNIT                  { score().onIntArgument($2);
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
static int yylex(YYSTYPE* value) {
    ReaderState& state = readerState();
    Token token;
    switch (state.scanner.next(token)) {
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
    default:
        return token.kind; // a single character
    }
}

// The parser stops at the first syntax error; running out of stack entries
// means the ranges are nested too deeply.
static void yyerror(const char* message) {
    const bool stackFull = std::strcmp(message, "memory exhausted") == 0;
    reportError(stackFull ? "parser stack overflow" : "parse error");
}

int runParser() { return yyparse(); }
