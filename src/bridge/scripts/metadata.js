// Labels of the window and web view this page lives in.
(function () {
  'use strict';

  Object.defineProperty(window.__HOST_INTERNALS__, 'metadata', {
    value: {
      currentWindow: { label: __TEMPLATE_window_label__ },
      currentWebview: { label: __TEMPLATE_webview_label__ },
    },
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
