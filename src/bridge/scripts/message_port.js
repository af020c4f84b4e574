// Message port: the global `ipc`, whose only member hands a text to the
// native message handler named "ipc".
(function () {
  'use strict';

  const port = Object.freeze({
    postMessage(message) {
      window.webkit.messageHandlers.ipc.postMessage(message);
    },
  });

  Object.defineProperty(window, 'ipc', { value: port });
})();
