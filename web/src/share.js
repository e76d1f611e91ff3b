// The score and the settings in the page address: JSON, deflated, in
// base64url, after "#s=". A link made here reopens exactly the same score.
import { SCORE_LIMIT_BYTES, utf8Length } from './limits.js';

// A link is something people click from strangers: what it inflates to is
// read no further than the JSON of the longest score the page converts can
// take (every character escaped as \uXXXX) and its settings.
export const SHARE_LIMIT_BYTES = 6 * SCORE_LIMIT_BYTES + 64 * 1024;

export class LinkTooLarge extends Error {}

function toBase64Url(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
  const s = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) bytes[i] = s.charCodeAt(i);
  return bytes;
}

async function through(stream, bytes) {
  const out = new Blob([bytes]).stream().pipeThrough(stream);
  return new Uint8Array(await new Response(out).arrayBuffer());
}

// Inflates bytes, stopping (and throwing LinkTooLarge) as soon as more than
// limit bytes have come out.
async function inflateAtMost(bytes, limit) {
  const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      reader.cancel().catch(() => {});
      throw new LinkTooLarge(`more than ${limit} bytes`);
    }
    parts.push(value);
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

export async function encodeShare(state) {
  const json = new TextEncoder().encode(JSON.stringify(state));
  return 's=' + toBase64Url(await through(new CompressionStream('deflate-raw'), json));
}

// The state of a hash made by encodeShare, or null when the hash holds none
// (or a damaged one: a cut link must not replace the user's text). A link
// whose score is longer than the page converts throws LinkTooLarge.
export async function decodeShare(hash) {
  const m = /^#?s=([A-Za-z0-9_-]+)$/.exec(hash || '');
  if (!m) return null;
  let state;
  try {
    const bytes = await inflateAtMost(fromBase64Url(m[1]), SHARE_LIMIT_BYTES);
    state = JSON.parse(new TextDecoder().decode(bytes));
  } catch (error) {
    if (error instanceof LinkTooLarge) throw error;
    return null;
  }
  if (!state || typeof state.text !== 'string') return null;
  if (utf8Length(state.text) > SCORE_LIMIT_BYTES) throw new LinkTooLarge(`a score of ${utf8Length(state.text)} bytes`);
  return state;
}
