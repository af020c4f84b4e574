
  // Module `webviewWindow`: a window and its web view as one object.
  const webviewWindowModule = (() => {
    const { invoke } = coreModule;
    const { Window } = windowModule;
    const { Webview, getCurrentWebview } = webviewModule;

    function getCurrentWebviewWindow() {
      return new WebviewWindow(getCurrentWebview().label, { skip: true });
    }

    async function getAllWebviewWindows() {
      const labels = await invoke('plugin:window|get_all_windows');
      return labels.map((label) => new WebviewWindow(label, { skip: true }));
    }

    class WebviewWindow {
      constructor(label, options = {}) {
        this.label = label;
        this.listeners = Object.create(null);
        if (!options?.skip) {
          createOnNativeSide(this, 'plugin:webview|create_webview_window', {
            options: creationOptions(options, label),
          });
        }
      }

      static async getByLabel(label) {
        const found = (await getAllWebviewWindows()).some((candidate) => candidate.label === label);
        return found ? new WebviewWindow(label, { skip: true }) : null;
      }

      static getCurrent() {
        return getCurrentWebviewWindow();
      }

      static async getAll() {
        return getAllWebviewWindows();
      }

      async listen(event, handler) {
        if (this._handleHostEvent(event, handler)) {
          return removeLocalListener(this, event, handler);
        }
        return eventModule.listen(event, handler, { target: { kind: 'WebviewWindow', label: this.label } });
      }

      async once(event, handler) {
        if (this._handleHostEvent(event, handler)) {
          return removeLocalListener(this, event, handler);
        }
        return eventModule.once(event, handler, { target: { kind: 'WebviewWindow', label: this.label } });
      }

      async setBackgroundColor(color) {
        await invoke('plugin:window|set_background_color', { color });
        return invoke('plugin:webview|set_webview_background_color', { color });
      }
    }

    // Everything else comes from Window, then from Webview: a name already
    // reachable on the prototype is not replaced, so Window wins.
    for (const source of [Window.prototype, Webview.prototype]) {
      for (const name of Object.getOwnPropertyNames(source)) {
        if (!(name in WebviewWindow.prototype)) {
          Object.defineProperty(WebviewWindow.prototype, name, Object.getOwnPropertyDescriptor(source, name));
        }
      }
    }

    return moduleObject({ WebviewWindow, getAllWebviewWindows, getCurrentWebviewWindow });
  })();
