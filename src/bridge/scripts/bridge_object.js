// Bridge object: `isHost` and `__HOST_INTERNALS__`. A value the page put
// there first is kept; the later scripts add their members to it.
(function () {
  'use strict';

  const readOnly = { writable: false, configurable: false };

  Object.defineProperty(window, 'isHost', { ...readOnly, value: true });

  const internals = window.__HOST_INTERNALS__ ?? { plugins: {} };
  Object.defineProperty(window, '__HOST_INTERNALS__', { ...readOnly, value: internals });
})();
