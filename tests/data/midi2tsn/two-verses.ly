\version "2.24.0"
\header { title = "Two Verses" }
melody = \relative c' { \time 3/4 c4 d e | f2 e4 | d2. }
\score {
  <<
    \new Voice = "tune" \melody
    \new Lyrics \lyricsto "tune" { \set stanza = "1." one two three four five six }
    \new Lyrics \lyricsto "tune" { \set stanza = "2." sev eight nine ten elev twelve }
  >>
  \midi { }
}
