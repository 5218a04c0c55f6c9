"use strict";
// The page's one script: every outside text goes into the page through textContent, never as markup.
const texts = {
  en: { name: "Name", password: "Password", logIn: "Log in", logOut: "Log out", state: "State", nameColumn: "Name",
    maker: "Maker", lastSeen: "Last seen", firstSeen: "First seen", note: "Note", known: "Known device",
    tell: "Tell me when it leaves or comes back", away: "Gone after minutes (empty for the default)", save: "Save",
    events: "Events", filter: "Filter", wrong: "Wrong name or password", barred: "Too many tries; wait a minute",
    newMark: "New", knownMark: "Known", ago: (n, unit) => `${n} ${unit} ago`,
    units: ["s", "min", "h", "d"], devices: (shown, total) => `${shown} of ${total} devices`, saved: "Saved",
    here: "here", quiet: "quiet", gone: "gone", unknown: "unknown", thisSite: (name) => `${name} (here)`,
    kind: "Kind", kinds: { unknown: "", phone: "phone", tablet: "tablet", computer: "computer", laptop: "laptop",
      server: "server", printer: "printer", tv: "TV", "media-player": "media player", speaker: "speaker",
      "game-console": "game console", camera: "camera", "smart-home": "smart home device",
      network: "network device", storage: "storage", "virtual-machine": "virtual machine", wearable: "wearable" } },
  de: { name: "Name", password: "Passwort", logIn: "Anmelden", logOut: "Abmelden", state: "Zustand",
    nameColumn: "Name", maker: "Hersteller", lastSeen: "Zuletzt gesehen", firstSeen: "Zuerst gesehen",
    note: "Notiz", known: "Bekanntes Gerät", tell: "Melden, wenn es geht oder wiederkommt",
    away: "Weg nach Minuten (leer für die Vorgabe)", save: "Speichern", events: "Ereignisse", filter: "Filter",
    wrong: "Falscher Name oder falsches Passwort", barred: "Zu viele Versuche; eine Minute warten",
    newMark: "Neu", knownMark: "Bekannt", ago: (n, unit) => `vor ${n} ${unit}`, units: ["s", "min", "h", "T"],
    devices: (shown, total) => `${shown} von ${total} Geräten`, saved: "Gespeichert",
    here: "da", quiet: "still", gone: "weg", unknown: "unbekannt", thisSite: (name) => `${name} (hier)`,
    kind: "Art", kinds: { unknown: "", phone: "Telefon", tablet: "Tablet", computer: "Computer", laptop: "Laptop",
      server: "Server", printer: "Drucker", tv: "Fernseher", "media-player": "Medienspieler",
      speaker: "Lautsprecher", "game-console": "Spielkonsole", camera: "Kamera", "smart-home": "Smart-Home-Gerät",
      network: "Netzwerkgerät", storage: "Speicher", "virtual-machine": "virtuelle Maschine",
      wearable: "Wearable" } },
};
const t = texts[document.documentElement.lang] || texts.en;
const $ = (id) => document.getElementById(id);
const shownAtOnce = 500;
let csrf = "";
let devices = [];
let serverTime = 0;
let sort = { column: "mac", descending: false };
let selected = null;
let events = [];
let lastEvent = 0;
// The central store's site shown in place of this collector's devices; "" for this collector's own.
let site = "";

function element(tag, text, className) {
  const made = document.createElement(tag);
  if (text !== undefined) made.textContent = text;
  if (className) made.className = className;
  return made;
}

async function api(path, options = {}) {
  const headers = Object.assign({}, options.headers || {});
  if (options.body !== undefined) headers["Content-Type"] = "application/json";
  if (options.method && options.method !== "GET") headers["X-CSRF-Token"] = csrf;
  const response = await fetch(path, Object.assign({}, options, { headers, credentials: "same-origin" }));
  const body = await response.json().catch(() => ({}));
  if (response.status === 401 && path !== "/api/v1/login") showLogin();
  return { status: response.status, body };
}

