'use strict';

// Global page API, second half: window, webview, webviewWindow, menu and tray.

const test = require('node:test');
const assert = require('node:assert/strict');
const { assertCommandTable, isCallbackId, isChannel, openPage, refusal, settle } = require('./support/page.js');

const listenTo = (event, kind, label = 'main') => [
  'plugin:event|listen',
  { event, target: { kind, label }, handler: isCallbackId },
];

test('Window methods send window commands with their shaped arguments', async () => {
  const page = await openPage();
  const current = (h) => h.window.getCurrentWindow();
  const plain = (method, command, ...args) => [
    `Window.${method}`,
    (h) => current(h)[method](...args),
    [[`plugin:window|${command}`, args.length ? { label: 'main', value: args[0] } : { label: 'main' }]],
  ];
  const shaped = (title, call, command, args) => [title, (h) => call(h, current(h)), [[`plugin:window|${command}`, args]]];
  const table = [
    // Queries and actions: the label only.
    ...[
      ['scaleFactor', 'scale_factor'],
      ['innerPosition', 'inner_position'],
      ['outerPosition', 'outer_position'],
      ['innerSize', 'inner_size'],
      ['outerSize', 'outer_size'],
      ['isFullscreen', 'is_fullscreen'],
      ['isMinimized', 'is_minimized'],
      ['isMaximized', 'is_maximized'],
      ['isFocused', 'is_focused'],
      ['isDecorated', 'is_decorated'],
      ['isResizable', 'is_resizable'],
      ['isMaximizable', 'is_maximizable'],
      ['isMinimizable', 'is_minimizable'],
      ['isClosable', 'is_closable'],
      ['isVisible', 'is_visible'],
      ['isEnabled', 'is_enabled'],
      ['isAlwaysOnTop', 'is_always_on_top'],
      ['title', 'title'],
      ['theme', 'theme'],
      ['center', 'center'],
      ['maximize', 'maximize'],
      ['unmaximize', 'unmaximize'],
      ['toggleMaximize', 'toggle_maximize'],
      ['minimize', 'minimize'],
      ['unminimize', 'unminimize'],
      ['show', 'show'],
      ['hide', 'hide'],
      ['close', 'close'],
      ['destroy', 'destroy'],
      ['setFocus', 'set_focus'],
      ['startDragging', 'start_dragging'],
    ].map(([method, command]) => plain(method, command)),
    // Setters: the label and the value unchanged.
    ...[
      ['setResizable', 'set_resizable', false],
      ['setEnabled', 'set_enabled', true],
      ['setMaximizable', 'set_maximizable', false],
      ['setMinimizable', 'set_minimizable', false],
      ['setClosable', 'set_closable', true],
      ['setTitle', 'set_title', 'x'],
      ['setDecorations', 'set_decorations', false],
      ['setShadow', 'set_shadow', true],
      ['setEffects', 'set_effects', { effects: ['mica'], state: 'active' }],
      ['setAlwaysOnTop', 'set_always_on_top', true],
      ['setAlwaysOnBottom', 'set_always_on_bottom', true],
      ['setContentProtected', 'set_content_protected', true],
      ['setFullscreen', 'set_fullscreen', true],
      ['setSimpleFullscreen', 'set_simple_fullscreen', false],
      ['setFocusable', 'set_focusable', false],
      ['setSkipTaskbar', 'set_skip_taskbar', true],
      ['setCursorGrab', 'set_cursor_grab', true],
      ['setCursorVisible', 'set_cursor_visible', false],
      ['setCursorIcon', 'set_cursor_icon', 'wait'],
      ['setIgnoreCursorEvents', 'set_ignore_cursor_events', true],
      ['startResizeDragging', 'start_resize_dragging', 'East'],
      ['setBadgeCount', 'set_badge_count', 3],
      ['setBadgeLabel', 'set_badge_label', 'new'],
      ['setProgressBar', 'set_progress_bar', { status: 'normal', progress: 50 }],
      ['setVisibleOnAllWorkspaces', 'set_visible_on_all_workspaces', true],
      ['setTitleBarStyle', 'set_title_bar_style', 'overlay'],
      ['setTheme', 'set_theme', 'dark'],
    ].map(([method, command, value]) => plain(method, command, value)),
    // Setters that shape their value.
    shaped('Window.setSize logical', (h, w) => w.setSize(new h.dpi.LogicalSize(1, 2)), 'set_size', {
      label: 'main',
      value: { Logical: { width: 1, height: 2 } },
    }),
    shaped('Window.setSize Size', (h, w) => w.setSize(new h.dpi.Size(new h.dpi.PhysicalSize(3, 4))), 'set_size', {
      label: 'main',
      value: { Physical: { width: 3, height: 4 } },
    }),
    shaped('Window.setMinSize', (h, w) => w.setMinSize(new h.dpi.PhysicalSize(5, 6)), 'set_min_size', {
      label: 'main',
      value: { Physical: { width: 5, height: 6 } },
    }),
    shaped('Window.setMinSize none', (h, w) => w.setMinSize(), 'set_min_size', { label: 'main', value: null }),
    shaped('Window.setMaxSize', (h, w) => w.setMaxSize(new h.dpi.LogicalSize(7, 8)), 'set_max_size', {
      label: 'main',
      value: { Logical: { width: 7, height: 8 } },
    }),
    shaped('Window.setMaxSize none', (h, w) => w.setMaxSize(null), 'set_max_size', { label: 'main', value: null }),
    shaped('Window.setPosition', (h, w) => w.setPosition(new h.dpi.LogicalPosition(1, 2)), 'set_position', {
      label: 'main',
      value: { Logical: { x: 1, y: 2 } },
    }),
    shaped(
      'Window.setPosition Position',
      (h, w) => w.setPosition(new h.dpi.Position(new h.dpi.PhysicalPosition(3, 4))),
      'set_position',
      { label: 'main', value: { Physical: { x: 3, y: 4 } } },
    ),
    shaped('Window.setCursorPosition', (h, w) => w.setCursorPosition(new h.dpi.PhysicalPosition(5, 6)), 'set_cursor_position', {
      label: 'main',
      value: { Physical: { x: 5, y: 6 } },
    }),
    shaped(
      'Window.setSizeConstraints',
      (h, w) => w.setSizeConstraints({ minWidth: 0, minHeight: 100, maxWidth: 800 }),
      'set_size_constraints',
      { label: 'main', value: { minWidth: null, minHeight: { Logical: 100 }, maxWidth: { Logical: 800 }, maxHeight: null } },
    ),
    shaped('Window.setIcon', (h, w) => w.setIcon(new h.image.Image(4)), 'set_icon', { label: 'main', value: 4 }),
    shaped('Window.setIcon path', (h, w) => w.setIcon('/i.png'), 'set_icon', { label: 'main', value: '/i.png' }),
    shaped('Window.setOverlayIcon', (h, w) => w.setOverlayIcon(new h.image.Image(4)), 'set_overlay_icon', { label: 'main', value: 4 }),
    shaped('Window.setOverlayIcon none', (h, w) => w.setOverlayIcon(), 'set_overlay_icon', { label: 'main' }),
    shaped('Window.requestUserAttention critical', (h, w) => w.requestUserAttention(1), 'request_user_attention', {
      label: 'main',
      value: { type: 'Critical' },
    }),
    shaped('Window.requestUserAttention other', (h, w) => w.requestUserAttention(2), 'request_user_attention', {
      label: 'main',
      value: { type: 'Informational' },
    }),
    shaped('Window.requestUserAttention none', (h, w) => w.requestUserAttention(), 'request_user_attention', {
      label: 'main',
      value: null,
    }),
    shaped('Window.clearEffects', (h, w) => w.clearEffects(), 'set_effects', { label: 'main', value: null }),
    shaped('Window.setBackgroundColor', (h, w) => w.setBackgroundColor([1, 2, 3]), 'set_background_color', { color: [1, 2, 3] }),
    // Events of other names go to the event group with this window as target.
    ['Window.listen', (h) => current(h).listen('custom', () => {}), [listenTo('custom', 'Window')]],
    ['Window.once', (h) => current(h).once('custom', () => {}), [listenTo('custom', 'Window')]],
    ['Window.emit', (h) => current(h).emit('custom', 1), [['plugin:event|emit', { event: 'custom', payload: 1 }]]],
    [
      'Window.emitTo',
      (h) => current(h).emitTo('other', 'custom', 1),
      [['plugin:event|emit_to', { target: { kind: 'AnyLabel', label: 'other' }, event: 'custom', payload: 1 }]],
    ],
    ['Window.onResized', (h) => current(h).onResized(() => {}), [listenTo('host://resize', 'Window')]],
    ['Window.onMoved', (h) => current(h).onMoved(() => {}), [listenTo('host://move', 'Window')]],
    ['Window.onCloseRequested', (h) => current(h).onCloseRequested(() => {}), [listenTo('host://close-requested', 'Window')]],
    ['Window.onFocusChanged', (h) => current(h).onFocusChanged(() => {}), [listenTo('host://focus', 'Window')]],
    ['Window.onScaleChanged', (h) => current(h).onScaleChanged(() => {}), [listenTo('host://scale-change', 'Window')]],
    ['Window.onThemeChanged', (h) => current(h).onThemeChanged(() => {}), [listenTo('host://theme-changed', 'Window')]],
    ['Window.onDragDropEvent', (h) => current(h).onDragDropEvent(() => {}), [listenTo('host://drag-enter', 'Window')]],
    // Module functions and statics.
    ['window.getAllWindows', (h) => h.window.getAllWindows(), [['plugin:window|get_all_windows', {}]]],
    ['Window.getAll', (h) => h.window.Window.getAll(), [['plugin:window|get_all_windows', {}]]],
    ['Window.getByLabel', (h) => h.window.Window.getByLabel('main'), [['plugin:window|get_all_windows', {}]]],
    ['Window.getFocusedWindow', (h) => h.window.Window.getFocusedWindow(), [['plugin:window|get_all_windows', {}]]],
    ['window.availableMonitors', (h) => h.window.availableMonitors(), [['plugin:window|available_monitors', {}]]],
    ['window.currentMonitor', (h) => h.window.currentMonitor(), [['plugin:window|current_monitor', {}]]],
    ['window.primaryMonitor', (h) => h.window.primaryMonitor(), [['plugin:window|primary_monitor', {}]]],
    ['window.monitorFromPoint', (h) => h.window.monitorFromPoint(10, 20), [['plugin:window|monitor_from_point', { x: 10, y: 20 }]]],
    ['window.cursorPosition', (h) => h.window.cursorPosition(), [['plugin:window|cursor_position', {}]]],
  ];
  await assertCommandTable(page, table);

  const covered = new Set(table.map(([title]) => title.split(' ')[0]));
  for (const name of Object.getOwnPropertyNames(page.host.window.Window.prototype)) {
    if (name !== 'constructor' && name !== '_handleHostEvent') {
      assert.ok(covered.has(`Window.${name}`), `Window.${name} is in the table`);
    }
  }
});

