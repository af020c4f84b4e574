'use strict';

// The transport: payload encoding, the ipc scheme request and its reply
// handling, and the one-way switch to the message port.

const test = require('node:test');
const assert = require('node:assert/strict');
const { CHANNEL_FETCH_COMMAND, INVOKE_KEY, isCallbackId, openPage, refusal, settle } = require('./support/page.js');

const WARNING = 'IPC custom protocol failed, Host will now use the postMessage interface instead';

test('payloads are encoded raw for buffers, views and arrays, else as JSON', async () => {
  const page = await openPage();
  // Built in the page, as page code would.
  const cases = page.run(`[
    ['ArrayBuffer', new Uint8Array([1, 2, 255]).buffer],
    ['Uint8Array', new Uint8Array([4, 5])],
    ['DataView', new DataView(new Uint8Array([6]).buffer)],
    ['array', [1, 2, 3]],
    ['Map at any depth', { m: new Map([['a', 1], ['b', new Map([['c', 2]])]]) }],
    ['Uint8Array inside', { bytes: new Uint8Array([7, 8]) }],
    ['ArrayBuffer inside', { buffer: new Uint8Array([9]).buffer }],
    ['serialisation hook', { value: { __HOST_TO_IPC_KEY__() { return 'hooked'; }, other: 1 } }],
    ['toJSON and hook', { channel: new __HOST__.core.Channel() }],
    ['undefined left out', { a: undefined, b: null }],
    ['plain text', 'text'],
  ]`);
  const expected = {
    ArrayBuffer: ['application/octet-stream', [1, 2, 255]],
    Uint8Array: ['application/octet-stream', [4, 5]],
    DataView: ['application/octet-stream', [6]],
    array: ['application/octet-stream', null],
    'Map at any depth': ['application/json', { m: { a: 1, b: { c: 2 } } }],
    'Uint8Array inside': ['application/json', { bytes: [7, 8] }],
    'ArrayBuffer inside': ['application/json', { buffer: [9] }],
    'serialisation hook': ['application/json', { value: 'hooked' }],
    'toJSON and hook': ['application/json', (payload) => /^__CHANNEL__:\d+$/.test(payload.channel)],
    'undefined left out': ['application/json', { b: null }],
    'plain text': ['application/json', 'text'],
  };
  for (const [title, payload] of cases) {
    page.clear();
    await assert.rejects(page.internals.invoke('plugin:test|encode', payload));
    const [request] = page.requests;
    const [contentType, body] = expected[title];
    assert.equal(request.contentType, contentType, title);
    if (contentType === 'application/octet-stream') {
      assert.equal(request.body, payload, `${title} is sent as it is`);
      if (body) {
        assert.deepEqual([...request.payload], body, title);
      }
    } else if (typeof body === 'function') {
      assert.ok(body(request.payload), title);
    } else {
      assert.deepEqual(request.payload, body, title);
    }
  }
});

test('a scheme request carries the command, the callbacks and the invoke key', async () => {
  const page = await openPage();
  const pending = page.internals.invoke('plugin:window|set_title', { label: 'main', value: 'x' }, {
    headers: { 'X-Extra': 'kept', 'Host-Callback': 'overridden', 'Content-Type': 'text/plain' },
  });
  await assert.rejects(pending, (reason) => reason === refusal('plugin:window|set_title'));
  const [request] = page.requests;
  assert.equal(request.carrier, 'scheme');
  assert.equal(request.method, 'POST');
  assert.equal(request.url, 'ipc://localhost/plugin%3Awindow%7Cset_title');
  assert.deepEqual(request.payload, { label: 'main', value: 'x' });
  assert.equal(request.headers['content-type'], 'application/json');
  assert.equal(request.headers['x-extra'], 'kept');
  assert.equal(request.headers['host-invoke-key'], INVOKE_KEY);
  assert.match(request.headers['host-callback'], /^\d+$/);
  assert.match(request.headers['host-error'], /^\d+$/);
  assert.ok(isCallbackId(request.callback) && isCallbackId(request.error));
  assert.notEqual(request.callback, request.error);
});