function ago(seconds) {
  const steps = [[60, 1], [3600, 60], [86400, 3600], [Infinity, 86400]];
  for (let i = 0; i < steps.length; ++i)
    if (seconds < steps[i][0]) return t.ago(Math.max(0, Math.floor(seconds / steps[i][1])), t.units[i]);
  return "";
}

function shownName(device) {
  return device.name || device.auto_name;
}

function key(device, column) {
  switch (column) {
  case "name": return shownName(device).toLowerCase();
  case "kind": return t.kinds[device.kind] || "~";
  case "ipv6": return device.ipv6.length ? device.ipv6[0] : "";
  case "ipv4": return device.ipv4 ? device.ipv4.split(".").map((n) => n.padStart(3, "0")).join(".") : "~";
  case "last_seen": case "first_seen": return device[column] || "";
  default: return String(device[column] || "").toLowerCase();
  }
}

function visible() {
  const words = $("filter").value.toLowerCase().split(/\s+/).filter(Boolean);
  const picked = devices.filter((device) => {
    const all = [device.mac, device.name, device.auto_name, device.maker, device.ipv4, device.state, ...device.ipv6]
      .join(" ").toLowerCase();
    return words.every((word) => all.includes(word));
  });
  picked.sort((a, b) => {
    const x = key(a, sort.column);
    const y = key(b, sort.column);
    const order = x < y ? -1 : x > y ? 1 : a.mac < b.mac ? -1 : 1;
    return sort.descending ? -order : order;
  });
  return picked;
}

function row(device) {
  const tr = element("tr");
  tr.dataset.mac = device.mac;
  tr.setAttribute("aria-selected", String(device.mac === selected));
  const state = element("td");
  const mark = element("span", undefined, "state " + device.state);
  mark.title = t[device.state] || device.state;
  state.append(mark);
  const name = element("td");
  name.append(element("span", shownName(device), device.name ? "name" : "name heard"));
  if (device.known) name.append(element("span", t.knownMark, "badge known"));
  else name.append(element("span", t.newMark, "badge"));
  const seen = device.last_seen ? ago(serverTime - Date.parse(device.last_seen) / 1000) : "";
  tr.append(state, element("td", t.kinds[device.kind] ?? device.kind), name, element("td", device.maker), element("td", device.mac), element("td", device.ipv4),
    element("td", device.ipv6.length ? device.ipv6[0] : ""), element("td", seen),
    element("td", device.first_seen ? device.first_seen.replace("T", " ") : ""));
  tr.addEventListener("click", () => select(device.mac));
  return tr;
}

function render() {
  const picked = visible();
  const body = document.createElement("tbody");
  // Only the first rows are built; the filter finds the others.
  for (const device of picked.slice(0, shownAtOnce)) body.append(row(device));
  $("devices").replaceChild(body, $("devices").tBodies[0]);
  $("more").textContent = t.devices(Math.min(picked.length, shownAtOnce), picked.length);
  for (const th of document.querySelectorAll("th[data-sort]"))
    th.setAttribute("aria-sort", th.dataset.sort === sort.column ? (sort.descending ? "descending" : "ascending")
      : "none");
}

async function refresh() {
  const answer = await api("/api/v1/devices" + (site ? "?site=" + encodeURIComponent(site) : ""));
  if (answer.status !== 200) return;
  devices = answer.body.devices;
  serverTime = answer.body.time;
  render();
  for (;;) {
    const page = await api("/api/v1/events?since=" + lastEvent);
    if (page.status !== 200) break;
    events.push(...page.body.events);
    lastEvent = page.body.last;
    if (page.body.events.length < 1000) break;
  }
  if (events.length > eventsKept) events = events.slice(-eventsKept);
  if (selected) showDetail(false);
}

async function select(mac) {
  // Another site's devices are shown, not changed, from here.
  if (site) return;
  selected = mac;
  render();
  await showDetail(true);
}