test('Webview and WebviewWindow methods send their commands', async () => {
  const page = await openPage();
  const webview = (h) => h.webview.getCurrentWebview();
  const both = (h) => h.webviewWindow.getCurrentWebviewWindow();
  const table = [
    ['Webview.position', (h) => webview(h).position(), [['plugin:webview|webview_position', { label: 'main' }]]],
    ['Webview.size', (h) => webview(h).size(), [['plugin:webview|webview_size', { label: 'main' }]]],
    ['Webview.close', (h) => webview(h).close(), [['plugin:webview|webview_close', { label: 'main' }]]],
    ['Webview.show', (h) => webview(h).show(), [['plugin:webview|webview_show', { label: 'main' }]]],
    ['Webview.hide', (h) => webview(h).hide(), [['plugin:webview|webview_hide', { label: 'main' }]]],
    ['Webview.setFocus', (h) => webview(h).setFocus(), [['plugin:webview|set_webview_focus', { label: 'main' }]]],
    [
      'Webview.setSize',
      (h) => webview(h).setSize(new h.dpi.LogicalSize(1, 2)),
      [['plugin:webview|set_webview_size', { label: 'main', value: { Logical: { width: 1, height: 2 } } }]],
    ],
    [
      'Webview.setPosition',
      (h) => webview(h).setPosition(new h.dpi.PhysicalPosition(1, 2)),
      [['plugin:webview|set_webview_position', { label: 'main', value: { Physical: { x: 1, y: 2 } } }]],
    ],
    ['Webview.setAutoResize', (h) => webview(h).setAutoResize(true), [['plugin:webview|set_webview_auto_resize', { label: 'main', value: true }]]],
    ['Webview.setZoom', (h) => webview(h).setZoom(1.5), [['plugin:webview|set_webview_zoom', { label: 'main', value: 1.5 }]]],
    ['Webview.reparent', (h) => webview(h).reparent('other'), [['plugin:webview|reparent', { label: 'main', window: 'other' }]]],
    [
      'Webview.reparent object',
      (h) => webview(h).reparent(new h.window.Window('w3', { skip: true })),
      [['plugin:webview|reparent', { label: 'main', window: 'w3' }]],
    ],
    ['Webview.clearAllBrowsingData', (h) => webview(h).clearAllBrowsingData(), [['plugin:webview|clear_all_browsing_data', {}]]],
    [
      'Webview.setBackgroundColor',
      (h) => webview(h).setBackgroundColor('#fff'),
      [['plugin:webview|set_webview_background_color', { color: '#fff' }]],
    ],
    ['Webview.listen', (h) => webview(h).listen('custom', () => {}), [listenTo('custom', 'Webview')]],
    ['Webview.once', (h) => webview(h).once('custom', () => {}), [listenTo('custom', 'Webview')]],
    ['Webview.emit', (h) => webview(h).emit('custom', 2), [['plugin:event|emit', { event: 'custom', payload: 2 }]]],
    [
      'Webview.emitTo',
      (h) => webview(h).emitTo({ kind: 'App' }, 'custom'),
      [['plugin:event|emit_to', { target: { kind: 'App' }, event: 'custom' }]],
    ],
    ['Webview.onDragDropEvent', (h) => webview(h).onDragDropEvent(() => {}), [listenTo('host://drag-enter', 'Webview')]],
    ['webview.getAllWebviews', (h) => h.webview.getAllWebviews(), [['plugin:webview|get_all_webviews', {}]]],
    ['Webview.getAll', (h) => h.webview.Webview.getAll(), [['plugin:webview|get_all_webviews', {}]]],
    ['Webview.getByLabel', (h) => h.webview.Webview.getByLabel('main'), [['plugin:webview|get_all_webviews', {}]]],
    // A window with its web view: window versions first, then web view ones.
    ['WebviewWindow.close', (h) => both(h).close(), [['plugin:window|close', { label: 'main' }]]],
    ['WebviewWindow.show', (h) => both(h).show(), [['plugin:window|show', { label: 'main' }]]],
    ['WebviewWindow.hide', (h) => both(h).hide(), [['plugin:window|hide', { label: 'main' }]]],
    ['WebviewWindow.setFocus', (h) => both(h).setFocus(), [['plugin:window|set_focus', { label: 'main' }]]],
    [
      'WebviewWindow.setSize',
      (h) => both(h).setSize(new h.dpi.LogicalSize(1, 2)),
      [['plugin:window|set_size', { label: 'main', value: { Logical: { width: 1, height: 2 } } }]],
    ],
    [
      'WebviewWindow.setPosition',
      (h) => both(h).setPosition(new h.dpi.LogicalPosition(1, 2)),
      [['plugin:window|set_position', { label: 'main', value: { Logical: { x: 1, y: 2 } } }]],
    ],
    ['WebviewWindow.emit', (h) => both(h).emit('custom'), [['plugin:event|emit', { event: 'custom' }]]],
    ['WebviewWindow.onDragDropEvent', (h) => both(h).onDragDropEvent(() => {}), [listenTo('host://drag-enter', 'WebviewWindow')]],
    ['WebviewWindow.size', (h) => both(h).size(), [['plugin:webview|webview_size', { label: 'main' }]]],
    ['WebviewWindow.position', (h) => both(h).position(), [['plugin:webview|webview_position', { label: 'main' }]]],
    ['WebviewWindow.setZoom', (h) => both(h).setZoom(2), [['plugin:webview|set_webview_zoom', { label: 'main', value: 2 }]]],
    [
      'WebviewWindow.setAutoResize',
      (h) => both(h).setAutoResize(false),
      [['plugin:webview|set_webview_auto_resize', { label: 'main', value: false }]],
    ],
    ['WebviewWindow.reparent', (h) => both(h).reparent('x'), [['plugin:webview|reparent', { label: 'main', window: 'x' }]]],
    ['WebviewWindow.clearAllBrowsingData', (h) => both(h).clearAllBrowsingData(), [['plugin:webview|clear_all_browsing_data', {}]]],
    ['WebviewWindow.listen', (h) => both(h).listen('custom', () => {}), [listenTo('custom', 'WebviewWindow')]],
    ['WebviewWindow.once', (h) => both(h).once('custom', () => {}), [listenTo('custom', 'WebviewWindow')]],
    [
      'WebviewWindow.setBackgroundColor',
      (h) => both(h).setBackgroundColor('#000'),
      [['plugin:window|set_background_color', { color: '#000' }]],
    ],
    ['webviewWindow.getAllWebviewWindows', (h) => h.webviewWindow.getAllWebviewWindows(), [['plugin:window|get_all_windows', {}]]],
    ['WebviewWindow.getAll', (h) => h.webviewWindow.WebviewWindow.getAll(), [['plugin:window|get_all_windows', {}]]],
    ['WebviewWindow.getByLabel', (h) => h.webviewWindow.WebviewWindow.getByLabel('main'), [['plugin:window|get_all_windows', {}]]],
  ];
  await assertCommandTable(page, table);

  const covered = new Set(table.map(([title]) => title.split(' ')[0]));
  for (const name of Object.getOwnPropertyNames(page.host.webview.Webview.prototype)) {
    if (name !== 'constructor' && name !== '_handleHostEvent') {
      assert.ok(covered.has(`Webview.${name}`), `Webview.${name} is in the table`);
    }
  }
});

