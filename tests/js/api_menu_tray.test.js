'use strict';

// Global page API: menus and tray icons.

const test = require('node:test');
const assert = require('node:assert/strict');
const { assertCommandTable, isChannel, openPage, refusal } = require('./support/page.js');

const ITEM_CLASSES = [
  ['MenuItem', 'MenuItem'],
  ['CheckMenuItem', 'Check'],
  ['IconMenuItem', 'Icon'],
  ['PredefinedMenuItem', 'Predefined'],
  ['Submenu', 'Submenu'],
  ['Menu', 'Menu'],
];

// Methods and the classes that have them: [method, args, command, extra
// arguments, classes, sends the kind].
const ALL_BUT_MENU = ['MenuItem', 'CheckMenuItem', 'IconMenuItem', 'PredefinedMenuItem', 'Submenu'];
const ENABLED = ['MenuItem', 'CheckMenuItem', 'IconMenuItem', 'Submenu'];
const ACCELERATOR = ['MenuItem', 'CheckMenuItem', 'IconMenuItem'];
const CONTAINERS = ['Submenu', 'Menu'];

test('menu items send their commands with rid and kind', async () => {
  const page = await openPage();
  const { menu } = page.host;
  const kinds = Object.fromEntries(ITEM_CLASSES);
  const make = (h, name) => new h.menu[name](10, `${name}-id`);
  const existing = (h) => new h.menu.CheckMenuItem(20, 'c');
  const methods = [
    ['text', () => [], 'text', {}, ALL_BUT_MENU],
    ['setText', () => ['New'], 'set_text', { text: 'New' }, ALL_BUT_MENU],
    ['isEnabled', () => [], 'is_enabled', {}, ENABLED],
    ['setEnabled', () => [false], 'set_enabled', { enabled: false }, ENABLED],
    ['setAccelerator', () => ['Ctrl+N'], 'set_accelerator', { accelerator: 'Ctrl+N' }, ACCELERATOR],
    ['setIcon', (h) => [new h.image.Image(3)], 'set_icon', { icon: 3 }, ['IconMenuItem', 'Submenu']],
    ['append', (h) => [existing(h)], 'append', { items: [[20, 'Check']] }, CONTAINERS],
    ['prepend', (h) => [[existing(h), { text: 'plain' }]], 'prepend', { items: [[20, 'Check'], { text: 'plain' }] }, CONTAINERS],
    ['insert', (h) => [[existing(h)], 2], 'insert', { items: [[20, 'Check']], position: 2 }, CONTAINERS],
    ['remove', (h) => [existing(h)], 'remove', { item: [20, 'Check'] }, CONTAINERS],
    ['removeAt', () => [1], 'remove_at', { position: 1 }, CONTAINERS],
    ['items', () => [], 'items', {}, CONTAINERS],
    ['get', () => ['some-id'], 'get', { id: 'some-id' }, CONTAINERS],
    [
      'popup',
      (h) => [new h.dpi.LogicalPosition(1, 2), h.window.getCurrentWindow()],
      'popup',
      { window: 'main', at: { Logical: { x: 1, y: 2 } } },
      CONTAINERS,
    ],
  ];
  const table = [];
  for (const [method, args, command, extra, classes] of methods) {
    for (const name of classes) {
      table.push([
        `${name}.${method}`,
        (h) => make(h, name)[method](...args(h)),
        [[`plugin:menu|${command}`, { rid: 10, kind: kinds[name], ...extra }]],
      ]);
    }
  }
  table.push(
    ['Menu.popup without position or window', (h) => make(h, 'Menu').popup(), [['plugin:menu|popup', { rid: 10, kind: 'Menu', window: null, at: null }]]],
    ['CheckMenuItem.isChecked', (h) => make(h, 'CheckMenuItem').isChecked(), [['plugin:menu|is_checked', { rid: 10 }]]],
    ['CheckMenuItem.setChecked', (h) => make(h, 'CheckMenuItem').setChecked(true), [['plugin:menu|set_checked', { rid: 10, checked: true }]]],
    ['Submenu.setAsWindowsMenuForNSApp', (h) => make(h, 'Submenu').setAsWindowsMenuForNSApp(), [['plugin:menu|set_as_windows_menu_for_nsapp', { rid: 10 }]]],
    ['Submenu.setAsHelpMenuForNSApp', (h) => make(h, 'Submenu').setAsHelpMenuForNSApp(), [['plugin:menu|set_as_help_menu_for_nsapp', { rid: 10 }]]],
    ['Menu.setAsAppMenu', (h) => make(h, 'Menu').setAsAppMenu(), [['plugin:menu|set_as_app_menu', { rid: 10 }]]],
    ['Menu.setAsWindowMenu', (h) => make(h, 'Menu').setAsWindowMenu(h.window.getCurrentWindow()), [['plugin:menu|set_as_window_menu', { rid: 10, window: 'main' }]]],
    ['Menu.setAsWindowMenu none', (h) => make(h, 'Menu').setAsWindowMenu(), [['plugin:menu|set_as_window_menu', { rid: 10, window: null }]]],
    ['Menu.default', (h) => h.menu.Menu.default(), [['plugin:menu|create_default', {}]]],
    ['MenuItem.close', (h) => make(h, 'MenuItem').close(), [['plugin:resources|close', { rid: 10 }]]],
  );
  for (const [name, kind] of ITEM_CLASSES) {
    table.push([`${name}.new`, (h) => h.menu[name].new({ text: 't' }), [['plugin:menu|new', { kind, options: { text: 't' }, handler: isChannel }]]]);
  }
  await assertCommandTable(page, table);

  // Each class has exactly the methods its rows name.
  const covered = new Set(table.map(([title]) => title.split(' ')[0]));
  for (const [name] of ITEM_CLASSES) {
    for (const method of Object.getOwnPropertyNames(menu[name].prototype)) {
      if (method !== 'constructor') {
        assert.ok(covered.has(`${name}.${method}`), `${name}.${method} is in the table`);
      }
    }
  }
  assert.equal('text' in menu.Menu.prototype, false);
  assert.equal('isEnabled' in menu.PredefinedMenuItem.prototype, false);
  assert.equal('setAccelerator' in menu.Submenu.prototype, false);
});

