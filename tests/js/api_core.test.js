'use strict';

// Global page API, first half: the object itself and the modules core, app,
// image, event, path, dpi and mocks.

const test = require('node:test');
const assert = require('node:assert/strict');
const { assertCommandTable, isCallbackId, isChannel, openPage, refusal, settle } = require('./support/page.js');

const MODULES = [
  'app',
  'core',
  'dpi',
  'event',
  'image',
  'menu',
  'mocks',
  'path',
  'tray',
  'webview',
  'webviewWindow',
  'window',
];

test('__HOST__ holds twelve frozen modules without prototype', async () => {
  const page = await openPage();
  const { window } = page;
  assert.equal(window.__HOST_IIFE__, window.__HOST__);
  assert.deepEqual(Object.keys(window.__HOST__).sort(), MODULES);
  for (const name of MODULES) {
    const module = window.__HOST__[name];
    assert.equal(Object.getPrototypeOf(module), null, `${name} has no prototype`);
    assert.ok(Object.isFrozen(module), `${name} is frozen`);
  }
  // The global itself is an ordinary property page code may replace.
  const descriptor = Object.getOwnPropertyDescriptor(window, '__HOST__');
  assert.equal(descriptor.writable, true);
  assert.ok(Object.isExtensible(window.__HOST__));

  const enumerations = [
    ['app', 'BundleType', 6],
    ['event', 'HostEvent', 14],
    ['path', 'BaseDirectory', 46],
    ['window', 'Effect', 25],
    ['window', 'EffectState', 3],
    ['window', 'ProgressBarStatus', 5],
    ['window', 'UserAttentionType', 2],
    ['menu', 'NativeIcon', 56],
  ];
  for (const [module, name, size] of enumerations) {
    const getter = Object.getOwnPropertyDescriptor(window.__HOST__[module], name);
    assert.equal(typeof getter.get, 'function', `${name} is a getter`);
    assert.equal(getter.set, undefined, `${name} is read-only`);
    assert.equal(Object.keys(window.__HOST__[module][name]).length, size, `${name} size`);
  }
  const { app, event, path, window: windowModule, menu } = window.__HOST__;
  assert.deepEqual({ ...app.BundleType }, { Nsis: 'nsis', Msi: 'msi', Deb: 'deb', Rpm: 'rpm', AppImage: 'appimage', App: 'app' });
  assert.equal(path.BaseDirectory.Audio, 1);
  assert.equal(path.BaseDirectory.Resource, 11);
  assert.equal(path.BaseDirectory.Template, 23);
  assert.equal(path.BaseDirectory[23], 'Template');
  assert.equal(path.BaseDirectory[13], 'AppConfig');
  assert.equal(event.HostEvent.WINDOW_SCALE_FACTOR_CHANGED, 'host://scale-change');
  assert.equal(event.HostEvent.DRAG_LEAVE, 'host://drag-leave');
  assert.equal(windowModule.Effect.FullScreenUI, 'fullScreenUI');
  assert.equal(windowModule.Effect.HudWindow, 'hudWindow');
  assert.equal(windowModule.Effect.TabbedLight, 'tabbedLight');
  assert.deepEqual({ ...windowModule.UserAttentionType }, { Critical: 1, Informational: 2 });
  assert.equal(windowModule.EffectState.FollowsWindowActiveState, 'followsWindowActiveState');
  assert.ok(Object.entries(menu.NativeIcon).every(([key, value]) => key === value));
  assert.equal(menu.NativeIcon.IChatTheater, 'IChatTheater');
});

