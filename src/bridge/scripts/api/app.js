
  // Module `app`: the application as a whole.
  const appModule = (() => {
    const { addPluginListener, invoke } = coreModule;
    const { Image } = imageModule;

    const BundleType = {
      Nsis: 'nsis',
      Msi: 'msi',
      Deb: 'deb',
      Rpm: 'rpm',
      AppImage: 'appimage',
      App: 'app',
    };

    async function getName() {
      return invoke('plugin:app|name');
    }

    async function getVersion() {
      return invoke('plugin:app|version');
    }

    async function getHostVersion() {
      return invoke('plugin:app|host_version');
    }

    async function getIdentifier() {
      return invoke('plugin:app|identifier');
    }

    async function getBundleType() {
      return invoke('plugin:app|bundle_type');
    }

    async function defaultWindowIcon() {
      const rid = await invoke('plugin:app|default_window_icon');
      return rid === null || rid === undefined ? null : new Image(rid);
    }

    async function fetchDataStoreIdentifiers() {
      return invoke('plugin:app|fetch_data_store_identifiers');
    }

    async function removeDataStore(uuid) {
      return invoke('plugin:app|remove_data_store', { uuid });
    }

    async function show() {
      return invoke('plugin:app|app_show');
    }

    async function hide() {
      return invoke('plugin:app|app_hide');
    }

    async function setTheme(theme) {
      return invoke('plugin:app|set_app_theme', { theme });
    }

    async function setDockVisibility(visible) {
      return invoke('plugin:app|set_dock_visibility', { visible });
    }

    async function onBackButtonPress(cb) {
      return addPluginListener('app', 'back-button', cb);
    }

    return moduleObject(
      {
        defaultWindowIcon,
        fetchDataStoreIdentifiers,
        getBundleType,
        getHostVersion,
        getIdentifier,
        getName,
        getVersion,
        hide,
        onBackButtonPress,
        removeDataStore,
        setDockVisibility,
        setTheme,
        show,
      },
      { BundleType },
    );
  })();
