'use strict';

// Loads the page scripts into a jsdom window exactly as the native side
// injects them (same template substitution, same wrapping, same order), with
// a fake native side behind both carriers that records every command and
// answers as this build's admission does.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM, VirtualConsole } = require('jsdom');

const root = path.resolve(__dirname, '..', '..', '..');
const manifestPath = path.join(root, 'src', 'page_scripts.json');

// The list of injected scripts the build embeds: same files, order, wrapping.
const manifest = JSON.parse(fs.readFileSync(manifestPath, 'utf8'));

const INVOKE_KEY = 'rQ9a+}vJ/#d&0x=Lb]e!';
const REQUEST_INIT_MEMBERS = ['body', 'cache', 'credentials', 'headers', 'integrity', 'keepalive', 'method', 'mode',
  'priority', 'redirect', 'referrer', 'referrerPolicy', 'signal', 'window'];
const CHANNEL_FETCH_COMMAND = 'plugin:__HOST_CHANNEL__|fetch';

const TEMPLATE_VALUES = Object.freeze({
  os_name: 'linux',
  invoke_key: INVOKE_KEY,
  channel_fetch_command: CHANNEL_FETCH_COMMAND,
  window_label: 'main',
  webview_label: 'main',
  pattern: { pattern: 'brownfield' },
  protocol_scheme: 'http',
  path_sep: '/',
  path_delimiter: ':',
});

function read(file) {
  return fs.readFileSync(file, 'utf8');
}

// A script's files, joined with a newline.
function manifestText(files) {
  return files.map((file) => read(path.join(path.dirname(manifestPath), file))).join('\n');
}

// Every script in injection order, as {name, source, filled} before
// substitution; `filled` marks the texts the native side fills in. Every
// group is registered and the global API is on, as in the program.
function scriptSources() {
  const { before, after } = manifest.group_scope;
  return manifest.scripts.map(({ name, files, templated, wrap }) => {
    assert.ok(['none', 'group_scope'].includes(wrap), `${name}: wrap ${wrap}`);
    const text = manifestText(files);
    return { name, source: wrap === 'group_scope' ? before + text + after : text, filled: templated };
  });
}

function substitute(text, values) {
  let result = text;
  for (const [name, value] of Object.entries(values)) {
    result = result.split(`__TEMPLATE_${name}__`).join(JSON.stringify(value));
  }
  assert.doesNotMatch(result, /__TEMPLATE_/, 'a template name the native side does not fill');
  return result;
}

const refusal = (cmd) => `Command ${cmd} not allowed by ACL`;

// What this build's admission answers: group commands are refused, the
// channel fetch finds no data, anything else is unknown.
function admissionAnswer(request) {
  if (request.cmd === CHANNEL_FETCH_COMMAND) {
    const id = request.headers['host-channel-id'];
    return { error: id !== undefined && /^\+?\d+$/.test(id) ? 'data not found' : 'missing channel id header' };
  }
  if (request.cmd.startsWith('plugin:')) {
    return { error: refusal(request.cmd) };
  }
  return { error: `Command ${request.cmd} not found` };
}

function rawBytes(body) {
  if (ArrayBuffer.isView(body)) {
    return Buffer.from(body.buffer, body.byteOffset, body.byteLength);
  }
  if (Object.prototype.toString.call(body) === '[object ArrayBuffer]') {
    return Buffer.from(body);
  }
  return Buffer.from(String(body));
}

function replyOverScheme(answer) {
  if ('response' in answer) {
    return answer.response;
  }
  if ('raw' in answer) {
    return new Response(Buffer.from(answer.raw), {
      headers: { 'Host-Response': 'ok', 'Content-Type': 'application/octet-stream' },
    });
  }
  const ok = 'ok' in answer;
  return new Response(JSON.stringify(ok ? answer.ok : answer.error), {
    headers: { 'Host-Response': ok ? 'ok' : 'error', 'Content-Type': 'application/json' },
  });
}

// Unhandled rejections of page promises are what the page would see in its
// console; record them on their page instead of failing the test run.
const openPages = new Set();
let routingRejections = false;

function routePageRejections() {
  if (routingRejections) {
    return;
  }
  routingRejections = true;
  const others = process.listeners('unhandledRejection');
  process.removeAllListeners('unhandledRejection');
  process.on('unhandledRejection', (reason, promise) => {
    for (const page of openPages) {
      if (promise instanceof page.window.Promise) {
        page.rejections.push(reason);
        return;
      }
    }
    if (others.length === 0) {
      throw reason;
    }
    for (const listener of others) {
      listener.call(process, reason, promise);
    }
  });
}