test('replies go to the callback named by Host-Response, read by content type', async () => {
  const reply = (body, headers, status = 200) => ({ response: new Response(body, { status, headers }) });
  const cases = [
    ['ok JSON', reply('{"a":[1]}', { 'Host-Response': 'ok', 'Content-Type': 'application/json' }), 'resolve', { a: [1] }],
    ['ok raw', reply(new Uint8Array([1, 2]), { 'Host-Response': 'ok', 'Content-Type': 'application/octet-stream' }), 'resolve', 'bytes:1,2'],
    ['ok text', reply('plain', { 'Host-Response': 'ok', 'Content-Type': 'text/plain' }), 'resolve', 'plain'],
    ['type before a comma', reply('[2]', { 'Host-Response': 'ok', 'Content-Type': 'application/json,text/plain' }), 'resolve', [2]],
    ['error JSON', reply('"refused"', { 'Host-Response': 'error', 'Content-Type': 'application/json' }), 'reject', 'refused'],
    ['no Host-Response', reply('missing Host-Invoke-Key header', { 'Content-Type': 'text/plain' }, 500), 'reject', 'missing Host-Invoke-Key header'],
    ['other Host-Response', reply('{}', { 'Host-Response': 'OK', 'Content-Type': 'application/json' }), 'reject', {}],
  ];
  for (const [title, answer, outcome, value] of cases) {
    const page = await openPage({ answer: () => answer });
    const settled = await page.internals.invoke('plugin:test|reply').then(
      (data) => ['resolve', data],
      (data) => ['reject', data],
    );
    const data = typeof value === 'string' && value.startsWith('bytes:')
      ? `bytes:${[...new Uint8Array(settled[1])]}`
      : settled[1];
    assert.deepEqual([settled[0], data], [outcome, value], title);
    assert.deepEqual(page.console.warn, [], `${title}: the scheme stays in use`);
  }
});

test('a failed scheme request switches the document to the message port for good', async () => {
  const failure = new TypeError('Load failed');
  const page = await openPage({
    answer: (request) => (request.carrier === 'scheme' ? { fail: failure } : undefined),
  });
  const first = page.internals.invoke('plugin:window|set_title', { value: 'x' }, { headers: { 'X-Extra': 'kept' } });
  await assert.rejects(first, (reason) => reason === refusal('plugin:window|set_title'));

  assert.deepEqual(page.console.warn, [[WARNING, failure]]);
  assert.deepEqual(
    page.requests.map(({ carrier, cmd }) => [carrier, cmd]),
    [
      ['scheme', 'plugin:window|set_title'],
      ['port', 'plugin:window|set_title'],
    ],
  );
  const [scheme, port] = page.requests;
  const message = JSON.parse(port.text);
  assert.deepEqual(Object.keys(message).sort(), [
    '__HOST_DOCUMENT_TOKEN__',
    '__HOST_INVOKE_KEY__',
    'callback',
    'cmd',
    'error',
    'options',
    'payload',
  ]);
  assert.deepEqual(message, {
    cmd: 'plugin:window|set_title',
    callback: scheme.callback,
    error: scheme.error,
    options: { headers: { 'X-Extra': 'kept' }, customProtocolIpcBlocked: true },
    payload: { value: 'x' },
    __HOST_DOCUMENT_TOKEN__: page.window.__HOST_DOCUMENT_TOKEN__,
    __HOST_INVOKE_KEY__: INVOKE_KEY,
  });
  // The native side tells the page's own messages from a flood by this ending, and reads the
  // callback ids and the document's token of one it will not handle from it.
  const token = page.window.__HOST_DOCUMENT_TOKEN__;
  const ending = `,"callback":${scheme.callback},"error":${scheme.error},"__HOST_DOCUMENT_TOKEN__":"${token}","__HOST_INVOKE_KEY__":"${INVOKE_KEY}"}`;
  assert.ok(port.text.endsWith(ending), port.text);

  // Later commands skip the scheme; binary payloads travel as byte arrays.
  page.clear();
  const bytes = page.run('new Uint8Array([1, 2]).buffer');
  await assert.rejects(page.internals.invoke('plugin:app|name', bytes), (reason) => reason === refusal('plugin:app|name'));
  assert.deepEqual(page.requests.map(({ carrier }) => carrier), ['port']);
  assert.deepEqual(page.requests[0].payload, [1, 2]);
  assert.equal(page.requests[0].options.customProtocolIpcBlocked, true);
  assert.equal(page.console.warn.length, 1);

  // A new document starts on the scheme again.
  const reloaded = await openPage();
  await assert.rejects(reloaded.internals.invoke('plugin:app|name'));
  assert.deepEqual(reloaded.requests.map(({ carrier }) => carrier), ['scheme']);
});

test('a reply body that cannot be read counts as a failed request', async () => {
  const page = await openPage({
    answer: (request) =>
      request.carrier === 'scheme'
        ? { response: new Response('{', { headers: { 'Host-Response': 'ok', 'Content-Type': 'application/json' } }) }
        : { ok: 'answered over the port' },
  });
  assert.equal(await page.internals.invoke('plugin:test|twice'), 'answered over the port');
  assert.deepEqual(page.requests.map(({ carrier }) => carrier), ['scheme', 'port']);
  assert.equal(page.console.warn[0][0], WARNING);
});

