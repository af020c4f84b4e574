// Sends a named result to the test server; the scenario's expectations wait for it.
function report(name, data) {
  return fetch("/result", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(Object.assign({ name: name }, data || {})),
  });
}
