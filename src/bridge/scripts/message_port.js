// Message port: the global `ipc`, whose only member hands a text to the
// native message handler named "ipc".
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
})();
