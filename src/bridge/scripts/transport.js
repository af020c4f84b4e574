// Transport: `postMessage` of the bridge object. Sends one command message
// over the `ipc` scheme, or over the message port once the scheme has failed
// in this document. The invoke key lives only in this closure.
(function () {
  'use strict';

  const invokeKey = __TEMPLATE_invoke_key__;
  const osName = __TEMPLATE_os_name__;
  const channelFetchCommand = __TEMPLATE_channel_fetch_command__;
  const serializeKey = '__HOST_TO_IPC_KEY__';

  // Taken before any page script runs, so that a page wrapping `fetch` or
  // `Headers` never sees the invoke key.
  const fetchOriginal = window.fetch.bind(window);
  const HeadersOriginal = window.Headers;

  let customProtocolIpcFailed = false;

  function bytesOf(buffer) {
    return Array.from(new Uint8Array(buffer));
  }

  function replacer(_key, value) {
    if (value instanceof Map) {
      return Object.fromEntries(value.entries());
    }
    if (value instanceof Uint8Array) {
      return Array.from(value);
    }
    if (value instanceof ArrayBuffer) {
      return bytesOf(value);
    }
    if (typeof value === 'object' && value !== null && serializeKey in value) {
      return value[serializeKey]();
    }
    return value;
  }

  function encodePayload(payload) {
    if (payload instanceof ArrayBuffer || ArrayBuffer.isView(payload) || Array.isArray(payload)) {
      return { contentType: 'application/octet-stream', body: payload };
    }
    return { contentType: 'application/json', body: JSON.stringify(payload, replacer) };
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
    const headers = new HeadersOriginal(options?.headers ?? {});
    headers.set('Content-Type', contentType);
    headers.set('Host-Callback', String(callback));
    headers.set('Host-Error', String(error));
    headers.set('Host-Invoke-Key', invokeKey);

    const url = window.__HOST_INTERNALS__.convertFileSrc(cmd, 'ipc');
    fetchOriginal(url, { method: 'POST', body, headers })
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
    const text = JSON.stringify(
      {
        cmd,
        callback,
        error,
        options: { ...options, customProtocolIpcBlocked: customProtocolIpcFailed },
        payload,
        __HOST_INVOKE_KEY__: invokeKey,
      },
      replacer,
    );
    window.ipc.postMessage(text);
  }

  function sendMessage(message) {
    const useScheme = !customProtocolIpcFailed && (osName !== 'android' || message.cmd === channelFetchCommand);
    if (useScheme) {
      sendOverScheme(message);
    } else {
      sendOverPort(message);
    }
  }

  Object.defineProperty(window.__HOST_INTERNALS__, 'postMessage', {
    value: sendMessage,
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
