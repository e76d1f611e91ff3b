\version "2.24.0"
\header { title = "Little Waltz" composer = "tsn2midi tests" }
upper = \relative c'' {
  \key g \major \time 3/4 \tempo "Andante" 4 = 96
  \partial 4 d4 |
  g4.( a8) b4 | \grace { c16 } b4 a g | fis2 e4 | d2. ~ | d2 d4 |
  e4 fis g | a8 b c4 a | g2. \bar "|."
}
lower = \relative c' {
  \key g \major \time 3/4
  \partial 4 r4 |
  <g b>2. | <g b>2 <e g>4 | <d a'>2. | <d fis>2. | <c e>2 <d fis>4 |
  <c e g>2. | <d fis>2. | <g, d' g>2. \bar "|."
}
\score {
  \new PianoStaff << \new Staff \upper \new Staff { \clef bass \lower } >>
  \midi { }
  \layout { }
}
