'use strict';

// The shell module of the page API.

const test = require('node:test');
const assert = require('node:assert/strict');
const { assertCommandTable, isChannel, openPage, refusal } = require('./support/page.js');

test('shell joins __HOST__ as a read-only, hidden, fixed property', async () => {
  const page = await openPage();
  const descriptor = Object.getOwnPropertyDescriptor(page.window.__HOST__, 'shell');
  assert.equal(descriptor.writable, false);
  assert.equal(descriptor.enumerable, false);
  assert.equal(descriptor.configurable, false);
  assert.deepEqual(Object.keys(descriptor.value).sort(), ['Child', 'Command', 'EventEmitter', 'open']);
  assert.equal(page.window.__HOST_PLUGIN_SHELL__, descriptor.value);
  assert.ok(Object.isFrozen(descriptor.value));
  assert.equal(Object.keys(page.window.__HOST__).includes('shell'), false);
});

test('without __HOST__ the shell script does nothing', async () => {
  const page = await openPage({ scripts: ['message_port', 'bridge_object', 'transport', 'metadata', 'bridge_core', 'shell_api'] });
  assert.equal(page.window.__HOST__, undefined);
  assert.equal(page.window.__HOST_PLUGIN_SHELL__, undefined);
  assert.deepEqual(page.errors, []);
});

test('shell functions send shell commands', async () => {
  const page = await openPage();
  const table = [
    ['open', (h) => h.shell.open('https://example.com'), [['plugin:shell|open', { path: 'https://example.com' }]]],
    ['open with', (h) => h.shell.open('/f.txt', 'gedit'), [['plugin:shell|open', { path: '/f.txt', with: 'gedit' }]]],
    [
      'Command.create.execute',
      (h) => h.shell.Command.create('ls', ['-l'], { cwd: '/' }).execute(),
      [['plugin:shell|execute', { program: 'ls', args: ['-l'], options: { cwd: '/' } }]],
    ],
    [
      'Command.create.execute single argument',
      (h) => h.shell.Command.create('echo', 'hi').execute(),
      [['plugin:shell|execute', { program: 'echo', args: ['hi'], options: {} }]],
    ],
    [
      'Command.sidecar.execute',
      (h) => h.shell.Command.sidecar('tool', [], { env: { A: '1' } }).execute(),
      [['plugin:shell|execute', { program: 'tool', args: [], options: { env: { A: '1' }, sidecar: true } }]],
    ],
    [
      'Command.spawn',
      (h) => new h.shell.Command('sh', ['-c', 'true']).spawn(),
      [['plugin:shell|spawn', { program: 'sh', args: ['-c', 'true'], options: {}, onEvent: isChannel }]],
    ],
    ['Child.write', (h) => new h.shell.Child(12).write('data'), [['plugin:shell|stdin_write', { pid: 12, buffer: 'data' }]]],
    ['Child.kill', (h) => new h.shell.Child(12).kill(), [['plugin:shell|kill', { cmd: 'killChild', pid: 12 }]]],
  ];
  await assertCommandTable(page, table);
});

test('execute and spawn freeze the arguments; sidecar changes the options given', async () => {
  const page = await openPage();
  const { Command } = page.host.shell;
  const options = { cwd: '/' };
  const command = Command.sidecar('tool', ['a'], options);
  assert.equal(command.options, options);
  assert.equal(options.sidecar, true);
  assert.equal(Object.isFrozen(command.args), false);
  await assert.rejects(command.execute(), (reason) => reason === refusal('plugin:shell|execute'));
  assert.ok(Object.isFrozen(command.args));

  const spawned = Command.create('x', ['b']);
  await assert.rejects(spawned.spawn(), (reason) => reason === refusal('plugin:shell|spawn'));
  assert.ok(Object.isFrozen(spawned.args));
  const channelId = Number(page.requests.at(-1).payload.onEvent.split(':')[1]);
  assert.ok(page.internals.callbacks.has(channelId), 'the spawn channel stays registered');
  assert.ok(spawned.stdout instanceof page.host.shell.EventEmitter);
  assert.notEqual(spawned.stdout, spawned.stderr);
});

