#!/usr/bin/python3
"""Drives the collector's page in a real headless Chromium through chromedriver (WebDriver over
HTTP): logs in, finds the devices, filters, sorts, opens a device and renames it; a device named
with markup shows as text, opens no dialog and causes no CSP violation.
Usage: webpage.py DRIVER_PORT PAGE_URL USER PASSWORD [SCREENSHOT_FOLDER]"""
import base64
import json
import sys
import time
import urllib.error
import urllib.request

driver_port, page, user, password = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
shots = sys.argv[5] if len(sys.argv) > 5 else None
driver = "http://127.0.0.1:%s" % driver_port
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
EVIL = "<img src=x onerror=alert(1)>"


def call(method, path, body=None):
    data = json.dumps(body).encode() if body is not None else None
    request = urllib.request.Request(driver + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=60) as answer:
            return json.load(answer)["value"]
    except urllib.error.HTTPError as error:
        return {"error": json.load(error)["value"].get("error")}


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def browser(languages):
    session = call("POST", "/session", {"capabilities": {"alwaysMatch": {
        "browserName": "chrome",
        "goog:chromeOptions": {"binary": "/usr/bin/chromium",
                               "args": ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,800"],
                               "prefs": {"intl.accept_languages": languages}}}}})
    if "sessionId" not in session:
        fail("no browser session: %s" % session)
    return "/session/" + session["sessionId"]


# A browser that asks for German gets the page in German.
sid = browser("de-DE,de")
try:
    call("POST", sid + "/url", {"url": page})
    german = call("POST", sid + "/execute/sync", {"script": "return [document.documentElement.lang, "
                                                  "document.querySelector('#login button').textContent];",
                                                  "args": []})
    if german != ["de", "Anmelden"]:
        fail("the page for a German browser: %s" % german)
    print("ok: German for a German browser")
finally:
    call("DELETE", sid)

sid = browser("en-US,en")


def run(script, *args):
    return call("POST", sid + "/execute/sync", {"script": script, "args": list(args)})


def find(css):
    found = call("POST", sid + "/element", {"using": "css selector", "value": css})
    if ELEMENT not in found:
        fail("no element %s: %s" % (css, found))
    return found[ELEMENT]


def wait(script, what, *args):
    for _ in range(100):
        if run(script, *args):
            return
        time.sleep(0.1)
    fail("waited in vain for " + what)


def shoot(name):
    if shots:
        with open("%s/%s" % (shots, name), "wb") as out:
            out.write(base64.b64decode(call("GET", sid + "/screenshot")))


try:
    call("POST", sid + "/url", {"url": page})
    run("window.violations = 0;"
        "document.addEventListener('securitypolicyviolation', () => { window.violations += 1; });")
    wait("return !document.getElementById('login').hidden;", "the login form")
    call("POST", sid + "/element/%s/value" % find("#name"), {"text": user})
    call("POST", sid + "/element/%s/value" % find("#password"), {"text": password})
    call("POST", sid + "/element/%s/click" % find("#login button"), {})
    wait("return document.querySelectorAll('#devices tbody tr').length === 3;", "the three devices")
    print("ok: logged in, the three devices show")

    names = run("return [...document.querySelectorAll('#devices tbody tr td:nth-child(3) span.name')]"
                ".map((s) => s.textContent);")
    if EVIL not in names:
        fail("the device named with markup does not show its name as text: %s" % names)
    if run("return document.querySelectorAll('#devices tbody img').length;") != 0:
        fail("the name made an element")
    print("ok: a name with markup shows as text")

    call("POST", sid + "/element/%s/value" % find("#filter"), {"text": "198.51.100.2"})
    wait("return document.querySelectorAll('#devices tbody tr').length === 1;", "the filter")
    run("const f = document.getElementById('filter'); f.value = ''; f.dispatchEvent(new Event('input'));")
    print("ok: the filter")
    mac_header = find("th[data-sort=mac]")
    # Sorted by MAC at first; a click on its header turns the order round.
    call("POST", sid + "/element/%s/click" % mac_header, {})
    first = run("return document.querySelector('#devices tbody tr').dataset.mac;")
    if first != "02-00-5e-00-00-03":
        fail("sorted by MAC, descending, the first is %s" % first)
    print("ok: sorting")

    call("POST", sid + "/element/%s/click" % find("#devices tbody tr[data-mac='02-00-5e-00-00-02']"), {})
    wait("return !document.getElementById('detail').hidden && "
         "document.getElementById('detailTitle').textContent.includes('02-00-5e-00-00-02');", "the device")
    name = find("#editName")
    call("POST", sid + "/element/%s/clear" % name, {})
    call("POST", sid + "/element/%s/value" % name, {"text": "kitchen radio"})
    call("POST", sid + "/element/%s/click" % find("#edit button"), {})
    wait("return document.getElementById('editProblem').textContent === 'Saved';", "the save")
    wait("return [...document.querySelectorAll('#devices tbody tr')].some((r) => r.textContent.includes('kitchen "
         "radio'));", "the new name in the table")
    print("ok: renamed from the page")
    shoot("web-1280.png")

    call("POST", sid + "/window/rect", {"width": 390, "height": 844})
    time.sleep(0.5)
    if run("return getComputedStyle(document.querySelector('thead')).display;") != "none":
        fail("no phone layout at 390 px")
    shoot("web-390.png")
    print("ok: one column on a phone")

    alert = call("GET", sid + "/alert/text")
    if not (isinstance(alert, dict) and alert.get("error") == "no such alert"):
        fail("a dialog opened: %s" % alert)
    violations = run("return window.violations;")
    if violations != 0:
        fail("%s CSP violations" % violations)
    print("ok: no dialog, no CSP violation")
finally:
    call("DELETE", sid)
