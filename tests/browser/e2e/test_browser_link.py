#!/usr/bin/python3
"""The browser link end to end: headless Chromium with the extension loaded, its native messaging
host (the built zembrix-browser-host) and a desktop program on the socket, over login pages served
on 127.0.0.1 under look-alike host names (http and https, a throwaway certificate).

The desktop program here is StandInDesktop (standin_desktop.py). To run against the real program
instead, give make_desktop() an object with the same few members: server_key, trust(key, name)
(write [BrowserClients], [BrowserSites] and the link's key into Zembrix.ini), start() (open and
unlock a box holding ENTRIES), stop() (lock or close), actions() and saved (read back from the
box); pairing then goes by writing the options file with the key read from the extension's storage
(pair_by_writing), as it does here.

Exit codes: 0 all passed, 1 a check failed (also when Chromium loads a trivial extension but not ours),
77 skipped when the browser loads no extension at all or a test package is missing (the reason is
printed), as ctest expects.
"""

import argparse
import base64
import functools
import http.server
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import traceback

sys.dont_write_bytecode = True  # keep the source tree clean of the stand-in's compiled copy

SKIP = 77
EXTENSION_ID = "dfakoffbjbkigjjkdccokicphllplkkl"
HOST_NAME = "zembrix.browser_host"
HERE = os.path.dirname(os.path.abspath(__file__))

try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select, WebDriverWait
    from standin_desktop import WEB_ROOT, StandInDesktop
except ImportError as e:
    print("SKIPPED: a test dependency is missing (%s); scripts/install-deps.sh installs it" % e)
    sys.exit(SKIP)

ENTRIES = [
    {"title": "Example", "user": "alice@example.test", "password": "S3cret-pass!",
     "url": "https://example.test/", "folder": WEB_ROOT},
    {"title": "Example 2FA", "user": "bob", "password": "Two-factor!", "url": "https://login.example.test/",
     "folder": WEB_ROOT + "\\工作", "otp": "492039"},
]


def make_desktop(runtime_dir):
    return StandInDesktop(runtime_dir, ENTRIES)


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


# ----- the web side: the same pages over http and https -----

class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(directory, context=None):
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    if context is not None:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def throwaway_certificate(folder):
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                    "/CN=example.test", "-keyout", key, "-out", cert], check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


# ----- the browser -----

