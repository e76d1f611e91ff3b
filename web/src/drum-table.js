// The General MIDI drum names as the converter reads them inside \drums,
// taken from its own table (theory/DrumNames.cpp) when the page is built, so
// the editor knows exactly the names the converter knows.

// The rows of the C++ table: {key, "name", "aliases ...", "Instrument"}.
export function drumRows(cppText) {
  const rows = [];
  const row = /\{\s*(\d+)\s*,\s*"([a-z0-9]+)"\s*,\s*"([a-z0-9 ]*)"\s*,\s*"([^"]+)"\s*\}/g;
  for (let m = row.exec(cppText); m; m = row.exec(cppText)) {
    rows.push({ key: Number(m[1]), name: m[2], aliases: m[3].split(' ').filter(Boolean), instrument: m[4] });
  }
  return rows;
}

// Every word that starts a drum name: the names and aliases, and the words
// of the numbered sets (tom of tom1 ... tom6), whose number the highlighter
// reads as the number after a name.
export function drumWords(rows) {
  const words = new Set();
  for (const r of rows) {
    for (const name of [r.name, ...r.aliases]) {
      words.add(name);
      words.add(name.replace(/\d+$/, ''));
    }
  }
  words.delete('');
  return words;
}
