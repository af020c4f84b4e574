// Sends a named result to the test server; the scenario's expectations wait for it.
function report(name, data) {
  return fetch("/result", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(Object.assign({ name: name }, data || {})),
  });
}

// Sends `command` (a command no group grants) and reports its answer as a result named "answered":
// the page's bridge works when it comes back refused.
async function reportAnswer(command) {
  try {
    await window.__HOST_INTERNALS__.invoke(command);
    return report("answered", { error: null });
  } catch (error) {
    return report("answered", { error: String(error) });
  }
}
