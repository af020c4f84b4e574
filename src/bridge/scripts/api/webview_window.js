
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

      async setBackgroundColor(color) {
        await invoke('plugin:window|set_background_color', { color });
        return invoke('plugin:webview|set_webview_background_color', { color });
      }
    }

    addMethods(WebviewWindow, lookupStatics(getCurrentWebviewWindow, getAllWebviewWindows));
    addMethods(WebviewWindow.prototype, eventListeners('WebviewWindow'));

    // Everything else comes from Window, then from Webview: a name already
    // reachable on the prototype is not replaced, so Window wins.
    addMethods(WebviewWindow.prototype, Window.prototype, Webview.prototype);

    return moduleObject({ WebviewWindow, getAllWebviewWindows, getCurrentWebviewWindow });
  })();
