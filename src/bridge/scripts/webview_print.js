'use strict';

// Printing goes through the web view group instead of the engine's dialog.
window.print = function print() {
  return window.__HOST_INTERNALS__.invoke('plugin:webview|print');
};
