'use strict';

// The injected bridge: globals, members of __HOST_INTERNALS__ and their
// attributes, the callback registry, invoke and the group scripts.

const test = require('node:test');
const assert = require('node:assert/strict');
const { INVOKE_KEY, TEMPLATE_VALUES, manifest, openPage, refusal, scriptSources, settle } = require('./support/page.js');

test('a fresh page sees the bridge before its own first script runs', async () => {
  const page = await openPage({
    firstPageScript: `({
      readyState: document.readyState,
      isHost,
      metadata: JSON.stringify(__HOST_INTERNALS__.metadata),
      path: JSON.stringify(__HOST_INTERNALS__.plugins.path),
      pattern: JSON.stringify(__HOST_INTERNALS__.__HOST_PATTERN__),
      api: typeof __HOST__,
      shell: typeof __HOST__.shell,
    })`,
  });
  assert.deepEqual({ ...page.firstScriptResult }, {
    readyState: 'loading',
    isHost: true,
    metadata: '{"currentWindow":{"label":"main"},"currentWebview":{"label":"main"}}',
    path: '{"sep":"/","delimiter":":"}',
    pattern: '{"pattern":"brownfield"}',
    api: 'object',
    shell: 'object',
  });
  assert.deepEqual(page.errors, []);
});

test('bridge globals and members are read-only and cannot be deleted', async () => {
  const page = await openPage();
  const { window, internals } = page;
  const readOnly = [
    [window, 'isHost'],
    [window, 'ipc'],
    [window, '__HOST_INTERNALS__'],
    [window, '__HOST_EVENT_PLUGIN_INTERNALS__'],
    [internals.plugins, 'path'],
    ...[
      'postMessage',
      'metadata',
      '__HOST_PATTERN__',
      'ipc',
      'convertFileSrc',
      'transformCallback',
      'unregisterCallback',
      'runCallback',
      'callbacks',
      'invoke',
    ].map((name) => [internals, name]),
  ];
  for (const [owner, name] of readOnly) {
    const descriptor = Object.getOwnPropertyDescriptor(owner, name);
    assert.ok(descriptor, `${name} exists`);
    assert.equal(descriptor.writable, false, `${name} is read-only`);
    assert.equal(descriptor.configurable, false, `${name} is not configurable`);
  }
  for (const name of ['postMessage', 'metadata', 'ipc', 'invoke', 'callbacks']) {
    assert.equal(Object.getOwnPropertyDescriptor(internals, name).enumerable, false, `${name} is not enumerable`);
  }
  assert.deepEqual(Object.keys(internals), ['plugins']);

  // Page code in strict mode gets a TypeError; the member stays as it was.
  const invoke = internals.invoke;
  assert.throws(() => page.run(`'use strict'; __HOST_INTERNALS__.invoke = () => 1;`), page.window.TypeError);
  assert.throws(() => page.run(`'use strict'; delete __HOST_INTERNALS__.invoke;`), page.window.TypeError);
  assert.throws(() => page.run(`'use strict'; isHost = false;`), page.window.TypeError);
  assert.equal(page.run(`__HOST_INTERNALS__.invoke = () => 1; delete __HOST_INTERNALS__.invoke`), false);
  assert.equal(internals.invoke, invoke);

  assert.ok(Object.isFrozen(window.ipc));
  assert.deepEqual(Object.getOwnPropertyNames(window.ipc), ['postMessage']);
  assert.ok(Object.isFrozen(internals.ipc));
  assert.ok(Object.isFrozen(internals.__HOST_PATTERN__));
  assert.equal(Object.getOwnPropertyDescriptor(window, 'print').writable, true);
});

test('the security pattern is frozen at every depth', async () => {
  const page = await openPage({ templates: { pattern: { pattern: 'brownfield', nested: { deeper: { list: [1] } } } } });
  const pattern = page.internals.__HOST_PATTERN__;
  assert.ok(Object.isFrozen(pattern.nested));
  assert.ok(Object.isFrozen(pattern.nested.deeper));
  assert.ok(Object.isFrozen(pattern.nested.deeper.list));
});

