// The output menu: the built-in synthesizer and the browser's MIDI outputs.
// The browser asks the user before a page may use MIDI, so the ports are
// listed at once only when that was allowed before; otherwise the menu
// offers to connect, and says why when there is no port to offer.
import { midiOutputs } from './midiout.js';

const CONNECT = '__connect';

export class OutputMenu {
  // onChoose(id) when an output is picked ('' the synthesizer); current()
  // the id chosen; canRelist() whether the list may change now (not while
  // the music plays).
  constructor(select, { onChoose, current, canRelist }) {
    this.select = select;
    this.onChoose = onChoose;
    this.current = current;
    this.canRelist = canRelist;
    this.found = { outputs: [], reason: '' };
    select.addEventListener('change', () => this.picked());
  }

  // The MIDIOutput of an id, or null for the synthesizer.
  port(id) {
    return id ? this.found.outputs.find((o) => o.id === id) || null : null;
  }

  fill() {
    const { select, found } = this;
    select.replaceChildren(new Option('Built-in synthesizer', ''));
    for (const o of found.outputs) select.append(new Option(o.name || o.id, o.id));
    if (!found.access && found.reason === '') select.append(new Option('Connect MIDI outputs…', CONNECT));
    if (found.reason) {
      const why = new Option(`(${found.reason})`, '__none');
      why.disabled = true;
      select.append(why);
    }
    select.title = found.reason || 'Where Play sends the music';
    const chosen = this.current();
    select.value = found.outputs.some((o) => o.id === chosen) ? chosen : '';
    if (select.value !== chosen) this.onChoose(select.value);
    document.body.dataset.outputs = String(found.outputs.length);
  }

  async list() {
    this.found = await midiOutputs();
    this.fill();
    if (this.found.access) this.found.access.onstatechange = () => { if (this.canRelist()) this.list(); };
    return this.found.outputs.length;
  }

  // At the start: the ports if MIDI was allowed before, else the offer.
  async offer() {
    let allowed = false;
    try {
      allowed = navigator.requestMIDIAccess && (await navigator.permissions.query({ name: 'midi' })).state === 'granted';
    } catch { /* the browser cannot say: ask when the user wants to connect */ }
    if (allowed) await this.list();
    else if (!navigator.requestMIDIAccess) this.found = { outputs: [], reason: 'this browser has no Web MIDI' };
    this.fill();
  }

  async picked() {
    if (this.select.value === CONNECT) {
      if (await this.list()) {
        this.select.value = this.found.outputs[0].id;
        this.onChoose(this.select.value);
      }
      return;
    }
    this.onChoose(this.select.value);
  }
}
