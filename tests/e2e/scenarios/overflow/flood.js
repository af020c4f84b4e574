// Floods the native side with the page's own commands over the carrier this document uses:
// a long command holds the inbox while far more commands than it keeps places for come in
// behind it. Every promise must settle: those the inbox kept with the refusal, the rest at once
// with the error that says why they were not handled.

const REFUSAL = "Command plugin:app|name not allowed by ACL";
const FALLBACK_WARNING = "IPC custom protocol failed, Host will now use the postMessage interface instead";
// Past what the inbox keeps for one window: 4,096 places for commands with the run's key (and,
// over the message port, 4,096 more for any sender, which the page's own messages take first).
const FLOOD = 12000;
// Rounds until the flood outran the inbox, each held longer; each waits for all it sent.
const STALLS = [2, 4, 8];
const ROUNDS = STALLS.length;
// Only keeps a failing run from hanging: the page reports what never settled.
const SETTLE_BOUND_MS = 60000;

const internals = window.__HOST_INTERNALS__;
const warnings = [];
const consoleWarn = console.warn;
console.warn = (...args) => {
  warnings.push(String(args[0]));
  consoleWarn(...args);
};

function settle(promise) {
  return promise.then((value) => ({ ok: value }), (error) => ({ error: String(error) }));
}

function within(promise, ms) {
  return Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve("pending"), ms))]);
}

// About 10 MB of JSON that only fails at its last byte, past what the quick reader takes: the
// JSON library's own reader reads it all again on a worker for its message. Posted to the message
// port without the key, these hold the inbox, which both carriers share, from any document.
const STALL_TEXT = '{"value":[' + "123456789012345678901234567890,".repeat(320000) + "1]";

async function round(overflowText, stalls) {
  const started = performance.now();
  for (let i = 0; i < stalls; i += 1) window.webkit.messageHandlers.ipc.postMessage(STALL_TEXT);
  // 30 MB of JSON: read over many turns and checked on a worker while the flood comes in.
  const long = settle(internals.invoke("plugin:window|set_title", { value: "y".repeat(30000000) }));
  const sent = [];
  let settled = 0;
  for (let i = 0; i < FLOOD; i += 1) {
    sent.push(settle(internals.invoke("plugin:app|name")).then((answer) => {
      settled += 1;
      return answer;
    }));
  }
  const answers = await within(Promise.all(sent), SETTLE_BOUND_MS);
  const longAnswer = await within(long, SETTLE_BOUND_MS);
  const counts = { refused: 0, overflow: 0, other: [] };
  if (answers === "pending") {
    return { settled, pending: FLOOD - settled, long: longAnswer, stalls };
  }
  for (const answer of answers) {
    if (answer.error === REFUSAL) counts.refused += 1;
    else if (answer.error === overflowText) counts.overflow += 1;
    else if (counts.other.length < 3) counts.other.push(answer);
  }
  const ms = Math.round(performance.now() - started);
  return { settled, pending: 0, long: longAnswer, ...counts, stalls, ms };
}

async function flood(overflowText) {
  const rounds = [];
  for (let i = 0; i < ROUNDS; i += 1) {
    const result = await round(overflowText, STALLS[i]);
    rounds.push(result);
    if (result.pending || result.overflow) break;
  }
  // Afterwards the page's commands are handled again, over the same carrier.
  const after = await within(settle(internals.invoke("plugin:app|name")), SETTLE_BOUND_MS);
  return { rounds, after, warnings: { count: warnings.length, first: warnings.slice(0, 2) } };
}
