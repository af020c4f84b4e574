// Core bundle: the security pattern, `ipc`, the callback registry, `invoke`
// and the global event dispatch function, all in one function scope.
(function () {
  'use strict';

  const osName = __TEMPLATE_os_name__;
  const protocolScheme = __TEMPLATE_protocol_scheme__;
  const internals = window.__HOST_INTERNALS__;

  function defineMember(name, value) {
    Object.defineProperty(internals, name, { value, writable: false, enumerable: false, configurable: false });
  }

  // Security pattern.
  function deepFreeze(value) {
    if (typeof value === 'object' && value !== null && !Object.isFrozen(value)) {
      Object.freeze(value);
      for (const key of Reflect.ownKeys(value)) {
        deepFreeze(value[key]);
      }
    }
    return value;
  }

  const pattern = deepFreeze(__TEMPLATE_pattern__);
  defineMember('__HOST_PATTERN__', pattern);

  // ipc: the only way page code reaches the transport.
  defineMember(
    'ipc',
    Object.freeze(function ipc(message) {
      if (pattern.pattern === 'brownfield') {
        internals.postMessage(message);
      } else {
        console.error(`the security pattern "${pattern.pattern}" is not supported; the message was dropped`);
      }
    }),
  );

  // Callback registry and helpers.
  const callbacks = new Map();

  function convertFileSrc(filePath, protocol = 'asset') {
    const path = encodeURIComponent(filePath);
    return osName === 'windows' || osName === 'android'
      ? `${protocolScheme}://${protocol}.localhost/${path}`
      : `${protocol}://localhost/${path}`;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function transformCallback(callback, once) {
    // Ids are random, so with many commands in flight two can meet: an id still in use is
    // drawn again, or the earlier callback would be overwritten and its command never settle.
    let id;
    do {
      id = window.crypto.getRandomValues(new Uint32Array(1))[0];
    } while (callbacks.has(id));
    callbacks.set(id, (data) => {
      if (once) {
        unregisterCallback(id);
      }
      return callback ? callback(data) : undefined;
    });
    return id;
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (callback) {
      callback(data);
    } else {
      console.warn(
        `Couldn't find callback id ${id}. The page may have been reloaded while the native side was still working on an asynchronous request.`,
      );
    }
  }

  // invoke: a command whose answer settles the returned promise.
  const queuedSends = [];

  function sendWhenIpcExists(send) {
    queuedSends.push(send);
    if (queuedSends.length > 1) {
      return;
    }
    const timer = setInterval(() => {
      if ('ipc' in internals) {
        clearInterval(timer);
        for (const queued of queuedSends.splice(0)) {
          queued();
        }
      }
    }, 50);
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((data) => {
        resolve(data);
        unregisterCallback(error);
      }, true);
      const error = transformCallback((data) => {
        reject(data);
        unregisterCallback(callback);
      }, true);

      const send = () => internals.ipc({ cmd, callback, error, payload, options });
      if ('ipc' in internals) {
        send();
      } else {
        sendWhenIpcExists(send);
      }
    });
  }

  defineMember('convertFileSrc', convertFileSrc);
  defineMember('transformCallback', transformCallback);
  defineMember('unregisterCallback', unregisterCallback);
  defineMember('runCallback', runCallback);
  defineMember('callbacks', callbacks);
  defineMember('invoke', invoke);

  // Event dispatch: the native side calls this with an event and the ids of
  // the listeners that page registered for it.
  window.__internal_unstable_listeners_function_id__ = function (eventData, ids) {
    const listeners = window.__internal_unstable_listeners_object_id__?.[eventData.event];
    if (!listeners) {
      return;
    }
    for (const id of ids) {
      const listener = listeners[id];
      if (listener) {
        eventData.id = id;
        runCallback(listener.handlerId, eventData);
      }
    }
  };
})();
