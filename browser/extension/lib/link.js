// The link to the desktop program: native messaging to zembrix-browser-host, the key pair kept in
// storage, pairing, and requests sealed in a box (X25519, XSalsa20, Poly1305) once paired.
// Loaded by the background (service worker in Chromium, background scripts in Firefox).
'use strict';

const api = globalThis.browser ?? globalThis.chrome;

const HOST_NAME = 'zembrix.browser_host';

// What the link answers when it could not ask the desktop program at all.
const NO_HOST = 'no-host'; // the host is not installed (no manifest) or could not start
const BAD_REPLY = 'bad-reply'; // a reply that is not what was asked for

function toBase64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

function fromBase64(text) {
  if (typeof text !== 'string')
    return null;
  try {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i)
      bytes[i] = raw.charCodeAt(i);
    return bytes;
  } catch (e) {
    return null;
  }
}

function fromBase64Key(text) {
  const bytes = fromBase64(text);
  return bytes && bytes.length === 32 ? bytes : null;
}

// The extension's key pair, made once (on install, or at first use should that have failed).
async function clientKeys() {
  const stored = (await api.storage.local.get('clientKeys')).clientKeys;
  if (stored && fromBase64Key(stored.publicKey) && fromBase64(stored.secretKey)?.length === 32)
    return { publicKey: fromBase64(stored.publicKey), secretKey: fromBase64(stored.secretKey) };
  const pair = nacl.box.keyPair();
  await api.storage.local.set({
    clientKeys: { publicKey: toBase64(pair.publicKey), secretKey: toBase64(pair.secretKey) },
  });
  return pair;
}

// The desktop program this browser is paired with: { serverKey, browser } or null.
async function pairedLink() {
  const link = (await api.storage.local.get('link')).link;
  return link && fromBase64Key(link.serverKey) ? link : null;
}

// One message to the host and its one reply. A port of its own per message: the host stays
// only as long as the request (pairing may wait minutes for the user, and an open port keeps
// the background alive meanwhile).
function exchange(message) {
  return new Promise((resolve) => {
    let port;
    try {
      port = api.runtime.connectNative(HOST_NAME);
    } catch (e) {
      resolve({ type: 'error', error: NO_HOST });
      return;
    }
    let answered = false;
    port.onMessage.addListener((reply) => {
      answered = true;
      port.disconnect();
      resolve(reply && typeof reply === 'object' ? reply : { type: 'error', error: BAD_REPLY });
    });
    port.onDisconnect.addListener((p) => {
      // Reading the error keeps Chromium from reporting it as unchecked.
      const error = (p && p.error) || api.runtime.lastError;
      if (!answered)
        resolve({ type: 'error', error: error ? NO_HOST : 'unavailable' });
    });
    port.postMessage(message);
  });
}

// The six-digit code both sides show at pairing: the first four bytes of
// SHA-256(serverKey ‖ clientKey), big-endian, modulo 1 000 000.
async function pairingCode(serverKey, clientKey) {
  const joined = new Uint8Array(64);
  joined.set(serverKey, 0);
  joined.set(clientKey, 32);
  const digest = new DataView(await crypto.subtle.digest('SHA-256', joined));
  return String(digest.getUint32(0, false) % 1000000).padStart(6, '0');
}

// Asks the desktop program for its key and the code to show. Answers { serverKey, code } or
// { error }.
async function startPairing() {
  const keys = await clientKeys();
  const hello = await exchange({ type: 'hello' });
  if (hello.type !== 'hello')
    return { error: hello.error || BAD_REPLY };
  const serverKey = fromBase64Key(hello.serverKey);
  if (!serverKey)
    return { error: BAD_REPLY };
  return { serverKey: hello.serverKey, code: await pairingCode(serverKey, keys.publicKey) };
}

// Sends the pairing request and waits for the user's answer in the desktop program. Keeps the
// link only when the program answers with the key it showed the code for. Answers {} or { error }.
async function finishPairing(serverKey, browserName) {
  const keys = await clientKeys();
  const reply = await exchange({ type: 'pair', clientKey: toBase64(keys.publicKey), browser: browserName });
  if (reply.type !== 'paired')
    return { error: reply.error || BAD_REPLY };
  if (reply.serverKey !== serverKey)
    return { error: BAD_REPLY };
  await api.storage.local.set({ link: { serverKey, browser: browserName } });
  return {};
}

async function forgetPairing() {
  await api.storage.local.remove('link');
}

// One request to the paired desktop program, sealed; answers the reply's plaintext object, or
// { error } (the program's errors, 'unpaired', 'unavailable', NO_HOST, BAD_REPLY).
async function request(body) {
  const link = await pairedLink();
  if (!link)
    return { error: 'unpaired' };
  const keys = await clientKeys();
  const serverKey = fromBase64Key(link.serverKey);
  const nonce = nacl.randomBytes(nacl.box.nonceLength);
  const plain = new TextEncoder().encode(JSON.stringify({ ...body, time: Date.now() }));
  const sealed = nacl.box(plain, nonce, serverKey, keys.secretKey);
  plain.fill(0);
  const reply = await exchange({
    type: 'box',
    clientKey: toBase64(keys.publicKey),
    nonce: toBase64(nonce),
    box: toBase64(sealed),
  });
  if (reply.type === 'error')
    return { error: reply.error || BAD_REPLY };
  const replyNonce = fromBase64(reply.nonce);
  const replyBox = fromBase64(reply.box);
  if (reply.type !== 'box' || !replyNonce || replyNonce.length !== nacl.box.nonceLength || !replyBox)
    return { error: BAD_REPLY };
  const opened = nacl.box.open(replyBox, replyNonce, serverKey, keys.secretKey);
  if (!opened)
    return { error: BAD_REPLY };
  let answer;
  try {
    answer = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(opened));
  } catch (e) {
    answer = null;
  } finally {
    opened.fill(0);
  }
  // A reply belongs to the request whose nonce it names; anything else is not ours.
  if (!answer || typeof answer !== 'object' || answer.re !== toBase64(nonce))
    return { error: BAD_REPLY };
  return answer;
}
