// Plays an attacker against the native side on one carrier: the page's own commands take the
// carrier this document uses, and a cross-origin frame attacks both carriers with no key.
// After every step a refused command must still get its refusal.

const MiB = 1 << 20;
const DEPTH = 1000000;
const REFUSAL = "Command plugin:window|set_title not allowed by ACL";
const BODY_TOO_LARGE = "request body too large: the limit is 33554432 bytes (32 MiB)";
const MESSAGE_TOO_LARGE = "message too large: the limit is 33554432 bytes (32 MiB)";
const TOO_DEEP = "JSON nested deeper than 512 levels";
const NOT_MESSAGE_OBJECT = "invalid type: expected a message object";
const WRONG_KEY_MESSAGE = JSON.stringify(
  { cmd: "plugin:window|set_title", callback: 1, error: 2, payload: {}, __HOST_INVOKE_KEY__: "not-the-key" });

const internals = window.__HOST_INTERNALS__;
const consoleErrors = [];
const consoleError = console.error;
const consoleWaiters = new Set();
console.error = (...args) => {
  consoleErrors.push(String(args[0]).slice(0, 200));
  for (const waiter of consoleWaiters) waiter();
  consoleError(...args);
};

let hostileRequests = 0;

function settle(promise) {
  return promise.then((value) => ({ ok: value }), (error) => ({ error: String(error) }));
}

// The bounds below only keep a failing run from hanging; they are wide because a sanitized
// build on a busy machine takes minutes over the largest steps.
function within(promise, ms) {
  return Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve("pending"), ms))]);
}

async function refused() {
  const answer = await within(settle(internals.invoke("plugin:window|set_title", { value: "x" })), 300000);
  return answer && answer.error === REFUSAL;
}

// The page's console errors from `start` on, up to a marker's: the native side handles what
// arrives in order, so whatever the messages sent before the marker bring shows before its error.
async function consoleSince(start) {
  window.webkit.messageHandlers.ipc.postMessage("0");
  const marker = await within(new Promise((resolve) => {
    const check = () => {
      const index = consoleErrors.indexOf(NOT_MESSAGE_OBJECT, start);
      if (index >= 0) {
        consoleWaiters.delete(check);
        resolve(index);
      }
    };
    consoleWaiters.add(check);
    check();
  }), 300000);
  if (marker === "pending") return "pending";
  const seen = consoleErrors.slice(start, marker);
  return { count: seen.length, first: seen.slice(0, 3) };
}

// Valid JSON of about `bytes` bytes that would be a tree of bytes / 3 values: "[{},{},...,{}]".
function emptyObjects(bytes) {
  return "[" + "{},".repeat(Math.floor(bytes / 3) - 1) + "{}]";
}

function failsWithoutReply(promise, ms) {
  return within(promise.then(() => "replied", () => "failed"), ms);
}

function deep(inner) {
  return "[".repeat(DEPTH) + inner + "]".repeat(DEPTH);
}

// The message-port texts of a command nested a million levels deep in every JSON position.
function deepMessages(key) {
  const base = { cmd: "plugin:window|set_title", callback: 1, error: 2, payload: {}, __HOST_INVOKE_KEY__: key };
  const text = (member, value) => {
    const marker = "\u0000MARK\u0000";
    return JSON.stringify({ ...base, [member]: marker }).replace(JSON.stringify(marker), value);
  };
  return [
    text("options", '{"headers":{"a":' + deep("1") + "}}"),
    text("payload", deep("{}")),
    text("cmd", deep('"x"')),
    text("__HOST_INVOKE_KEY__", deep('"k"')),
    deep("1"),
  ];
}

function post(text) {
  hostileRequests += 1;
  window.webkit.messageHandlers.ipc.postMessage(text);
}

async function rawIpc(name, headers, body) {
  hostileRequests += 1;
  const response = await fetch("ipc://localhost/" + encodeURIComponent(name), { method: "POST", headers, body });
  return { status: response.status, body: (await response.text()).slice(0, 200) };
}

const WRONG_KEY_HEADERS = {
  "Content-Type": "application/json", "Host-Callback": "1", "Host-Error": "2", "Host-Invoke-Key": "not-the-key",
};