test('spawn dispatches child events from its channel in order', async () => {
  const page = await openPage({ answer: (request) => (request.cmd === 'plugin:shell|spawn' ? { ok: 4321 } : undefined) });
  const { Command, Child } = page.host.shell;
  const command = Command.create('prog');
  const seen = [];
  command.stdout.on('data', (line) => seen.push(['stdout', line]));
  command.stderr.on('data', (line) => seen.push(['stderr', line]));
  command.on('close', (payload) => seen.push(['close', { ...payload }]));
  command.on('error', (message) => seen.push(['error', message]));

  const child = await command.spawn();
  assert.ok(child instanceof Child);
  assert.equal(child.pid, 4321);

  const channelId = Number(page.requests[0].payload.onEvent.split(':')[1]);
  const messages = [
    [1, { event: 'Stderr', payload: 'warn' }],
    [0, { event: 'Stdout', payload: 'out' }],
    [2, { event: 'Unknown', payload: 'ignored' }],
    [3, { event: 'Error', payload: 'failed' }],
    [4, { event: 'Terminated', payload: { code: 0, signal: null } }],
  ];
  for (const [index, message] of messages) {
    page.internals.runCallback(channelId, { index, message });
  }
  assert.deepEqual(seen, [
    ['stdout', 'out'],
    ['stderr', 'warn'],
    ['error', 'failed'],
    ['close', { code: 0, signal: null }],
  ]);
});

test('EventEmitter keeps ordered listener lists per event', async () => {
  const page = await openPage();
  const { EventEmitter } = page.host.shell;
  const emitter = new EventEmitter();
  const calls = [];
  const listener = (name) => (arg) => calls.push([name, arg]);
  const a = listener('a');
  const b = listener('b');

  assert.equal(Object.getPrototypeOf(emitter.eventListeners), null);
  for (const result of [
    emitter.on('e', a),
    emitter.addListener('e', b),
    emitter.once('e', listener('once')),
    emitter.prependListener('e', listener('first')),
    emitter.prependOnceListener('e', listener('first-once')),
  ]) {
    assert.equal(result, emitter, 'methods return the emitter');
  }
  assert.equal(emitter.listenerCount('e'), 5);
  assert.equal(emitter.emit('e', 1), true);
  assert.equal(emitter.emit('e', 2), true);
  assert.deepEqual(calls, [
    ['first-once', 1],
    ['first', 1],
    ['a', 1],
    ['b', 1],
    ['once', 1],
    ['first', 2],
    ['a', 2],
    ['b', 2],
  ]);

  calls.length = 0;
  emitter.on('e', a);
  assert.equal(emitter.off('e', a), emitter);
  assert.equal(emitter.listenerCount('e'), 2, 'off drops every entry of the listener');
  emitter.removeListener('e', b);
  assert.equal(emitter.listenerCount('e'), 1);
  emitter.off('e', emitter.eventListeners.e[0]);
  assert.equal(emitter.listenerCount('e'), 0);
  assert.equal(emitter.emit('e', 3), true, 'an emptied list still counts');
  assert.equal(emitter.emit('never', 3), false);
  assert.equal(emitter.listenerCount('never'), 0);
  assert.equal(emitter.off('never', a), emitter);
  assert.equal(emitter.emit('never'), false, 'off does not create a list');

  emitter.on('x', a).on('y', b);
  assert.equal(emitter.removeAllListeners('x'), emitter);
  assert.equal(emitter.emit('x'), false);
  assert.equal(emitter.listenerCount('y'), 1);
  emitter.removeAllListeners();
  assert.equal(emitter.emit('y'), false);
  assert.deepEqual(calls, []);
});

test('EventEmitter.emit walks the list as it was when emit began', async () => {
  const page = await openPage();
  const emitter = new page.host.shell.EventEmitter();
  const calls = [];
  const late = () => calls.push('late');
  const second = () => calls.push('second');
  emitter.on('e', () => {
    calls.push('first');
    emitter.off('e', second);
    emitter.on('e', late);
  });
  emitter.on('e', second);
  emitter.emit('e');
  assert.deepEqual(calls, ['first', 'second']);
  calls.length = 0;
  emitter.emit('e');
  assert.deepEqual(calls, ['first', 'late']);
});
