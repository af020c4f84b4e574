// Transport: `postMessage` of the bridge object. Sends one command message
// over the `ipc` scheme, or over the message port once the scheme has failed
// in this document. The invoke key lives only in this closure.
(function () {
  'use strict';

  const invokeKey = __TEMPLATE_invoke_key__;
  const osName = __TEMPLATE_os_name__;
  const channelFetchCommand = __TEMPLATE_channel_fetch_command__;
  const serializeKey = '__HOST_TO_IPC_KEY__';

  // Everything that handles the invoke key is taken here, before any page
  // script runs, and nothing the page can replace later is called with it:
  // `fetch`, `JSON.stringify` and the message port are kept as they are now;
  // the request's headers are an object literal (its properties are defined,
  // never set through a setter) that `fetch` reads itself; and the replacer's
  // checks, which a page can hook (`Symbol.hasInstance`, say), are never
  // handed the key's string or the object holding it. The objects that hold
  // the key, or lead to it, have no prototype: what `fetch` and
  // `JSON.stringify` look up on them and they lack (`toJSON`, `signal`,
  // `Symbol.iterator`...) would otherwise be found on `Object.prototype`,
  // where a page's getter would be called with the object.
  const fetchOriginal = window.fetch.bind(window);
  const HeadersOriginal = window.Headers;
  const stringify = JSON.stringify;
  const postToPort = window.ipc.postMessage;
  const documentToken = window.__HOST_DOCUMENT_TOKEN__;
  const OWN_HEADERS = ['content-type', 'host-callback', 'host-error', 'host-invoke-key'];

  let customProtocolIpcFailed = false;

  function bytesOf(buffer) {
    return Array.from(new Uint8Array(buffer));
  }

  function replacer(_key, value) {
    if (typeof value !== 'object' || value === null) {
      return value;
    }
    if (value instanceof Map) {
      return Object.fromEntries(value.entries());
    }
    if (value instanceof Uint8Array) {
      return Array.from(value);
    }
    if (value instanceof ArrayBuffer) {
      return bytesOf(value);
    }
    if (serializeKey in value) {
      return value[serializeKey]();
    }
    return value;
  }

  function encodePayload(payload) {
    if (payload instanceof ArrayBuffer || ArrayBuffer.isView(payload) || Array.isArray(payload)) {
      return { contentType: 'application/octet-stream', body: payload };
    }
    return { contentType: 'application/json', body: stringify(payload, replacer) };
  }

  function readReply(response) {
    const contentType = (response.headers.get('Content-Type') ?? '').split(',')[0];
    switch (contentType) {
      case 'application/json':
        return response.json();
      case 'text/plain':
        return response.text();
      default:
        return response.arrayBuffer();
    }
  }

  function sendOverScheme(message) {
    const { cmd, callback, error, payload, options } = message;
    const { contentType, body } = encodePayload(payload);
    // The page's own headers first, without any of ours; no key is in sight yet.
    const extra = [];
    for (const [name, value] of new HeadersOriginal(options?.headers ?? {})) {
      if (!OWN_HEADERS.includes(String(name).toLowerCase())) {
        extra.push([name, value]);
      }
    }
    const headers = {
      __proto__: null,
      ...Object.fromEntries(extra),
      'Content-Type': contentType,
      'Host-Callback': String(callback),
      'Host-Error': String(error),
      'Host-Invoke-Key': invokeKey,
    };

    const url = window.__HOST_INTERNALS__.convertFileSrc(cmd, 'ipc');
    fetchOriginal(url, { __proto__: null, method: 'POST', body, headers })
      .then(async (response) => {
        const target = response.headers.get('Host-Response') === 'ok' ? callback : error;
        return [target, await readReply(response)];
      })
      .then(
        ([target, data]) => {
          window.__HOST_INTERNALS__.runCallback(target, data);
        },
        (failure) => {
          console.warn('IPC custom protocol failed, Host will now use the postMessage interface instead', failure);
          customProtocolIpcFailed = true;
          sendMessage(message);
        },
      );
  }

  function sendOverPort(message) {
    const { cmd, callback, error, payload, options } = message;
    // The key is the last member, the callback ids and the document's token
    // just before it: the native side tells the page's own messages from a
    // flood by how the text ends, and can answer one it will not handle, in
    // this document alone, from its end alone.
    const sent = {
      __proto__: null,
      cmd,
      options: { ...options, customProtocolIpcBlocked: customProtocolIpcFailed },
      payload,
      callback,
      error,
      __HOST_DOCUMENT_TOKEN__: documentToken,
      __HOST_INVOKE_KEY__: invokeKey,
    };
    // The object holding the key is never handed to the replacer's checks.
    const text = stringify(sent, (key, value) => (value === sent ? value : replacer(key, value)));
    postToPort(text);
  }

  function sendMessage(message) {
    const useScheme = !customProtocolIpcFailed && (osName !== 'android' || message.cmd === channelFetchCommand);
    if (useScheme) {
      sendOverScheme(message);
    } else {
      sendOverPort(message);
    }
  }

  // The document's first message tells the native side its token, so that
  // what it runs for this document (a console error, an event) reaches this
  // document alone, whichever carrier the commands take.
  postToPort(stringify({ __proto__: null, __HOST_DOCUMENT_TOKEN__: documentToken, __HOST_INVOKE_KEY__: invokeKey }));

  Object.defineProperty(window.__HOST_INTERNALS__, 'postMessage', {
    value: sendMessage,
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