test('a bridge object the page defined first is kept and extended', async () => {
  const page = await openPage({
    prepare(window) {
      window.eval("window.__HOST_INTERNALS__ = { plugins: {}, ownMember: 1, invoke: 'page', metadata: 'page' };");
    },
  });
  assert.equal(page.internals.ownMember, 1);
  assert.equal(typeof page.internals.invoke, 'function');
  for (const name of ['invoke', 'metadata']) {
    const descriptor = Object.getOwnPropertyDescriptor(page.internals, name);
    assert.deepEqual([descriptor.writable, descriptor.enumerable, descriptor.configurable], [false, false, false], name);
  }
  assert.equal(Object.getOwnPropertyDescriptor(page.window, '__HOST_INTERNALS__').writable, false);
  await assert.rejects(page.internals.invoke('plugin:app|name'), (reason) => reason === refusal('plugin:app|name'));
});

test('the template values are exactly the names the manifest lists', () => {
  assert.deepEqual(Object.keys(TEMPLATE_VALUES), manifest.template_values);
  for (const { name, source, filled } of scriptSources()) {
    const tokens = [...source.matchAll(/__TEMPLATE_(\w+?)__/g)].map((match) => match[1]);
    assert.ok(filled || tokens.length === 0, `${name} is not filled but holds a token`);
    for (const token of tokens) {
      assert.ok(manifest.template_values.includes(token), `${name} names ${token}`);
    }
  }
});

test('the invoke key lives only inside the transport', async () => {
  const withToken = scriptSources()
    .filter(({ source }) => source.includes('__TEMPLATE_invoke_key__'))
    .map(({ name }) => name);
  assert.deepEqual(withToken, ['transport']);

  const page = await openPage();
  // Every value reachable from the page's globals through own properties.
  const seen = new Set();
  const leaks = [];
  const visit = (value, where, depth) => {
    if (value === INVOKE_KEY) {
      leaks.push(where);
    }
    if ((typeof value !== 'object' && typeof value !== 'function') || value === null || seen.has(value) || depth > 6) {
      return;
    }
    seen.add(value);
    for (const key of Reflect.ownKeys(value)) {
      const descriptor = Object.getOwnPropertyDescriptor(value, key);
      if (descriptor && 'value' in descriptor) {
        visit(descriptor.value, `${where}.${String(key)}`, depth + 1);
      }
    }
  };
  for (const name of ['__HOST_INTERNALS__', '__HOST__', '__HOST_IIFE__', '__HOST_PLUGIN_SHELL__', 'ipc', 'isHost']) {
    visit(page.window[name], name, 0);
  }
  assert.deepEqual(leaks, []);

  await assert.rejects(page.internals.invoke('plugin:app|name'));
  assert.equal(page.requests[0].key, INVOKE_KEY);

  // Page code that wraps fetch or Headers later never sees a bridge request.
  page.run(`
    window.pageSaw = [];
    const pageFetch = window.fetch;
    window.fetch = (...args) => { pageSaw.push('fetch'); return pageFetch(...args); };
    window.Headers = class extends Headers { constructor(init) { super(init); pageSaw.push('Headers'); } };
  `);
  await assert.rejects(page.internals.invoke('plugin:app|version'));
  assert.equal(page.requests.length, 2);
  assert.deepEqual([...page.window.pageSaw], []);
});

