'use strict';

// Path constants of the platform, readable without a command.
Object.defineProperty(window.__HOST_INTERNALS__.plugins, 'path', {
  value: { sep: __TEMPLATE_path_sep__, delimiter: __TEMPLATE_path_delimiter__ },
  writable: false,
  enumerable: false,
  configurable: false,
});
