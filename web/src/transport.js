// Playing a conversion: on the built-in synthesizer or on a MIDI port, from
// any second, looping a stretch when asked, and telling the page where the
// music is at every frame until it ends or is stopped.
import { buildSchedule, Player, RELEASE_MAX } from './synth.js';
import { channelEvents, MidiPlayer } from './midiout.js';

// What a conversion plays, worked out once for it when first needed.
const schedules = new WeakMap();
const eventLists = new WeakMap();
export function scheduleOf(good) {
  if (!schedules.has(good)) schedules.set(good, buildSchedule(good.result));
  return schedules.get(good);
}

function eventsOf(good) {
  if (!eventLists.has(good)) eventLists.set(good, channelEvents(good.midi));
  return eventLists.get(good);
}

export class Transport {
  // onFrame(good, seconds, tick) at every frame while it plays; onEnd()
  // when the music has ended by itself.
  constructor({ onFrame, onEnd }) {
    this.onFrame = onFrame;
    this.onEnd = onEnd;
    this.audio = null;
    this.player = null;
    this.frame = null;
    this.loop = null;
  }

  // Plays a conversion from a second, on port (a MIDIOutput) or, without
  // one, the synthesizer; loop { from, to } plays that stretch over and over.
  play(good, fromSec = 0, { lead, port = null, loop = null } = {}) {
    const wantMidi = Boolean(port);
    if (this.player && (wantMidi ? !(this.player instanceof MidiPlayer) || this.player.port !== port : this.player instanceof MidiPlayer)) {
      this.player.stop();
      this.player = null;
    }
    if (wantMidi) {
      if (!this.player) this.player = new MidiPlayer(port);
      this.player.start(eventsOf(good), fromSec, lead, loop);
    } else {
      // The context is made and resumed inside the click: browsers allow
      // sound only after a gesture.
      if (!this.audio) this.audio = new AudioContext();
      this.audio.resume();
      if (!this.player) this.player = new Player(this.audio);
      this.player.start(scheduleOf(good), fromSec, lead);
    }
    this.loop = loop;
    this.on = wantMidi ? 'midi' : 'synth';
    cancelAnimationFrame(this.frame);
    this.frame = requestAnimationFrame(() => this.follow(good, port));
  }

  // The playing position in seconds, or null when nothing plays.
  position() {
    return this.player ? this.player.position() : null;
  }

  get playing() {
    const pos = this.position();
    return pos !== null && pos !== undefined;
  }

  stop() {
    if (this.player) this.player.stop();
    cancelAnimationFrame(this.frame);
    this.loop = null;
  }

  follow(good, port) {
    const pos = this.player.position();
    const schedule = scheduleOf(good);
    if (this.loop && pos !== null && pos >= this.loop.to) {
      this.play(good, this.loop.from, { lead: 0.02, port, loop: this.loop });
      return;
    }
    if (pos === null || pos > schedule.duration + RELEASE_MAX) {
      this.stop();
      this.onEnd();
      return;
    }
    this.onFrame(good, pos, Math.max(0, schedule.tempoMap.ticks(Math.max(0, pos))));
    this.frame = requestAnimationFrame(() => this.follow(good, port));
  }

  audioState() {
    return this.audio ? this.audio.state : 'none';
  }
}