class Browser:
    def __init__(self, work, host, extension, runtime_dir):
        profile = os.path.join(work, "profile")
        hosts = os.path.join(profile, "NativeMessagingHosts")  # Chromium's per-profile manifest folder
        os.makedirs(hosts)
        with open(os.path.join(hosts, HOST_NAME + ".json"), "w") as f:
            json.dump({"name": HOST_NAME, "description": "test", "path": host, "type": "stdio",
                       "allowed_origins": ["chrome-extension://%s/" % EXTENSION_ID]}, f)
        # A trivial extension beside ours tells a browser that loads no extension at all (skip) from
        # ours failing to load (a fault).
        probe = os.path.join(work, "probe")
        os.makedirs(probe)
        with open(os.path.join(probe, "manifest.json"), "w") as f:
            json.dump({"manifest_version": 3, "name": "probe", "version": "1",
                       "background": {"service_worker": "probe.js"}}, f)
        with open(os.path.join(probe, "probe.js"), "w") as f:
            f.write("self.addEventListener('install', () => {});\n")
        extensions = extension + "," + probe
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        for arg in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                    "--user-data-dir=" + profile, "--load-extension=" + extensions,
                    "--disable-extensions-except=" + extensions, "--ignore-certificate-errors",
                    "--host-resolver-rules=MAP * 127.0.0.1", "--no-first-run", "--no-default-browser-check"]:
            options.add_argument(arg)
        # The host inherits the browser's environment: it finds the socket in this runtime folder.
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime_dir)
        service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver", env=env)
        self.driver = webdriver.Chrome(service=service, options=options)
        self.driver.set_script_timeout(30)
        self.control = None

    def quit(self):
        self.driver.quit()

    def extension_targets(self):
        targets = self.driver.execute_cdp_cmd("Target.getTargets", {})["targetInfos"]
        return [(t["type"], t["url"]) for t in targets]

    def wait_for_extensions(self, seconds=15):
        """Answers whether ours and the probe each run their service worker."""
        prefix = "chrome-extension://%s/" % EXTENSION_ID
        ours = probe = False
        end = time.time() + seconds
        while time.time() < end and not (ours and probe):
            workers = [url for kind, url in self.extension_targets() if kind == "service_worker"]
            ours = any(url.startswith(prefix) for url in workers)
            probe = any(url.startswith("chrome-extension://") and url.endswith("/probe.js") for url in workers)
            time.sleep(0.25)
        return ours, probe

    def open_control(self):
        """An extension page to call the extension's APIs from (its own tab)."""
        self.driver.switch_to.new_window("tab")
        self.driver.get("chrome-extension://%s/popup.html?tab=-1" % EXTENSION_ID)
        self.control = self.driver.current_window_handle

    def ext(self, body, *args):
        """Runs an async function body in the extension's context and answers its result."""
        self.driver.switch_to.window(self.control)
        script = ("const done = arguments[arguments.length - 1];"
                  "(async (...args) => {" + body + "})(...Array.from(arguments).slice(0, -1))"
                  ".then(done, (e) => done({thrown: String(e)}));")
        return self.driver.execute_async_script(script, *args)

    def tab_id(self, url):
        found = self.ext("return (await chrome.tabs.query({})).filter((t) => t.url === args[0]).map((t) => t.id);", url)
        check(len(found) == 1, "one tab shows %s (found %s)" % (url, found))
        return found[0]

    def open_page(self, url, expect_form=True):
        self.driver.switch_to.new_window("tab")
        self.driver.get(url)
        handle = self.driver.current_window_handle
        tab = self.tab_id(url)
        if expect_form:
            self.wait(lambda: self.ext("const k = 'frames:' + args[0];"
                                       "return (await chrome.storage.session.get(k))[k] || null;", tab),
                      "the content script reported the form on " + url)
        else:
            time.sleep(1.5)  # time enough for a report that must not come
        self.driver.switch_to.window(handle)
        return handle, tab

    def values(self, handle, ids=("user", "password")):
        self.driver.switch_to.window(handle)
        return {i: self.driver.execute_script(
            "const e = document.getElementById(arguments[0]); return e ? e.value : null;", i) for i in ids}

    def popup(self, tab):
        """Opens the popup for a tab (in a tab of its own) and waits until it has settled."""
        self.driver.switch_to.new_window("tab")
        self.driver.get("chrome-extension://%s/popup.html?tab=%d" % (EXTENSION_ID, tab))
        shown = lambda i: self.driver.find_element(By.ID, i).is_displayed()
        self.wait(lambda: self.driver.find_element(By.ID, "status").text
                  or self.driver.find_elements(By.CSS_SELECTOR, "#entries button")
                  or shown("offer") or shown("pairing") or shown("code"),
                  "the popup settled")
        time.sleep(0.3)
        return self.driver.current_window_handle

    def popup_status(self):
        return self.driver.find_element(By.ID, "status").text

    def popup_entries(self):
        return [b.find_element(By.CLASS_NAME, "title").text
                for b in self.driver.find_elements(By.CSS_SELECTOR, "#entries button")]

    def click_entry(self, title):
        for button in self.driver.find_elements(By.CSS_SELECTOR, "#entries button"):
            if button.find_element(By.CLASS_NAME, "title").text == title:
                button.click()
                return
        raise Failure("the popup lists %s" % title)

    def wait(self, condition, what, seconds=10):
        try:
            return WebDriverWait(self.driver, seconds, poll_frequency=0.2).until(lambda d: condition())
        except TimeoutException:
            raise Failure("timed out waiting: " + what)

    def close_others(self):
        """Closes every tab but the control one (what a failed case left open)."""
        for handle in self.driver.window_handles:
            if handle != self.control:
                self.driver.switch_to.window(handle)
                self.driver.close()
        self.driver.switch_to.window(self.control)

    def close_tab(self, handle):
        self.driver.switch_to.window(handle)
        self.driver.close()
        self.driver.switch_to.window(self.control)  # new tabs open from a window that exists


