/*
 * Turns GVariants from the bus into a ColorScheme, checking the type before each typed read
 * because GLib's getters require a match. The reply and signal readers check the tuple's shape,
 * take out its variant and leave further unwrapping to color_scheme_of_value.
 */
#include "host/color_scheme_setting.hpp"

#include <string_view>

#include "support/glib_handle.hpp"

namespace host::web_policy {
namespace {

using support::GVariantPtr;

// What the variant at this place of a tuple holds.
GVariantPtr held_at(GVariant* tuple, gsize index) {
  // Both GLib calls return a reference of their own, so the result outlives `item`. The child must
  // be a variant; callers check the tuple's type first.
  const GVariantPtr item(g_variant_get_child_value(tuple, index));
  return GVariantPtr(g_variant_get_variant(item.get()));
}

}  // namespace

ColorScheme color_scheme_of_value(GVariant* value) {
  if (value == nullptr) return ColorScheme::kNoPreference;
  GVariantPtr held(g_variant_ref(value));
  // A number inside three variants is unwrapped in layers 0 to 2 and read in layer 3; inside four,
  // the loop ends before reading it.
  for (int layer = 0; layer < kMaxColorSchemeLayers; ++layer) {
    if (g_variant_is_of_type(held.get(), G_VARIANT_TYPE_UINT32)) {
      return color_scheme_of(g_variant_get_uint32(held.get()));
    }
    if (!g_variant_is_of_type(held.get(), G_VARIANT_TYPE_VARIANT)) break;
    held.reset(g_variant_get_variant(held.get()));
  }
  return ColorScheme::kNoPreference;
}

ColorScheme color_scheme_of_reply(GVariant* reply) {
  if (reply == nullptr || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)"))) {
    return ColorScheme::kNoPreference;
  }
  return color_scheme_of_value(held_at(reply, 0).get());
}

std::optional<ColorScheme> color_scheme_of_change(GVariant* parameters) {
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) {
    return std::nullopt;
  }
  const GVariantPtr name_space(g_variant_get_child_value(parameters, 0));
  const GVariantPtr key(g_variant_get_child_value(parameters, 1));
  gsize name_space_length = 0;
  gsize key_length = 0;
  const gchar* name_space_text = g_variant_get_string(name_space.get(), &name_space_length);
  const gchar* key_text = g_variant_get_string(key.get(), &key_length);
  if (std::string_view(name_space_text, name_space_length) != kAppearanceNamespace ||
      std::string_view(key_text, key_length) != kColorSchemeKey) {
    return std::nullopt;
  }
  // A matching key with an unusable value gives no preference, not an empty result.
  return color_scheme_of_value(held_at(parameters, 2).get());
}

}  // namespace host::web_policy