async function showDetail(fill) {
  const answer = await api("/api/v1/devices/" + encodeURIComponent(selected));
  if (answer.status !== 200) return;
  const device = answer.body;
  $("detail").hidden = false;
  $("detailTitle").textContent = (shownName(device) ? shownName(device) + " · " : "") + device.mac;
  const strip = $("strip");
  strip.replaceChildren();
  const hour = 3600;
  const end = Math.ceil(serverTime / hour) * hour;
  for (let start = end - 7 * 24 * hour; start < end; start += hour) {
    const on = device.presence.some((p) => p.start < start + hour && p.end >= start);
    strip.append(element("span", undefined, on ? "on" : ""));
  }
  if (fill) {
    $("editName").value = device.name;
    $("editNote").value = device.note;
    $("editKnown").checked = device.known;
    $("editTell").checked = device.tell;
    $("editAway").value = device.away_minutes === null ? "" : device.away_minutes;
    $("editProblem").textContent = "";
  }
  const list = $("events");
  list.replaceChildren();
  for (const event of events.filter((e) => e.mac === device.mac).slice(-50).reverse())
    list.append(element("li", `${event.time.replace("T", " ")} ${event.kind} ${event.ip} ${event.detail}`));
}

async function save(submitted) {
  submitted.preventDefault();
  const away = $("editAway").value;
  const answer = await api("/api/v1/devices/" + encodeURIComponent(selected), { method: "PATCH",
    body: JSON.stringify({ name: $("editName").value, note: $("editNote").value, known: $("editKnown").checked,
      tell: $("editTell").checked, away_minutes: away === "" ? null : Number(away) }) });
  $("editProblem").textContent = answer.status === 200 ? t.saved : answer.body.message;
  if (answer.status === 200) refresh();
}

function showLogin() {
  $("main").hidden = true;
  $("logout").hidden = true;
  $("login").hidden = false;
}

// The page keeps the journal's last events, the devices' own among them.
const eventsKept = 5000;

async function started(session) {
  csrf = session.csrf;
  lastEvent = Math.max(0, session.last_event - eventsKept);
  events = [];
  $("login").hidden = true;
  $("main").hidden = false;
  $("logout").hidden = false;
  $("status").textContent = session.user;
  if (session.central) {
    const sites = await api("/api/v1/sites");
    const choice = $("site");
    choice.replaceChildren(element("option", t.thisSite(session.site)));
    choice.firstChild.value = "";
    for (const name of sites.status === 200 ? sites.body.sites : []) {
      if (name === session.site) continue;
      const option = element("option", name);
      option.value = name;
      choice.append(option);
    }
    choice.hidden = false;
  }
  await refresh();
}

async function logIn(submitted) {
  submitted.preventDefault();
  const answer = await api("/api/v1/login", { method: "POST",
    body: JSON.stringify({ name: $("name").value, password: $("password").value }) });
  $("password").value = "";
  if (answer.status === 200) return started(answer.body);
  $("loginProblem").textContent = answer.status === 429 ? t.barred : t.wrong;
}

for (const marked of document.querySelectorAll("[data-text]")) marked.textContent = t[marked.dataset.text];
$("filter").placeholder = t.filter;
$("logout").textContent = t.logOut;
$("filter").addEventListener("input", render);
$("site").addEventListener("change", () => {
  site = $("site").value;
  selected = null;
  $("detail").hidden = true;
  refresh();
});
$("login").addEventListener("submit", logIn);
$("edit").addEventListener("submit", save);
$("logout").addEventListener("click", async () => {
  await api("/api/v1/logout", { method: "POST" });
  showLogin();
});
for (const th of document.querySelectorAll("th[data-sort]"))
  th.addEventListener("click", () => {
    sort = { column: th.dataset.sort, descending: sort.column === th.dataset.sort && !sort.descending };
    render();
  });
api("/api/v1/session").then((answer) => { if (answer.status === 200) started(answer.body); });
setInterval(() => { if (!$("main").hidden) refresh(); }, 10000);
