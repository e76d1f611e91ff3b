// The packed package as a user gets it: installed from its .tgz into a
// fresh folder and imported by name from node. Its MIDI bytes are those of
// tsn2midi for the same score, its messages name their places, its notes
// their text, a MIDI file comes back as a score and the score comes out as
// MusicXML.
//   node --test packages/tsn2midi/test/   with TSN_PACKAGE=<the .tgz> TSN2MIDI=<build/tsn2midi>
import test from 'node:test';
import assert from 'node:assert';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const tgz = process.env.TSN_PACKAGE;
const tsn2midi = process.env.TSN2MIDI;
const score = '[ \\title<"Tune"> \\intens<"mf", 0.65> c1/4 d e xy | \\tempo<"", "1/4=90"> g/2 g ]\n';

test('installed from its .tgz, the package converts as tsn2midi does', async () => {
  assert.ok(tgz && tsn2midi, 'TSN_PACKAGE and TSN2MIDI name the package and the program');
  const dir = mkdtempSync(path.join(tmpdir(), 'tsn-npm-'));
  try {
    writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ name: 'user', version: '1.0.0', type: 'module' }));
    execFileSync('npm', ['install', '--no-audit', '--no-fund', '--offline', '--loglevel=error', tgz], { cwd: dir });
    writeFileSync(path.join(dir, 'use.mjs'), `
      import { convert, midiToTsn, toMusicXml, version } from 'tsn2midi';
      const result = await convert(process.argv[2]);
      const back = await midiToTsn(result.midi);
      const sheet = await toMusicXml(process.argv[2]);
      process.stdout.write(JSON.stringify({ ...result, midi: Buffer.from(result.midi).toString('base64'),
                                            back, sheet, version: await version() }));`);
    const got = JSON.parse(execFileSync('node', ['use.mjs', score], { cwd: dir, maxBuffer: 1 << 26 }));

    writeFileSync(path.join(dir, 'song.tsn'), score);
    execFileSync(tsn2midi, ['song'], { cwd: dir, stdio: 'ignore' });
    assert.deepStrictEqual(Buffer.from(got.midi, 'base64'), readFileSync(path.join(dir, 'song.mid')));
    assert.strictEqual(got.status, 0);
    assert.deepStrictEqual(got.messages.map((m) => [m.line, m.severity, m.message]),
      [[1, 'error', 'Unknown notename, replaced by rest.']]);
    const first = got.notes[0];
    assert.deepStrictEqual([first.key, score.slice(first.src[0], first.src[1])], [60, 'c1/4']);
    assert.strictEqual(got.back.status, 0);
    assert.match(got.back.text, /\\title<"Tune">/);
    assert.match(got.version, /\d/);
    assert.match(got.sheet.xml, /<score-partwise[^>]*>[\s\S]*<step>C<\/step>/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
