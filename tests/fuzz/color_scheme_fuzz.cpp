// Feeds the colour-scheme reader what the settings portal could send over the session bus: a
// value of any type, serialized as the bus carries it, read as a `ReadOne`/`Read` reply, as a
// `SettingChanged` signal and as the bare value, and checked against what the reader should
// make of it.
// The input is the type string (one D-Bus type), a NUL, then the serialized value; GLib reads
// data it is told not to trust as some value of that type, whatever the bytes.
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "host/color_scheme_setting.hpp"
#include "support/glib_handle.hpp"

namespace {

using host::web_policy::ColorScheme;
using support::GVariantPtr;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "colour-scheme check failed: %s\n", what);
    std::abort();
  }
}

// What the reader should make of a value: unwrap every variant, then a number under at most
// kMaxColorSchemeLayers - 1 variants is read, anything else is no preference.
ColorScheme expected_scheme(GVariant* value) {
  GVariantPtr held(g_variant_ref(value));
  int wraps = 0;
  while (g_variant_is_of_type(held.get(), G_VARIANT_TYPE_VARIANT)) {
    held.reset(g_variant_get_variant(held.get()));
    ++wraps;
  }
  if (!g_variant_is_of_type(held.get(), G_VARIANT_TYPE_UINT32) ||
      wraps >= host::web_policy::kMaxColorSchemeLayers) {
    return ColorScheme::kNoPreference;
  }
  // What the number means is the policy's; this model checks which values reach it.
  return host::web_policy::color_scheme_of(g_variant_get_uint32(held.get()));
}

std::string_view text_at(GVariant* tuple, gsize index) {
  const GVariantPtr item(g_variant_get_child_value(tuple, index));
  gsize length = 0;
  const gchar* text = g_variant_get_string(item.get(), &length);
  return std::string_view(text, length);
}

GVariantPtr held_at(GVariant* tuple, gsize index) {
  const GVariantPtr item(g_variant_get_child_value(tuple, index));
  return GVariantPtr(g_variant_get_variant(item.get()));
}

void check_value(GVariant* value) {
  using namespace host::web_policy;
  const ColorScheme scheme = color_scheme_of_value(value);
  check(scheme == expected_scheme(value), "the value read as another scheme");

  const bool reply_type = g_variant_is_of_type(value, G_VARIANT_TYPE("(v)"));
  const ColorScheme from_reply = color_scheme_of_reply(value);
  check(from_reply ==
            (reply_type ? expected_scheme(held_at(value, 0).get()) : ColorScheme::kNoPreference),
        "the reply read as another scheme");

  std::optional<ColorScheme> expected_change;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE("(ssv)")) &&
      text_at(value, 0) == kAppearanceNamespace && text_at(value, 1) == kColorSchemeKey) {
    expected_change = expected_scheme(held_at(value, 2).get());
  }
  check(color_scheme_of_change(value) == expected_change, "the signal read as another change");
}

// Only what D-Bus can carry: a signature (no maybe types) of at most 255 characters, with at most
// 32 arrays and 32 structures in one another (here: in all). GLib itself asserts on types nested
// deeper than any message holds.
bool carried_by_the_bus(const std::string& type) {
  constexpr std::size_t kMaxSignature = 255;
  constexpr int kMaxNesting = 32;
  if (type.size() > kMaxSignature || !g_variant_is_signature(type.c_str())) return false;
  int arrays = 0;
  int structures = 0;
  int open = 0;
  for (const char c : type) {
    if (c == 'a') ++arrays;
    if (c == '(' || c == '{') structures = std::max(structures, ++open);
    if (c == ')' || c == '}') --open;
  }
  return arrays <= kMaxNesting && structures <= kMaxNesting;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t end = input.find('\0');
  if (end == std::string_view::npos) return 0;
  const std::string type_text(input.substr(0, end));
  if (!carried_by_the_bus(type_text)) return 0;
  const char* type_end = nullptr;
  if (!g_variant_type_string_scan(type_text.c_str(), nullptr, &type_end) || *type_end != '\0') {
    return 0;
  }
  const auto* type = reinterpret_cast<const GVariantType*>(type_text.c_str());
  if (!g_variant_type_is_definite(type)) return 0;
  // A copy GLib owns, so the data is as aligned as the bus's buffers are.
  const support::Handle<GBytes, g_bytes_unref> bytes(g_bytes_new(data + end + 1, size - end - 1));
  const GVariantPtr value(g_variant_ref_sink(g_variant_new_from_bytes(type, bytes.get(), FALSE)));
  check_value(value.get());
  // The bus may hand over any serialized form of a value: it reads as its normal form.
  const GVariantPtr normal(g_variant_get_normal_form(value.get()));
  check(host::web_policy::color_scheme_of_value(normal.get()) ==
            host::web_policy::color_scheme_of_value(value.get()),
        "a value reads otherwise in its normal form");
  check_value(normal.get());
  return 0;
}
