"""A stand-in for the desktop program in the browser tests: it serves the browser link's socket
as the desktop program does (hello, pairing, sealed requests with the replay window) over a few
web entries held in memory, and records what it was asked and what it saved.

It is a test double, not the desktop program: site matching is reduced to what the test pages
need (exact host, else the last two labels of the host as the registrable domain, never an
https entry for an http page, the entry's port when it names one)."""

import base64
import hashlib
import json
import os
import socket
import struct
import threading
import time
from urllib.parse import urlsplit

from nacl.public import Box, PrivateKey, PublicKey
from nacl.exceptions import CryptoError
from nacl.utils import random as random_bytes

MAX_FRAME = 1024 * 1024
WEB_ROOT = "<网上信息>"


def b64(data):
    return base64.b64encode(data).decode("ascii")


def pairing_code(server_key, client_key):
    digest = hashlib.sha256(server_key + client_key).digest()
    return "%06d" % (struct.unpack(">I", digest[:4])[0] % 1000000)


def _site(url):
    parts = urlsplit(url if "://" in url else "https://" + url)
    if not parts.hostname:
        return None
    return parts.scheme, parts.hostname.lower(), parts.port


def _domain(host):
    return ".".join(host.split(".")[-2:])


def matches(entry_url, page_url):
    entry, page = _site(entry_url), _site(page_url)
    if entry is None or page is None:
        return None
    if page[0] == "http" and entry[0] == "https":
        return None
    if entry[2] is not None and entry[2] != page[2]:
        return None
    if entry[1] == page[1]:
        return 0  # exact host: listed first
    return 1 if _domain(entry[1]) == _domain(page[1]) else None


class StandInDesktop:
    def __init__(self, runtime_dir, entries, folders=(WEB_ROOT, WEB_ROOT + "\\工作")):
        self.folder = os.path.join(runtime_dir, "Zembrix")
        self.path = os.path.join(self.folder, "browser.sock")
        self.key = PrivateKey.generate()
        self.server_key = bytes(self.key.public_key)
        self.entries = [dict(e, id=i + 1) for i, e in enumerate(entries)]
        self.folders = list(folders)
        self.clients = {}  # name -> client public key (bytes)
        self.saved = []
        self.requests = []  # (action, url) of every opened request
        self.pairings = []  # (browser name, code) of every pairing request
        self.allow_pairing = True
        self._seen_nonces = {}
        self._listener = None
        self._thread = None
        self._lock = threading.Lock()
        self._connections = set()

    # ----- what the test drives -----

    def trust(self, client_key_b64, name):
        """Pairs a browser without asking, as writing [BrowserClients] in the options file does."""
        self.clients[name] = base64.b64decode(client_key_b64)

    def start(self):
        os.makedirs(self.folder, mode=0o700, exist_ok=True)
        os.chmod(self.folder, 0o700)
        if os.path.exists(self.path):
            os.unlink(self.path)
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._listener.bind(self.path)
        os.chmod(self.path, 0o600)
        self._listener.listen(8)
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    def stop(self):
        """Locked or closed: the socket goes away and every connection with it."""
        if self._listener is not None:
            self._listener.close()
            self._listener = None
            os.unlink(self.path)
        if self._thread is not None:
            self._thread.join(5)
            self._thread = None
        with self._lock:
            for conn in self._connections:
                try:
                    conn.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def actions(self):
        with self._lock:
            return [a for a, _ in self.requests]

    # ----- the socket -----

    def _accept(self):
        listener = self._listener
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        with self._lock:
            self._connections.add(conn)
        with conn:
            while self._listener is not None:
                head = self._read(conn, 4)
                if head is None:
                    return
                size = struct.unpack("<I", head)[0]
                if size > MAX_FRAME:
                    return
                body = self._read(conn, size)
                if body is None:
                    return
                reply = self._answer(json.loads(body))
                data = json.dumps(reply, ensure_ascii=False).encode("utf-8")
                conn.sendall(struct.pack("<I", len(data)) + data)
        with self._lock:
            self._connections.discard(conn)

    @staticmethod
    def _read(conn, size):
        data = b""
        while len(data) < size:
            chunk = conn.recv(size - len(data))
            if not chunk:
                return None
            data += chunk
        return data

    def _answer(self, message):
        kind = message.get("type")
        if kind == "hello":
            return {"type": "hello", "serverKey": b64(self.server_key), "version": 1}
        if kind == "pair":
            client_key = base64.b64decode(message["clientKey"])
            name = message.get("browser", "")
            with self._lock:
                self.pairings.append((name, pairing_code(self.server_key, client_key)))
            time.sleep(0.5)  # the user reading the window
            if not self.allow_pairing:
                return {"type": "error", "error": "refused"}
            self.clients[name] = client_key
            return {"type": "paired", "serverKey": b64(self.server_key)}
        if kind == "box":
            return self._open_box(message)
        return {"type": "error", "error": "bad-request"}

    def _open_box(self, message):
        client_key = base64.b64decode(message.get("clientKey", ""))
        if client_key not in self.clients.values():
            return {"type": "error", "error": "unpaired"}
        box = Box(self.key, PublicKey(client_key))
        nonce = base64.b64decode(message.get("nonce", ""))
        try:
            plain = json.loads(box.decrypt(base64.b64decode(message.get("box", "")), nonce))
        except (CryptoError, ValueError):
            return {"type": "error", "error": "bad-box"}
        now = time.time() * 1000
        with self._lock:
            self._seen_nonces = {n: t for n, t in self._seen_nonces.items() if now - t <= 60000}
            if abs(now - plain.get("time", 0)) > 60000 or nonce in self._seen_nonces:
                return {"type": "error", "error": "replay"}
            self._seen_nonces[nonce] = now
            self.requests.append((plain.get("action"), plain.get("url")))
        reply = dict(self._act(plain), re=b64(nonce))
        reply_nonce = random_bytes(24)
        sealed = box.encrypt(json.dumps(reply, ensure_ascii=False).encode("utf-8"), reply_nonce).ciphertext
        return {"type": "box", "nonce": b64(reply_nonce), "box": b64(sealed)}

    def _matching(self, url):
        ranked = [(matches(e["url"], url), i) for i, e in enumerate(self.entries)]
        return [self.entries[i] for rank, i in sorted(r for r in ranked if r[0] is not None)]

    def _act(self, request):
        action, url = request.get("action"), request.get("url", "")
        if action == "logins":
            return {"entries": [{"id": e["id"], "title": e["title"], "user": e["user"], "folder": e["folder"]}
                                for e in self._matching(url)]}
        if action == "fill":
            entry = next((e for e in self._matching(url) if e["id"] == request.get("id")), None)
            if entry is None:
                return {"error": "no-match"}
            reply = {"user": entry["user"], "password": entry["password"]}
            if entry.get("otp"):
                reply["otp"] = entry["otp"]
            return reply
        if action == "known":
            return {"known": any(e["user"] == request.get("user") and e["password"] == request.get("password")
                                 for e in self._matching(url))}
        if action == "folders":
            return {"folders": self.folders, "default": WEB_ROOT}
        if action == "save":
            if request.get("folder") not in self.folders:
                return {"error": "bad-request", "message": "no such folder"}
            entry = {k: request.get(k) for k in ("url", "title", "user", "password", "folder")}
            with self._lock:
                self.saved.append(entry)
                self.entries.append(dict(entry, id=len(self.entries) + 1))
            return {"saved": True, "id": len(self.entries)}
        return {"error": "bad-request", "message": "unknown action"}