test('core, app, image, event and path send their commands with their arguments', async () => {
  const page = await openPage();
  const image = (host) => new host.image.Image(5);
  const table = [
    // core
    ['core.invoke', (h) => h.core.invoke('plugin:x|y', { a: 1 }), [['plugin:x|y', { a: 1 }]]],
    ['core.invoke without args', (h) => h.core.invoke('plugin:x|y'), [['plugin:x|y', {}]]],
    ['core.checkPermissions', (h) => h.core.checkPermissions('app'), [['plugin:app|check_permissions', {}]]],
    ['core.requestPermissions', (h) => h.core.requestPermissions('tray'), [['plugin:tray|request_permissions', {}]]],
    [
      'core.addPluginListener',
      (h) => h.core.addPluginListener('geo', 'moved', () => {}),
      [
        ['plugin:geo|register_listener', { event: 'moved', handler: isChannel }],
        ['plugin:geo|registerListener', { event: 'moved', handler: isChannel }],
      ],
    ],
    [
      'core.PluginListener.unregister',
      (h) => new h.core.PluginListener('geo', 'moved', 9).unregister(),
      [['plugin:geo|remove_listener', { event: 'moved', channelId: 9 }]],
    ],
    ['core.Resource.close', (h) => new h.core.Resource(3).close(), [['plugin:resources|close', { rid: 3 }]]],
    // app
    ['app.getName', (h) => h.app.getName(), [['plugin:app|name', {}]]],
    ['app.getVersion', (h) => h.app.getVersion(), [['plugin:app|version', {}]]],
    ['app.getHostVersion', (h) => h.app.getHostVersion(), [['plugin:app|host_version', {}]]],
    ['app.getIdentifier', (h) => h.app.getIdentifier(), [['plugin:app|identifier', {}]]],
    ['app.getBundleType', (h) => h.app.getBundleType(), [['plugin:app|bundle_type', {}]]],
    ['app.defaultWindowIcon', (h) => h.app.defaultWindowIcon(), [['plugin:app|default_window_icon', {}]]],
    ['app.fetchDataStoreIdentifiers', (h) => h.app.fetchDataStoreIdentifiers(), [['plugin:app|fetch_data_store_identifiers', {}]]],
    ['app.removeDataStore', (h) => h.app.removeDataStore('u-1'), [['plugin:app|remove_data_store', { uuid: 'u-1' }]]],
    ['app.show', (h) => h.app.show(), [['plugin:app|app_show', {}]]],
    ['app.hide', (h) => h.app.hide(), [['plugin:app|app_hide', {}]]],
    ['app.setTheme', (h) => h.app.setTheme('dark'), [['plugin:app|set_app_theme', { theme: 'dark' }]]],
    ['app.setDockVisibility', (h) => h.app.setDockVisibility(false), [['plugin:app|set_dock_visibility', { visible: false }]]],
    [
      'app.onBackButtonPress',
      (h) => h.app.onBackButtonPress(() => {}),
      [
        ['plugin:app|register_listener', { event: 'back-button', handler: isChannel }],
        ['plugin:app|registerListener', { event: 'back-button', handler: isChannel }],
      ],
    ],
    // image
    ['image.Image.new', (h) => h.image.Image.new([1, 2, 3, 4], 1, 1), [['plugin:image|new', { rgba: [1, 2, 3, 4], width: 1, height: 1 }]]],
    ['image.Image.new from an Image', (h) => h.image.Image.new(image(h), 2, 3), [['plugin:image|new', { rgba: 5, width: 2, height: 3 }]]],
    ['image.Image.fromBytes', (h) => h.image.Image.fromBytes([9]), [['plugin:image|from_bytes', { bytes: [9] }]]],
    ['image.Image.fromPath', (h) => h.image.Image.fromPath('/i.png'), [['plugin:image|from_path', { path: '/i.png' }]]],
    ['image.Image.rgba', (h) => image(h).rgba(), [['plugin:image|rgba', { rid: 5 }]]],
    ['image.Image.size', (h) => image(h).size(), [['plugin:image|size', { rid: 5 }]]],
    ['image.Image.close', (h) => image(h).close(), [['plugin:resources|close', { rid: 5 }]]],
    // event
    ['event.listen', (h) => h.event.listen('e', () => {}), [['plugin:event|listen', { event: 'e', target: { kind: 'Any' }, handler: isCallbackId }]]],
    [
      'event.listen with a label target',
      (h) => h.event.listen('e', () => {}, { target: 'main' }),
      [['plugin:event|listen', { event: 'e', target: { kind: 'AnyLabel', label: 'main' }, handler: isCallbackId }]],
    ],
    [
      'event.once with an object target',
      (h) => h.event.once('e', () => {}, { target: { kind: 'Window', label: 'w' } }),
      [['plugin:event|listen', { event: 'e', target: { kind: 'Window', label: 'w' }, handler: isCallbackId }]],
    ],
    ['event.emit', (h) => h.event.emit('e', { p: 1 }), [['plugin:event|emit', { event: 'e', payload: { p: 1 } }]]],
    [
      'event.emitTo',
      (h) => h.event.emitTo('main', 'e', 2),
      [['plugin:event|emit_to', { target: { kind: 'AnyLabel', label: 'main' }, event: 'e', payload: 2 }]],
    ],
    [
      'event.emitTo an object target',
      (h) => h.event.emitTo({ kind: 'App' }, 'e'),
      [['plugin:event|emit_to', { target: { kind: 'App' }, event: 'e' }]],
    ],
    // path
    ...[
      ['audioDir', 1],
      ['cacheDir', 2],
      ['configDir', 3],
      ['dataDir', 4],
      ['localDataDir', 5],
      ['documentDir', 6],
      ['downloadDir', 7],
      ['pictureDir', 8],
      ['publicDir', 9],
      ['videoDir', 10],
      ['resourceDir', 11],
      ['tempDir', 12],
      ['appConfigDir', 13],
      ['appDataDir', 14],
      ['appLocalDataDir', 15],
      ['appCacheDir', 16],
      ['appLogDir', 17],
      ['desktopDir', 18],
      ['executableDir', 19],
      ['fontDir', 20],
      ['homeDir', 21],
      ['runtimeDir', 22],
      ['templateDir', 23],
    ].map(([name, directory]) => [`path.${name}`, (h) => h.path[name](), [['plugin:path|resolve_directory', { directory }]]]),
    ['path.resolveResource', (h) => h.path.resolveResource('a.txt'), [['plugin:path|resolve_directory', { directory: 11, path: 'a.txt' }]]],
    ['path.basename', (h) => h.path.basename('/a/b.txt', '.txt'), [['plugin:path|basename', { path: '/a/b.txt', ext: '.txt' }]]],
    ['path.basename without ext', (h) => h.path.basename('/a/b.txt'), [['plugin:path|basename', { path: '/a/b.txt' }]]],
    ['path.dirname', (h) => h.path.dirname('/a/b'), [['plugin:path|dirname', { path: '/a/b' }]]],
    ['path.extname', (h) => h.path.extname('b.txt'), [['plugin:path|extname', { path: 'b.txt' }]]],
    ['path.isAbsolute', (h) => h.path.isAbsolute('/a'), [['plugin:path|is_absolute', { path: '/a' }]]],
    ['path.normalize', (h) => h.path.normalize('/a/../b'), [['plugin:path|normalize', { path: '/a/../b' }]]],
    ['path.join', (h) => h.path.join('a', 'b', 'c'), [['plugin:path|join', { paths: ['a', 'b', 'c'] }]]],
    ['path.resolve', (h) => h.path.resolve('a', '..'), [['plugin:path|resolve', { paths: ['a', '..'] }]]],
  ];
  await assertCommandTable(page, table);

  // Every function of these modules that sends a command is in the table.
  const covered = new Set(table.map(([title]) => title.split(' ')[0]));
  const noCommand = ['core.transformCallback', 'core.convertFileSrc', 'core.isHost', 'path.sep', 'path.delimiter', 'image.transformImage'];
  for (const module of ['core', 'app', 'event', 'path', 'image']) {
    for (const [name, member] of Object.entries(page.host[module])) {
      const title = `${module}.${name}`;
      if (typeof member === 'function' && !/^[A-Z]/.test(name) && !noCommand.includes(title)) {
        assert.ok(covered.has(title), `${title} is in the table`);
      }
    }
  }
});

