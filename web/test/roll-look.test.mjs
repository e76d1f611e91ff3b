// The page's piano roll against `mididump --svg` on the same file: the same
// geometry, colours, shades, bar numbers and legend.
import { it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { layoutRoll } from '../src/roll.js';
import { readMidi, repo, tsn2midi } from './harness.mjs';

const mididump = path.join(path.dirname(tsn2midi), 'mididump');

// The drawn parts of a roll that must agree: note rectangles, bar numbers,
// key names and legend lines.
function drawn(svg) {
  const attrs = (tag) => Object.fromEntries([...tag.matchAll(/([\w-]+)="([^"]*)"/g)].map((m) => [m[1], m[2]]));
  const root = attrs(/<svg[^>]*>/.exec(svg)[0]);
  const notes = [...svg.matchAll(/<rect [^>]*data-key[^>]*>/g)].map((m) => {
    const a = attrs(m[0]);
    return [a['data-track'], a['data-key'], a['data-start'], a['data-end'], a.x, a.y, a.width, a['fill-opacity']].map(Number);
  }).sort((a, b) => a[0] - b[0] || a[2] - b[2] || a[1] - b[1]);
  const texts = (group) => [...(new RegExp(`<g class="${group}"[^>]*>([\\s\\S]*?)</g>`).exec(svg)[1].matchAll(/<text[^>]*>([^<]*)<\/text>/g))].map((m) => m[1]);
  const colours = [...svg.matchAll(/<g class="track" data-track="(\d+)" fill="([^"]+)"/g)].map((m) => m.slice(1));
  return {
    size: [root.width, root.height].map(Number),
    scale: Number(root['data-scale']),
    keys: [root['data-lowest-key'], root['data-highest-key']].map(Number),
    notes, colours, bars: texts('bar-numbers'), keyNames: texts('keys'), legend: texts('legend'),
  };
}

for (const example of ['ode-to-joy', 'minuet-in-g', 'frere-jacques-round']) {
  it(`draws ${example} as mididump --svg does`, () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tsn-roll-'));
    try {
      fs.copyFileSync(path.join(repo, 'examples', `${example}.tsn`), path.join(dir, 'song.tsn'));
      execFileSync(tsn2midi, ['song'], { cwd: dir, stdio: 'ignore' });
      execFileSync(mididump, ['--svg', 'song.mid', 'roll.svg'], { cwd: dir, stdio: 'ignore' });
      const file = readMidi(fs.readFileSync(path.join(dir, 'song.mid')));
      const result = {
        division: file.division,
        tracks: file.names.map((name, t) => ({ name, instrument: file.instruments[t] })),
        lengthTicks: file.lengthTicks,
        timeSignatures: file.timeSignatures,
        notes: file.notes.map(([track, channel, key, velocity, on, off]) => ({ track, channel, key, velocity, on, off })),
      };
      const ours = drawn(layoutRoll(result).svg);
      const theirs = drawn(fs.readFileSync(path.join(dir, 'roll.svg'), 'utf8'));
      assert.ok(theirs.notes.length > 20);
      assert.deepEqual(ours, theirs);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}