def pair_by_writing(browser, desktop, name):
    """Pairs without the windows: the desktop program is told the extension's public key (read from
    its storage) and the extension is given the program's key."""
    client_key = browser.ext("return (await chrome.storage.local.get('clientKeys')).clientKeys.publicKey;")
    check(isinstance(client_key, str) and len(base64.b64decode(client_key)) == 32,
          "the extension made its key pair on install")
    desktop.trust(client_key, name)
    browser.ext("await chrome.storage.local.set({link: {serverKey: args[0], browser: args[1]}});",
                base64.b64encode(desktop.server_key).decode(), name)


# ----- the cases -----

def run_cases(browser, desktop, https, http):
    site = "https://login.example.test:%d" % https
    results = []

    def case(name):
        def wrap(fn):
            try:
                fn()
                results.append((name, None))
            except Failure as e:
                results.append((name, str(e)))
            except Exception:
                results.append((name, traceback.format_exc()))
            finally:
                browser.close_others()
            return fn
        return wrap

    empty = {"user": "", "password": ""}

    @case("an unpaired browser fills nothing")
    def _():
        browser.ext("await chrome.storage.local.set({link: {serverKey: args[0], browser: 'x'}});",
                    base64.b64encode(desktop.server_key).decode())
        page, tab = browser.open_page(site + "/login.html")
        popup = browser.popup(tab)
        check("不认识此浏览器" in browser.popup_status(), "popup says unpaired: " + browser.popup_status())
        check(browser.driver.find_element(By.ID, "pairing").is_displayed(), "popup offers pairing")
        browser.close_tab(popup)
        check(browser.values(page) == empty, "fields stay empty")
        check(desktop.actions() == [], "no request was opened: %s" % desktop.actions())
        browser.close_tab(page)

    pair_by_writing(browser, desktop, "测试浏览器")

    @case("fills the matching site on the user's command only")
    def _():
        page, tab = browser.open_page(site + "/login.html")
        time.sleep(0.5)
        check(browser.values(page) == empty, "nothing filled before the command")
        check("fill" not in desktop.actions(), "no password asked before the command")
        popup = browser.popup(tab)
        check(browser.popup_entries() == ["Example 2FA", "Example"],
              "exact host first, then the same domain: %s" % browser.popup_entries())
        browser.click_entry("Example")
        browser.wait(lambda: browser.popup_status() == "已填写。", "the popup reports the fill")
        browser.close_tab(popup)
        check(browser.values(page) == {"user": "alice@example.test", "password": "S3cret-pass!"},
              "fields filled: %s" % browser.values(page))
        browser.close_tab(page)

    @case("fills a form a script added after loading")
    def _():
        page, tab = browser.open_page(site + "/late.html")
        popup = browser.popup(tab)
        browser.click_entry("Example")
        browser.wait(lambda: browser.popup_status() == "已填写。", "the popup reports the fill")
        browser.close_tab(popup)
        check(browser.values(page) == {"user": "alice@example.test", "password": "S3cret-pass!"},
              "late form filled: %s" % browser.values(page))
        browser.close_tab(page)

    @case("fills the one-time code field")
    def _():
        page, tab = browser.open_page(site + "/otp.html")
        popup = browser.popup(tab)
        browser.click_entry("Example 2FA")
        browser.wait(lambda: browser.popup_status() == "已填写。", "the popup reports the fill")
        browser.close_tab(popup)
        check(browser.values(page, ("user", "password", "code")) ==
              {"user": "bob", "password": "Two-factor!", "code": "492039"},
              "user, password and code filled: %s" % browser.values(page, ("user", "password", "code")))
        browser.close_tab(page)

    def refused_site(url, what):
        page, tab = browser.open_page(url)
        popup = browser.popup(tab)
        check(browser.popup_entries() == [], "no entry offered for " + what)
        check("没有与此网站匹配的条目" in browser.popup_status(), "popup says so: " + browser.popup_status())
        # Even asked for an entry directly, the extension gets nothing to fill.
        reply = browser.ext("return await chrome.runtime.sendMessage({type: 'fill', tabId: args[0], id: 1});", tab)
        check(reply == {"error": "no-match"}, "a direct fill is refused: %s" % reply)
        browser.close_tab(popup)
        check(browser.values(page) == empty, "fields stay empty on " + what)
        browser.close_tab(page)

    @case("fills nothing on a look-alike domain")
    def _():
        refused_site("https://example.test.evil.test:%d/login.html" % https, "a look-alike domain")

    @case("fills nothing into an http page from an https entry")
    def _():
        refused_site("http://login.example.test:%d/login.html" % http, "an http page")

    def frame_values(page):
        browser.driver.switch_to.window(page)
        browser.driver.switch_to.frame(browser.driver.find_element(By.ID, "inner"))
        values = {i: browser.driver.find_element(By.ID, i).get_attribute("value") for i in ("user", "password")}
        browser.driver.switch_to.default_content()
        return values

    @case("fills a login form in a frame of the same origin")
    def _():
        page, tab = browser.open_page(site + "/frame.html?src=" + site + "/login.html")
        popup = browser.popup(tab)
        browser.click_entry("Example")
        browser.wait(lambda: browser.popup_status() == "已填写。", "the popup reports the fill")
        browser.close_tab(popup)
        check(frame_values(page) == {"user": "alice@example.test", "password": "S3cret-pass!"},
              "frame filled: %s" % frame_values(page))

    @case("ignores the matching site's form framed by a page of another origin")
    def _():
        framing = "https://example.test.evil.test:%d/frame.html?src=%s/login.html" % (https, site)
        page, tab = browser.open_page(framing, expect_form=False)
        popup = browser.popup(tab)
        check("没有可填写的登录表单" in browser.popup_status(), "no form offered: " + browser.popup_status())
        browser.close_tab(popup)
        check(frame_values(page) == empty, "frame stays empty")

    @case("offers to save a new login and stores it in the chosen folder")
    def _():
        page, tab = browser.open_page(site + "/login.html")
        browser.driver.find_element(By.ID, "user").send_keys("carol")
        browser.driver.find_element(By.ID, "password").send_keys("N3w-pass-word")
        browser.driver.find_element(By.ID, "submit").click()
        browser.wait(lambda: browser.driver.find_elements(By.ID, "done"), "the page was submitted")
        browser.wait(lambda: browser.ext("const k = 'offer:' + args[0];"
                                         "return (await chrome.storage.session.get(k))[k] || null;", tab),
                     "the offer is kept for the tab")
        popup = browser.popup(tab)
        check(browser.driver.find_element(By.ID, "offer").is_displayed(), "the popup shows the offer")
        check(browser.driver.find_element(By.ID, "offer-user").get_attribute("value") == "carol", "offer names the user")
        folder = Select(browser.driver.find_element(By.ID, "offer-folder"))
        check([o.text for o in folder.options] == [WEB_ROOT, WEB_ROOT + "\\工作"], "folders listed")
        check(folder.first_selected_option.text == WEB_ROOT, "default folder preselected")
        folder.select_by_visible_text(WEB_ROOT + "\\工作")
        browser.driver.find_element(By.ID, "offer-save").click()
        browser.wait(lambda: browser.popup_status() == "已保存到 Zembrix。", "the popup reports the save")
        browser.close_tab(popup)
        check(desktop.saved == [{"url": site + "/login.html", "title": "login.example.test", "user": "carol",
                                 "password": "N3w-pass-word", "folder": WEB_ROOT + "\\工作"}],
              "saved: %s" % desktop.saved)
        browser.close_tab(page)

    @case("offers nothing for a login the box holds")
    def _():
        page, tab = browser.open_page(site + "/login.html")
        browser.driver.find_element(By.ID, "user").send_keys("alice@example.test")
        browser.driver.find_element(By.ID, "password").send_keys("S3cret-pass!")
        known_before = desktop.actions().count("known")
        browser.driver.find_element(By.ID, "submit").click()
        browser.wait(lambda: desktop.actions().count("known") > known_before, "the extension asked whether it is known")
        time.sleep(0.5)
        offer = browser.ext("const k = 'offer:' + args[0]; return (await chrome.storage.session.get(k))[k] || null;", tab)
        check(offer is None, "no offer: %s" % offer)
        browser.close_tab(page)

    @case("fills nothing while the desktop program is locked or closed")
    def _():
        desktop.stop()
        try:
            page, tab = browser.open_page(site + "/login.html")
            popup = browser.popup(tab)
            check("密码箱未打开或已锁定" in browser.popup_status(), "popup says unavailable: " + browser.popup_status())
            check(browser.popup_entries() == [], "no entries")
            browser.close_tab(popup)
            check(browser.values(page) == empty, "fields stay empty")
            browser.close_tab(page)
        finally:
            desktop.start()

    @case("pairs from the popup with the code both sides show")
    def _():
        browser.ext("await chrome.storage.local.remove('link');")
        page, tab = browser.open_page(site + "/login.html")
        for allow in (False, True):
            desktop.allow_pairing = allow
            popup = browser.popup(tab)
            name = browser.driver.find_element(By.ID, "browser-name")
            name.clear()
            name.send_keys("弹窗配对")
            asked = len(desktop.pairings)
            browser.driver.find_element(By.ID, "pair").click()
            browser.wait(lambda: browser.driver.find_element(By.ID, "code-digits").text, "the popup shows a code")
            shown = browser.driver.find_element(By.ID, "code-digits").text
            browser.wait(lambda: len(desktop.pairings) > asked, "the desktop got the pairing request")
            check(desktop.pairings[-1] == ("弹窗配对", shown),
                  "the desktop got the name and the same code: %s vs %s" % (desktop.pairings[-1], shown))
            browser.close_tab(popup)
            time.sleep(1.2)  # the stand-in answers after half a second
            popup = browser.popup(tab)
            if allow:
                check("已配对：弹窗配对" in browser.driver.find_element(By.ID, "paired-as").text, "paired")
                # The login saved by an earlier case is there too.
                check(browser.popup_entries() == ["Example 2FA", "login.example.test", "Example"],
                      "entries after pairing: %s %s" % (browser.popup_entries(), browser.popup_status()))
            else:
                check("配对已被拒绝" in browser.popup_status(), "refusal shown: " + browser.popup_status())
            browser.close_tab(popup)
        browser.close_tab(page)

    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True, help="the built zembrix-browser-host")
    parser.add_argument("--extension", required=True, help="the extension's folder")
    options = parser.parse_args()
    for tool in ("chromium", "chromedriver", "openssl"):
        if shutil.which(tool) is None:
            print("SKIPPED: %s is not installed; scripts/install-deps.sh installs it" % tool)
            return SKIP

    work = tempfile.mkdtemp(prefix="zmb-browser-")
    runtime = os.path.join(work, "run")
    os.makedirs(runtime, mode=0o700)
    https = serve(os.path.join(HERE, "pages"), throwaway_certificate(work))
    http = serve(os.path.join(HERE, "pages"))
    desktop = make_desktop(runtime)
    desktop.start()
    browser = None
    try:
        browser = Browser(work, os.path.abspath(options.host), os.path.abspath(options.extension), runtime)
        ours, probe = browser.wait_for_extensions()
        if not ours and not probe:
            print("SKIPPED: headless Chromium loads no unpacked extension here (neither ours nor a trivial "
                  "probe started its service worker); targets: %s" % browser.extension_targets())
            return SKIP
        if not ours:
            print("FAIL: Chromium loaded a trivial extension but not ours (%s); targets: %s"
                  % (EXTENSION_ID, browser.extension_targets()))
            return 1
        browser.open_control()
        results = run_cases(browser, desktop, https.server_address[1], http.server_address[1])
    finally:
        if browser is not None:
            browser.quit()
        desktop.stop()
        https.shutdown()
        http.shutdown()
        shutil.rmtree(work, ignore_errors=True)

    failed = [(name, why) for name, why in results if why]
    for name, why in results:
        print(("FAIL " if why else "ok   ") + name + (": " + why if why else ""))
    print("%d of %d browser cases passed" % (len(results) - len(failed), len(results)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