test('answers become page objects', async () => {
  const answers = {
    'plugin:app|default_window_icon': 7,
    'plugin:image|new': 8,
    'plugin:image|from_path': 9,
    'plugin:image|rgba': [1, 2, 3],
    'plugin:geo|registerListener': null,
    'plugin:ok|register_listener': null,
  };
  const page = await openPage({
    answer: (request) => (request.cmd in answers ? { ok: answers[request.cmd] } : undefined),
  });
  const { app, image, core } = page.host;

  const icon = await app.defaultWindowIcon();
  assert.ok(icon instanceof image.Image);
  assert.equal(icon.rid, 7);
  answers['plugin:app|default_window_icon'] = null;
  assert.equal(await app.defaultWindowIcon(), null);
  assert.equal((await image.Image.new([0, 0, 0, 0], 1, 1)).rid, 8);
  assert.equal((await image.Image.fromPath('/p')).rid, 9);
  const rgba = await icon.rgba();
  assert.ok(rgba instanceof page.window.Uint8Array);
  assert.deepEqual([...rgba], [1, 2, 3]);

  // register_listener refused, registerListener answered: the second wins.
  page.clear();
  const fallback = await core.addPluginListener('geo', 'moved', () => {});
  assert.ok(fallback instanceof core.PluginListener);
  assert.deepEqual({ ...fallback }, { plugin: 'geo', event: 'moved', channelId: fallback.channelId });
  assert.equal(page.requests[1].payload.handler, `__CHANNEL__:${fallback.channelId}`);
  page.clear();
  await core.addPluginListener('ok', 'e', () => {});
  assert.deepEqual(page.requests.map(({ cmd }) => cmd), ['plugin:ok|register_listener']);
});

