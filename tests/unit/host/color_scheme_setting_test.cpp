/*
 * Checks how colour scheme values are taken out of D-Bus messages, written here as GVariant text
 * and parsed into real values. One function reads a method reply and always gives a scheme,
 * falling back to no preference. The other reads a change signal and gives nothing at all unless
 * the signal is about the colour scheme.
 */
#include "host/color_scheme_setting.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/glib_handle.hpp"

namespace {

using host::web_policy::ColorScheme;
using support::GVariantPtr;

// No type is passed to the parser, so the text decides it: `uint32 1` needs its prefix, as a bare
// `1` would become an int32. Text that does not parse fails the test with the parser's message and
// yields null.
GVariantPtr parsed(const std::string& text) {
  GError* error = nullptr;
  GVariantPtr value(
      g_variant_ref_sink(g_variant_parse(nullptr, text.c_str(), nullptr, nullptr, &error)));
  if (error != nullptr) {
    ADD_FAILURE() << text << ": " << error->message;
    g_error_free(error);
  }
  return value;
}

// Expects 1 for dark, 2 for light and no preference for anything else. Up to four variant layers
// are opened: `<<<<uint32 2>>>>` is light, while a fifth layer gives no preference.
TEST(ColorSchemeSetting, ReadsTheReplyOfEitherCall) {
  struct Case {
    const char* reply;
    ColorScheme expected;
  };
  for (const Case& c : {
           Case{"(<uint32 1>,)", ColorScheme::kPreferDark},
           Case{"(<uint32 2>,)", ColorScheme::kPreferLight},
           Case{"(<uint32 0>,)", ColorScheme::kNoPreference},
           Case{"(<uint32 3>,)", ColorScheme::kNoPreference},
           // `Read` wraps the value once more; a few more layers are still read, no more.
           Case{"(<<uint32 1>>,)", ColorScheme::kPreferDark},
           Case{"(<<<<uint32 2>>>>,)", ColorScheme::kPreferLight},
           Case{"(<<<<<uint32 2>>>>>,)", ColorScheme::kNoPreference},
           // Another type of number, or a text, is no preference.
           Case{"(<int32 1>,)", ColorScheme::kNoPreference},
           Case{"(<byte 1>,)", ColorScheme::kNoPreference},
           Case{"(<'1'>,)", ColorScheme::kNoPreference},
           Case{"(<[uint32 1]>,)", ColorScheme::kNoPreference},
           // A reply that is not one variant in a tuple.
           Case{"(uint32 1,)", ColorScheme::kNoPreference},
           Case{"<uint32 1>", ColorScheme::kNoPreference},
           Case{"(<uint32 1>, <uint32 1>)", ColorScheme::kNoPreference},
       }) {
    const GVariantPtr reply = parsed(c.reply);
    EXPECT_EQ(host::web_policy::color_scheme_of_reply(reply.get()), c.expected) << c.reply;
  }
  EXPECT_EQ(host::web_policy::color_scheme_of_reply(nullptr), ColorScheme::kNoPreference);
}

// Empty means that the signal is to be ignored, unlike no preference, which is a new value to
// apply. The right names with an unreadable value, such as `'dark'`, therefore still count as a
// change. The near misses, one letter short or long, show that both names are compared whole.
TEST(ColorSchemeSetting, TakesOnlyAChangeOfTheColorScheme) {
  struct Case {
    const char* parameters;
    std::optional<ColorScheme> expected;
  };
  for (const Case& c : {
           Case{"('org.freedesktop.appearance', 'color-scheme', <uint32 1>)",
                ColorScheme::kPreferDark},
           Case{"('org.freedesktop.appearance', 'color-scheme', <<uint32 2>>)",
                ColorScheme::kPreferLight},
           Case{"('org.freedesktop.appearance', 'color-scheme', <'dark'>)",
                ColorScheme::kNoPreference},
           Case{"('org.freedesktop.appearance', 'accent-color', <uint32 1>)", std::nullopt},
           Case{"('org.freedesktop.appearance.x', 'color-scheme', <uint32 1>)", std::nullopt},
           Case{"('org.freedesktop.appearanc', 'color-scheme', <uint32 1>)", std::nullopt},
           Case{"('org.freedesktop.appearance', 'color-schemes', <uint32 1>)", std::nullopt},
           Case{"('org.freedesktop.appearance', 'color-scheme', uint32 1)", std::nullopt},
           Case{"('org.freedesktop.appearance', 'color-scheme')", std::nullopt},
       }) {
    const GVariantPtr parameters = parsed(c.parameters);
    EXPECT_EQ(host::web_policy::color_scheme_of_change(parameters.get()), c.expected)
        << c.parameters;
  }
  // Null counts as an unrelated signal here, whereas a null reply above reads as no preference.
  EXPECT_EQ(host::web_policy::color_scheme_of_change(nullptr), std::nullopt);
}

}  // namespace
