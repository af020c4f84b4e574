
  // Module `image`: images the native side keeps.
  const imageModule = (() => {
    const { Resource, invoke } = coreModule;

    class Image extends Resource {
      static async new(rgba, width, height) {
        const rid = await invoke('plugin:image|new', { rgba: transformImage(rgba), width, height });
        return new Image(rid);
      }

      static async fromBytes(bytes) {
        const rid = await invoke('plugin:image|from_bytes', { bytes: transformImage(bytes) });
        return new Image(rid);
      }

      static async fromPath(path) {
        const rid = await invoke('plugin:image|from_path', { path });
        return new Image(rid);
      }

      async rgba() {
        const bytes = await invoke('plugin:image|rgba', { rid: this.rid });
        return new Uint8Array(bytes);
      }

      async size() {
        return invoke('plugin:image|size', { rid: this.rid });
      }
    }

    // Every image argument of the API goes through here: an Image travels as
    // its resource id, a path or bytes as they are.
    function transformImage(image) {
      if (image === null || image === undefined) {
        return null;
      }
      if (typeof image === 'string') {
        return image;
      }
      if (image instanceof Image) {
        return image.rid;
      }
      return image;
    }

    return moduleObject({ Image, transformImage });
  })();