test('members that need no command work without one', async () => {
  const page = await openPage();
  const { core, path, image } = page.host;
  const calls = [];
  const id = core.transformCallback((data) => calls.push(data));
  page.internals.runCallback(id, 'a');
  page.internals.runCallback(id, 'b');
  assert.deepEqual(calls, ['a', 'b'], 'not once by default');
  const onceId = core.transformCallback((data) => calls.push(data), true);
  page.internals.runCallback(onceId, 'c');
  assert.equal(page.internals.callbacks.has(onceId), false);

  assert.equal(core.convertFileSrc('/a b'), 'asset://localhost/%2Fa%20b');
  assert.equal(core.convertFileSrc('x', 'ipc'), 'ipc://localhost/x');
  assert.equal(core.isHost(), true);
  assert.equal(core.SERIALIZE_TO_IPC_FN, '__HOST_TO_IPC_KEY__');
  assert.equal(path.sep(), '/');
  assert.equal(path.delimiter(), ':');

  const img = new image.Image(8);
  const bytes = [1, 2];
  const transformCases = [
    [null, null],
    [undefined, null],
    ['/icon.png', '/icon.png'],
    [img, 8],
    [bytes, bytes],
  ];
  for (const [value, expected] of transformCases) {
    assert.equal(image.transformImage(value), expected);
  }
  assert.deepEqual(page.requests, []);
});

test('a refused listen leaves its handler registered and never calls it', async () => {
  const page = await openPage();
  let called = false;
  await assert.rejects(
    page.host.event.listen('x', () => {
      called = true;
    }),
    (reason) => reason === refusal('plugin:event|listen'),
  );
  const handlerId = page.requests[0].payload.handler;
  assert.ok(page.internals.callbacks.has(handlerId), 'registered before sending, kept after the refusal');
  await settle();
  assert.equal(called, false);
});

test('listen resolves with an unlisten function; once unlistens on its first event', async () => {
  let nextEventId = 40;
  const page = await openPage({
    answer: (request) => {
      if (request.cmd === 'plugin:event|listen') {
        return { ok: nextEventId++ };
      }
      return request.cmd === 'plugin:event|unlisten' ? { ok: null } : undefined;
    },
  });
  const { host, internals, window } = page;
  const received = [];
  const unlisten = await host.event.listen('e', (event) => received.push(['listen', { ...event }]));
  await host.event.once('e', (event) => received.push(['once', { ...event }]));
  const [listenHandler, onceHandler] = page.requests.map((request) => request.payload.handler);
  // The native side keeps these records once listen succeeds.
  window.__internal_unstable_listeners_object_id__ = {
    e: { 40: { target: {}, handlerId: listenHandler }, 41: { target: {}, handlerId: onceHandler } },
  };

  page.clear();
  window.__internal_unstable_listeners_function_id__({ event: 'e', payload: 'p' }, [40, 41]);
  await settle();
  assert.deepEqual(
    received,
    [
      ['listen', { event: 'e', payload: 'p', id: 40 }],
      ['once', { event: 'e', payload: 'p', id: 41 }],
    ],
  );
  assert.deepEqual(page.commands(), [['plugin:event|unlisten', { event: 'e', eventId: 41 }]]);
  assert.equal(internals.callbacks.has(onceHandler), false);

  page.clear();
  await unlisten();
  assert.deepEqual(page.commands(), [['plugin:event|unlisten', { event: 'e', eventId: 40 }]]);
  assert.equal(internals.callbacks.has(listenHandler), false);
});

