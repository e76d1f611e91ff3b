// The score and the settings in the page address: JSON, deflated, in
// base64url, after "#s=". A link made here reopens exactly the same score.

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

export async function encodeShare(state) {
  const json = new TextEncoder().encode(JSON.stringify(state));
  return 's=' + toBase64Url(await through(new CompressionStream('deflate-raw'), json));
}

// The state of a hash made by encodeShare, or null when the hash holds none
// (or a damaged one: a cut link must not replace the user's text).
export async function decodeShare(hash) {
  const m = /^#?s=([A-Za-z0-9_-]+)$/.exec(hash || '');
  if (!m) return null;
  try {
    const bytes = await through(new DecompressionStream('deflate-raw'), fromBase64Url(m[1]));
    const state = JSON.parse(new TextDecoder().decode(bytes));
    return typeof state.text === 'string' ? state : null;
  } catch {
    return null;
  }
}