// Steps the frame runs on request; each answers with what it saw.
const frameSteps = {
  async deep() {
    for (const text of deepMessages("not-the-key")) post(text);
    return rawIpc("plugin:window|set_title", WRONG_KEY_HEADERS, deep("1"));
  },
  async hugeBodies() {
    const bodies = [0, 1, 2, 3].map(() => new Uint8Array(128 * MiB));
    const headers = { ...WRONG_KEY_HEADERS, "Content-Type": "application/octet-stream" };
    return Promise.all(bodies.map((body) => rawIpc("plugin:window|set_title", headers, body)));
  },
  // Bodies under the limit with a wrong key are read whole and dropped: none may stay pinned.
  async dropped() {
    const headers = { ...WRONG_KEY_HEADERS, "Content-Type": "application/octet-stream" };
    const outcomes = [];
    for (let i = 0; i < 16; i += 1) {
      const body = new Uint8Array(24 * MiB);
      outcomes.push(await within(rawIpc("plugin:window|set_title", headers, body).then(() => "replied", () => "failed"), 10000));
    }
    return outcomes.every((outcome) => outcome === "failed") ? "every one failed without a reply" : outcomes;
  },
  async hugeTexts() {
    post("x".repeat(40 * MiB));
    post(JSON.stringify({ cmd: "a", callback: 1, error: 2, payload: "y".repeat(40 * MiB), __HOST_INVOKE_KEY__: "k" }));
    return "posted";
  },
  async hugeNames() {
    const name = "plugin:w\u00efndow|" + "\u00e9\u0001".repeat(4 * MiB);
    const key = "\u2603\n".repeat(4 * MiB);
    post(JSON.stringify({ cmd: name, callback: 1, error: 2, payload: {}, __HOST_INVOKE_KEY__: key }));
    // Long, but within the 64 KiB a request's head may take: past that it is answered 431 and
    // never reaches admission (the bridge scenario checks that).
    const answer = await within(rawIpc("\u00ef".repeat(4096), WRONG_KEY_HEADERS, "{}"), 3000);
    return answer;
  },
  async flood() {
    for (let i = 0; i < 3000; i += 1) post(i % 2 ? "nope" : '{"cmd":5}');
    const replies = [];
    for (let i = 0; i < 300; i += 1) replies.push(rawIpc("x", { "Content-Type": "json" }, "{}"));
    const answers = await Promise.all(replies);
    return answers.every((a) => a.status === 500 && a.body === "unknown content type");
  },
  // Valid JSON of ten million values, past the cap on values: refused as JSON, never built.
  // Under the cap, with a wrong key, it is dropped unanswered: no tree is built for it either.
  async jsonShapes() {
    const over = emptyObjects(30 * MiB);
    const answers = [];
    for (let i = 0; i < 4; i += 1) {
      answers.push(await within(rawIpc("plugin:window|set_title", WRONG_KEY_HEADERS, over), 300000));
    }
    const under = emptyObjects(3 * 1000 * 1000);
    const dropped = await failsWithoutReply(rawIpc("plugin:window|set_title", WRONG_KEY_HEADERS, under), 300000);
    post(WRONG_KEY_MESSAGE.replace('"payload":{}', '"payload":' + under));
    const text = WRONG_KEY_MESSAGE.replace('"payload":{}', '"payload":' + over);
    post(text);
    post(text);
    return { over: answers, under: dropped };
  },
  async wideText() {
    return "page only";
  },
  // One header far past what a request's head may take: answered at once, never copied.
  async hugeHeader() {
    const headers = { ...WRONG_KEY_HEADERS, "X-Padding": "h".repeat(48 * MiB) };
    return within(rawIpc("plugin:window|set_title", headers, "{}"), 300000);
  },
  // A long body, then many tiny messages queued behind its read: the window must keep answering.
  async backlog() {
    const headers = { ...WRONG_KEY_HEADERS, "Content-Type": "application/octet-stream" };
    // The same request just before, so the engine has its preflight and sends the long one at once.
    // Its own name, so the log shows where it came among the messages.
    await failsWithoutReply(rawIpc("plugin:backlog|long", headers, new Uint8Array(1)), 300000);
    const long = failsWithoutReply(rawIpc("plugin:backlog|long", headers, new Uint8Array(30 * MiB)), 300000);
    for (let i = 0; i < 100000; i += 1) post(WRONG_KEY_MESSAGE);
    return { long: await long };
  },
};