test('menu creation moves actions onto channels and prepares items', async () => {
  const page = await openPage();
  const { menu, image } = page.host;
  const activations = [];
  const action = (name) => (id) => activations.push([name, id]);
  const existing = new menu.MenuItem(7, 'existing');
  const nested = { text: 'sub', action: action('sub'), items: [{ text: 'leaf', action: action('leaf') }] };
  const description = { text: 'described', action: action('described'), icon: new image.Image(4) };
  const options = {
    items: [existing, description, nested, { item: { About: { icon: new image.Image(5), name: 'n' } } }],
    action: action('menu'),
  };
  await assert.rejects(menu.Menu.new(options), (reason) => reason === refusal('plugin:menu|new'));

  const [request] = page.requests;
  const { payload } = request;
  assert.deepEqual(Object.keys(payload), ['kind', 'options', 'handler']);
  assert.equal(payload.kind, 'Menu');
  assert.ok(isChannel(payload.handler), 'the item itself gets a channel');
  const [first, second, third, fourth] = payload.options.items;
  assert.deepEqual(first, [7, 'MenuItem']);
  assert.deepEqual(Object.keys(second).sort(), ['handler', 'icon', 'text']);
  assert.ok(isChannel(second.handler));
  assert.notEqual(second.handler, payload.handler);
  assert.equal(second.icon, 4);
  // A description with items keeps its action (left out of the JSON); its
  // own items are prepared the same way.
  assert.deepEqual(Object.keys(third).sort(), ['items', 'text']);
  assert.ok(isChannel(third.items[0].handler));
  assert.deepEqual(fourth, { item: { About: { icon: 5, name: 'n' } } });

  // The options object is changed in place; the description was copied.
  assert.equal('action' in options, false);
  assert.deepEqual([...options.items[0]], [7, 'MenuItem']);
  assert.equal('action' in description, false);
  assert.equal(typeof nested.action, 'function');

  // Each channel calls its own action; they stay registered after the refusal.
  const activate = (reference, id) =>
    page.internals.runCallback(Number(reference.split(':')[1]), { index: 0, message: id });
  activate(payload.handler, 'm');
  activate(second.handler, 'd');
  activate(third.items[0].handler, 'l');
  assert.deepEqual(activations, [
    ['menu', 'm'],
    ['described', 'd'],
    ['leaf', 'l'],
  ]);
});

