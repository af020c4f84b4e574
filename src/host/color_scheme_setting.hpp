#pragma once

#include <glib.h>

#include <optional>

#include "host/web_policy.hpp"

// The settings portal's colour-scheme value as the session bus hands it over. The bus is
// outside the program: any type, any nesting may arrive.
namespace host::web_policy {

// Where the portal keeps the setting.
inline constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
inline constexpr const char* kColorSchemeKey = "color-scheme";

// Older portals wrap the value of `Read` in one more variant; a few layers is all any sends.
// The value itself counts as the first layer.
inline constexpr int kMaxColorSchemeLayers = 4;

// The published value: a number, itself or inside up to kMaxColorSchemeLayers - 1 variants;
// anything else is no preference.
ColorScheme color_scheme_of_value(GVariant* value);

// The reply of the portal's `ReadOne` or `Read` call: the value in a (v) tuple. A reply of any
// other type is no preference.
ColorScheme color_scheme_of_reply(GVariant* reply);

// A `SettingChanged` signal's parameters, (namespace, key, value): the new scheme when the
// colour scheme is what changed; none for any other setting or a signal of another type.
std::optional<ColorScheme> color_scheme_of_change(GVariant* parameters);

}  // namespace host::web_policy
