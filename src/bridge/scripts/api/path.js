
  // Module `path`: well-known directories and path manipulation, resolved by
  // the native side; the separator and delimiter are known locally.
  const pathModule = (() => {
    const { invoke } = coreModule;

    // Numbered directories, with the reverse mapping from number to name.
    const BaseDirectory = {};
    [
      'Audio',
      'Cache',
      'Config',
      'Data',
      'LocalData',
      'Document',
      'Download',
      'Picture',
      'Public',
      'Video',
      'Resource',
      'Temp',
      'AppConfig',
      'AppData',
      'AppLocalData',
      'AppCache',
      'AppLog',
      'Desktop',
      'Executable',
      'Font',
      'Home',
      'Runtime',
      'Template',
    ].forEach((name, index) => {
      BaseDirectory[name] = index + 1;
      BaseDirectory[index + 1] = name;
    });

    async function resolveDirectory(directory) {
      return invoke('plugin:path|resolve_directory', { directory });
    }

    async function appCacheDir() {
      return resolveDirectory(BaseDirectory.AppCache);
    }

    async function appConfigDir() {
      return resolveDirectory(BaseDirectory.AppConfig);
    }

    async function appDataDir() {
      return resolveDirectory(BaseDirectory.AppData);
    }

    async function appLocalDataDir() {
      return resolveDirectory(BaseDirectory.AppLocalData);
    }

    async function appLogDir() {
      return resolveDirectory(BaseDirectory.AppLog);
    }

    async function audioDir() {
      return resolveDirectory(BaseDirectory.Audio);
    }

    async function cacheDir() {
      return resolveDirectory(BaseDirectory.Cache);
    }

    async function configDir() {
      return resolveDirectory(BaseDirectory.Config);
    }

    async function dataDir() {
      return resolveDirectory(BaseDirectory.Data);
    }

    async function desktopDir() {
      return resolveDirectory(BaseDirectory.Desktop);
    }

    async function documentDir() {
      return resolveDirectory(BaseDirectory.Document);
    }

    async function downloadDir() {
      return resolveDirectory(BaseDirectory.Download);
    }

    async function executableDir() {
      return resolveDirectory(BaseDirectory.Executable);
    }

    async function fontDir() {
      return resolveDirectory(BaseDirectory.Font);
    }

    async function homeDir() {
      return resolveDirectory(BaseDirectory.Home);
    }

    async function localDataDir() {
      return resolveDirectory(BaseDirectory.LocalData);
    }

    async function pictureDir() {
      return resolveDirectory(BaseDirectory.Picture);
    }

    async function publicDir() {
      return resolveDirectory(BaseDirectory.Public);
    }

    async function resourceDir() {
      return resolveDirectory(BaseDirectory.Resource);
    }

    async function runtimeDir() {
      return resolveDirectory(BaseDirectory.Runtime);
    }

    async function tempDir() {
      return resolveDirectory(BaseDirectory.Temp);
    }

    async function templateDir() {
      return resolveDirectory(BaseDirectory.Template);
    }

    async function videoDir() {
      return resolveDirectory(BaseDirectory.Video);
    }

    async function resolveResource(path) {
      return invoke('plugin:path|resolve_directory', { directory: BaseDirectory.Resource, path });
    }

    async function basename(path, ext) {
      return invoke('plugin:path|basename', { path, ext });
    }

    async function dirname(path) {
      return invoke('plugin:path|dirname', { path });
    }

    async function extname(path) {
      return invoke('plugin:path|extname', { path });
    }

    async function isAbsolute(path) {
      return invoke('plugin:path|is_absolute', { path });
    }

    async function normalize(path) {
      return invoke('plugin:path|normalize', { path });
    }

    async function join(...paths) {
      return invoke('plugin:path|join', { paths });
    }

    async function resolve(...paths) {
      return invoke('plugin:path|resolve', { paths });
    }

    function sep() {
      return window.__HOST_INTERNALS__.plugins.path.sep;
    }

    function delimiter() {
      return window.__HOST_INTERNALS__.plugins.path.delimiter;
    }

    return moduleObject(
      {
        appCacheDir,
        appConfigDir,
        appDataDir,
        appLocalDataDir,
        appLogDir,
        audioDir,
        basename,
        cacheDir,
        configDir,
        dataDir,
        delimiter,
        desktopDir,
        dirname,
        documentDir,
        downloadDir,
        executableDir,
        extname,
        fontDir,
        homeDir,
        isAbsolute,
        join,
        localDataDir,
        normalize,
        pictureDir,
        publicDir,
        resolve,
        resolveResource,
        resourceDir,
        runtimeDir,
        sep,
        tempDir,
        templateDir,
        videoDir,
      },
      { BaseDirectory },
    );
  })();