test('a Channel delivers messages in index order and unregisters at its end', async () => {
  const page = await openPage();
  const { core } = page.host;
  // [title, [index, message or 'end'], delivered, step after which the
  // callback is unregistered (null: it stays)].
  const cases = [
    ['in order', [[0, 'a'], [1, 'b'], [2, 'end']], ['a', 'b'], 2],
    ['1, 0, end 2', [[1, 'b'], [0, 'a'], [2, 'end']], ['a', 'b'], 2],
    ['0, end 1', [[0, 'a'], [1, 'end']], ['a'], 1],
    ['end first', [[2, 'end'], [1, 'b'], [0, 'a']], ['a', 'b'], 2],
    ['end only', [[0, 'end']], [], 0],
    ['a gap holds later messages back', [[0, 'a'], [2, 'c'], [3, 'end']], ['a'], null],
    ['a passed index is kept back for good', [[0, 'a'], [0, 'again'], [1, 'b']], ['a', 'b'], null],
  ];
  for (const [title, messages, expected, unregisteredAt] of cases) {
    const delivered = [];
    const channel = new core.Channel((message) => delivered.push(message));
    messages.forEach(([index, message], step) => {
      page.internals.runCallback(channel.id, message === 'end' ? { index, end: true } : { index, message });
      const registered = unregisteredAt === null || step < unregisteredAt;
      assert.equal(page.internals.callbacks.has(channel.id), registered, `${title}: registered after step ${step}`);
    });
    assert.deepEqual(delivered, expected, title);
  }

  // The handler can be read and replaced; the reference form goes on the wire.
  const channel = new core.Channel();
  const later = [];
  assert.equal(typeof channel.onmessage, 'function');
  channel.onmessage = (message) => later.push(message);
  page.internals.runCallback(channel.id, { index: 0, message: 'x' });
  assert.deepEqual(later, ['x']);
  assert.equal(channel.toJSON(), `__CHANNEL__:${channel.id}`);
  assert.equal(channel[core.SERIALIZE_TO_IPC_FN](), `__CHANNEL__:${channel.id}`);
  assert.equal(page.run('JSON.stringify({ c: new __HOST__.core.Channel() })').startsWith('{"c":"__CHANNEL__:'), true);
});

test('private state is reachable only through the owning class', async () => {
  const page = await openPage();
  const { core, menu } = page.host;
  const accessor = (prototype, name) => Object.getOwnPropertyDescriptor(prototype, name).get;
  const MenuBase = Object.getPrototypeOf(menu.MenuItem.prototype);
  const cases = [
    [accessor(core.Channel.prototype, 'onmessage'), new core.Resource(1)],
    [accessor(core.Resource.prototype, 'rid'), new core.Channel()],
    [accessor(MenuBase, 'id'), new core.Resource(1)],
    [accessor(MenuBase, 'kind'), { kind: 'MenuItem' }],
  ];
  for (const [get, other] of cases) {
    assert.throws(() => get.call(other), page.window.TypeError);
  }
  assert.equal(new core.Resource(4).rid, 4);
  assert.deepEqual(Object.keys(new core.Resource(4)), []);
});

