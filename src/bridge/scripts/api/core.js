
  // Module `core`: commands, callbacks, channels and resources.
  const coreModule = (() => {
    const SERIALIZE_TO_IPC_FN = '__HOST_TO_IPC_KEY__';

    function bridge() {
      return window.__HOST_INTERNALS__;
    }

    async function invoke(cmd, args = {}, options) {
      return bridge().invoke(cmd, args, options);
    }

    function transformCallback(callback, once = false) {
      return bridge().transformCallback(callback, once);
    }

    function convertFileSrc(filePath, protocol = 'asset') {
      return bridge().convertFileSrc(filePath, protocol);
    }

    function isHost() {
      return Boolean((globalThis || window).isHost);
    }

    async function checkPermissions(plugin) {
      return invoke(`plugin:${plugin}|check_permissions`);
    }

    async function requestPermissions(plugin) {
      return invoke(`plugin:${plugin}|request_permissions`);
    }

    // Receives numbered messages through one callback and hands them to its
    // handler in index order, holding back those that arrive early.
    class Channel {
      id;
      #onmessage = () => {};
      #nextIndex = 0;
      #early = new Map();
      #endIndex;

      constructor(onmessage) {
        if (onmessage) {
          this.#onmessage = onmessage;
        }
        this.id = transformCallback((raw) => {
          if ('end' in raw) {
            this.#receiveEnd(raw.index);
          } else {
            this.#receiveMessage(raw.index, raw.message);
          }
        });
      }

      #receiveEnd(index) {
        if (index === this.#nextIndex) {
          this.cleanupCallback();
        } else {
          this.#endIndex = index;
        }
      }

      #receiveMessage(index, message) {
        if (index !== this.#nextIndex) {
          this.#early.set(index, message);
          return;
        }
        this.#onmessage(message);
        this.#nextIndex += 1;
        while (this.#early.has(this.#nextIndex)) {
          const next = this.#early.get(this.#nextIndex);
          this.#early.delete(this.#nextIndex);
          this.#onmessage(next);
          this.#nextIndex += 1;
        }
        if (this.#nextIndex === this.#endIndex) {
          this.cleanupCallback();
        }
      }

      cleanupCallback() {
        bridge().unregisterCallback(this.id);
      }

      get onmessage() {
        return this.#onmessage;
      }

      set onmessage(handler) {
        this.#onmessage = handler;
      }

      [SERIALIZE_TO_IPC_FN]() {
        return `__CHANNEL__:${this.id}`;
      }

      toJSON() {
        return this[SERIALIZE_TO_IPC_FN]();
      }
    }

    class PluginListener {
      constructor(plugin, event, channelId) {
        this.plugin = plugin;
        this.event = event;
        this.channelId = channelId;
      }

      async unregister() {
        return invoke(`plugin:${this.plugin}|remove_listener`, { event: this.event, channelId: this.channelId });
      }
    }

    async function addPluginListener(plugin, event, cb) {
      const handler = new Channel(cb);
      try {
        await invoke(`plugin:${plugin}|register_listener`, { event, handler });
      } catch {
        await invoke(`plugin:${plugin}|registerListener`, { event, handler });
      }
      return new PluginListener(plugin, event, handler.id);
    }

    // An object the native side keeps, named by its resource id.
    class Resource {
      #rid;

      constructor(rid) {
        this.#rid = rid;
      }

      get rid() {
        return this.#rid;
      }

      async close() {
        return invoke('plugin:resources|close', { rid: this.rid });
      }
    }

    return moduleObject({
      Channel,
      PluginListener,
      Resource,
      SERIALIZE_TO_IPC_FN,
      addPluginListener,
      checkPermissions,
      convertFileSrc,
      invoke,
      isHost,
      requestPermissions,
      transformCallback,
    });
  })();
