
  // Menus and menu items travel as [rid, kind]; the tray module sends its
  // menu the same way.
  function isItemObject(value) {
    return typeof value === 'object' && value !== null && 'rid' in value;
  }

  function itemReference(value) {
    return isItemObject(value) ? [value.rid, value.kind] : value;
  }

  // Module `menu`: menus and menu items the native side keeps.
  const menuModule = (() => {
    const { Channel, Resource, invoke } = coreModule;
    const { transformImage } = imageModule;

    const NativeIcon = {};
    for (const name of [
      'Add',
      'Advanced',
      'Bluetooth',
      'Bookmarks',
      'Caution',
      'ColorPanel',
      'ColumnView',
      'Computer',
      'EnterFullScreen',
      'Everyone',
      'ExitFullScreen',
      'FlowView',
      'Folder',
      'FolderBurnable',
      'FolderSmart',
      'FollowLinkFreestanding',
      'FontPanel',
      'GoLeft',
      'GoRight',
      'Home',
      'IChatTheater',
      'IconView',
      'Info',
      'InvalidDataFreestanding',
      'LeftFacingTriangle',
      'ListView',
      'LockLocked',
      'LockUnlocked',
      'MenuMixedState',
      'MenuOnState',
      'MobileMe',
      'MultipleDocuments',
      'Network',
      'Path',
      'PreferencesGeneral',
      'QuickLook',
      'RefreshFreestanding',
      'Refresh',
      'Remove',
      'RevealFreestanding',
      'RightFacingTriangle',
      'Share',
      'Slideshow',
      'SmartBadge',
      'StatusAvailable',
      'StatusNone',
      'StatusPartiallyAvailable',
      'StatusUnavailable',
      'StopProgressFreestanding',
      'StopProgress',
      'TrashEmpty',
      'TrashFull',
      'User',
      'UserAccounts',
      'UserGroup',
      'UserGuest',
    ]) {
      NativeIcon[name] = name;
    }

    // The icons and sub-items of menu options or of an item description,
    // prepared in place.
    function prepareContents(options) {
      const about = options.item?.About;
      if (typeof about === 'object' && about !== null && 'icon' in about) {
        about.icon = transformImage(about.icon);
      }
      if ('icon' in options) {
        options.icon = transformImage(options.icon);
      }
      if ('items' in options) {
        options.items = options.items.map(prepareItem);
      }
    }

    // An element of `items`: an existing item travels as [rid, kind]; a
    // description without sub-items moves its action onto a channel.
    function prepareItem(item) {
      if (isItemObject(item)) {
        return [item.rid, item.kind];
      }
      prepareContents(item);
      if ('items' in item) {
        return item;
      }
      if (typeof item.action === 'function') {
        const handler = new Channel(item.action);
        delete item.action;
        return { ...item, handler };
      }
      return item;
    }

    async function newMenu(kind, options) {
      const handler = new Channel();
      if (typeof options === 'object' && options !== null) {
        if (typeof options.action === 'function') {
          handler.onmessage = options.action;
          delete options.action;
        }
        prepareContents(options);
      }
      return invoke('plugin:menu|new', { kind, options, handler });
    }

    // Shared by every menu class: the resource id plus private id and kind.
    class MenuItemBase extends Resource {
      #id;
      #kind;

      constructor(rid, id, kind) {
        super(rid);
        this.#id = id;
        this.#kind = kind;
      }

      get id() {
        return this.#id;
      }

      get kind() {
        return this.#kind;
      }
    }

    function send(item, command, args = {}) {
      return invoke(`plugin:menu|${command}`, { rid: item.rid, kind: item.kind, ...args });
    }

    function itemList(items) {
      return (Array.isArray(items) ? items : [items]).map(itemReference);
    }

    function windowLabel(target) {
      return target?.label ?? null;
    }

    // Method groups that several classes have; which class gets which is
    // set out after the classes.
    const textMethods = {
      async text() {
        return send(this, 'text');
      },

      async setText(text) {
        return send(this, 'set_text', { text });
      },
    };

    const enabledMethods = {
      async isEnabled() {
        return send(this, 'is_enabled');
      },

      async setEnabled(enabled) {
        return send(this, 'set_enabled', { enabled });
      },
    };

    const acceleratorMethods = {
      async setAccelerator(accelerator) {
        return send(this, 'set_accelerator', { accelerator });
      },
    };

    const iconMethods = {
      async setIcon(icon) {
        return send(this, 'set_icon', { icon: transformImage(icon) });
      },
    };

    const containerMethods = {
      async append(items) {
        return send(this, 'append', { items: itemList(items) });
      },

      async prepend(items) {
        return send(this, 'prepend', { items: itemList(items) });
      },

      async insert(items, position) {
        return send(this, 'insert', { items: itemList(items), position });
      },

      async remove(item) {
        return send(this, 'remove', { item: [item.rid, item.kind] });
      },

      async removeAt(position) {
        return itemFromKind(await send(this, 'remove_at', { position }));
      },

      async items() {
        return (await send(this, 'items')).map(itemFromKind);
      },

      async get(id) {
        const found = await send(this, 'get', { id });
        return found ? itemFromKind(found) : null;
      },

      async popup(at, target) {
        return send(this, 'popup', { window: windowLabel(target), at: at ? asPosition(at) : null });
      },
    };

    class MenuItem extends MenuItemBase {
      constructor(rid, id) {
        super(rid, id, 'MenuItem');
      }

      static async new(options) {
        const [rid, id] = await newMenu('MenuItem', options);
        return new MenuItem(rid, id);
      }
    }

    class CheckMenuItem extends MenuItemBase {
      constructor(rid, id) {
        super(rid, id, 'Check');
      }

      static async new(options) {
        const [rid, id] = await newMenu('Check', options);
        return new CheckMenuItem(rid, id);
      }

      async isChecked() {
        return invoke('plugin:menu|is_checked', { rid: this.rid });
      }

      async setChecked(checked) {
        return invoke('plugin:menu|set_checked', { rid: this.rid, checked });
      }
    }

    class IconMenuItem extends MenuItemBase {
      constructor(rid, id) {
        super(rid, id, 'Icon');
      }

      static async new(options) {
        const [rid, id] = await newMenu('Icon', options);
        return new IconMenuItem(rid, id);
      }
    }

    class PredefinedMenuItem extends MenuItemBase {
      constructor(rid, id) {
        super(rid, id, 'Predefined');
      }

      static async new(options) {
        const [rid, id] = await newMenu('Predefined', options);
        return new PredefinedMenuItem(rid, id);
      }
    }

    class Submenu extends MenuItemBase {
      constructor(rid, id) {
        super(rid, id, 'Submenu');
      }

      static async new(options) {
        const [rid, id] = await newMenu('Submenu', options);
        return new Submenu(rid, id);
      }

      async setAsWindowsMenuForNSApp() {
        return invoke('plugin:menu|set_as_windows_menu_for_nsapp', { rid: this.rid });
      }

      async setAsHelpMenuForNSApp() {
        return invoke('plugin:menu|set_as_help_menu_for_nsapp', { rid: this.rid });
      }
    }

    class Menu extends MenuItemBase {
      constructor(rid, id) {
        super(rid, id, 'Menu');
      }

      static async new(options) {
        const [rid, id] = await newMenu('Menu', options);
        return new Menu(rid, id);
      }

      static async default() {
        const [rid, id] = await invoke('plugin:menu|create_default');
        return new Menu(rid, id);
      }

      async setAsAppMenu() {
        const found = await invoke('plugin:menu|set_as_app_menu', { rid: this.rid });
        return found ? new Menu(found[0], found[1]) : null;
      }

      async setAsWindowMenu(target) {
        const found = await invoke('plugin:menu|set_as_window_menu', { rid: this.rid, window: windowLabel(target) });
        return found ? new Menu(found[0], found[1]) : null;
      }
    }

    // Each class has exactly the groups its kind supports.
    addMethods(MenuItem.prototype, textMethods, enabledMethods, acceleratorMethods);
    addMethods(CheckMenuItem.prototype, textMethods, enabledMethods, acceleratorMethods);
    addMethods(IconMenuItem.prototype, textMethods, enabledMethods, acceleratorMethods, iconMethods);
    addMethods(PredefinedMenuItem.prototype, textMethods);
    addMethods(Submenu.prototype, textMethods, enabledMethods, iconMethods, containerMethods);
    addMethods(Menu.prototype, containerMethods);

    function itemFromKind([rid, id, kind]) {
      switch (kind) {
        case 'Submenu':
          return new Submenu(rid, id);
        case 'Predefined':
          return new PredefinedMenuItem(rid, id);
        case 'Check':
          return new CheckMenuItem(rid, id);
        case 'Icon':
          return new IconMenuItem(rid, id);
        default:
          return new MenuItem(rid, id);
      }
    }

    return moduleObject(
      { CheckMenuItem, IconMenuItem, Menu, MenuItem, PredefinedMenuItem, Submenu, itemFromKind },
      { NativeIcon },
    );
  })();