test('on android only the channel fetch takes the scheme', async () => {
  const page = await openPage({ templates: { os_name: 'android' } });
  const { internals } = page;
  await assert.rejects(internals.invoke('plugin:app|name'), (reason) => reason === refusal('plugin:app|name'));
  await assert.rejects(
    internals.invoke(CHANNEL_FETCH_COMMAND, null, { headers: { 'Host-Channel-Id': '3' } }),
    (reason) => reason === 'data not found',
  );
  await assert.rejects(internals.invoke(CHANNEL_FETCH_COMMAND, null), (reason) => reason === 'missing channel id header');
  assert.deepEqual(
    page.requests.map(({ carrier, cmd }) => [carrier, cmd]),
    [
      ['port', 'plugin:app|name'],
      ['scheme', CHANNEL_FETCH_COMMAND],
      ['scheme', CHANNEL_FETCH_COMMAND],
    ],
  );
  assert.equal(page.requests[0].options.customProtocolIpcBlocked, false);
  assert.equal(page.requests[1].headers['host-channel-id'], '3');
});

test('a request with a wrong key is never answered', async () => {
  const page = await openPage({
    transform: (name, text) => (name === 'transport' ? text.replace(JSON.stringify(INVOKE_KEY), '"wrong"') : text),
  });
  let settled = false;
  page.internals.invoke('plugin:app|name').finally(() => {
    settled = true;
  });
  await settle();
  assert.equal(page.requests.length, 1);
  assert.equal(settled, false);
});

test('a page that replaces what the transport calls, before its first command, never gets the invoke key', async () => {
  const page = await openPage({
    // The scheme fails once, so the second command takes the message port.
    answer: (request) => (request.carrier === 'scheme' && request.cmd === 'plugin:test|second' ? { fail: new TypeError('Load failed') } : undefined),
    firstPageScript: `
      window.seen = [];
      const record = (...values) => { for (const value of values) window.seen.push(value); };
      for (const name of ['set', 'append']) {
        const original = Headers.prototype[name];
        Headers.prototype[name] = function (...args) { record(...args); return original.apply(this, args); };
      }
      const stringify = JSON.stringify;
      JSON.stringify = function (...args) { record(...args); return stringify.apply(this, args); };
      Object.defineProperty(Map, Symbol.hasInstance, { value: (value) => { record(value); return false; } });
      Object.defineProperty(Object.prototype, 'Host-Invoke-Key', { set(value) { record(value); }, configurable: true });
      // What the engine looks up on the objects it is handed, found on their prototype.
      for (const name of ['toJSON', 'signal', 'referrer', Symbol.iterator]) {
        Object.defineProperty(Object.prototype, name, { get() { record(this); return undefined; }, configurable: true });
      }
      const handler = window.webkit.messageHandlers.ipc;
      const post = handler.postMessage;
      handler.postMessage = function (text) { record(text); return post.call(this, text); };
      const fetchBefore = window.fetch;
      window.fetch = function (...args) { record(...args); return fetchBefore.apply(this, args); };
    `,
  });
  await assert.rejects(page.internals.invoke('plugin:test|first', { m: new page.window.Map([['a', 1]]) }),
    (reason) => reason === refusal('plugin:test|first'));
  await assert.rejects(page.internals.invoke('plugin:test|second', { text: 'x' }),
    (reason) => reason === refusal('plugin:test|second'));
  assert.deepEqual(page.requests.map(({ carrier, cmd }) => [carrier, cmd]), [
    ['scheme', 'plugin:test|first'],
    ['scheme', 'plugin:test|second'],
    ['port', 'plugin:test|second'],
  ]);
  const seen = [...page.window.seen];
  assert.ok(seen.length > 0, 'the hooks ran');
  const leaked = seen.filter((value) => {
    try {
      return (typeof value === 'string' ? value : JSON.stringify(value) ?? '').includes(INVOKE_KEY);
    } catch {
      return false;
    }
  });
  assert.deepEqual(leaked, []);
});