test('transformCallback draws ids from crypto.getRandomValues, never reuses a live one, and honours once', async () => {
  const drawn = [7, 7, 7, 9, 7, 9, 11];
  const page = await openPage({
    prepare(window) {
      window.crypto.getRandomValues = (array) => {
        array[0] = drawn.shift();
        return array;
      };
    },
  });
  const { internals } = page;
  const calls = [];
  const onceId = internals.transformCallback((data) => calls.push(['once', data]), true);
  assert.equal(onceId, 7);
  internals.runCallback(7, 'a');
  internals.runCallback(7, 'b');
  assert.deepEqual(calls, [['once', 'a']]);
  assert.equal(page.console.warn.length, 1);
  assert.match(String(page.console.warn[0][0]), /\b7\b.*reloaded/);

  // Once its callback has run, the id is free again; while an id is live, another is drawn.
  assert.equal(internals.transformCallback((data) => calls.push(['first', data]), false), 7);
  assert.equal(internals.transformCallback((data) => calls.push(['second', data]), false), 9);
  assert.equal(internals.transformCallback(undefined, false), 11);
  internals.runCallback(7, 'c');
  internals.runCallback(9, 'd');
  internals.runCallback(7, 'e');
  assert.deepEqual(calls.slice(1), [['first', 'c'], ['second', 'd'], ['first', 'e']]);
  assert.deepEqual(drawn, []);

  // Missing callback: a no-op; unregister removes; unknown ids are ignored.
  assert.doesNotThrow(() => internals.runCallback(11, 'x'));
  internals.unregisterCallback(11);
  internals.unregisterCallback(12345);
  assert.equal(internals.callbacks.has(11), false);
  assert.equal(page.console.warn.length, 1);
});

test('invoke sends an empty payload by default and settles from either callback', async () => {
  const page = await openPage({
    answer: (request) => (request.cmd === 'greet' ? { ok: `hello ${request.payload.name}` } : undefined),
  });
  const { internals } = page;
  const before = internals.callbacks.size;

  await assert.rejects(internals.invoke('plugin:app|name'), (reason) => reason === refusal('plugin:app|name'));
  assert.deepEqual(page.requests[0].payload, {});
  assert.equal(await internals.invoke('greet', { name: 'page' }), 'hello page');
  await assert.rejects(internals.invoke('unknown'), (reason) => reason === 'Command unknown not found');
  // Each answer removes both of its callbacks.
  assert.equal(internals.callbacks.size, before);
  assert.deepEqual(
    page.requests.map(({ cmd, callback, error }) => [cmd, callback !== error]),
    [
      ['plugin:app|name', true],
      ['greet', true],
      ['unknown', true],
    ],
  );
});