test('WebviewWindow copies Window methods first, then Webview methods', async () => {
  const page = await openPage();
  const { Window } = page.host.window;
  const { Webview } = page.host.webview;
  const { WebviewWindow } = page.host.webviewWindow;
  const own = ['constructor', 'listen', 'once', 'setBackgroundColor'];
  assert.deepEqual(Object.getOwnPropertyNames(WebviewWindow.prototype).filter((name) => own.includes(name)).sort(), own.sort());
  for (const name of Object.getOwnPropertyNames(WebviewWindow.prototype)) {
    if (own.includes(name)) {
      continue;
    }
    const source = name in Window.prototype ? Window.prototype : Webview.prototype;
    assert.equal(WebviewWindow.prototype[name], source[name], name);
  }
  for (const name of [...Object.getOwnPropertyNames(Window.prototype), ...Object.getOwnPropertyNames(Webview.prototype)]) {
    assert.ok(name in WebviewWindow.prototype, `${name} is reachable`);
  }
  assert.equal(WebviewWindow.prototype.close, Window.prototype.close);
  assert.equal(WebviewWindow.prototype.size, Webview.prototype.size);
  assert.equal(Object.getOwnPropertyDescriptor(WebviewWindow.prototype, 'size').enumerable, false);
});

test('WebviewWindow.setBackgroundColor sets the web view colour once the window colour is set', async () => {
  const page = await openPage({
    answer: (request) => (request.cmd === 'plugin:window|set_background_color' ? { ok: null } : undefined),
  });
  await assert.rejects(
    page.host.webviewWindow.getCurrentWebviewWindow().setBackgroundColor('#123'),
    (reason) => reason === refusal('plugin:webview|set_webview_background_color'),
  );
  assert.deepEqual(page.commands(), [
    ['plugin:window|set_background_color', { color: '#123' }],
    ['plugin:webview|set_webview_background_color', { color: '#123' }],
  ]);
});

