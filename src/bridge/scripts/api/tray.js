
  // Module `tray`: tray icons the native side keeps.
  const trayModule = (() => {
    const { Channel, Resource, invoke } = coreModule;
    const { PhysicalPosition, PhysicalSize } = dpiModule;
    const { transformImage } = imageModule;

    function menuReference(menu) {
      return typeof menu === 'object' && menu !== null && 'rid' in menu ? [menu.rid, menu.kind] : menu;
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
          options.menu = menuReference(options.menu);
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
        return invoke('plugin:tray|set_icon', { rid: this.rid, icon: transformImage(icon) });
      }

      async setMenu(menu) {
        return invoke('plugin:tray|set_menu', { rid: this.rid, menu: menuReference(menu) });
      }

      async setTooltip(tooltip) {
        return invoke('plugin:tray|set_tooltip', { rid: this.rid, tooltip });
      }

      async setTitle(title) {
        return invoke('plugin:tray|set_title', { rid: this.rid, title });
      }

      async setVisible(visible) {
        return invoke('plugin:tray|set_visible', { rid: this.rid, visible });
      }

      async setTempDirPath(path) {
        return invoke('plugin:tray|set_temp_dir_path', { rid: this.rid, path });
      }

      async setIconAsTemplate(asTemplate) {
        return invoke('plugin:tray|set_icon_as_template', { rid: this.rid, asTemplate });
      }

      async setMenuOnLeftClick(onLeft) {
        return invoke('plugin:tray|set_show_menu_on_left_click', { rid: this.rid, onLeft });
      }

      async setShowMenuOnLeftClick(onLeft) {
        return invoke('plugin:tray|set_show_menu_on_left_click', { rid: this.rid, onLeft });
      }
    }

    return moduleObject({ TrayIcon });
  })();
