// One document of a chain of departures: it counts what reaches it that it did not ask for,
// asks and is answered itself, reports, then leaves while its port commands are in flight.
// Departures go from the service to a foreign origin, back, and reload the service.

const STEPS = 18;
const OWN_COMMANDS = 20;
const IN_FLIGHT = 200;
// Answers the leaving document sees after its navigation started before it lets the server
// send the next document: the commit then comes while commands stream.
const ANSWERS_BEFORE_RELEASE = 400;
const SERVICE = "http://localhost:3001";
const FOREIGN = "http://127.0.0.1:3001";
const NOT_MESSAGE_OBJECT = "invalid type: expected a message object";

const step = Number(new URLSearchParams(location.search).get("step") ?? "0");
const internals = window.__HOST_INTERNALS__;

// What reaches this document without its asking: an answer for a callback id it never made
// (runCallback warns of it), an event delivery, a console error for a text it never posted.
const unasked = { answers: 0, events: 0, consoleErrors: 0, firstAnswer: null };
let ownMalformedSent = false;
let ownConsoleError = null;
const warn = console.warn;
console.warn = (...args) => {
  const text = String(args[0]);
  if (text.startsWith("Couldn't find callback id")) {
    unasked.answers += 1;
    unasked.firstAnswer ??= text.slice(0, 120);
  }
  warn(...args);
};
const error = console.error;
console.error = (...args) => {
  if (String(args[0]) === NOT_MESSAGE_OBJECT) {
    if (ownMalformedSent) ownConsoleError?.();
    else unasked.consoleErrors += 1;
  }
  error(...args);
};
const dispatch = window.__internal_unstable_listeners_function_id__;
window.__internal_unstable_listeners_function_id__ = (...args) => {
  unasked.events += 1;
  return dispatch(...args);
};

function settle(promise) {
  return promise.then((value) => ({ ok: value }), (failure) => ({ error: String(failure) }));
}

function command(index) {
  return settle(internals.invoke("plugin:window|set_title", { value: `step ${step} ${index}` }));
}

// Leaves for the next document and keeps IN_FLIGHT commands in flight until this one is gone.
// The server holds the next document back until this one has had answers while it was pending.
function depart() {
  let sent = 0;
  let answered = 0;
  let navigating = false;
  let answeredWhileNavigating = 0;
  const send = () => {
    sent += 1;
    // Now and then a text that does not parse: its console error belongs here too.
    if (sent % 10 === 0) window.ipc.postMessage("0");
    command(sent).then(() => {
      answered += 1;
      if (navigating && ++answeredWhileNavigating === ANSWERS_BEFORE_RELEASE) {
        fetch("/release", { keepalive: true, cache: "no-store" });
      }
      send();
    });
  };
  window.addEventListener("pagehide", () => {
    navigator.sendBeacon("/result", JSON.stringify({ name: `left-${step}`, sent, answered, answeredWhileNavigating }));
  });
  for (let i = 0; i < IN_FLIGHT; i += 1) send();
  const next = step + 1;
  navigating = true;
  switch (step % 3) {
    case 0:
      location.href = `${FOREIGN}/next-foreign?step=${next}`;
      break;
    case 1:
      location.href = `${SERVICE}/next-service?step=${next}`;
      break;
    default:
      history.replaceState(null, "", `/next-service?step=${next}`);
      location.reload();
  }
}

async function main() {
  // Its own commands come back to it: the first goes over the scheme, which the page's policy
  // blocks, and is sent again over the port, as all later ones are.
  const first = await command(0);
  const own = await Promise.all(Array.from({ length: OWN_COMMANDS }, (_, index) => command(index + 1)));
  // Its own malformed text gets its console error here: the native side knows this document.
  const consoleError = new Promise((resolve) => {
    ownConsoleError = () => resolve(true);
  });
  ownMalformedSent = true;
  window.ipc.postMessage("0");
  const ownError = await Promise.race([consoleError, new Promise((resolve) => setTimeout(() => resolve(false), 20000))]);
  // Answers are handled in arrival order: once this one is back, whatever the previous document
  // left in flight has been answered or dropped.
  const last = await command(OWN_COMMANDS + 1);
  await report(`doc-${step}`, {
    origin: location.origin,
    unasked,
    ownAnswered: [first, ...own, last].every((answer) => typeof answer.error === "string" && answer.error.includes("not allowed by ACL")),
    ownConsoleError: ownError,
  });
  if (step < STEPS) depart();
}

window.addEventListener("load", () => main().catch((failure) => report(`doc-${step}`, { crashed: String(failure) })));
