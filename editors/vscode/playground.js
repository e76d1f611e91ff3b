// The playground's shared link: the score as JSON, deflated, in base64url
// after "#s=", as the page makes and reads it.
'use strict';
const zlib = require('zlib');

function playgroundLink(base, text) {
  const packed = zlib.deflateRawSync(Buffer.from(JSON.stringify({ text }), 'utf8'));
  const hash = packed.toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  return `${base.replace(/#.*$/, '')}#s=${hash}`;
}

module.exports = { playgroundLink };
