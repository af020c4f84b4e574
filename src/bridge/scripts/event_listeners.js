'use strict';

// Listener bookkeeping for the event group. The registry is filled by the
// native side when a `listen` command succeeds.
Object.defineProperty(window, '__HOST_EVENT_PLUGIN_INTERNALS__', {
  value: {
    unregisterListener(event, eventId) {
      const listeners = window.__internal_unstable_listeners_object_id__?.[event];
      if (!listeners) {
        return;
      }
      const listener = listeners[eventId];
      if (!listener) {
        throw new TypeError(`no listener ${eventId} for the event ${event}`);
      }
      window.__HOST_INTERNALS__.unregisterCallback(listener.handlerId);
    },
  },
  writable: false,
  configurable: false,
});
