// The toolbar popup: pairing with the desktop program, the entries that match the page (a click
// fills one), and the offer to save a login the page just submitted. Everything goes through
// the background. It serves the active tab; opened in a tab of its own, "?tab=<id>" names the tab
// it serves (for keyboard-only use and for the tests).
'use strict';

const api = globalThis.browser ?? globalThis.chrome;

const MESSAGES = {
  'unavailable': 'Zembrix 未运行、密码箱未打开或已锁定，或未开启浏览器集成。',
  'no-host': '未找到浏览器连接程序。请在 Zembrix 的选项中安装浏览器集成。',
  'unpaired': 'Zembrix 不认识此浏览器，请重新配对。',
  'refused': '配对已被拒绝。',
  'denied': '已在 Zembrix 中拒绝此网站。',
  'no-match': '此条目与此网站不匹配。',
  'no-form': '此页面上没有可填写的登录表单。',
  'no-offer': '保存提议已过期。',
  'no-name': '请输入浏览器名称。',
  'replay': '请求已过期，请检查电脑时间后重试。',
  'bad-reply': 'Zembrix 的回答无法识别。',
  'bad-box': 'Zembrix 无法解开请求，请重新配对。',
};

function describe(error) {
  return MESSAGES[error] || `出错了：${error}`;
}

const $ = (id) => document.getElementById(id);

function say(text) {
  $('status').textContent = text;
}

function call(type, fields = {}) {
  return api.runtime.sendMessage({ type, ...fields });
}

const inOwnTab = new URLSearchParams(location.search).has('tab');

async function targetTab() {
  const named = Number(new URLSearchParams(location.search).get('tab'));
  if (inOwnTab && Number.isInteger(named))
    return named;
  const [tab] = await api.tabs.query({ active: true, currentWindow: true });
  return tab ? tab.id : -1;
}

function suggestedBrowserName() {
  if (navigator.userAgent.includes('Firefox'))
    return 'Firefox';
  const brands = (navigator.userAgentData && navigator.userAgentData.brands) || [];
  const known = ['Google Chrome', 'Microsoft Edge', 'Brave', 'Opera', 'Vivaldi', 'Chromium'];
  return known.find((b) => brands.some((x) => x.brand === b)) || 'Chromium';
}

function showCode(code) {
  $('pairing').hidden = true;
  $('code').hidden = false;
  $('code-digits').textContent = code;
  say('正在等待 Zembrix 确认配对…');
}

function showPairing(message) {
  $('pairing').hidden = false;
  if (!$('browser-name').value)
    $('browser-name').value = suggestedBrowserName();
  say(message || '');
}

async function showOffer(tabId, offer) {
  $('offer-site').textContent = offer.url;
  $('offer-title').value = offer.title;
  $('offer-user').value = offer.user;
  const reply = await call('folders');
  const select = $('offer-folder');
  select.replaceChildren();
  for (const folder of Array.isArray(reply.folders) ? reply.folders : []) {
    const option = new Option(folder, folder);
    option.selected = folder === reply.default;
    select.add(option);
  }
  if (reply.error)
    say(describe(reply.error));
  $('offer').hidden = false;
  $('offer-save').onclick = async () => {
    const saved = await call('save', { tabId, title: $('offer-title').value, folder: select.value });
    if (saved.error) {
      say(describe(saved.error));
      return;
    }
    $('offer').hidden = true;
    say('已保存到 Zembrix。');
  };
  $('offer-dismiss').onclick = async () => {
    await call('dismiss', { tabId });
    $('offer').hidden = true;
  };
}

async function showLogins(tabId) {
  const reply = await call('logins', { tabId });
  if (reply.error) {
    if (reply.error === 'unpaired')
      showPairing(describe(reply.error));
    else if (!$('status').textContent)
      say(describe(reply.error));
    return;
  }
  const list = $('entries');
  list.replaceChildren();
  if (reply.entries.length === 0) {
    say('没有与此网站匹配的条目。');
    return;
  }
  for (const entry of reply.entries) {
    const button = document.createElement('button');
    const title = document.createElement('div');
    title.className = 'title';
    title.textContent = entry.title;
    const detail = document.createElement('div');
    detail.className = 'detail';
    detail.textContent = [entry.user, entry.folder].filter(Boolean).join(' · ');
    button.append(title, detail);
    button.dataset.id = String(entry.id);
    button.onclick = async () => {
      const filled = await call('fill', { tabId, id: entry.id });
      if (filled.error) {
        say(describe(filled.error));
        return;
      }
      say('已填写。');
      if (!inOwnTab)
        window.close();
    };
    const item = document.createElement('li');
    item.append(button);
    list.append(item);
  }
  $('logins').hidden = false;
  say('');
}

async function start() {
  const tabId = await targetTab();
  const state = await call('state', { tabId });
  $('pair').onclick = async () => {
    const started = await call('pair', { browser: $('browser-name').value });
    if (started.error)
      say(describe(started.error));
    else
      showCode(started.code);
  };
  $('unpair').onclick = async () => {
    await call('unpair');
    location.reload();
  };
  if (state.pairing && state.pairing.state === 'waiting') {
    showCode(state.pairing.code);
    return;
  }
  if (!state.paired) {
    const failed = state.pairing && state.pairing.state === 'failed' ? describe(state.pairing.error) : '';
    showPairing(failed);
    return;
  }
  $('footer').hidden = false;
  $('paired-as').textContent = `已配对：${state.browser}`;
  if (state.offer)
    await showOffer(tabId, state.offer);
  await showLogins(tabId);
}

start();
