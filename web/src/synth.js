// A small Web Audio synthesizer for the converted notes: no samples to
// download, one oscillator voice per note with an envelope shaped for the
// General MIDI instrument family of its channel's program, drums on channel
// index 9 as noise and sine hits. The file's tempo map turns ticks into
// seconds and pitch bends move the sounding voices.

const DRUM_CHANNEL = 9;
const BEND_CENTRE = 8192;
const BEND_RANGE_CENTS = 200; // the General MIDI default: two semitones each way

// Ticks to seconds and back through the tempo changes of the file. Without a
// tempo event at tick 0 a MIDI file plays at 120 quarter notes a minute.
export class TempoMap {
  constructor(division, tempos) {
    this.division = division > 0 ? division : 480;
    const sorted = [...(tempos || [])].sort((a, b) => a.tick - b.tick);
    this.segments = [{ tick: 0, sec: 0, us: 500000 }];
    for (const t of sorted) {
      const last = this.segments[this.segments.length - 1];
      const sec = last.sec + ((t.tick - last.tick) * last.us) / 1e6 / this.division;
      if (t.tick === last.tick) {
        last.us = t.usPerQuarter;
      } else {
        this.segments.push({ tick: t.tick, sec, us: t.usPerQuarter });
      }
    }
  }

  segmentBy(key, value) {
    let lo = 0;
    let hi = this.segments.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.segments[mid][key] <= value) lo = mid;
      else hi = mid - 1;
    }
    return this.segments[lo];
  }

  seconds(tick) {
    const s = this.segmentBy('tick', tick);
    return s.sec + ((tick - s.tick) * s.us) / 1e6 / this.division;
  }

  ticks(sec) {
    const s = this.segmentBy('sec', sec);
    return s.tick + ((sec - s.sec) * 1e6 * this.division) / s.us;
  }
}

// What the synthesizer plays: every note with its times in seconds, its
// program and the pitch bends that fall while it sounds.
export function buildSchedule(result) {
  const map = new TempoMap(result.division, result.tempos);
  const programs = byChannel(result.programs);
  const bends = byChannel(result.pitchBends);
  const notes = (result.notes || []).map((n, i) => {
    const start = map.seconds(n.on);
    const end = map.seconds(n.off);
    const channelBends = bends.get(n.channel) || [];
    const before = lastAtOrBefore(channelBends, n.on);
    const bendPoints = [{ time: 0, cents: centsOf(before >= 0 ? channelBends[before].value : BEND_CENTRE) }];
    for (let j = before + 1; j < channelBends.length && channelBends[j].tick < n.off; j++) {
      if (channelBends[j].tick > n.on) bendPoints.push({ time: map.seconds(channelBends[j].tick) - start, cents: centsOf(channelBends[j].value) });
    }
    const channelPrograms = programs.get(n.channel) || [];
    const program = lastAtOrBefore(channelPrograms, n.on);
    return {
      index: i,
      start,
      end,
      key: n.key,
      velocity: n.velocity,
      channel: n.channel,
      program: program >= 0 ? channelPrograms[program].program : 0,
      bends: bendPoints,
    };
  });
  notes.sort((a, b) => a.start - b.start);
  // (A loop: a piece has more notes than a call takes arguments.)
  let lengthTicks = result.lengthTicks || 0;
  for (const n of result.notes || []) lengthTicks = Math.max(lengthTicks, n.off);
  return { notes, tempoMap: map, duration: map.seconds(lengthTicks) };
}

// The events of each channel in the order of their ticks (those of one tick
// as the file has them).
function byChannel(events) {
  const channels = new Map();
  for (const e of [...(events || [])].sort((a, b) => a.tick - b.tick)) {
    if (!channels.has(e.channel)) channels.set(e.channel, []);
    channels.get(e.channel).push(e);
  }
  return channels;
}

// The index of the last event at or before tick, -1 when there is none.
function lastAtOrBefore(list, tick) {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid].tick <= tick) lo = mid + 1;
    else hi = mid;
  }
  return lo - 1;
}

function centsOf(value) {
  return ((value - BEND_CENTRE) / BEND_CENTRE) * BEND_RANGE_CENTS;
}

