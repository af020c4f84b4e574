
  // Module `webview`: web views inside windows.
  const webviewModule = (() => {
    const { invoke } = coreModule;
    const { PhysicalPosition, PhysicalSize } = dpiModule;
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
        return send(this, 'set_webview_size', { value: asSize(size) });
      }

      async setPosition(position) {
        return send(this, 'set_webview_position', { value: asPosition(position) });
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

    addMethods(Webview, lookupStatics(getCurrentWebview, getAllWebviews));
    addMethods(Webview.prototype, eventListeners('Webview'), eventEmitters);

    return moduleObject({ Webview, getAllWebviews, getCurrentWebview });
  })();