test('menu channels call the item actions; results become menu objects', async () => {
  const answers = {
    'plugin:menu|new': [30, 'made'],
    'plugin:menu|items': [
      [1, 'a', 'Submenu'],
      [2, 'b', 'Predefined'],
      [3, 'c', 'Check'],
      [4, 'd', 'Icon'],
      [5, 'e', 'MenuItem'],
      [6, 'f', 'Unknown'],
    ],
    'plugin:menu|get': null,
    'plugin:menu|remove_at': [9, 'removed', 'Check'],
    'plugin:menu|set_as_app_menu': [11, 'previous'],
    'plugin:menu|set_as_window_menu': null,
    'plugin:menu|create_default': [12, 'default'],
  };
  const page = await openPage({ answer: (request) => (request.cmd in answers ? { ok: answers[request.cmd] } : undefined) });
  const { menu } = page.host;

  const activations = [];
  const item = await menu.MenuItem.new({ text: 'x', action: (id) => activations.push(id) });
  assert.ok(item instanceof menu.MenuItem);
  assert.deepEqual([item.rid, item.id, item.kind], [30, 'made', 'MenuItem']);
  const handlerId = Number(page.requests[0].payload.handler.split(':')[1]);
  page.internals.runCallback(handlerId, { index: 0, message: 'made' });
  assert.deepEqual(activations, ['made']);

  const items = await new menu.Menu(1, 'm').items();
  assert.deepEqual(
    items.map((entry) => [entry.constructor.name, entry.rid, entry.id, entry.kind]),
    [
      ['Submenu', 1, 'a', 'Submenu'],
      ['PredefinedMenuItem', 2, 'b', 'Predefined'],
      ['CheckMenuItem', 3, 'c', 'Check'],
      ['IconMenuItem', 4, 'd', 'Icon'],
      ['MenuItem', 5, 'e', 'MenuItem'],
      ['MenuItem', 6, 'f', 'MenuItem'],
    ],
  );
  assert.equal(menu.itemFromKind([8, 'z', 'Check']).constructor, menu.CheckMenuItem);
  assert.equal(await new menu.Submenu(1, 's').get('nothing'), null);
  assert.ok((await new menu.Menu(1, 'm').removeAt(0)) instanceof menu.CheckMenuItem);
  const previous = await new menu.Menu(1, 'm').setAsAppMenu();
  assert.deepEqual([previous.constructor, previous.rid, previous.id], [menu.Menu, 11, 'previous']);
  assert.equal(await new menu.Menu(1, 'm').setAsWindowMenu(), null);
  assert.equal((await menu.Menu.default()).rid, 12);
});