test('current window, web view and web view window need no command', async () => {
  const page = await openPage();
  const { window, webview, webviewWindow } = page.host;
  const currentWindow = window.getCurrentWindow();
  const currentWebview = webview.getCurrentWebview();
  assert.equal(currentWindow.label, 'main');
  assert.equal(window.Window.getCurrent().label, 'main');
  assert.equal(currentWebview.label, 'main');
  assert.equal(currentWebview.window.label, 'main');
  assert.equal(webview.Webview.getCurrent().label, 'main');
  assert.equal(webviewWindow.getCurrentWebviewWindow().label, 'main');
  assert.equal(webviewWindow.WebviewWindow.getCurrent().label, 'main');
  assert.equal(Object.getPrototypeOf(currentWindow.listeners), null);
  await settle();
  assert.deepEqual(page.requests, []);
});

test('a new window reports a refused create as a local host://error', async () => {
  const page = await openPage();
  const { Window } = page.host.window;
  const created = new Window('w2');
  const seen = [];
  const unlisten = await created.listen('host://error', (event) => seen.push({ ...event }));
  assert.equal(typeof unlisten, 'function');
  await settle();
  assert.deepEqual(seen, [{ event: 'host://error', id: -1, payload: refusal('plugin:window|create') }]);
  assert.deepEqual(page.commands(), [['plugin:window|create', { options: { label: 'w2' } }]]);
});