/**
 * Opens a page with the scripts injected.
 *
 * options.html, options.url, options.contentType: the document.
 * options.templates: template values replacing the defaults.
 * options.scripts: names of the scripts to inject (default: all, in order).
 * options.at: 'start' (document start, default) or 'end' (after loading).
 * options.prepare(window): runs before the scripts.
 * options.transform(name, text): changes a script text before it runs.
 * options.firstPageScript: code run right after the injected scripts, as the
 *   page's own first script would; its result is kept as page.firstScriptResult.
 * options.answer(request): the native answer, {ok}, {raw}, {error},
 *   {response} or {fail} (the scheme request fails); undefined falls back to
 *   admission.
 */
async function openPage(options = {}) {
  routePageRejections();
  const values = { ...TEMPLATE_VALUES, ...options.templates };
  const wanted = options.scripts;
  const sources = scriptSources();
  for (const name of wanted ?? []) {
    assert.ok(sources.some((source) => source.name === name), `no page script ${name}`);
  }
  const scripts = sources
    .filter(({ name }) => !wanted || wanted.includes(name))
    .map(({ name, source, filled }) => ({ name, text: filled ? substitute(source, values) : source }))
    .map(({ name, text }) => ({ name, text: options.transform ? options.transform(name, text) : text }));

  const virtualConsole = new VirtualConsole();
  const page = {
    requests: [],
    reports: [],
    scripts: [],
    console: { log: [], warn: [], error: [] },
    errors: [],
    rejections: [],
    window: undefined,
  };
  for (const level of Object.keys(page.console)) {
    virtualConsole.on(level, (...args) => page.console[level].push(args));
  }
  virtualConsole.on('jsdomError', (error) => page.errors.push(error));

  const answerFor = (request) => {
    if (request.key !== values.invoke_key) {
      return null;
    }
    return options.answer?.(request) ?? admissionAnswer(request);
  };

  const install = (window) => {
    page.window = window;
    window.fetch = async (url, init = {}) => {
      // Linux and macOS form, and the Windows and Android form.
      const prefix = ['ipc://localhost/', `${values.protocol_scheme}://ipc.localhost/`].find((candidate) =>
        url.startsWith(candidate),
      );
      if (!prefix) {
        throw new TypeError(`unexpected address ${url}`);
      }
      // The engine reads every member of the init dictionary, inherited ones included.
      for (const member of REQUEST_INIT_MEMBERS) {
        void init[member];
      }
      const headers = {};
      // A Headers object, pairs, or a plain record, as fetch itself takes them.
      const given = init.headers ?? {};
      const entries = typeof given[Symbol.iterator] === 'function' ? given : Object.entries(given);
      for (const [name, value] of entries) {
        headers[name.toLowerCase()] = value;
      }
      const contentType = headers['content-type'];
      const request = {
        carrier: 'scheme',
        url,
        method: init.method,
        cmd: decodeURIComponent(url.slice(prefix.length)),
        headers,
        contentType,
        body: init.body,
        payload: contentType === 'application/json' ? JSON.parse(init.body) : rawBytes(init.body),
        key: headers['host-invoke-key'],
        callback: Number(headers['host-callback']),
        error: Number(headers['host-error']),
      };
      page.requests.push(request);
      const answer = answerFor(request);
      if (answer === null) {
        return new Promise(() => {});
      }
      if ('fail' in answer) {
        throw answer.fail;
      }
      return replyOverScheme(answer);
    };

    window.webkit = {
      messageHandlers: {
        ipc: {
          postMessage(text) {
            if (typeof text !== 'string') {
              return;
            }
            const message = JSON.parse(text);
            if (!('cmd' in message) && '__HOST_DOCUMENT_TOKEN__' in message) {
              // The transport's report of the document's token, as the native side reads it.
              page.reports.push(message);
              return;
            }
            const request = {
              carrier: 'port',
              text,
              cmd: message.cmd,
              headers: Object.fromEntries(
                Object.entries(message.options?.headers ?? {}).map(([name, value]) => [name.toLowerCase(), value]),
              ),
              payload: message.payload,
              options: message.options,
              key: message.__HOST_INVOKE_KEY__,
              callback: message.callback,
              error: message.error,
            };
            page.requests.push(request);
            const answer = answerFor(request);
            if (answer === null) {
              return;
            }
            const [id, data] =
              'ok' in answer
                ? [request.callback, JSON.stringify(answer.ok)]
                : 'raw' in answer
                  ? [request.callback, JSON.stringify([...answer.raw])]
                  : [request.error, JSON.stringify(answer.error)];
            // As the native side answers: only in the document whose token the message carried.
            const token = JSON.stringify(message.__HOST_DOCUMENT_TOKEN__);
            const script = `if(window.__HOST_DOCUMENT_TOKEN__===${token}){window.__HOST_INTERNALS__.runCallback(${id}, ${data})\n}`;
            page.scripts.push(script);
            setImmediate(() => window.eval(script));
          },
        },
      },
    };

    options.prepare?.(window);
    if ((options.at ?? 'start') === 'start') {
      for (const script of scripts) {
        window.eval(script.text);
      }
      if (options.firstPageScript) {
        page.firstScriptResult = window.eval(options.firstPageScript);
      }
    }
  };

  const dom = new JSDOM(options.html ?? '<!doctype html><html><head></head><body></body></html>', {
    url: options.url ?? 'http://localhost:3001/desktop',
    contentType: options.contentType ?? 'text/html',
    runScripts: 'outside-only',
    virtualConsole,
    beforeParse: install,
  });
  openPages.add(page);

  if (dom.window.document.readyState !== 'complete') {
    await new Promise((resolve) => dom.window.addEventListener('load', resolve));
  }
  if (options.at === 'end') {
    for (const script of scripts) {
      dom.window.eval(script.text);
    }
  }

  page.dom = dom;
  page.host = dom.window.__HOST__;
  page.internals = dom.window.__HOST_INTERNALS__;
  page.commands = () => page.requests.map(({ cmd, payload }) => [cmd, payload]);
  page.clear = () => {
    page.requests.length = 0;
  };
  page.run = (code) => dom.window.eval(code);
  return page;
}