test('dpi values: three constructor forms, conversions and wire forms', async () => {
  const page = await openPage();
  const { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition, Size, Position } = page.host.dpi;
  const fields = (value) => JSON.parse(JSON.stringify({ ...value }));
  const cases = [
    [new LogicalSize(1, 2), { type: 'Logical', width: 1, height: 2 }],
    [new LogicalSize({ width: 3, height: 4 }), { type: 'Logical', width: 3, height: 4 }],
    [new LogicalSize({ Logical: { width: 5, height: 6 } }), { type: 'Logical', width: 5, height: 6 }],
    [new LogicalSize({ Physical: { width: 5, height: 6 }, width: 7, height: 8 }), { type: 'Logical', width: 7, height: 8 }],
    [new PhysicalSize({ Physical: { width: 9, height: 10 } }), { type: 'Physical', width: 9, height: 10 }],
    [new LogicalPosition({ x: 1, y: 2 }), { type: 'Logical', x: 1, y: 2 }],
    [new PhysicalPosition({ Physical: { x: 3, y: 4 } }), { type: 'Physical', x: 3, y: 4 }],
    [new PhysicalPosition(5, 6), { type: 'Physical', x: 5, y: 6 }],
  ];
  for (const [value, expected] of cases) {
    assert.deepEqual(fields(value), expected);
  }

  assert.deepEqual(fields(new LogicalSize(10, 20).toPhysical(2)), { type: 'Physical', width: 20, height: 40 });
  assert.deepEqual(fields(new PhysicalSize(10, 20).toLogical(2)), { type: 'Logical', width: 5, height: 10 });
  assert.deepEqual(fields(new LogicalPosition(1, 2).toPhysical(3)), { type: 'Physical', x: 3, y: 6 });
  assert.deepEqual(fields(new PhysicalPosition(3, 6).toLogical(3)), { type: 'Logical', x: 1, y: 2 });

  const logical = new LogicalSize(1, 2);
  const size = new Size(logical);
  assert.equal(size.toLogical(2), logical);
  assert.deepEqual(fields(size.toPhysical(2)), { type: 'Physical', width: 2, height: 4 });
  const physicalPosition = new PhysicalPosition(4, 8);
  const position = new Position(physicalPosition);
  assert.equal(position.toPhysical(2), physicalPosition);
  assert.deepEqual(fields(position.toLogical(2)), { type: 'Logical', x: 2, y: 4 });

  const wire = (value) => page.run(`JSON.stringify`)(value);
  assert.equal(wire(new LogicalSize(1, 2)), '{"width":1,"height":2}');
  assert.equal(wire(new PhysicalPosition(1, 2)), '{"x":1,"y":2}');
  assert.equal(wire(new Size(new PhysicalSize(1, 2))), '{"Physical":{"width":1,"height":2}}');
  assert.equal(wire(new Position(new LogicalPosition(1, 2))), '{"Logical":{"x":1,"y":2}}');
  assert.deepEqual(page.requests, []);
});

test('every mock throws a TypeError at once and changes nothing in the host', async () => {
  const page = await openPage();
  const { mocks } = page.host;
  const { window, internals } = page;
  const before = {
    internals,
    eventInternals: window.__HOST_EVENT_PLUGIN_INTERNALS__,
    invoke: internals.invoke,
    convertFileSrc: internals.convertFileSrc,
    metadata: internals.metadata,
  };
  const calls = [
    () => mocks.mockIPC(() => 'mocked'),
    () => mocks.mockWindows('other'),
    () => mocks.mockConvertFileSrc('windows'),
    () => mocks.clearMocks(),
  ];
  for (const call of calls) {
    assert.throws(call, window.TypeError);
  }
  assert.deepEqual(
    {
      internals: window.__HOST_INTERNALS__,
      eventInternals: window.__HOST_EVENT_PLUGIN_INTERNALS__,
      invoke: internals.invoke,
      convertFileSrc: internals.convertFileSrc,
      metadata: internals.metadata,
    },
    before,
  );
  assert.equal(typeof window.__HOST_EVENT_PLUGIN_INTERNALS__.unregisterListener, 'function');
});

test('outside the host the mocks stand in for the bridge', async () => {
  const page = await openPage({ scripts: ['global_api'] });
  const { mocks, core, event, window: windowModule } = page.host;
  const seen = [];
  mocks.mockIPC((cmd, args) => {
    seen.push([cmd, args]);
    return `answer to ${cmd}`;
  }, { shouldMockEvents: true });
  assert.equal(await core.invoke('plugin:app|name', { a: 1 }), 'answer to plugin:app|name');
  assert.deepEqual(seen, [['plugin:app|name', { a: 1 }]]);

  const events = [];
  const unlisten = await event.listen('ping', (e) => events.push({ ...e }));
  await event.emit('ping', 7);
  await unlisten();
  await event.emit('ping', 8);
  assert.deepEqual(events, [{ event: 'ping', id: 1, payload: 7 }]);
  assert.equal(seen.length, 1, 'event commands are answered by the mock');

  mocks.mockWindows('secondary');
  assert.equal(windowModule.getCurrentWindow().label, 'secondary');
  mocks.mockConvertFileSrc('windows');
  assert.equal(core.convertFileSrc('a b'), 'http://asset.localhost/a%20b');

  mocks.clearMocks();
  assert.equal(page.window.__HOST_INTERNALS__.invoke, undefined);
  assert.equal(page.window.__HOST_INTERNALS__.metadata, undefined);
  assert.deepEqual(page.requests, []);
});