// The document's token: drawn at document start from the page's random source, fixed before the
// page's own scripts, and carried by every port message the document sends.
test('every document has a token of its own that its page cannot change', async () => {
  const drawn = [];
  const page = await openPage({
    prepare(window) {
      const original = window.crypto.getRandomValues.bind(window.crypto);
      window.crypto.getRandomValues = (array) => {
        const filled = original(array);
        drawn.push(Array.from(filled));
        return filled;
      };
    },
  });
  const { window } = page;
  const token = window.__HOST_DOCUMENT_TOKEN__;
  assert.match(token, /^[0-9a-f]{32}$/);
  assert.equal(drawn.length, 1, 'one draw at document start');
  assert.equal(drawn[0].length, 16);
  assert.equal(drawn[0].map((byte) => byte.toString(16).padStart(2, '0')).join(''), token);

  const descriptor = Object.getOwnPropertyDescriptor(window, '__HOST_DOCUMENT_TOKEN__');
  assert.deepEqual(
    [descriptor.writable, descriptor.enumerable, descriptor.configurable],
    [false, false, false],
  );
  assert.ok(!Object.keys(window).includes('__HOST_DOCUMENT_TOKEN__'));
  // What a page may try to put another document's token in its place.
  const forged = '0'.repeat(32);
  const attempts = [
    `'use strict'; window.__HOST_DOCUMENT_TOKEN__ = '${forged}';`,
    `Object.defineProperty(window, '__HOST_DOCUMENT_TOKEN__', { value: '${forged}' });`,
    `Object.defineProperty(window, '__HOST_DOCUMENT_TOKEN__', { get: () => '${forged}' });`,
    `delete window.__HOST_DOCUMENT_TOKEN__ || (() => { throw new TypeError('kept'); })();`,
  ];
  for (const attempt of attempts) {
    assert.throws(() => page.run(attempt), attempt);
    assert.equal(window.__HOST_DOCUMENT_TOKEN__, token, attempt);
  }

  const other = await openPage();
  assert.match(other.window.__HOST_DOCUMENT_TOKEN__, /^[0-9a-f]{32}$/);
  assert.notEqual(other.window.__HOST_DOCUMENT_TOKEN__, token, 'another document draws another token');
});

test('the first port message reports the token, and every command carries it', async () => {
  for (const overPort of [false, true]) {
    const page = await openPage({
      answer: (request) => (overPort && request.carrier === 'scheme' ? { fail: new TypeError('Load failed') } : undefined),
    });
    const token = page.window.__HOST_DOCUMENT_TOKEN__;
    // Sent at document start, before any page script, whichever carrier the commands take.
    assert.deepEqual(page.reports, [{ __HOST_DOCUMENT_TOKEN__: token, __HOST_INVOKE_KEY__: INVOKE_KEY }]);
    await assert.rejects(page.internals.invoke('plugin:app|name'));
    await assert.rejects(page.internals.invoke('plugin:app|version'));
    const port = page.requests.filter(({ carrier }) => carrier === 'port');
    assert.equal(port.length, overPort ? 2 : 0);
    for (const request of port) {
      assert.equal(JSON.parse(request.text).__HOST_DOCUMENT_TOKEN__, token);
      // The key stays last: the native side tells the page's own messages by how they end.
      assert.ok(request.text.endsWith(`"__HOST_INVOKE_KEY__":"${INVOKE_KEY}"}`), request.text);
    }
    assert.equal(page.reports.length, 1, 'reported once per document');
  }
});

// The native side's scripts for a document test its token first: one made for another document
// runs nothing, its arguments included, and warns of nothing; the page's own still runs.
test('a script made for another document runs nothing in this one', async () => {
  const page = await openPage();
  const { window } = page;
  page.run(`
    window.ran = [];
    window.evaluatedArguments = 0;
    window.callbackId = __HOST_INTERNALS__.transformCallback((data) => window.ran.push(data), false);
    window.__internal_unstable_listeners_object_id__ = { 'host://resize': { 7: { handlerId: window.callbackId } } };
  `);
  const id = window.callbackId;
  const guarded = (token, script) => `if(window.__HOST_DOCUMENT_TOKEN__===${JSON.stringify(token)}){${script}\n}`;
  const scripts = [
    `window.__HOST_INTERNALS__.runCallback(${id}, (window.evaluatedArguments += 1, "answer"))`,
    `window.__internal_unstable_listeners_function_id__({ event: 'host://resize', payload: (window.evaluatedArguments += 1, 1) }, [7])`,
    `console.error((window.evaluatedArguments += 1, "an error"))`,
  ];
  const elsewhere = 'f'.repeat(32);
  for (const script of scripts) {
    window.eval(guarded(elsewhere, script));
    window.eval(guarded(undefined, script));
  }
  assert.deepEqual([...window.ran], []);
  assert.equal(window.evaluatedArguments, 0);
  assert.deepEqual(page.console.warn, []);
  assert.deepEqual(page.console.error, []);

  for (const script of scripts) {
    window.eval(guarded(window.__HOST_DOCUMENT_TOKEN__, script));
  }
  assert.equal(window.evaluatedArguments, 3);
  assert.deepEqual([...window.ran].map((data) => (typeof data === 'object' ? data.event : data)), ['answer', 'host://resize']);
  assert.deepEqual(page.console.error, [['an error']]);
});