// Lets every pending answer reach the page.
async function settle(rounds = 10) {
  for (let round = 0; round < rounds; round += 1) {
    await new Promise((resolve) => setImmediate(resolve));
  }
}

// Matchers for values the page draws at random.
const isCallbackId = (value) => Number.isInteger(value) && value >= 0 && value <= 0xffffffff;
const isChannel = (value) => typeof value === 'string' && /^__CHANNEL__:\d+$/.test(value);

// Deep equality where an expected function is a predicate for that value.
function assertLike(actual, expected, where = 'value') {
  if (typeof expected === 'function') {
    assert.ok(expected(actual), `${where}: ${JSON.stringify(actual)} does not match ${expected.name}`);
    return;
  }
  if (typeof expected !== 'object' || expected === null) {
    assert.deepEqual(actual, expected, where);
    return;
  }
  assert.equal(typeof actual, 'object', `${where} is not an object`);
  assert.notEqual(actual, null, `${where} is null`);
  assert.equal(Array.isArray(actual), Array.isArray(expected), `${where}: array versus object`);
  assert.deepEqual(Object.keys(actual).sort(), Object.keys(expected).sort(), `${where}: keys`);
  for (const key of Object.keys(expected)) {
    assertLike(actual[key], expected[key], `${where}.${key}`);
  }
}

/**
 * Runs a table of [title, call(host, page), [[command, args], ...]]: each call
 * must send exactly those commands, in order, and reject with the refusal of
 * the last one.
 */
async function assertCommandTable(page, table) {
  for (const [title, call, expected] of table) {
    page.clear();
    const last = expected.at(-1)[0];
    await assert.rejects(
      Promise.resolve().then(() => call(page.host, page)),
      (reason) => reason === refusal(last),
      `${title} should reject with the refusal for ${last}`,
    );
    assert.equal(page.requests.length, expected.length, `${title}: number of commands`);
    expected.forEach(([cmd, args], index) => {
      assert.equal(page.requests[index].cmd, cmd, `${title}: command ${index}`);
      assertLike(page.requests[index].payload, args, `${title}: arguments of ${cmd}`);
    });
  }
}

module.exports = {
  CHANNEL_FETCH_COMMAND,
  INVOKE_KEY,
  TEMPLATE_VALUES,
  assertCommandTable,
  assertLike,
  isCallbackId,
  isChannel,
  manifest,
  openPage,
  refusal,
  root,
  scriptSources,
  settle,
};