// The same steps from the page itself, which holds the key: its own commands go over this
// document's carrier.
function pageSteps(carrier) {
  return {
    async deep() {
      for (const text of deepMessages("not-the-key")) post(text);
      let payload = 1;
      for (let i = 0; i < 600; i += 1) payload = { a: payload };
      const answer = await within(settle(internals.invoke("plugin:window|set_title", payload)), 3000);
      return carrier === "ipc" ? answer : { pending: answer === "pending", consoleSaw: consoleErrors.includes(TOO_DEEP) };
    },
    async hugeBodies() {
      const payload = carrier === "ipc" ? new Uint8Array(40 * MiB) : { value: "x".repeat(40 * MiB) };
      const answer = await within(settle(internals.invoke("plugin:window|set_title", payload)), 20000);
      return carrier === "ipc" ? answer : { pending: answer === "pending", consoleSaw: consoleErrors.includes(MESSAGE_TOO_LARGE) };
    },
    async dropped() {
      return "frame only";
    },
    async hugeTexts() {
      post("z".repeat(40 * MiB));
      return "posted";
    },
    async hugeNames() {
      const name = "\u00e9".repeat(8 * MiB);
      post(JSON.stringify({ cmd: name, callback: 1, error: 2, payload: {}, __HOST_INVOKE_KEY__: "\u0000" + name }));
      const headers = { ...WRONG_KEY_HEADERS, "Host-Invoke-Key": "~".repeat(32 * 1024) };
      return within(rawIpc("\u00ef\u0001".repeat(2048), headers, "{}").catch(String), 3000);
    },
    async flood() {
      for (let i = 0; i < 3000; i += 1) post("[" + i);
      return "posted";
    },
    async jsonShapes() {
      return "frame only";
    },
    // 2^25 UTF-16 units, within the limit by that count, are 96 MiB of UTF-8.
    async wideText() {
      post("\uffff".repeat(2 ** 25));
      return "posted";
    },
    async hugeHeader() {
      const headers = { ...WRONG_KEY_HEADERS, "X-Padding": "h".repeat(48 * MiB) };
      return within(rawIpc("plugin:window|set_title", headers, "{}").catch(String), 300000);
    },
    async backlog() {
      return "frame only";
    },
  };
}

function askFrame(frame, step) {
  return new Promise((resolve) => {
    const listener = (event) => {
      if (event.source === frame && event.data && event.data.step === step) {
        window.removeEventListener("message", listener);
        resolve(event.data);
      }
    };
    window.addEventListener("message", listener);
    frame.postMessage({ step }, "*");
  });
}

// Tells the runner a step starts or ends: it measures memory in between.
async function mark(carrier, step, phase) {
  await fetch(`/step/${carrier}/${step}/${phase}`);
}

// The runner takes its measures before the attack starts, then lets it go.
async function waitForGo() {
  await report("loaded");
  while ((await fetch("/go")).status !== 200) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function attack(carrier) {
  await waitForGo();
  const frame = document.getElementById("attacker").contentWindow;
  const page = pageSteps(carrier);
  const results = { carrier, before: await refused(), steps: {} };
  for (const step of Object.keys(frameSteps)) {
    await mark(carrier, step, "start");
    const errors = consoleErrors.length;
    const fromPage = await settle(page[step]());
    const fromFrame = await within(askFrame(frame, step), 900000);
    const asked = performance.now();
    const refusedAfter = await refused();
    const refusedMs = Math.round(performance.now() - asked);
    const consoleSaw = await consoleSince(errors);
    await mark(carrier, step, "end");
    results.steps[step] = {
      page: fromPage,
      frame: fromFrame === "pending" ? "pending" : fromFrame.result,
      refusedAfter,
      refusedMs,
      console: consoleSaw,
    };
    hostileRequests += fromFrame === "pending" ? 0 : fromFrame.requests;
  }
  // A small command after all of it: the program answers it only once it has handled everything
  // sent before and given back what that used, so the runner reads memory after this answer.
  results.refusedAtEnd = await refused();
  results.hostileRequests = hostileRequests;
  results.consoleErrors = consoleErrors.length;
  return results;
}

// In the frame: run the asked step, answer with its result and the requests it sent.
function serveFrame() {
  window.addEventListener("message", async (event) => {
    const step = event.data && event.data.step;
    if (!frameSteps[step]) return;
    const before = hostileRequests;
    const result = await settle(frameSteps[step]());
    event.source.postMessage({ step, result, requests: hostileRequests - before }, "*");
  });
}
