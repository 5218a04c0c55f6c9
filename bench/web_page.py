#!/usr/bin/python3
"""Times the collector's page in a real headless Chromium from the login's click to the device table
showing DEVICES devices (target <= 1 s), through chromedriver.
Usage: web_page.py DRIVER_PORT PAGE_URL USER PASSWORD DEVICES"""
import json
import sys
import time
import urllib.request

driver_port, page, user, password, devices = sys.argv[1:6]
driver = "http://127.0.0.1:%s" % driver_port
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


def call(method, path, body=None):
    data = json.dumps(body).encode() if body is not None else None
    request = urllib.request.Request(driver + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=60) as answer:
        return json.load(answer)["value"]


session = call("POST", "/session", {"capabilities": {"alwaysMatch": {
    "browserName": "chrome",
    "goog:chromeOptions": {"binary": "/usr/bin/chromium",
                           "args": ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,800"]}}}})
sid = "/session/" + session["sessionId"]
try:
    call("POST", sid + "/url", {"url": page})
    find = lambda css: call("POST", sid + "/element", {"using": "css selector", "value": css})[ELEMENT]
    call("POST", sid + "/element/%s/value" % find("#name"), {"text": user})
    call("POST", sid + "/element/%s/value" % find("#password"), {"text": password})
    # The time is the page's own, from the click to the table built, read back once it is there.
    call("POST", sid + "/execute/sync", {"script": """
        window.shownAfter = null;
        const start = performance.now();
        new MutationObserver(() => {
          if (window.shownAfter === null && document.getElementById('more').textContent.includes(arguments[0]))
            window.shownAfter = performance.now() - start;
        }).observe(document.getElementById('more'), {childList: true, characterData: true, subtree: true});
        document.querySelector('#login button').click();""", "args": [devices]})
    took = None
    for _ in range(300):
        took = call("POST", sid + "/execute/sync", {"script": "return window.shownAfter;", "args": []})
        if took is not None:
            break
        time.sleep(0.05)
    if took is None:
        print("FAIL: the page never showed %s devices" % devices)
        sys.exit(1)
    # The login's Argon2id hash is part of the wait, as a user meets it.
    print("page: %s devices shown %.0f ms after the login's click (target <= 1000 ms)" % (devices, took))
    sys.exit(0 if took <= 1000 else 1)
finally:
    call("DELETE", sid)