test('window-family constructors send their create commands with prepared options', async () => {
  const page = await openPage({ answer: (request) => (request.cmd.includes('create') ? { ok: null } : undefined) });
  const { Window } = page.host.window;
  const { Webview } = page.host.webview;
  const { WebviewWindow } = page.host.webviewWindow;
  const parent = new Window('p', { skip: true });
  const cases = [
    [() => new Window('a', { parent, title: 't' }), ['plugin:window|create', { options: { parent: 'p', title: 't', label: 'a' } }]],
    [() => new Window('b', { parent: 'p' }), ['plugin:window|create', { options: { parent: 'p', label: 'b' } }]],
    [() => new WebviewWindow('c', { parent, url: '/x' }), ['plugin:webview|create_webview_window', { options: { parent: 'p', url: '/x', label: 'c' } }]],
    [() => new Webview(parent, 'd', { x: 1, width: 2 }), ['plugin:webview|create_webview', { windowLabel: 'p', options: { x: 1, width: 2, label: 'd' } }]],
  ];
  for (const [make, expected] of cases) {
    page.clear();
    const made = make();
    const events = [];
    await made.listen('host://created', (event) => events.push({ ...event }));
    await made.once('host://error', (event) => events.push({ ...event }));
    await settle();
    assert.deepEqual(page.commands(), [expected]);
    assert.deepEqual(events, [{ event: 'host://created', id: -1, payload: undefined }]);
  }
});

