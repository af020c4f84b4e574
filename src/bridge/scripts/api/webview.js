
  // Module `webview`: web views inside windows.
  const webviewModule = (() => {
    const { invoke } = coreModule;
    const { PhysicalPosition, PhysicalSize, Position, Size } = dpiModule;
    const { Window, getCurrentWindow } = windowModule;

    function send(target, command, args = {}) {
      return invoke(`plugin:webview|${command}`, { label: target.label, ...args });
    }

    function getCurrentWebview() {
      return new Webview(getCurrentWindow(), window.__HOST_INTERNALS__.metadata.currentWebview.label, { skip: true });
    }

    async function getAllWebviews() {
      const webviews = await invoke('plugin:webview|get_all_webviews');
      return webviews.map(
        ({ windowLabel, label }) => new Webview(new Window(windowLabel, { skip: true }), label, { skip: true }),
      );
    }

    class Webview {
      constructor(parentWindow, label, options) {
        this.window = parentWindow;
        this.label = label;
        this.listeners = Object.create(null);
        if (!options?.skip) {
          createOnNativeSide(this, 'plugin:webview|create_webview', {
            windowLabel: parentWindow.label,
            options: { ...options, label },
          });
        }
      }

      static async getByLabel(label) {
        return (await getAllWebviews()).find((candidate) => candidate.label === label) ?? null;
      }

      static getCurrent() {
        return getCurrentWebview();
      }

      static async getAll() {
        return getAllWebviews();
      }

      async listen(event, handler) {
        if (this._handleHostEvent(event, handler)) {
          return removeLocalListener(this, event, handler);
        }
        return eventModule.listen(event, handler, { target: { kind: 'Webview', label: this.label } });
      }

      async once(event, handler) {
        if (this._handleHostEvent(event, handler)) {
          return removeLocalListener(this, event, handler);
        }
        return eventModule.once(event, handler, { target: { kind: 'Webview', label: this.label } });
      }

      async emit(event, payload) {
        if (!emitLocal(this, event, payload)) {
          return eventModule.emit(event, payload);
        }
      }

      async emitTo(target, event, payload) {
        if (!emitLocal(this, event, payload)) {
          return eventModule.emitTo(target, event, payload);
        }
      }

      _handleHostEvent(event, handler) {
        return addLocalListener(this, event, handler);
      }

      async position() {
        return new PhysicalPosition(await send(this, 'webview_position'));
      }

      async size() {
        return new PhysicalSize(await send(this, 'webview_size'));
      }

      async close() {
        return send(this, 'webview_close');
      }

      async show() {
        return send(this, 'webview_show');
      }

      async hide() {
        return send(this, 'webview_hide');
      }

      async setFocus() {
        return send(this, 'set_webview_focus');
      }

      async setSize(size) {
        return send(this, 'set_webview_size', { value: size instanceof Size ? size : new Size(size) });
      }

      async setPosition(position) {
        return send(this, 'set_webview_position', {
          value: position instanceof Position ? position : new Position(position),
        });
      }

      async setAutoResize(value) {
        return send(this, 'set_webview_auto_resize', { value });
      }

      async setZoom(value) {
        return send(this, 'set_webview_zoom', { value });
      }

      async reparent(target) {
        return send(this, 'reparent', { window: typeof target === 'string' ? target : target.label });
      }

      async clearAllBrowsingData() {
        return invoke('plugin:webview|clear_all_browsing_data');
      }

      async setBackgroundColor(color) {
        return invoke('plugin:webview|set_webview_background_color', { color });
      }

      async onDragDropEvent(handler) {
        return listenToDragDrop(this, handler);
      }
    }

    return moduleObject({ Webview, getAllWebviews, getCurrentWebview });
  })();
