
  return {
    app: appModule,
    core: coreModule,
    dpi: dpiModule,
    event: eventModule,
    image: imageModule,
    menu: menuModule,
    mocks: mocksModule,
    path: pathModule,
    tray: trayModule,
    webview: webviewModule,
    webviewWindow: webviewWindowModule,
    window: windowModule,
  };
})();
window.__HOST__ = __HOST_IIFE__;