test('local events stay on the object', async () => {
  const page = await openPage();
  const target = page.host.window.getCurrentWindow();
  const calls = [];
  const first = (event) => calls.push(['first', event.payload]);
  const second = (event) => calls.push(['second', event.payload]);
  const unlistenFirst = await target.listen('host://created', first);
  await target.once('host://created', second);
  await target.emit('host://created', 1);
  await target.emitTo('ignored-target', 'host://created', 2);
  assert.deepEqual(calls, [['first', 1], ['second', 1], ['first', 2], ['second', 2]], 'once is listen for local events');

  unlistenFirst();
  unlistenFirst();
  calls.length = 0;
  await target.emit('host://created', 3);
  assert.deepEqual(calls, [['second', 3]]);
  assert.equal(target._handleHostEvent('host://other', first), false);
  assert.equal(target._handleHostEvent('host://error', first), true);
  assert.deepEqual(page.requests, []);
});

test('answers become windows, positions, sizes and monitors', async () => {
  const monitor = {
    name: 'M',
    scaleFactor: 2,
    position: { x: 1, y: 2 },
    size: { width: 3, height: 4 },
    workArea: { position: { x: 5, y: 6 }, size: { width: 7, height: 8 } },
  };
  const focused = { main: false, second: true, third: true };
  const answers = {
    'plugin:window|get_all_windows': ['main', 'second', 'third'],
    'plugin:window|inner_size': { width: 10, height: 20 },
    'plugin:window|outer_position': { x: -1, y: 4 },
    'plugin:window|available_monitors': [monitor],
    'plugin:window|current_monitor': null,
    'plugin:window|primary_monitor': monitor,
    'plugin:window|cursor_position': { x: 9, y: 9 },
    'plugin:webview|get_all_webviews': [{ windowLabel: 'main', label: 'wv' }],
    'plugin:webview|webview_size': { width: 1, height: 1 },
  };
  const page = await openPage({
    answer: (request) => {
      if (request.cmd === 'plugin:window|is_focused') {
        return { ok: focused[request.payload.label] };
      }
      return request.cmd in answers ? { ok: answers[request.cmd] } : undefined;
    },
  });
  const { window: windowModule, webview, webviewWindow, dpi } = page.host;

  const all = await windowModule.getAllWindows();
  assert.deepEqual(all.map((w) => w.label), ['main', 'second', 'third']);
  assert.ok(all.every((w) => w instanceof windowModule.Window));
  assert.equal((await windowModule.Window.getByLabel('third')).label, 'third');
  assert.equal(await windowModule.Window.getByLabel('none'), null);

  page.clear();
  assert.equal((await windowModule.Window.getFocusedWindow()).label, 'second');
  assert.deepEqual(page.commands(), [
    ['plugin:window|get_all_windows', {}],
    ['plugin:window|is_focused', { label: 'main' }],
    ['plugin:window|is_focused', { label: 'second' }],
  ]);

  const current = windowModule.getCurrentWindow();
  const innerSize = await current.innerSize();
  assert.ok(innerSize instanceof dpi.PhysicalSize);
  assert.deepEqual([innerSize.width, innerSize.height], [10, 20]);
  const outerPosition = await current.outerPosition();
  assert.ok(outerPosition instanceof dpi.PhysicalPosition);
  assert.deepEqual([outerPosition.x, outerPosition.y], [-1, 4]);
  assert.ok((await windowModule.cursorPosition()) instanceof dpi.PhysicalPosition);

  const [converted] = await windowModule.availableMonitors();
  assert.equal(converted.name, 'M');
  assert.equal(converted.scaleFactor, 2);
  assert.ok(converted.position instanceof dpi.PhysicalPosition);
  assert.ok(converted.size instanceof dpi.PhysicalSize);
  assert.ok(converted.workArea.position instanceof dpi.PhysicalPosition);
  assert.ok(converted.workArea.size instanceof dpi.PhysicalSize);
  assert.deepEqual([converted.workArea.size.width, converted.workArea.size.height], [7, 8]);
  assert.equal(await windowModule.currentMonitor(), null);
  assert.equal((await windowModule.primaryMonitor()).position.x, 1);

  const [view] = await webview.getAllWebviews();
  assert.ok(view instanceof webview.Webview);
  assert.deepEqual([view.label, view.window.label], ['wv', 'main']);
  assert.ok(view.window instanceof windowModule.Window);
  assert.ok((await view.size()) instanceof dpi.PhysicalSize);

  const windows = await webviewWindow.getAllWebviewWindows();
  assert.ok(windows.every((w) => w instanceof webviewWindow.WebviewWindow));
  assert.equal((await webviewWindow.WebviewWindow.getByLabel('second')).label, 'second');
  assert.equal(await webviewWindow.WebviewWindow.getByLabel('none'), null);
  assert.ok(!page.requests.some(({ cmd }) => cmd.includes('create')), 'objects made from answers send no create');
});