// One line per General MIDI family (program / 8): waveform, envelope in
// seconds (attack, decay, release) and sustain level, a low-pass cutoff as a
// multiple of the note's frequency, and a detuned second oscillator in cents.
const FAMILIES = [
  { name: 'piano', wave: 'triangle', a: 0.004, d: 0.9, s: 0.25, r: 0.12, cutoff: 8, detune: 0 },
  { name: 'chromatic percussion', wave: 'sine', a: 0.002, d: 0.45, s: 0.0, r: 0.1, cutoff: 12, detune: 1200 },
  { name: 'organ', wave: 'square', a: 0.01, d: 0.05, s: 0.85, r: 0.04, cutoff: 6, detune: 0 },
  { name: 'guitar', wave: 'sawtooth', a: 0.003, d: 0.6, s: 0.15, r: 0.08, cutoff: 4, detune: 0 },
  { name: 'bass', wave: 'triangle', a: 0.005, d: 0.4, s: 0.5, r: 0.06, cutoff: 3, detune: 0 },
  { name: 'strings', wave: 'sawtooth', a: 0.09, d: 0.2, s: 0.8, r: 0.15, cutoff: 5, detune: 0 },
  { name: 'ensemble', wave: 'sawtooth', a: 0.12, d: 0.3, s: 0.75, r: 0.2, cutoff: 4, detune: 7 },
  { name: 'brass', wave: 'sawtooth', a: 0.04, d: 0.15, s: 0.7, r: 0.08, cutoff: 6, detune: 0 },
  { name: 'reed', wave: 'square', a: 0.03, d: 0.1, s: 0.75, r: 0.06, cutoff: 3, detune: 0 },
  { name: 'pipe', wave: 'sine', a: 0.05, d: 0.1, s: 0.85, r: 0.08, cutoff: 10, detune: 1200 },
  { name: 'synth lead', wave: 'square', a: 0.01, d: 0.1, s: 0.8, r: 0.05, cutoff: 10, detune: 5 },
  { name: 'synth pad', wave: 'triangle', a: 0.3, d: 0.5, s: 0.7, r: 0.3, cutoff: 6, detune: 9 },
  { name: 'synth effects', wave: 'sawtooth', a: 0.05, d: 0.4, s: 0.5, r: 0.25, cutoff: 3, detune: 19 },
  { name: 'ethnic', wave: 'triangle', a: 0.002, d: 0.35, s: 0.2, r: 0.08, cutoff: 6, detune: 1902 },
  { name: 'percussive', wave: 'sine', a: 0.001, d: 0.2, s: 0.0, r: 0.05, cutoff: 10, detune: 0 },
  { name: 'sound effects', wave: 'sawtooth', a: 0.02, d: 0.3, s: 0.4, r: 0.2, cutoff: 2, detune: 50 },
];

export function familyOf(program) {
  return FAMILIES[Math.max(0, Math.min(127, program)) >> 3];
}

export const RELEASE_MAX = Math.max(...FAMILIES.map((f) => f.r), 0.35);

const frequency = (key) => 440 * 2 ** ((key - 69) / 12);
const loudness = (velocity) => 0.22 * (velocity / 127) ** 2;

function noiseBuffer(ctx) {
  if (!ctx.__tsnNoise) {
    const buffer = ctx.createBuffer(1, ctx.sampleRate, ctx.sampleRate);
    const data = buffer.getChannelData(0);
    let seed = 22222;
    for (let i = 0; i < data.length; i++) {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      data[i] = (seed / 0x3fffffff) - 1;
    }
    ctx.__tsnNoise = buffer;
  }
  return ctx.__tsnNoise;
}

function envelope(ctx, at, peak, f, hold) {
  const gain = ctx.createGain();
  const g = gain.gain;
  const attackEnd = at + f.a;
  g.setValueAtTime(0, at);
  g.linearRampToValueAtTime(peak, attackEnd);
  g.setTargetAtTime(peak * f.s, attackEnd, f.d / 3);
  const off = at + Math.max(hold, f.a);
  g.setTargetAtTime(0, off, f.r / 4);
  return { gain, stop: off + f.r * 1.5 };
}

function playTone(ctx, out, note, at) {
  const f = familyOf(note.program);
  const hold = note.end - note.start;
  const { gain, stop } = envelope(ctx, at, loudness(note.velocity), f, hold);
  const filter = ctx.createBiquadFilter();
  filter.type = 'lowpass';
  filter.frequency.value = Math.min(18000, frequency(note.key) * f.cutoff);
  filter.connect(gain).connect(out);
  const oscillators = [ctx.createOscillator()];
  if (f.detune) oscillators.push(ctx.createOscillator());
  oscillators.forEach((osc, k) => {
    osc.type = f.wave;
    osc.frequency.value = frequency(note.key);
    const extra = k === 0 ? 0 : f.detune;
    for (const b of note.bends) osc.detune.setValueAtTime(b.cents + extra, at + b.time);
    const g = ctx.createGain();
    g.gain.value = k === 0 ? 1 : 0.35;
    osc.connect(g).connect(filter);
    osc.start(at);
    osc.stop(stop);
  });
}

