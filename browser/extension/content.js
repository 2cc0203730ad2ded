// In each page: find login forms (also those a script adds later), fill one when the background
// says so (always on the user's command), and tell the background about a login that was
// submitted so it can offer to save it. Works only in the top frame and in frames whose every
// ancestor has the page's origin; nothing here ever asks for a password.
'use strict';

(() => {
  const api = globalThis.browser ?? globalThis.chrome;

  function sameOriginAncestors() {
    if (location.origin === 'null')
      return false; // sandboxed or opaque documents have no site to match
    try {
      for (let w = window; w !== w.top; ) {
        w = w.parent;
        if (w.location.origin !== location.origin)
          return false;
      }
      return true;
    } catch (e) {
      return false; // reading a foreign origin's location throws
    }
  }

  if (!sameOriginAncestors())
    return;

  const USER_TYPES = new Set(['', 'text', 'email', 'tel']);
  const OTP_NAME = /(^|[^a-z])(otp|totp|2fa|mfa|one[-_ ]?time|verification[-_ ]?code|auth[-_ ]?code|security[-_ ]?code)([^a-z]|$)/i;

  function usable(input) {
    return !input.disabled && !input.readOnly && input.getClientRects().length > 0 &&
      getComputedStyle(input).visibility !== 'hidden';
  }

  function passwordFields() {
    return [...document.querySelectorAll('input[type=password]')].filter(usable);
  }

  function otpField() {
    const inputs = [...document.querySelectorAll('input')].filter(
      (i) => usable(i) && (USER_TYPES.has(i.type) || i.type === 'number'));
    return inputs.find((i) => i.autocomplete === 'one-time-code') ||
      inputs.find((i) => OTP_NAME.test(`${i.name} ${i.id}`)) || null;
  }

  // The user-name field of a password field: the one marked as such in its form, else the last
  // text-like field before it in its form (or in the page when it has no form).
  function userFieldFor(password) {
    const scope = password.form || document;
    const candidates = [...scope.querySelectorAll('input')].filter(
      (i) => USER_TYPES.has(i.type) && usable(i) && i.autocomplete !== 'one-time-code' &&
        (i.compareDocumentPosition(password) & Node.DOCUMENT_POSITION_FOLLOWING));
    return candidates.find((i) => i.autocomplete === 'username') || candidates[candidates.length - 1] || null;
  }

  // Sets a value the way typing does, so pages that watch their fields see it.
  function setValue(input, value) {
    input.focus();
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }

  // The background learns which frames hold something to fill, by their own URL.
  let reported = '';
  function report() {
    const state = { hasLogin: passwordFields().length > 0, hasOtp: otpField() !== null };
    const key = `${state.hasLogin}/${state.hasOtp}/${location.href}`;
    if (key === reported || (!state.hasLogin && !state.hasOtp && reported === ''))
      return;
    reported = key;
    api.runtime.sendMessage({ type: 'forms', ...state }).catch(() => {});
  }

  let pending = null;
  new MutationObserver(() => {
    if (pending === null)
      pending = setTimeout(() => { pending = null; report(); }, 150);
  }).observe(document.documentElement, { childList: true, subtree: true, attributes: true,
    attributeFilter: ['type', 'style', 'class', 'hidden'] });
  report();

  function fill(message) {
    // The frame may have moved to another site since the background chose it.
    if (message.origin !== location.origin)
      return { filled: false };
    let filled = false;
    const password = passwordFields()[0];
    if (password && typeof message.password === 'string') {
      const user = userFieldFor(password);
      if (user && typeof message.user === 'string' && message.user !== '')
        setValue(user, message.user);
      setValue(password, message.password);
      filled = true;
    }
    const otp = otpField();
    if (otp && typeof message.otp === 'string' && message.otp !== '') {
      setValue(otp, message.otp);
      filled = true;
    }
    return { filled };
  }

  api.runtime.onMessage.addListener((message, sender, sendResponse) => {
    if (sender.id !== api.runtime.id || !message || message.type !== 'fill')
      return false;
    sendResponse(fill(message));
    return false;
  });

  // A submitted login: the password field with a value (a new password when the form sets one),
  // and the user name before it.
  let lastSent = '';
  function submitted(scope) {
    const fields = [...(scope || document).querySelectorAll('input[type=password]')].filter((i) => i.value !== '');
    const password = fields.find((i) => i.autocomplete === 'new-password') || fields[0];
    if (!password)
      return;
    const user = userFieldFor(password);
    const key = `${user ? user.value : ''}\n${password.value}`;
    if (key === lastSent)
      return;
    lastSent = key;
    api.runtime.sendMessage({ type: 'submitted', user: user ? user.value : '', password: password.value })
      .catch(() => {});
  }

  document.addEventListener('submit', (event) => submitted(event.target), true);
  // Pages that log in by script may have no form to submit: a click on a button outside any form
  // counts then (a button in a form submits it, or belongs to it, like "show password").
  document.addEventListener('click', (event) => {
    const button = event.target instanceof Element &&
      event.target.closest('button, input[type=submit], input[type=button], [role=button]');
    if (button && event.isTrusted && !button.closest('form'))
      submitted(document);
  }, true);
})();
