'use strict';

// Links meant for a new window, to web, mail or telephone locations, are
// handed to the shell group instead of opening inside the page.
const openablePrefixes = ['http://', 'https://', 'mailto:', 'tel:'];

function openInShell(event) {
  let element = event.target;
  while (element instanceof Element) {
    if (element.matches('a')) {
      const href = element.href;
      const openable =
        typeof href === 'string' && href !== '' && openablePrefixes.some((prefix) => href.startsWith(prefix));
      if (openable && element.target === '_blank') {
        window.__HOST_INTERNALS__.invoke('plugin:shell|open', { path: href });
        event.preventDefault();
      }
      return;
    }
    element = element.parentElement;
  }
}

function setup() {
  const body = document.querySelector('body');
  if (body) {
    body.addEventListener('click', openInShell);
  }
}

if (document.readyState === 'complete' || document.readyState === 'interactive') {
  setup();
} else {
  window.addEventListener('DOMContentLoaded', setup, true);
}
