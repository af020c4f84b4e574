// Message port: the global `ipc`, whose only member hands a text to the
// native message handler named "ipc"; and the document's token.
(function () {
  'use strict';

  // The handler is taken before any page script runs: a page that replaces
  // it later never gets what the bridge posts (the invoke key among it).
  const handler = window.webkit.messageHandlers.ipc;
  const post = handler.postMessage.bind(handler);
  const port = Object.freeze({
    postMessage(message) {
      post(message);
    },
  });

  Object.defineProperty(window, 'ipc', { value: port });

  // A random token for this document alone, fixed before any page script
  // runs. The transport carries it with every port message, and every script
  // the native side runs for a document first compares it: an answer made for
  // a document that has gone never runs in the next one, whose token differs.
  // A page may read its own token; it cannot change it, nor learn another's.
  const bytes = window.crypto.getRandomValues(new Uint8Array(16));
  const token = Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
  Object.defineProperty(window, '__HOST_DOCUMENT_TOKEN__', { value: token });
})();