test('tray icons send their commands', async () => {
  const page = await openPage();
  const icon = (h) => new h.tray.TrayIcon(6, 'tray-1');
  const table = [
    ['TrayIcon.getById', (h) => h.tray.TrayIcon.getById('tray-1'), [['plugin:tray|get_by_id', { id: 'tray-1' }]]],
    ['TrayIcon.removeById', (h) => h.tray.TrayIcon.removeById('tray-1'), [['plugin:tray|remove_by_id', { id: 'tray-1' }]]],
    ['TrayIcon.new', (h) => h.tray.TrayIcon.new(), [['plugin:tray|new', { options: {}, handler: isChannel }]]],
    [
      'TrayIcon.new with options',
      (h) => h.tray.TrayIcon.new({ menu: new h.menu.Menu(2, 'm'), icon: new h.image.Image(3), tooltip: 'tip', action: () => {} }),
      [['plugin:tray|new', { options: { menu: [2, 'Menu'], icon: 3, tooltip: 'tip' }, handler: isChannel }]],
    ],
    ['TrayIcon.setIcon', (h) => icon(h).setIcon(new h.image.Image(3)), [['plugin:tray|set_icon', { rid: 6, icon: 3 }]]],
    ['TrayIcon.setIcon none', (h) => icon(h).setIcon(), [['plugin:tray|set_icon', { rid: 6, icon: null }]]],
    ['TrayIcon.setMenu', (h) => icon(h).setMenu(new h.menu.Menu(2, 'm')), [['plugin:tray|set_menu', { rid: 6, menu: [2, 'Menu'] }]]],
    ['TrayIcon.setMenu none', (h) => icon(h).setMenu(null), [['plugin:tray|set_menu', { rid: 6, menu: null }]]],
    ['TrayIcon.setTooltip', (h) => icon(h).setTooltip('t'), [['plugin:tray|set_tooltip', { rid: 6, tooltip: 't' }]]],
    ['TrayIcon.setTitle', (h) => icon(h).setTitle('T'), [['plugin:tray|set_title', { rid: 6, title: 'T' }]]],
    ['TrayIcon.setVisible', (h) => icon(h).setVisible(false), [['plugin:tray|set_visible', { rid: 6, visible: false }]]],
    ['TrayIcon.setTempDirPath', (h) => icon(h).setTempDirPath('/tmp'), [['plugin:tray|set_temp_dir_path', { rid: 6, path: '/tmp' }]]],
    ['TrayIcon.setIconAsTemplate', (h) => icon(h).setIconAsTemplate(true), [['plugin:tray|set_icon_as_template', { rid: 6, asTemplate: true }]]],
    ['TrayIcon.setMenuOnLeftClick', (h) => icon(h).setMenuOnLeftClick(false), [['plugin:tray|set_show_menu_on_left_click', { rid: 6, onLeft: false }]]],
    ['TrayIcon.setShowMenuOnLeftClick', (h) => icon(h).setShowMenuOnLeftClick(true), [['plugin:tray|set_show_menu_on_left_click', { rid: 6, onLeft: true }]]],
    ['TrayIcon.close', (h) => icon(h).close(), [['plugin:resources|close', { rid: 6 }]]],
  ];
  await assertCommandTable(page, table);

  const covered = new Set(table.map(([title]) => title.split(' ')[0]));
  const { TrayIcon } = page.host.tray;
  for (const name of [...Object.getOwnPropertyNames(TrayIcon.prototype), ...Object.getOwnPropertyNames(TrayIcon)]) {
    if (!['constructor', 'length', 'name', 'prototype'].includes(name)) {
      assert.ok(covered.has(`TrayIcon.${name}`), `TrayIcon.${name} is in the table`);
    }
  }
});

test('tray events reach the action with physical positions and sizes', async () => {
  const page = await openPage({
    answer: (request) => {
      if (request.cmd === 'plugin:tray|new') {
        return { ok: [40, 'tray-9'] };
      }
      return request.cmd === 'plugin:tray|get_by_id' ? { ok: null } : undefined;
    },
  });
  const { tray, dpi } = page.host;
  const events = [];
  const trayIcon = await tray.TrayIcon.new({ action: (event) => events.push(event) });
  assert.ok(trayIcon instanceof tray.TrayIcon);
  assert.deepEqual([trayIcon.rid, trayIcon.id], [40, 'tray-9']);
  assert.equal(await tray.TrayIcon.getById('none'), null);

  const handlerId = Number(page.requests[0].payload.handler.split(':')[1]);
  page.internals.runCallback(handlerId, {
    index: 0,
    message: {
      type: 'Click',
      position: { x: 1, y: 2 },
      rect: { position: { Physical: { x: 3, y: 4 } }, size: { Physical: { width: 5, height: 6 } } },
    },
  });
  const [event] = events;
  assert.equal(event.type, 'Click');
  assert.ok(event.position instanceof dpi.PhysicalPosition);
  assert.ok(event.rect.position instanceof dpi.PhysicalPosition);
  assert.ok(event.rect.size instanceof dpi.PhysicalSize);
  assert.deepEqual(
    [event.position.x, event.rect.position.y, event.rect.size.width, event.rect.size.height],
    [1, 4, 5, 6],
  );
});
