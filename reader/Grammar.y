%{
// placeholder grammar, replaced by the real one
int yylex() { return 0; }
void yyerror(const char*) {}
%}
%%
start: ;
%%
