// Playing the MIDI file itself to a MIDI output of the browser (Web MIDI):
// every channel message of every track, merged in the order of time, timed by
// the file's own tempo map, and handed to the port ahead of time with
// timestamps, so that the timing is the port's and not the page's timers'.
import { TempoMap } from './synth.js';

// The channel messages of a Standard MIDI File in the order they are played:
// { tick, sec, data } with data the message's bytes (running status written
// out). Meta events give the tempo map; system exclusive is left out (a page
// needs the user's extra permission to send it).
export function channelEvents(bytes) {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const text = (at) => String.fromCharCode(b[at], b[at + 1], b[at + 2], b[at + 3]);
  const u32 = (at) => ((b[at] << 24) >>> 0) + (b[at + 1] << 16) + (b[at + 2] << 8) + b[at + 3];
  if (b.length < 14 || text(0) !== 'MThd') throw new Error('not a MIDI file');
  const tracks = (b[10] << 8) | b[11];
  const division = (b[12] << 8) | b[13];
  const events = [];
  const tempos = [];
  let p = 8 + u32(4);
  for (let t = 0; t < tracks && p + 8 <= b.length; t++) {
    const end = Math.min(b.length, p + 8 + u32(p + 4));
    p += 8;
    let tick = 0;
    let status = 0;
    const varint = () => {
      let v = 0;
      for (let i = 0; i < 4 && p < end; i++) {
        const c = b[p++];
        v = v * 128 + (c & 0x7f);
        if (c < 0x80) break;
      }
      return v;
    };
    while (p < end) {
      tick += varint();
      if (b[p] & 0x80) status = b[p++];
      if (status === 0xff) {
        const type = b[p++];
        const len = varint();
        if (type === 0x51 && len === 3) tempos.push({ tick, usPerQuarter: (b[p] << 16) | (b[p + 1] << 8) | b[p + 2] });
        p += len;
        status = 0;
      } else if (status === 0xf0 || status === 0xf7) {
        p += varint();
        status = 0;
      } else if (status >= 0x80) {
        const size = (status & 0xf0) === 0xc0 || (status & 0xf0) === 0xd0 ? 1 : 2;
        events.push({ tick, track: t, order: events.length, data: [status, ...b.subarray(p, p + size)] });
        p += size;
      } else {
        break; // a data byte without a status: the rest of the track is unreadable
      }
    }
    p = end;
  }
  // Events of one tick keep the order of their tracks, and within a track
  // the order written.
  events.sort((x, y) => x.tick - y.tick || x.track - y.track || x.order - y.order);
  const map = new TempoMap(division, tempos);
  for (const e of events) e.sec = map.seconds(e.tick);
  return { division, tempoMap: map, events };
}

const CHANNELS = 16;
const LOOKAHEAD_SEC = 1.5;
const FEED_MS = 250;

// The messages that silence a port and set it back: all notes off and reset
// all controllers on every channel.
export function silence() {
  const out = [];
  for (let ch = 0; ch < CHANNELS; ch++) {
    out.push([0xb0 | ch, 123, 0], [0xb0 | ch, 121, 0]);
  }
  return out;
}

// What a channel should have set before the music starts at an event index:
// the last program, the controllers and the pitch bend of each channel.
function chase(events, upTo) {
  const last = new Map();
  for (let i = 0; i < upTo; i++) {
    const d = events[i].data;
    const kind = d[0] & 0xf0;
    if (kind === 0xc0 || kind === 0xe0) last.set(d[0], d);
    else if (kind === 0xb0) last.set((d[0] << 8) | d[1], d);
  }
  return [...last.values()];
}

// Plays the events of a file on one MIDIOutput, from a given second, with the
// interface of the synthesizer's Player.
export class MidiPlayer {
  constructor(port, clock = () => performance.now()) {
    this.port = port;
    this.clock = clock;
    this.timer = null;
  }

  start(file, fromSec = 0, lead = 0.1, loop = null) {
    this.stop();
    this.file = file;
    const events = file.events;
    let next = events.findIndex((e) => e.sec >= fromSec);
    if (next < 0) next = events.length;
    this.t0 = this.clock() / 1000 + lead - fromSec;
    const at = (sec) => (this.t0 + sec) * 1000;
    for (const d of chase(events, next)) this.port.send(d, at(fromSec));
    const end = loop ? loop.to : Infinity;
    const feed = () => {
      const horizon = this.clock() / 1000 - this.t0 + LOOKAHEAD_SEC;
      while (next < events.length && events[next].sec < Math.min(horizon, end)) {
        const e = events[next++];
        this.port.send(e.data, at(e.sec));
      }
    };
    feed();
    this.timer = setInterval(feed, FEED_MS);
  }

  position() {
    if (!this.timer) return null;
    return this.clock() / 1000 - this.t0;
  }

  // Stopping takes back what was handed over ahead and silences every channel.
  stop() {
    if (!this.timer) return;
    clearInterval(this.timer);
    this.timer = null;
    if (typeof this.port.clear === 'function') this.port.clear();
    for (const d of silence()) this.port.send(d);
  }
}

// The browser's MIDI outputs, or why there are none.
export async function midiOutputs() {
  if (!navigator.requestMIDIAccess) return { outputs: [], reason: 'this browser has no Web MIDI' };
  try {
    const access = await navigator.requestMIDIAccess({ sysex: false });
    const outputs = [...access.outputs.values()];
    return { access, outputs, reason: outputs.length ? '' : 'no MIDI output is connected' };
  } catch (error) {
    return { outputs: [], reason: `MIDI was not allowed (${error && error.name ? error.name : error})` };
  }
}
