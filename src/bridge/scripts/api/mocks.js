
  // Module `mocks`: stand-ins for the bridge, for running pages outside the
  // host. In the host the bridge globals and members are read-only, so each
  // function throws a TypeError at its first step and changes nothing.
  const mocksModule = (() => {
    function claimBridge() {
      window.__HOST_INTERNALS__ = window.__HOST_INTERNALS__ ?? {};
      window.__HOST_EVENT_PLUGIN_INTERNALS__ = window.__HOST_EVENT_PLUGIN_INTERNALS__ ?? {};
    }

    // With `options.shouldMockEvents`, the event group's commands are
    // answered here and emitted events reach the page's own listeners.
    function mockIPC(handler, options) {
      claimBridge();
      const internals = window.__HOST_INTERNALS__;
      const callbacks = new Map();
      const eventListeners = new Map();
      let nextEventId = 1;

      internals.callbacks = callbacks;
      internals.transformCallback = (callback, once = false) => {
        const id = window.crypto.getRandomValues(new Uint32Array(1))[0];
        callbacks.set(id, (data) => {
          if (once) {
            callbacks.delete(id);
          }
          return callback ? callback(data) : undefined;
        });
        return id;
      };
      internals.unregisterCallback = (id) => {
        callbacks.delete(id);
      };
      internals.runCallback = (id, data) => {
        const callback = callbacks.get(id);
        if (callback) {
          callback(data);
        } else {
          console.warn(`Couldn't find callback id ${id}.`);
        }
      };
      window.__HOST_EVENT_PLUGIN_INTERNALS__.unregisterListener = () => {};

      function answerEventCommand(cmd, args) {
        switch (cmd) {
          case 'plugin:event|listen': {
            const eventId = nextEventId++;
            const listeners = eventListeners.get(args.event) ?? new Map();
            listeners.set(eventId, args.handler);
            eventListeners.set(args.event, listeners);
            return { value: eventId };
          }
          case 'plugin:event|unlisten':
            eventListeners.get(args.event)?.delete(args.eventId);
            return { value: undefined };
          case 'plugin:event|emit':
          case 'plugin:event|emit_to':
            for (const [id, handlerId] of eventListeners.get(args.event) ?? []) {
              internals.runCallback(handlerId, { event: args.event, id, payload: args.payload });
            }
            return { value: undefined };
          default:
            return null;
        }
      }

      internals.invoke = async (cmd, args, invokeOptions) => {
        const answered = options?.shouldMockEvents ? answerEventCommand(cmd, args) : null;
        return answered ? answered.value : handler(cmd, args, invokeOptions);
      };
    }

    // Further labels may be passed; only the current one is mocked.
    function mockWindows(current) {
      claimBridge();
      window.__HOST_INTERNALS__.metadata = {
        currentWindow: { label: current },
        currentWebview: { windowLabel: current, label: current },
      };
    }

    function mockConvertFileSrc(osName) {
      claimBridge();
      window.__HOST_INTERNALS__.convertFileSrc = (filePath, protocol = 'asset') => {
        const path = encodeURIComponent(filePath);
        return osName === 'windows' || osName === 'android'
          ? `http://${protocol}.localhost/${path}`
          : `${protocol}://localhost/${path}`;
      };
    }

    function clearMocks() {
      const internals = window.__HOST_INTERNALS__;
      delete internals?.invoke;
      delete internals?.transformCallback;
      delete internals?.unregisterCallback;
      delete internals?.runCallback;
      delete internals?.callbacks;
      delete internals?.convertFileSrc;
      delete internals?.metadata;
      delete window.__HOST_EVENT_PLUGIN_INTERNALS__?.unregisterListener;
    }

    return moduleObject({ clearMocks, mockConvertFileSrc, mockIPC, mockWindows });
  })();
