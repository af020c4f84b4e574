// Shell module of the page API: adds `shell` to `__HOST__` when the global
// page API is present.
if (typeof window.__HOST__ === 'object' && window.__HOST__ !== null) {
  var __HOST_PLUGIN_SHELL__ = (function () {
    'use strict';

    async function invoke(cmd, args = {}, options) {
      return window.__HOST_INTERNALS__.invoke(cmd, args, options);
    }

    // The page API's own channel, taken before any page script runs.
    const { Channel } = window.__HOST__.core;

    // A listener that removes itself from `emitter` before its first call.
    function onceListener(emitter, event, listener) {
      const wrapper = (arg) => {
        emitter.removeListener(event, wrapper);
        listener(arg);
      };
      return wrapper;
    }

    class EventEmitter {
      eventListeners = Object.create(null);

      on(event, listener) {
        if (event in this.eventListeners) {
          this.eventListeners[event].push(listener);
        } else {
          this.eventListeners[event] = [listener];
        }
        return this;
      }

      addListener(event, listener) {
        return this.on(event, listener);
      }

      once(event, listener) {
        return this.addListener(event, onceListener(this, event, listener));
      }

      prependListener(event, listener) {
        if (event in this.eventListeners) {
          this.eventListeners[event].unshift(listener);
        } else {
          this.eventListeners[event] = [listener];
        }
        return this;
      }

      prependOnceListener(event, listener) {
        return this.prependListener(event, onceListener(this, event, listener));
      }

      off(event, listener) {
        if (event in this.eventListeners) {
          this.eventListeners[event] = this.eventListeners[event].filter((entry) => entry !== listener);
        }
        return this;
      }

      removeListener(event, listener) {
        return this.off(event, listener);
      }

      removeAllListeners(event) {
        if (event === undefined) {
          this.eventListeners = Object.create(null);
        } else {
          delete this.eventListeners[event];
        }
        return this;
      }

      // Walks a copy: listeners added or removed meanwhile take effect from
      // the next emit on.
      emit(event, arg) {
        if (!(event in this.eventListeners)) {
          return false;
        }
        for (const listener of [...this.eventListeners[event]]) {
          listener(arg);
        }
        return true;
      }

      listenerCount(event) {
        return this.eventListeners[event]?.length ?? 0;
      }
    }

    class Child {
      constructor(pid) {
        this.pid = pid;
      }

      async write(data) {
        await invoke('plugin:shell|stdin_write', { pid: this.pid, buffer: data });
      }

      async kill() {
        await invoke('plugin:shell|kill', { cmd: 'killChild', pid: this.pid });
      }
    }

    class Command extends EventEmitter {
      constructor(program, args = [], options) {
        super();
        this.program = program;
        this.args = typeof args === 'string' ? [args] : args;
        this.options = options ?? {};
        this.stdout = new EventEmitter();
        this.stderr = new EventEmitter();
      }

      static create(program, args, options) {
        return new Command(program, args, options);
      }

      static sidecar(program, args, options) {
        const command = new Command(program, args, options);
        command.options.sidecar = true;
        return command;
      }

      async spawn() {
        Object.freeze(this.args);
        const onEvent = new Channel((message) => {
          switch (message.event) {
            case 'Stdout':
              this.stdout.emit('data', message.payload);
              break;
            case 'Stderr':
              this.stderr.emit('data', message.payload);
              break;
            case 'Terminated':
              this.emit('close', message.payload);
              break;
            case 'Error':
              this.emit('error', message.payload);
              break;
            default:
              break;
          }
        });
        const pid = await invoke('plugin:shell|spawn', {
          program: this.program,
          args: this.args,
          options: this.options,
          onEvent,
        });
        return new Child(pid);
      }

      async execute() {
        Object.freeze(this.args);
        return invoke('plugin:shell|execute', { program: this.program, args: this.args, options: this.options });
      }
    }

    async function open(path, openWith) {
      await invoke('plugin:shell|open', { path, with: openWith });
    }

    const shell = Object.create(null);
    Object.assign(shell, { Child, Command, EventEmitter, open });
    return Object.freeze(shell);
  })();

  Object.defineProperty(window.__HOST__, 'shell', {
    value: __HOST_PLUGIN_SHELL__,
    writable: false,
    enumerable: false,
    configurable: false,
  });
}
