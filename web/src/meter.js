// Bars and beats of a converted file: its time signatures from the start
// (a file begins in 4/4), the bar and beat of a tick, and where a bar begins.

export function meterList(result) {
  const list = [{ tick: 0, num: 4, den: 4 }];
  for (const m of result.timeSignatures || []) {
    if (m.num > 0 && m.den > 0 && Number.isInteger(Math.log2(m.den))) list.push(m);
  }
  return list.sort((a, b) => a.tick - b.tick);
}

const divisionOf = (result) => (result.division > 0 ? result.division : 480);

// The bar (from 1), the beat in it (from 1, with a fraction) and the tick
// where that bar begins. A time signature that falls inside a bar starts a
// new bar there, as it does in the roll.
export function barBeat(result, tick) {
  const division = divisionOf(result);
  const ms = meterList(result);
  let bar = 1;
  for (let i = 0; i < ms.length; i++) {
    const begin = ms[i].tick;
    const next = i + 1 < ms.length ? ms[i + 1].tick : Infinity;
    const barTicks = (ms[i].num * 4 * division) / ms[i].den;
    if (next <= begin) continue;
    if (tick < next) {
      const k = Math.floor((tick - begin) / barTicks);
      const barTick = begin + k * barTicks;
      const beatTicks = (4 * division) / ms[i].den;
      return { bar: bar + k, beat: 1 + (tick - barTick) / beatTicks, barTick };
    }
    bar += Math.ceil((next - begin) / barTicks);
  }
  return { bar, beat: 1, barTick: tick };
}

// "12:3" for bar 12, beat 3 (the beat's whole part).
export function barBeatText({ bar, beat }) {
  return `${bar}:${Math.floor(beat + 1e-9)}`;
}
