// Build tool: decodes a 32x32 PNG and writes a C++ source holding its RGBA pixels, the default
// window icon carried in the binary. Usage: embed_icon <icon.png> <output.cpp>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kSide = 32;
constexpr int kChannels = 4;

int fail(const std::string& message) {
  std::fprintf(stderr, "embed_icon: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    return fail("usage: embed_icon <icon.png> <output.cpp>");
  }
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbuf) icon = gdk_pixbuf_new_from_file(argv[1], &error);
  if (!icon) {
    return fail(std::string(argv[1]) + ": " + error->message);
  }
  // Anything else would be embedded wrongly, not refused by the compiler.
  if (gdk_pixbuf_get_width(icon) != kSide || gdk_pixbuf_get_height(icon) != kSide ||
      gdk_pixbuf_get_colorspace(icon) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(icon) != 8 || !gdk_pixbuf_get_has_alpha(icon) ||
      gdk_pixbuf_get_n_channels(icon) != kChannels) {
    return fail(std::string(argv[1]) + ": not a 32x32 image with 8-bit RGBA pixels");
  }
  const guint8* pixels = gdk_pixbuf_read_pixels(icon);
  const int stride = gdk_pixbuf_get_rowstride(icon);

  constexpr char kHex[] = "0123456789abcdef";
  constexpr int kBytes = kSide * kSide * kChannels;
  const std::string count = std::to_string(kBytes);
  std::string source = "// Generated from icons/32x32.png; do not edit.\n#include <cstdint>\n\n";
  source += "namespace context {\n";
  source += "extern const std::uint8_t kDefaultWindowIconPixels[" + count + "];\n";
  source += "const std::uint8_t kDefaultWindowIconPixels[" + count + "] = {";
  for (int row = 0; row < kSide; ++row) {
    for (int at = 0; at < kSide * kChannels; ++at) {
      const guint8 byte = pixels[row * stride + at];
      source += "0x";
      source += kHex[byte >> 4];
      source += kHex[byte & 0xF];
      source += ',';
    }
  }
  source += "};\n}  // namespace context\n";

  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    return fail(std::string(argv[2]) + ": cannot be written");
  }
  const bool written = std::fwrite(source.data(), 1, source.size(), out) == source.size();
  if (std::fclose(out) != 0 || !written) {
    return fail(std::string(argv[2]) + ": cannot be written");
  }
  return 0;
}
