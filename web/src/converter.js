// The page's side of the conversion worker. One score is converted at a
// time: while the worker is busy only the newest request waits, older ones
// are dropped. A conversion that takes longer than the time limit is
// stopped by ending the worker, and a fresh worker takes its place.

export class Converter {
  constructor({ timeoutMs = 5000, onStatus = () => {} } = {}) {
    this.timeoutMs = timeoutMs;
    this.onStatus = onStatus;
    this.nextId = 1;
    this.busy = null; // { id, resolve, reject, timer }
    this.waiting = null;
    this.midiToTsnAvailable = false;
    this.spawn();
  }

  spawn() {
    this.worker = new Worker('worker.js');
    this.worker.onmessage = (e) => this.receive(e.data);
    this.worker.onerror = (e) => {
      e.preventDefault();
      this.finish({ error: `the converter failed to load (${e.message || 'worker error'})` });
    };
  }

  restart() {
    this.worker.terminate();
    this.spawn();
    this.onStatus({ restarted: true });
  }

  receive(msg) {
    if (msg.type === 'ready') {
      this.version = msg.version;
      this.midiToTsnAvailable = msg.midiToTsn;
      this.musicXmlAvailable = msg.musicXml;
      this.onStatus({ ready: true, version: msg.version });
      return;
    }
    if (msg.type === 'failed') {
      this.finish({ error: `the converter failed to load: ${msg.message}` });
      return;
    }
    if (!this.busy || msg.id !== this.busy.id) return;
    if (msg.type === 'error') {
      // A module that failed inside may be left in any state: start afresh.
      this.restart();
      this.finish({ error: `the converter stopped: ${msg.message}; it was restarted` });
    } else {
      this.finish({ value: msg });
    }
  }

  finish({ value, error }) {
    const job = this.busy;
    this.busy = null;
    if (job) {
      clearTimeout(job.timer);
      if (error) job.reject(new Error(error));
      else job.resolve(value);
    }
    if (this.waiting) {
      const next = this.waiting;
      this.waiting = null;
      this.run(next);
    }
  }

  run(job) {
    job.id = this.nextId++;
    this.busy = job;
    job.timer = setTimeout(() => {
      // The worker cannot be interrupted: end it and start another.
      this.restart();
      this.finish({ error: `the conversion took longer than ${this.timeoutMs / 1000} s and was stopped; the converter was restarted` });
    }, this.timeoutMs);
    this.worker.postMessage({ id: job.id, ...job.message }, job.transfer || []);
  }

  // Resolves with {result, midi}; a request replaced by a newer one before it
  // started resolves with {dropped: true}.
  submit(message, transfer) {
    return new Promise((resolve, reject) => {
      const job = { message, transfer, resolve, reject };
      if (!this.busy) {
        this.run(job);
        return;
      }
      if (this.waiting) this.waiting.resolve({ dropped: true });
      this.waiting = job;
    });
  }

  // With musicXml, the reply also holds the score as MusicXML ({ xml,
  // warnings } or { error }), when the converter can write it.
  convert(text, options, { musicXml = false } = {}) {
    return this.submit({ kind: 'convert', text, options, musicXml });
  }

  midiToTsn(bytes) {
    return this.submit({ kind: 'midiToTsn', bytes }, [bytes]);
  }
}
