
  // Window-family objects (windows, web views, windows with web views) keep
  // two local events of their own, which never reach the native side.
  const localEventNames = ['host://created', 'host://error'];

  function addLocalListener(target, event, handler) {
    if (!localEventNames.includes(event)) {
      return false;
    }
    (target.listeners[event] ??= []).push(handler);
    return true;
  }

  function removeLocalListener(target, event, handler) {
    return () => {
      const handlers = target.listeners[event];
      const index = handlers.indexOf(handler);
      if (index !== -1) {
        handlers.splice(index, 1);
      }
    };
  }

  function emitLocal(target, event, payload) {
    if (!localEventNames.includes(event)) {
      return false;
    }
    for (const handler of [...(target.listeners[event] ?? [])]) {
      handler({ event, id: -1, payload });
    }
    return true;
  }

  // listen and once of a window-family class: the two local events stay on
  // the object, any other goes to module `event` with this target kind.
  function eventListeners(kind) {
    return {
      async listen(event, handler) {
        if (this._handleHostEvent(event, handler)) {
          return removeLocalListener(this, event, handler);
        }
        return eventModule.listen(event, handler, { target: { kind, label: this.label } });
      },

      async once(event, handler) {
        if (this._handleHostEvent(event, handler)) {
          return removeLocalListener(this, event, handler);
        }
        return eventModule.once(event, handler, { target: { kind, label: this.label } });
      },
    };
  }

  // The rest of the window family's event methods, the same for each class.
  const eventEmitters = {
    async emit(event, payload) {
      if (!emitLocal(this, event, payload)) {
        return eventModule.emit(event, payload);
      }
    },

    async emitTo(target, event, payload) {
      if (!emitLocal(this, event, payload)) {
        return eventModule.emitTo(target, event, payload);
      }
    },

    _handleHostEvent(event, handler) {
      return addLocalListener(this, event, handler);
    },
  };

  // The static lookups of a window-family class, from its module's two
  // functions for the current object and for all of them.
  function lookupStatics(current, all) {
    return {
      async getByLabel(label) {
        return (await all()).find((candidate) => candidate.label === label) ?? null;
      },

      getCurrent() {
        return current();
      },

      async getAll() {
        return all();
      },
    };
  }

  // Sends a create command without waiting; its outcome arrives as a local
  // event on the object.
  function createOnNativeSide(target, cmd, args) {
    coreModule.invoke(cmd, args).then(
      () => target.emit('host://created'),
      (failure) => target.emit('host://error', failure),
    );
  }

  function creationOptions(options, label) {
    const prepared = { ...options, label };
    if (typeof options?.parent === 'object' && options.parent !== null) {
      prepared.parent = options.parent.label;
    }
    return prepared;
  }

  // Drag and drop, shared by windows and web views: four events folded into
  // one handler.
  async function listenToDragDrop(target, handler) {
    const { PhysicalPosition } = dpiModule;
    const { HostEvent } = eventModule;
    const unlistenEnter = await target.listen(HostEvent.DRAG_ENTER, (event) => {
      const { paths, position } = event.payload;
      handler({ ...event, payload: { type: 'enter', paths, position: new PhysicalPosition(position) } });
    });
    const unlistenOver = await target.listen(HostEvent.DRAG_OVER, (event) => {
      handler({ ...event, payload: { type: 'over', position: new PhysicalPosition(event.payload.position) } });
    });
    const unlistenDrop = await target.listen(HostEvent.DRAG_DROP, (event) => {
      const { paths, position } = event.payload;
      handler({ ...event, payload: { type: 'drop', paths, position: new PhysicalPosition(position) } });
    });
    const unlistenLeave = await target.listen(HostEvent.DRAG_LEAVE, (event) => {
      handler({ ...event, payload: { type: 'leave' } });
    });
    return () => {
      unlistenEnter();
      unlistenDrop();
      unlistenOver();
      unlistenLeave();
    };
  }

  // Module `window`: windows, monitors and the cursor.
  const windowModule = (() => {
    const { invoke } = coreModule;
    const { LogicalPosition, LogicalSize, PhysicalPosition, PhysicalSize } = dpiModule;
    const { transformImage } = imageModule;
    const { HostEvent } = eventModule;

    const UserAttentionType = { Critical: 1, Informational: 2 };

    const ProgressBarStatus = {
      None: 'none',
      Normal: 'normal',
      Indeterminate: 'indeterminate',
      Paused: 'paused',
      Error: 'error',
    };

    const EffectState = {
      FollowsWindowActiveState: 'followsWindowActiveState',
      Active: 'active',
      Inactive: 'inactive',
    };

    const Effect = {};
    for (const name of [
      'AppearanceBased',
      'Light',
      'Dark',
      'MediumLight',
      'UltraDark',
      'Titlebar',
      'Selection',
      'Menu',
      'Popover',
      'Sidebar',
      'HeaderView',
      'Sheet',
      'WindowBackground',
      'HudWindow',
      'FullScreenUI',
      'Tooltip',
      'ContentBackground',
      'UnderWindowBackground',
      'UnderPageBackground',
      'Mica',
      'Blur',
      'Acrylic',
      'Tabbed',
      'TabbedDark',
      'TabbedLight',
    ]) {
      Effect[name] = name[0].toLowerCase() + name.slice(1);
    }

    function send(target, command, args = {}) {
      return invoke(`plugin:window|${command}`, { label: target.label, ...args });
    }

    function sizeConstraint(value) {
      return value ? { Logical: value } : null;
    }

    function attentionRequest(type) {
      if (type === UserAttentionType.Critical) {
        return { type: 'Critical' };
      }
      return type ? { type: 'Informational' } : null;
    }

    function monitorFrom(monitor) {
      if (monitor === null || monitor === undefined) {
        return null;
      }
      return {
        name: monitor.name,
        scaleFactor: monitor.scaleFactor,
        position: new PhysicalPosition(monitor.position),
        size: new PhysicalSize(monitor.size),
        workArea: {
          position: new PhysicalPosition(monitor.workArea.position),
          size: new PhysicalSize(monitor.workArea.size),
        },
      };
    }

    function getCurrentWindow() {
      return new Window(window.__HOST_INTERNALS__.metadata.currentWindow.label, { skip: true });
    }

    async function getAllWindows() {
      const labels = await invoke('plugin:window|get_all_windows');
      return labels.map((label) => new Window(label, { skip: true }));
    }

    async function availableMonitors() {
      const monitors = await invoke('plugin:window|available_monitors');
      return monitors.map(monitorFrom);
    }

    async function currentMonitor() {
      return monitorFrom(await invoke('plugin:window|current_monitor'));
    }

    async function primaryMonitor() {
      return monitorFrom(await invoke('plugin:window|primary_monitor'));
    }

    async function monitorFromPoint(x, y) {
      return monitorFrom(await invoke('plugin:window|monitor_from_point', { x, y }));
    }

    async function cursorPosition() {
      return new PhysicalPosition(await invoke('plugin:window|cursor_position'));
    }

    class CloseRequestedEvent {
      constructor(event) {
        this.event = event.event;
        this.id = event.id;
        this._preventDefault = false;
      }

      preventDefault() {
        this._preventDefault = true;
      }

      isPreventDefault() {
        return this._preventDefault;
      }
    }

    class Window {
      constructor(label, options = {}) {
        this.label = label;
        this.listeners = Object.create(null);
        if (!options?.skip) {
          createOnNativeSide(this, 'plugin:window|create', { options: creationOptions(options, label) });
        }
      }

      static async getFocusedWindow() {
        for (const candidate of await getAllWindows()) {
          if (await candidate.isFocused()) {
            return candidate;
          }
        }
        return null;
      }

      // Queries.
      async scaleFactor() {
        return send(this, 'scale_factor');
      }

      async innerPosition() {
        return new PhysicalPosition(await send(this, 'inner_position'));
      }

      async outerPosition() {
        return new PhysicalPosition(await send(this, 'outer_position'));
      }

      async innerSize() {
        return new PhysicalSize(await send(this, 'inner_size'));
      }

      async outerSize() {
        return new PhysicalSize(await send(this, 'outer_size'));
      }

      async isFullscreen() {
        return send(this, 'is_fullscreen');
      }

      async isMinimized() {
        return send(this, 'is_minimized');
      }

      async isMaximized() {
        return send(this, 'is_maximized');
      }

      async isFocused() {
        return send(this, 'is_focused');
      }

      async isDecorated() {
        return send(this, 'is_decorated');
      }

      async isResizable() {
        return send(this, 'is_resizable');
      }

      async isMaximizable() {
        return send(this, 'is_maximizable');
      }

      async isMinimizable() {
        return send(this, 'is_minimizable');
      }

      async isClosable() {
        return send(this, 'is_closable');
      }

      async isVisible() {
        return send(this, 'is_visible');
      }

      async isEnabled() {
        return send(this, 'is_enabled');
      }

      async isAlwaysOnTop() {
        return send(this, 'is_always_on_top');
      }

      async title() {
        return send(this, 'title');
      }

      async theme() {
        return send(this, 'theme');
      }

      // Actions.
      async center() {
        return send(this, 'center');
      }

      async maximize() {
        return send(this, 'maximize');
      }

      async unmaximize() {
        return send(this, 'unmaximize');
      }

      async toggleMaximize() {
        return send(this, 'toggle_maximize');
      }

      async minimize() {
        return send(this, 'minimize');
      }

      async unminimize() {
        return send(this, 'unminimize');
      }

      async show() {
        return send(this, 'show');
      }

      async hide() {
        return send(this, 'hide');
      }

      async close() {
        return send(this, 'close');
      }

      async destroy() {
        return send(this, 'destroy');
      }

      async setFocus() {
        return send(this, 'set_focus');
      }

      async startDragging() {
        return send(this, 'start_dragging');
      }

      // Setters that pass their value unchanged.
      async setResizable(value) {
        return send(this, 'set_resizable', { value });
      }

      async setEnabled(value) {
        return send(this, 'set_enabled', { value });
      }

      async setMaximizable(value) {
        return send(this, 'set_maximizable', { value });
      }

      async setMinimizable(value) {
        return send(this, 'set_minimizable', { value });
      }

      async setClosable(value) {
        return send(this, 'set_closable', { value });
      }

      async setTitle(value) {
        return send(this, 'set_title', { value });
      }

      async setDecorations(value) {
        return send(this, 'set_decorations', { value });
      }

      async setShadow(value) {
        return send(this, 'set_shadow', { value });
      }

      async setEffects(value) {
        return send(this, 'set_effects', { value });
      }

      async setAlwaysOnTop(value) {
        return send(this, 'set_always_on_top', { value });
      }

      async setAlwaysOnBottom(value) {
        return send(this, 'set_always_on_bottom', { value });
      }

      async setContentProtected(value) {
        return send(this, 'set_content_protected', { value });
      }

      async setFullscreen(value) {
        return send(this, 'set_fullscreen', { value });
      }

      async setSimpleFullscreen(value) {
        return send(this, 'set_simple_fullscreen', { value });
      }

      async setFocusable(value) {
        return send(this, 'set_focusable', { value });
      }

      async setSkipTaskbar(value) {
        return send(this, 'set_skip_taskbar', { value });
      }

      async setCursorGrab(value) {
        return send(this, 'set_cursor_grab', { value });
      }

      async setCursorVisible(value) {
        return send(this, 'set_cursor_visible', { value });
      }

      async setCursorIcon(value) {
        return send(this, 'set_cursor_icon', { value });
      }

      async setIgnoreCursorEvents(value) {
        return send(this, 'set_ignore_cursor_events', { value });
      }

      async startResizeDragging(value) {
        return send(this, 'start_resize_dragging', { value });
      }

      async setBadgeCount(value) {
        return send(this, 'set_badge_count', { value });
      }

      async setBadgeLabel(value) {
        return send(this, 'set_badge_label', { value });
      }

      async setProgressBar(value) {
        return send(this, 'set_progress_bar', { value });
      }

      async setVisibleOnAllWorkspaces(value) {
        return send(this, 'set_visible_on_all_workspaces', { value });
      }

      async setTitleBarStyle(value) {
        return send(this, 'set_title_bar_style', { value });
      }

      async setTheme(value) {
        return send(this, 'set_theme', { value });
      }

      // Setters that shape their value.
      async setSize(size) {
        return send(this, 'set_size', { value: asSize(size) });
      }

      async setMinSize(size) {
        return send(this, 'set_min_size', { value: size ? asSize(size) : null });
      }

      async setMaxSize(size) {
        return send(this, 'set_max_size', { value: size ? asSize(size) : null });
      }

      async setPosition(position) {
        return send(this, 'set_position', { value: asPosition(position) });
      }

      async setCursorPosition(position) {
        return send(this, 'set_cursor_position', { value: asPosition(position) });
      }

      async setSizeConstraints(constraints) {
        return send(this, 'set_size_constraints', {
          value: {
            minWidth: sizeConstraint(constraints?.minWidth),
            minHeight: sizeConstraint(constraints?.minHeight),
            maxWidth: sizeConstraint(constraints?.maxWidth),
            maxHeight: sizeConstraint(constraints?.maxHeight),
          },
        });
      }

      async setIcon(icon) {
        return send(this, 'set_icon', { value: transformImage(icon) });
      }

      async setOverlayIcon(icon) {
        return send(this, 'set_overlay_icon', { value: icon ? transformImage(icon) : undefined });
      }

      async requestUserAttention(type) {
        return send(this, 'request_user_attention', { value: attentionRequest(type) });
      }

      async clearEffects() {
        return send(this, 'set_effects', { value: null });
      }

      async setBackgroundColor(color) {
        return invoke('plugin:window|set_background_color', { color });
      }

      // Event helpers.
      async onResized(handler) {
        return this.listen(HostEvent.WINDOW_RESIZED, (event) => {
          handler({ ...event, payload: new PhysicalSize(event.payload) });
        });
      }

      async onMoved(handler) {
        return this.listen(HostEvent.WINDOW_MOVED, (event) => {
          handler({ ...event, payload: new PhysicalPosition(event.payload) });
        });
      }

      async onCloseRequested(handler) {
        return this.listen(HostEvent.WINDOW_CLOSE_REQUESTED, async (event) => {
          const closeRequest = new CloseRequestedEvent(event);
          await handler(closeRequest);
          if (!closeRequest.isPreventDefault()) {
            await this.destroy();
          }
        });
      }

      async onDragDropEvent(handler) {
        return listenToDragDrop(this, handler);
      }

      async onFocusChanged(handler) {
        const unlistenFocus = await this.listen(HostEvent.WINDOW_FOCUS, (event) => {
          handler({ ...event, payload: true });
        });
        const unlistenBlur = await this.listen(HostEvent.WINDOW_BLUR, (event) => {
          handler({ ...event, payload: false });
        });
        return () => {
          unlistenFocus();
          unlistenBlur();
        };
      }

      async onScaleChanged(handler) {
        return this.listen(HostEvent.WINDOW_SCALE_FACTOR_CHANGED, handler);
      }

      async onThemeChanged(handler) {
        return this.listen(HostEvent.WINDOW_THEME_CHANGED, handler);
      }
    }

    addMethods(Window, lookupStatics(getCurrentWindow, getAllWindows));
    addMethods(Window.prototype, eventListeners('Window'), eventEmitters);

    return moduleObject(
      {
        CloseRequestedEvent,
        LogicalPosition,
        LogicalSize,
        PhysicalPosition,
        PhysicalSize,
        Window,
        availableMonitors,
        currentMonitor,
        cursorPosition,
        getAllWindows,
        getCurrentWindow,
        monitorFromPoint,
        primaryMonitor,
      },
      { Effect, EffectState, ProgressBarStatus, UserAttentionType },
    );
  })();
