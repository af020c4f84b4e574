/*
 * Turns the desktop's locale names into a short list of dictionary names, keeping the order of
 * preference. The views from desktop_language_names point into strings GLib owns, so nothing here
 * frees them.
 */
#include "host/spelling.hpp"

#include <glib.h>

#include <algorithm>

namespace host::spelling {
namespace {

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::vector<std::string> dictionary_names(std::span<const std::string_view> language_names) {
  std::vector<std::string> names;
  for (std::string_view name : language_names) {
    if (names.size() == kMaxLanguages) break;
    // Without "." or "@" the whole name stays; "en_US.UTF-8" becomes "en_US", so a later plain
    // "en_US" is dropped as a duplicate.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX" ||
        !std::ranges::all_of(name, is_name_character)) {
      continue;
    }
    if (std::ranges::find(names, name) == names.end()) names.emplace_back(name);
  }
  return names;
}

std::vector<std::string_view> desktop_language_names() {
  std::vector<std::string_view> names;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
    names.emplace_back(*name);
  }
  return names;
}

}  // namespace host::spelling
