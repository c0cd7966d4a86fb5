#!/usr/bin/env python3
"""Headless Chromium for the end-to-end tests, driven over its DevTools
protocol on a pipe (--remote-debugging-pipe: fd 3 in, fd 4 out, messages
ended by NUL), so no network port and no WebSocket client are needed.

Usage: browser_driver.py CHROMIUM PROFILE_DIR
One command a line on standard input, one answer a line on standard output:
  navigate URL      -> "ok" once the page has loaded, or "!" and why
  evaluate JS       -> the expression's value as a string, in hex of its
                       UTF-8 (so any text fits on one line), or "!" and why
  type TEXT         -> "ok": each character typed as a key on the focused element
  key NAME          -> "ok": one key (Enter, Escape, Backspace)
  cookies           -> hex of "name=value" lines, HttpOnly ones included
  screenshot PATH   -> "ok": the page as a PNG
The browser ends with standard input.
"""
import base64
import json
import os
import subprocess
import sys

FLAGS = ["--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--disable-extensions", "--disable-dev-shm-usage", "--window-size=1500,900",
         "--remote-debugging-pipe"]


class Browser:
    def __init__(self, chromium, profile):
        to_browser, self.out = os.pipe()
        self.inp, from_browser = os.pipe()
        os.set_inheritable(to_browser, True)
        os.set_inheritable(from_browser, True)

        def hand_pipes():
            os.dup2(to_browser, 3)
            os.dup2(from_browser, 4)

        self.process = subprocess.Popen([chromium, *FLAGS, f"--user-data-dir={profile}", "about:blank"],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, preexec_fn=hand_pipes, close_fds=False)
        os.close(to_browser)
        os.close(from_browser)
        self.pending = b""
        self.next_id = 0
        self.session = None

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.out, json.dumps(message).encode() + b"\0")
        while True:
            answer = self.receive()
            if answer.get("id") == self.next_id:
                return answer

    def receive(self):
        while b"\0" not in self.pending:
            chunk = os.read(self.inp, 65536)
            if not chunk:
                raise EOFError("the browser closed its pipe")
            self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def attach_page(self):
        targets = self.call("Target.getTargets")["result"]["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", {"targetId": page["targetId"], "flatten": True})["result"][
            "sessionId"]


KEYS = {"Enter": ("\r", 13), "Escape": ("", 27), "Backspace": ("", 8)}


def hex_of(text):
    return str(text).encode("utf-8").hex()


def answer(browser, command, argument):
    page = browser.session
    if command == "navigate":
        browser.call("Page.enable", session=page)
        navigated = browser.call("Page.navigate", {"url": argument}, page)
        if "error" in navigated or navigated["result"].get("errorText"):
            return "!" + json.dumps(navigated.get("error") or navigated["result"]["errorText"])
        return "ok"
    if command == "evaluate":
        result = browser.call("Runtime.evaluate", {"expression": argument, "returnByValue": True,
                                                   "awaitPromise": True}, page)
        if "error" in result or "exceptionDetails" in result["result"]:
            return "!" + json.dumps(result.get("error") or result["result"]["exceptionDetails"])
        return hex_of(result["result"]["result"].get("value", ""))
    if command == "type":
        for character in argument:
            for kind in ("keyDown", "keyUp"):
                browser.call("Input.dispatchKeyEvent",
                             {"type": kind, "key": character, "text": character if kind == "keyDown" else ""}, page)
        return "ok"
    if command == "key":
        text, code = KEYS[argument]
        for kind in ("rawKeyDown", "keyUp"):
            browser.call("Input.dispatchKeyEvent", {"type": kind, "key": argument, "windowsVirtualKeyCode": code,
                                                    "code": argument}, page)
        return "ok"
    if command == "cookies":
        cookies = browser.call("Storage.getCookies")["result"]["cookies"]
        return hex_of("\n".join(f"{c['name']}={c['value']}" for c in cookies))
    if command == "screenshot":
        shot = browser.call("Page.captureScreenshot", {"format": "png"}, page)["result"]["data"]
        with open(argument, "wb") as file:
            file.write(base64.b64decode(shot))
        return "ok"
    return "!unknown command"


def main():
    browser = Browser(sys.argv[1], sys.argv[2])
    browser.attach_page()
    for line in sys.stdin:
        command, _, argument = line.rstrip("\n").partition(" ")
        if command:
            print(answer(browser, command, argument), flush=True)
    browser.process.terminate()
    browser.process.wait(timeout=10)


if __name__ == "__main__":
    main()