// General MIDI drum keys by the sound they make.
function drumKind(key) {
  if (key === 35 || key === 36) return 'kick';
  if (key === 38 || key === 40 || key === 37 || key === 39) return 'snare';
  if (key === 42 || key === 44 || key === 46) return 'hat';
  if ([49, 51, 52, 53, 55, 57, 59].includes(key)) return 'cymbal';
  if ([41, 43, 45, 47, 48, 50].includes(key)) return 'tom';
  return 'click';
}

function playDrum(ctx, out, note, at) {
  const kind = drumKind(note.key);
  const peak = loudness(note.velocity) * 1.6;
  const length = { kick: 0.3, snare: 0.18, hat: note.key === 46 ? 0.25 : 0.06, cymbal: 0.9, tom: 0.3, click: 0.08 }[kind];
  if (kind === 'kick' || kind === 'tom' || kind === 'snare') {
    const osc = ctx.createOscillator();
    const g = ctx.createGain();
    const base = kind === 'kick' ? 55 : kind === 'snare' ? 180 : 90 + (note.key - 41) * 12;
    osc.frequency.setValueAtTime(base * 2.5, at);
    osc.frequency.exponentialRampToValueAtTime(base, at + 0.05);
    g.gain.setValueAtTime(peak, at);
    g.gain.exponentialRampToValueAtTime(0.0001, at + length);
    osc.connect(g).connect(out);
    osc.start(at);
    osc.stop(at + length + 0.02);
  }
  if (kind !== 'kick' && kind !== 'tom') {
    const src = ctx.createBufferSource();
    src.buffer = noiseBuffer(ctx);
    const filter = ctx.createBiquadFilter();
    filter.type = kind === 'snare' ? 'bandpass' : 'highpass';
    filter.frequency.value = kind === 'snare' ? 1800 : kind === 'click' ? 3000 : 7000;
    const g = ctx.createGain();
    g.gain.setValueAtTime(peak * (kind === 'snare' ? 0.8 : 0.5), at);
    g.gain.exponentialRampToValueAtTime(0.0001, at + length);
    src.connect(filter).connect(g).connect(out);
    src.start(at);
    src.stop(at + length + 0.02);
  }
}

export function playNote(ctx, out, note, at) {
  if (note.channel === DRUM_CHANNEL) playDrum(ctx, out, note, at);
  else playTone(ctx, out, note, at);
}

// The output chain: a gentle limiter so that chords do not clip.
export function masterOutput(ctx) {
  const limiter = ctx.createDynamicsCompressor();
  limiter.threshold.value = -10;
  limiter.knee.value = 6;
  limiter.ratio.value = 8;
  limiter.attack.value = 0.003;
  limiter.release.value = 0.1;
  limiter.connect(ctx.destination);
  return limiter;
}

// Renders a whole schedule without a loudspeaker: what the page would play.
export async function renderOffline(schedule, sampleRate = 22050) {
  const seconds = schedule.duration + RELEASE_MAX * 2 + 0.1;
  const ctx = new OfflineAudioContext(1, Math.ceil(seconds * sampleRate), sampleRate);
  const out = masterOutput(ctx);
  for (const n of schedule.notes) playNote(ctx, out, n, n.start);
  return ctx.startRendering();
}

// Plays a schedule on a live context from a given second, feeding the audio
// graph a little ahead of time so that long pieces do not create every node
// at once.
export class Player {
  constructor(ctx) {
    this.ctx = ctx;
    this.timer = null;
  }

  // The first notes sound after `lead` seconds, time enough to create them.
  start(schedule, fromSec = 0, lead = 0.08) {
    this.stop();
    const ctx = this.ctx;
    this.out = ctx.createGain();
    this.out.connect(masterOutput(ctx));
    this.schedule = schedule;
    this.t0 = ctx.currentTime + lead - fromSec;
    let next = schedule.notes.findIndex((n) => n.start >= fromSec);
    if (next < 0) next = schedule.notes.length;
    const feed = () => {
      const horizon = ctx.currentTime - this.t0 + 1.0;
      while (next < schedule.notes.length && schedule.notes[next].start < horizon) {
        const n = schedule.notes[next++];
        playNote(ctx, this.out, n, this.t0 + n.start);
      }
    };
    feed();
    this.timer = setInterval(feed, 200);
  }

  // The playing position in seconds, or null when stopped.
  position() {
    if (!this.timer) return null;
    return this.ctx.currentTime - this.t0;
  }

  stop() {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
    if (this.out) {
      const out = this.out;
      const now = this.ctx.currentTime;
      out.gain.setTargetAtTime(0, now, 0.02);
      setTimeout(() => out.disconnect(), 200);
      this.out = null;
    }
  }
}
