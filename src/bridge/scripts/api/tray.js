
  // Module `tray`: tray icons the native side keeps.
  const trayModule = (() => {
    const { Channel, Resource, invoke } = coreModule;
    const { PhysicalPosition, PhysicalSize } = dpiModule;
    const { transformImage } = imageModule;

    function send(icon, command, args) {
      return invoke(`plugin:tray|${command}`, { rid: icon.rid, ...args });
    }

    // Positions and sizes of tray events arrive as plain values.
    function trayEvent(event) {
      event.position = new PhysicalPosition(event.position);
      event.rect.position = new PhysicalPosition(event.rect.position);
      event.rect.size = new PhysicalSize(event.rect.size);
      return event;
    }

    class TrayIcon extends Resource {
      constructor(rid, id) {
        super(rid);
        this.id = id;
      }

      static async getById(id) {
        const rid = await invoke('plugin:tray|get_by_id', { id });
        return rid === null || rid === undefined ? null : new TrayIcon(rid, id);
      }

      static async removeById(id) {
        return invoke('plugin:tray|remove_by_id', { id });
      }

      static async new(options = {}) {
        if ('menu' in options) {
          options.menu = itemReference(options.menu);
        }
        if ('icon' in options) {
          options.icon = transformImage(options.icon);
        }
        const handler = new Channel();
        if (typeof options.action === 'function') {
          const action = options.action;
          handler.onmessage = (event) => action(trayEvent(event));
          delete options.action;
        }
        const [rid, id] = await invoke('plugin:tray|new', { options, handler });
        return new TrayIcon(rid, id);
      }

      async setIcon(icon) {
        return send(this, 'set_icon', { icon: transformImage(icon) });
      }

      async setMenu(menu) {
        return send(this, 'set_menu', { menu: itemReference(menu) });
      }

      async setTooltip(tooltip) {
        return send(this, 'set_tooltip', { tooltip });
      }

      async setTitle(title) {
        return send(this, 'set_title', { title });
      }

      async setVisible(visible) {
        return send(this, 'set_visible', { visible });
      }

      async setTempDirPath(path) {
        return send(this, 'set_temp_dir_path', { path });
      }

      async setIconAsTemplate(asTemplate) {
        return send(this, 'set_icon_as_template', { asTemplate });
      }

      async setMenuOnLeftClick(onLeft) {
        return send(this, 'set_show_menu_on_left_click', { onLeft });
      }

      async setShowMenuOnLeftClick(onLeft) {
        return send(this, 'set_show_menu_on_left_click', { onLeft });
      }
    }

    return moduleObject({ TrayIcon });
  })();
