
  // Module `event`: listening to and emitting named events.
  const eventModule = (() => {
    const { invoke, transformCallback } = coreModule;

    const HostEvent = {
      WINDOW_RESIZED: 'host://resize',
      WINDOW_MOVED: 'host://move',
      WINDOW_CLOSE_REQUESTED: 'host://close-requested',
      WINDOW_DESTROYED: 'host://destroyed',
      WINDOW_FOCUS: 'host://focus',
      WINDOW_BLUR: 'host://blur',
      WINDOW_SCALE_FACTOR_CHANGED: 'host://scale-change',
      WINDOW_THEME_CHANGED: 'host://theme-changed',
      WINDOW_CREATED: 'host://window-created',
      WEBVIEW_CREATED: 'host://webview-created',
      DRAG_ENTER: 'host://drag-enter',
      DRAG_OVER: 'host://drag-over',
      DRAG_DROP: 'host://drag-drop',
      DRAG_LEAVE: 'host://drag-leave',
    };

    function eventTarget(target) {
      if (typeof target === 'string') {
        return { kind: 'AnyLabel', label: target };
      }
      return target ?? { kind: 'Any' };
    }

    async function unlisten(event, eventId) {
      window.__HOST_EVENT_PLUGIN_INTERNALS__.unregisterListener(event, eventId);
      await invoke('plugin:event|unlisten', { event, eventId });
    }

    async function listen(event, handler, options) {
      const target = eventTarget(options?.target);
      const handlerId = transformCallback(handler);
      const eventId = await invoke('plugin:event|listen', { event, target, handler: handlerId });
      return async () => unlisten(event, eventId);
    }

    async function once(event, handler, options) {
      return listen(
        event,
        (eventData) => {
          void unlisten(event, eventData.id);
          handler(eventData);
        },
        options,
      );
    }

    async function emit(event, payload) {
      await invoke('plugin:event|emit', { event, payload });
    }

    async function emitTo(target, event, payload) {
      await invoke('plugin:event|emit_to', { target: eventTarget(target), event, payload });
    }

    return moduleObject({ emit, emitTo, listen, once }, { HostEvent });
  })();
