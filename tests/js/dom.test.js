'use strict';

// Scripts that act on the document: drag regions and the Link Handler.

const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, refusal, settle } = require('./support/page.js');

test('drag regions start a drag on a press and toggle maximize on a double press', async () => {
  const page = await openPage({
    html: `<!doctype html><body>
      <div id="region" data-host-drag-region><span id="child">x</span></div>
      <div id="empty" data-host-drag-region=""></div>
      <div id="named" data-host-drag-region="bar"></div>
      <div id="off" data-host-drag-region="false"></div>
      <div id="plain"></div>
    </body>`,
  });
  const { window } = page;
  let laterListenerCalls = 0;
  window.document.addEventListener('mousedown', () => {
    laterListenerCalls += 1;
  });

  const cases = [
    ['#region', 0, 1, 'plugin:window|start_dragging'],
    ['#region', 0, 2, 'plugin:window|internal_toggle_maximize'],
    ['#empty', 0, 1, 'plugin:window|start_dragging'],
    ['#named', 0, 2, 'plugin:window|internal_toggle_maximize'],
    ['#region', 0, 3, null],
    ['#region', 0, 0, null],
    ['#region', 2, 1, null],
    ['#region', 1, 2, null],
    ['#off', 0, 1, null],
    ['#plain', 0, 1, null],
    ['#child', 0, 1, null],
  ];
  for (const [selector, button, detail, command] of cases) {
    page.clear();
    laterListenerCalls = 0;
    const title = `${selector} button ${button} clicks ${detail}`;
    const event = new window.MouseEvent('mousedown', { bubbles: true, cancelable: true, button, detail });
    window.document.querySelector(selector).dispatchEvent(event);
    await settle();
    assert.deepEqual(page.commands(), command ? [[command, {}]] : [], title);
    assert.equal(event.defaultPrevented, command !== null, `${title}: default action`);
    assert.equal(laterListenerCalls, command ? 0 : 1, `${title}: propagation`);
  }
  // No mouse-up logic on this platform.
  page.clear();
  window.document
    .querySelector('#region')
    .dispatchEvent(new window.MouseEvent('mouseup', { bubbles: true, cancelable: true, button: 0, detail: 2 }));
  await settle();
  assert.deepEqual(page.requests, []);

  // Every attempt leaves an unobserved rejection with the refusal.
  assert.deepEqual(page.rejections, [
    refusal('plugin:window|start_dragging'),
    refusal('plugin:window|internal_toggle_maximize'),
    refusal('plugin:window|start_dragging'),
    refusal('plugin:window|internal_toggle_maximize'),
  ]);
});

const LINKS = `<!doctype html><body>
  <a id="https" href="https://example.com/a" target="_blank">a</a>
  <a id="http" href="http://example.com/" target="_blank">a</a>
  <a id="mailto" href="mailto:someone@example.com" target="_blank">a</a>
  <a id="tel" href="tel:+100" target="_blank">a</a>
  <a id="relative" href="/elsewhere" target="_blank">a</a>
  <a id="wrapped" href="https://example.com/w" target="_blank"><span><b id="inside">x</b></span></a>
  <a id="no-target" href="https://example.com/">a</a>
  <a id="self" href="https://example.com/" target="_self">a</a>
  <a id="upper" href="https://example.com/" target="_BLANK">a</a>
  <a id="file" href="file:///etc/hosts" target="_blank">a</a>
  <a id="ftp" href="ftp://example.com/" target="_blank">a</a>
  <a id="no-href" target="_blank">a</a>
  <a id="outer" href="https://example.com/outer" target="_blank"></a>
  <p id="text">not a link</p>
</body>`;

// Clicks each element and reports which commands went out and whether the
// click's default action was cancelled.
async function clickThrough(page, cases) {
  const { window } = page;
  // The parser never nests links; page code can.
  const outer = window.document.getElementById('outer');
  if (outer && !outer.firstChild) {
    outer.innerHTML = '<span></span>';
    const inner = window.document.createElement('a');
    inner.href = 'https://example.com/inner';
    inner.innerHTML = '<i id="inner-text">x</i>';
    outer.firstChild.append(inner);
  }
  for (const [id, path] of cases) {
    page.clear();
    const event = new window.MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
    window.document.getElementById(id).dispatchEvent(event);
    await settle();
    assert.deepEqual(page.commands(), path ? [['plugin:shell|open', { path }]] : [], `#${id}`);
    assert.equal(event.defaultPrevented, path !== null, `#${id}: default action`);
  }
}

const LINK_CASES = [
  ['https', 'https://example.com/a'],
  ['http', 'http://example.com/'],
  ['mailto', 'mailto:someone@example.com'],
  ['tel', 'tel:+100'],
  ['relative', 'http://localhost:3001/elsewhere'],
  ['inside', 'https://example.com/w'],
  ['no-target', null],
  ['self', null],
  ['upper', null],
  ['file', null],
  ['ftp', null],
  ['no-href', null],
  ['inner-text', null],
  ['text', null],
];

test('the Link Handler hands _blank links to the shell group and cancels the click', async () => {
  const page = await openPage({ html: LINKS });
  await clickThrough(page, LINK_CASES);
  assert.equal(page.rejections.length, 6);
  assert.ok(page.rejections.every((reason) => reason === refusal('plugin:shell|open')));
});

test('the Link Handler also works when injected after the document has loaded', async () => {
  const page = await openPage({ html: LINKS, at: 'end' });
  await clickThrough(page, [LINK_CASES[0], LINK_CASES[6]]);
});

test('a page without a body when the Link Handler sets up gets no listener', async () => {
  const page = await openPage({
    contentType: 'application/xhtml+xml',
    html: '<html xmlns="http://www.w3.org/1999/xhtml"><head></head></html>',
  });
  const { document } = page.window;
  assert.equal(document.querySelector('body'), null);
  const body = document.createElementNS('http://www.w3.org/1999/xhtml', 'body');
  body.innerHTML = '<a id="https" href="https://example.com/a" target="_blank">a</a>';
  document.documentElement.append(body);
  await clickThrough(page, [['https', null]]);
});
