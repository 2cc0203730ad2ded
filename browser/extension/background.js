// The extension's background: the one place that talks to the desktop program. It learns from the
// content scripts which frames hold login forms, fills one only on the user's command (the
// popup, the context menu, the keyboard shortcut), and keeps the offer to save a submitted login
// until the user answers it in the popup.
//
// Chromium runs this file as the service worker and loads the other two files with
// importScripts; Firefox runs the manifest's background scripts, which list them first.
'use strict';

if (typeof importScripts === 'function')
  importScripts('vendor/tweetnacl/nacl-fast.js', 'lib/link.js');

const MENU_FILL = 'zembrix-fill';
const OFFER_LIFETIME_MS = 10 * 60 * 1000;
const PAIRING_WAIT_MS = 6 * 60 * 1000;

// Per tab, in session storage (memory only; the background may be stopped between events):
// frames:<tab> = { <frameId>: { url, hasLogin, hasOtp } }, offer:<tab> = the login to offer.
const framesKey = (tabId) => `frames:${tabId}`;
const offerKey = (tabId) => `offer:${tabId}`;

async function sessionGet(key) {
  return (await api.storage.session.get(key))[key];
}

function originOf(url) {
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? parsed.origin : null;
  } catch (e) {
    return null;
  }
}

// A frame may be served when it is the top one or has the top page's origin (the content script
// has checked the frames between).
function servedFrame(sender) {
  if (!sender.tab || sender.tab.id < 0 || !originOf(sender.url))
    return false;
  return sender.frameId === 0 || originOf(sender.url) === originOf(sender.tab.url);
}

// The frame to fill in a tab: the one the user pointed at when it holds a form, else the top
// frame, else the first frame with a form.
async function chooseFrame(tabId, preferredFrameId) {
  const frames = (await sessionGet(framesKey(tabId))) || {};
  const usable = (id) => frames[id] && (frames[id].hasLogin || frames[id].hasOtp);
  let frameId = [preferredFrameId, 0].find((id) => id !== undefined && usable(id));
  if (frameId === undefined)
    frameId = Object.keys(frames).map(Number).sort((a, b) => a - b).find(usable);
  return frameId === undefined ? null : { frameId, url: frames[frameId].url };
}

async function setBadge(tabId, on) {
  try {
    await api.action.setBadgeText({ tabId, text: on ? '+' : '' });
  } catch (e) {
    // the tab is gone
  }
}

// The matching entries for a tab's form: { url, entries } or { error }.
async function loginsForTab(tabId, preferredFrameId) {
  const frame = await chooseFrame(tabId, preferredFrameId);
  if (!frame)
    return { error: 'no-form' };
  const reply = await request({ action: 'logins', url: frame.url });
  if (reply.error)
    return { error: reply.error };
  return { url: frame.url, entries: Array.isArray(reply.entries) ? reply.entries : [] };
}

// Fills entry Id (or the best match when Id is null) into the tab's form. The password goes only
// to the frame whose URL the desktop program matched, and only while it still has that origin.
async function fillTab(tabId, id, preferredFrameId) {
  const frame = await chooseFrame(tabId, preferredFrameId);
  if (!frame)
    return { error: 'no-form' };
  if (id === null) {
    const logins = await request({ action: 'logins', url: frame.url });
    if (logins.error)
      return { error: logins.error };
    if (!Array.isArray(logins.entries) || logins.entries.length === 0)
      return { error: 'no-match' };
    id = logins.entries[0].id;
  }
  const login = await request({ action: 'fill', url: frame.url, id });
  if (login.error)
    return { error: login.error };
  try {
    const result = await api.tabs.sendMessage(tabId, {
      type: 'fill', origin: originOf(frame.url), user: login.user, password: login.password, otp: login.otp,
    }, { frameId: frame.frameId });
    return result && result.filled ? { filled: true } : { error: 'no-form' };
  } catch (e) {
    return { error: 'no-form' };
  }
}

async function offerFor(tabId) {
  const offer = await sessionGet(offerKey(tabId));
  if (offer && Date.now() - offer.time < OFFER_LIFETIME_MS)
    return offer;
  if (offer)
    await api.storage.session.remove(offerKey(tabId));
  return null;
}

async function onSubmitted(message, sender) {
  if (typeof message.password !== 'string' || message.password === '' || !(await pairedLink()))
    return;
  const user = typeof message.user === 'string' ? message.user : '';
  const reply = await request({ action: 'known', url: sender.url, user, password: message.password });
  if (reply.error || reply.known !== false)
    return;
  const tabId = sender.tab.id;
  await api.storage.session.set({
    [offerKey(tabId)]: { url: sender.url, title: new URL(sender.url).hostname, user, password: message.password, time: Date.now() },
  });
  await setBadge(tabId, true);
}

