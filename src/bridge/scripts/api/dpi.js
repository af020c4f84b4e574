
  // Module `dpi`: sizes and positions in logical or physical units.
  const dpiModule = (() => {
    const { SERIALIZE_TO_IPC_FN } = coreModule;

    // The three constructor forms: (a, b); ({a, b}); ({[type]: {a, b}}).
    function readPair(type, [a, b], args) {
      if (args.length !== 1) {
        return [args[0], args[1]];
      }
      const source = type in args[0] ? args[0][type] : args[0];
      return [source[a], source[b]];
    }

    class LogicalSize {
      type = 'Logical';

      constructor(...args) {
        [this.width, this.height] = readPair('Logical', ['width', 'height'], args);
      }

      toPhysical(scaleFactor) {
        return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor);
      }

      [SERIALIZE_TO_IPC_FN]() {
        return { width: this.width, height: this.height };
      }

      toJSON() {
        return this[SERIALIZE_TO_IPC_FN]();
      }
    }

    class PhysicalSize {
      type = 'Physical';

      constructor(...args) {
        [this.width, this.height] = readPair('Physical', ['width', 'height'], args);
      }

      toLogical(scaleFactor) {
        return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
      }

      [SERIALIZE_TO_IPC_FN]() {
        return { width: this.width, height: this.height };
      }

      toJSON() {
        return this[SERIALIZE_TO_IPC_FN]();
      }
    }

    class LogicalPosition {
      type = 'Logical';

      constructor(...args) {
        [this.x, this.y] = readPair('Logical', ['x', 'y'], args);
      }

      toPhysical(scaleFactor) {
        return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor);
      }

      [SERIALIZE_TO_IPC_FN]() {
        return { x: this.x, y: this.y };
      }

      toJSON() {
        return this[SERIALIZE_TO_IPC_FN]();
      }
    }

    class PhysicalPosition {
      type = 'Physical';

      constructor(...args) {
        [this.x, this.y] = readPair('Physical', ['x', 'y'], args);
      }

      toLogical(scaleFactor) {
        return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
      }

      [SERIALIZE_TO_IPC_FN]() {
        return { x: this.x, y: this.y };
      }

      toJSON() {
        return this[SERIALIZE_TO_IPC_FN]();
      }
    }

    // A logical or physical size, tagged with its type on the wire.
    class Size {
      constructor(size) {
        this.size = size;
      }

      toLogical(scaleFactor) {
        return this.size.type === 'Logical' ? this.size : this.size.toLogical(scaleFactor);
      }

      toPhysical(scaleFactor) {
        return this.size.type === 'Physical' ? this.size : this.size.toPhysical(scaleFactor);
      }

      [SERIALIZE_TO_IPC_FN]() {
        return { [this.size.type]: { width: this.size.width, height: this.size.height } };
      }

      toJSON() {
        return this[SERIALIZE_TO_IPC_FN]();
      }
    }

    // A logical or physical position, tagged with its type on the wire.
    class Position {
      constructor(position) {
        this.position = position;
      }

      toLogical(scaleFactor) {
        return this.position.type === 'Logical' ? this.position : this.position.toLogical(scaleFactor);
      }

      toPhysical(scaleFactor) {
        return this.position.type === 'Physical' ? this.position : this.position.toPhysical(scaleFactor);
      }

      [SERIALIZE_TO_IPC_FN]() {
        return { [this.position.type]: { x: this.position.x, y: this.position.y } };
      }

      toJSON() {
        return this[SERIALIZE_TO_IPC_FN]();
      }
    }

    return moduleObject({ LogicalPosition, LogicalSize, PhysicalPosition, PhysicalSize, Position, Size });
  })();

  // For the modules that send a size or position: one given as a `Size` or
  // `Position` goes unchanged, any other is wrapped.
  function asSize(size) {
    return size instanceof dpiModule.Size ? size : new dpiModule.Size(size);
  }

  function asPosition(position) {
    return position instanceof dpiModule.Position ? position : new dpiModule.Position(position);
  }