test('event helpers convert payloads and stop their listeners in order', async () => {
  let nextEventId = 1;
  const page = await openPage({
    answer: (request) => {
      if (request.cmd === 'plugin:event|listen') {
        request.eventId = nextEventId++;
        return { ok: request.eventId };
      }
      return request.cmd === 'plugin:event|unlisten' ? { ok: null } : undefined;
    },
  });
  const { window: windowModule, dpi } = page.host;
  const current = windowModule.getCurrentWindow();
  const deliver = (listenRequest, payload) =>
    page.internals.runCallback(listenRequest.payload.handler, {
      event: listenRequest.payload.event,
      id: listenRequest.eventId,
      payload,
    });
  const unlistened = () => page.commands().map(([cmd, args]) => [cmd, args.event, args.eventId]);

  // Resized and moved: payloads become physical values.
  const seen = [];
  await current.onResized((event) => seen.push(event.payload));
  await current.onMoved((event) => seen.push(event.payload));
  deliver(page.requests[0], { width: 5, height: 6 });
  deliver(page.requests[1], { x: 7, y: 8 });
  assert.ok(seen[0] instanceof dpi.PhysicalSize);
  assert.deepEqual([seen[0].width, seen[0].height], [5, 6]);
  assert.ok(seen[1] instanceof dpi.PhysicalPosition);
  assert.deepEqual([seen[1].x, seen[1].y], [7, 8]);

  // Close requested: the window is destroyed unless the handler prevents it.
  page.clear();
  let prevent = false;
  await current.onCloseRequested((event) => {
    assert.ok(event instanceof windowModule.CloseRequestedEvent);
    assert.equal(event.event, 'host://close-requested');
    if (prevent) {
      event.preventDefault();
      assert.equal(event.isPreventDefault(), true);
    }
  });
  const closeListen = page.requests[0];
  page.clear();
  deliver(closeListen, null);
  await settle();
  assert.deepEqual(page.commands(), [['plugin:window|destroy', { label: 'main' }]]);
  page.clear();
  prevent = true;
  deliver(closeListen, null);
  await settle();
  assert.deepEqual(page.requests, []);

  // Focus: focus then blur; one function stops both, focus first.
  const focus = [];
  const stopFocus = await current.onFocusChanged((event) => focus.push(event.payload));
  const [focusListen, blurListen] = page.requests;
  assert.deepEqual([focusListen.payload.event, blurListen.payload.event], ['host://focus', 'host://blur']);
  deliver(focusListen, null);
  deliver(blurListen, null);
  assert.deepEqual(focus, [true, false]);
  page.clear();
  stopFocus();
  await settle();
  assert.deepEqual(unlistened(), [
    ['plugin:event|unlisten', 'host://focus', focusListen.eventId],
    ['plugin:event|unlisten', 'host://blur', blurListen.eventId],
  ]);

  // Drag and drop: four listens, one handler; stopped enter, drop, over, leave.
  page.clear();
  const drops = [];
  const stopDrops = await current.onDragDropEvent((event) => drops.push(event.payload));
  const listens = Object.fromEntries(page.requests.map((request) => [request.payload.event, request]));
  assert.deepEqual(Object.keys(listens), ['host://drag-enter', 'host://drag-over', 'host://drag-drop', 'host://drag-leave']);
  deliver(listens['host://drag-enter'], { paths: ['/a'], position: { x: 1, y: 2 } });
  deliver(listens['host://drag-over'], { position: { x: 3, y: 4 } });
  deliver(listens['host://drag-drop'], { paths: ['/a', '/b'], position: { x: 5, y: 6 } });
  deliver(listens['host://drag-leave'], null);
  assert.deepEqual(
    drops.map(({ type, paths, position }) => [type, paths, position && [position.type, position.x, position.y]]),
    [
      ['enter', ['/a'], ['Physical', 1, 2]],
      ['over', undefined, ['Physical', 3, 4]],
      ['drop', ['/a', '/b'], ['Physical', 5, 6]],
      ['leave', undefined, undefined],
    ],
  );
  page.clear();
  stopDrops();
  await settle();
  assert.deepEqual(
    unlistened().map(([, event]) => event),
    ['host://drag-enter', 'host://drag-drop', 'host://drag-over', 'host://drag-leave'],
  );
});