test('invoke queues sends until ipc exists and polls every 50 ms', async () => {
  // `ipc` comes from the same script as `invoke`, so the queue is only
  // reachable with that member left out of the core bundle.
  const intervals = [];
  const cleared = [];
  const page = await openPage({
    transform(name, text) {
      if (name !== 'bridge_core') {
        return text;
      }
      const withoutIpc = text.replace(/defineMember\(\s*'ipc',/, "defineMember('ipcLeftOut',");
      assert.notEqual(withoutIpc, text);
      return withoutIpc;
    },
    prepare(window) {
      window.setInterval = (callback, delay) => intervals.push({ callback, delay });
      window.clearInterval = (id) => cleared.push(id);
    },
  });
  const { internals } = page;
  const first = internals.invoke('plugin:app|name');
  const second = internals.invoke('plugin:app|version', { n: 2 });
  assert.equal(intervals.length, 1, 'one poll for all queued sends');
  assert.equal(intervals[0].delay, 50);

  intervals[0].callback();
  assert.deepEqual(page.requests, []);
  assert.deepEqual(cleared, []);

  Object.defineProperty(internals, 'ipc', { value: internals.ipcLeftOut });
  intervals[0].callback();
  assert.deepEqual(cleared, [1]);
  assert.deepEqual(page.commands(), [
    ['plugin:app|name', {}],
    ['plugin:app|version', { n: 2 }],
  ]);
  await assert.rejects(first);
  await assert.rejects(second);

  // Once ipc is there, sends go out at once.
  page.clear();
  await assert.rejects(internals.invoke('plugin:app|hide'));
  assert.equal(intervals.length, 1);
  assert.deepEqual(page.commands(), [['plugin:app|hide', {}]]);
});

test('convertFileSrc builds addresses per operating system', async () => {
  const cases = [
    ['linux', ['a/b c.txt', 'ipc'], 'ipc://localhost/a%2Fb%20c.txt'],
    ['linux', ['/tmp/x.png'], 'asset://localhost/%2Ftmp%2Fx.png'],
    ['macos', ['plugin:window|set_title', 'ipc'], 'ipc://localhost/plugin%3Awindow%7Cset_title'],
    ['windows', ['C:\\x y', 'asset'], 'http://asset.localhost/C%3A%5Cx%20y'],
    ['android', ['f', 'ipc'], 'http://ipc.localhost/f'],
  ];
  for (const [osName, args, expected] of cases) {
    const page = await openPage({ templates: { os_name: osName }, scripts: ['bridge_object', 'bridge_core'] });
    assert.equal(page.internals.convertFileSrc(...args), expected, `${osName} ${args}`);
  }
});

test('ipc drops messages for a pattern other than brownfield', async () => {
  const page = await openPage({ templates: { pattern: { pattern: 'isolation' } } });
  page.internals.invoke('plugin:app|name');
  await settle();
  assert.deepEqual(page.requests, []);
  assert.equal(page.console.error.length, 1);
});

test('the event dispatch function runs the handlers registered for the listener ids', async () => {
  const page = await openPage();
  const { internals, window } = page;
  const received = [];
  const handlerA = internals.transformCallback((event) => received.push(['a', { ...event }]));
  const handlerB = internals.transformCallback((event) => received.push(['b', { ...event }]));

  // Without a registry nothing happens.
  window.__internal_unstable_listeners_function_id__({ event: 'e', payload: 1 }, [1]);
  assert.deepEqual(received, []);

  window.__internal_unstable_listeners_object_id__ = {
    e: { 1: { target: { kind: 'Any' }, handlerId: handlerA }, 3: { target: { kind: 'Any' }, handlerId: handlerB } },
  };
  window.__internal_unstable_listeners_function_id__({ event: 'e', payload: 1 }, [3, 2, 1]);
  window.__internal_unstable_listeners_function_id__({ event: 'other', payload: 2 }, [1]);
  assert.deepEqual(received, [
    ['b', { event: 'e', payload: 1, id: 3 }],
    ['a', { event: 'e', payload: 1, id: 1 }],
  ]);
  assert.deepEqual(page.console.warn, []);
});

test('unregisterListener drops the handler callback and keeps the record', async () => {
  const page = await openPage();
  const { internals, window } = page;
  const unregister = window.__HOST_EVENT_PLUGIN_INTERNALS__.unregisterListener;
  assert.doesNotThrow(() => unregister('e', 1), 'no registry');

  const handlerId = internals.transformCallback(() => {});
  window.__internal_unstable_listeners_object_id__ = { e: { 1: { target: { kind: 'Any' }, handlerId } } };
  unregister('e', 1);
  assert.equal(internals.callbacks.has(handlerId), false);
  assert.ok(window.__internal_unstable_listeners_object_id__.e[1]);
  assert.doesNotThrow(() => unregister('unknown-event', 1));
  assert.throws(() => unregister('e', 2), window.TypeError);
});

test('print sends the web view print command and rejects with its refusal', async () => {
  const page = await openPage();
  await assert.rejects(page.window.print(), (reason) => reason === refusal('plugin:webview|print'));
  assert.deepEqual(page.commands(), [['plugin:webview|print', {}]]);
});

test('group scripts run in strict mode and keep their names to themselves', async () => {
  const groups = ['link_handler', 'path_constants', 'event_listeners', 'window_drag', 'webview_print'];
  for (const { name, source } of scriptSources().filter(({ name }) => groups.includes(name))) {
    assert.ok(source.startsWith("(function () { 'use strict';"), `${name} begins with 'use strict'`);
  }
  const page = await openPage();
  for (const name of ['dragRegionAttribute', 'openablePrefixes', 'openInShell', 'setup']) {
    assert.equal(name in page.window, false, `${name} stays private`);
  }
});

test('script texts embed cleanly into the binary', () => {
  for (const { name, source } of scriptSources()) {
    assert.doesNotMatch(source, /[^\x00-\x7f]/, `${name} is ASCII`);
    assert.ok(!source.includes(')js_"'), `${name} does not contain the raw-string delimiter`);
  }
});