// Frames report at once when a page loads; one update at a time keeps each report.
let framesUpdates = Promise.resolve();
function onFrameForms(message, sender) {
  const key = framesKey(sender.tab.id);
  framesUpdates = framesUpdates.then(async () => {
    const frames = (await sessionGet(key)) || {};
    frames[sender.frameId] = { url: sender.url, hasLogin: !!message.hasLogin, hasOtp: !!message.hasOtp };
    await api.storage.session.set({ [key]: frames });
  }).catch(() => {});
  return framesUpdates;
}

// The popup's requests; each answers an object.
const popupActions = {
  async state({ tabId }) {
    const link = await pairedLink();
    let pairing = (await api.storage.session.get('pairing')).pairing || null;
    // The desktop program answers within five minutes; a wait older than that was cut short
    // (the browser stopped the background meanwhile).
    if (pairing && pairing.state === 'waiting' && Date.now() - pairing.started > PAIRING_WAIT_MS)
      pairing = { state: 'failed', error: 'unavailable', code: pairing.code };
    const offer = await offerFor(tabId);
    return {
      paired: !!link,
      browser: link ? link.browser : '',
      pairing,
      offer: offer ? { title: offer.title, user: offer.user, url: offer.url } : null,
    };
  },
  async pair({ browser }) {
    const name = String(browser || '').replace(/[=\[\]\r\n]/g, '').trim();
    if (!name)
      return { error: 'no-name' };
    const started = await startPairing();
    if (started.error)
      return started;
    await api.storage.session.set({ pairing: { state: 'waiting', code: started.code, browser: name, started: Date.now() } });
    // The answer comes when the user has confirmed in the desktop program; the popup may be
    // closed by then, so the outcome is kept for the next time it opens.
    finishPairing(started.serverKey, name).then((done) => api.storage.session.set({
      pairing: done.error ? { state: 'failed', error: done.error, code: started.code } : { state: 'done', browser: name },
    }));
    return { code: started.code };
  },
  async unpair() {
    await forgetPairing();
    await api.storage.session.remove('pairing');
    return {};
  },
  async logins({ tabId }) {
    return loginsForTab(tabId);
  },
  async fill({ tabId, id }) {
    return fillTab(tabId, id, undefined);
  },
  async folders() {
    return request({ action: 'folders' });
  },
  async save({ tabId, title, folder }) {
    const offer = await offerFor(tabId);
    if (!offer)
      return { error: 'no-offer' };
    const reply = await request({
      action: 'save', url: offer.url, title: String(title || offer.title), user: offer.user,
      password: offer.password, folder: String(folder || ''),
    });
    if (reply.error)
      return { error: reply.error };
    await api.storage.session.remove(offerKey(tabId));
    await setBadge(tabId, false);
    return { saved: !!reply.saved };
  },
  async dismiss({ tabId }) {
    await api.storage.session.remove(offerKey(tabId));
    await setBadge(tabId, false);
    return {};
  },
};

function fromPopup(sender) {
  return sender.id === api.runtime.id && typeof sender.url === 'string' &&
    sender.url.startsWith(api.runtime.getURL('popup.html'));
}

api.runtime.onMessage.addListener((message, sender, sendResponse) => {
  if (!message || typeof message.type !== 'string' || sender.id !== api.runtime.id)
    return false;
  let work = null;
  if (fromPopup(sender) && Object.hasOwn(popupActions, message.type))
    work = popupActions[message.type](message);
  else if (message.type === 'forms' && servedFrame(sender))
    work = onFrameForms(message, sender).then(() => ({}));
  else if (message.type === 'submitted' && servedFrame(sender))
    work = onSubmitted(message, sender).then(() => ({}));
  if (!work)
    return false;
  work.then(sendResponse, (e) => sendResponse({ error: 'failed', message: String(e) }));
  return true;
});

api.runtime.onInstalled.addListener(() => {
  clientKeys();
  api.contextMenus.create({
    id: MENU_FILL,
    title: '用 Zembrix 填写登录信息',
    contexts: ['editable', 'page', 'frame'],
    documentUrlPatterns: ['http://*/*', 'https://*/*'],
  });
});

api.contextMenus.onClicked.addListener((info, tab) => {
  if (info.menuItemId === MENU_FILL && tab && tab.id >= 0)
    fillTab(tab.id, null, info.frameId);
});

api.commands.onCommand.addListener(async (command, tab) => {
  if (command !== 'fill-login')
    return;
  const target = tab || (await api.tabs.query({ active: true, currentWindow: true }))[0];
  if (target && target.id >= 0)
    fillTab(target.id, null, undefined);
});

api.tabs.onUpdated.addListener(async (tabId, change) => {
  if (change.status === 'loading')
    await api.storage.session.remove(framesKey(tabId));
  if (change.status === 'complete' && (await offerFor(tabId)))
    await setBadge(tabId, true); // a navigation resets the tab's badge
});

api.tabs.onRemoved.addListener((tabId) => {
  api.storage.session.remove([framesKey(tabId), offerKey(tabId)]);
});
