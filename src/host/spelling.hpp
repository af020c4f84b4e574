#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Spell checking in the page's editable fields follows the desktop's languages.
namespace host::spelling {

// How long after the first page committed the dictionaries are loaded: past its first paint,
// before a user has typed much.
inline constexpr std::chrono::milliseconds kSetUpDelay{1500};

// At most this many languages are checked: each is a dictionary loaded and asked per word.
inline constexpr std::size_t kMaxLanguages = 4;

// The dictionary names ("en_US", "de") for the desktop's language names, most preferred first,
// as the C library's locale names give them ("en_US.UTF-8", "sr_RS@latin", "C"): the codeset and
// modifier dropped, the C and POSIX locales skipped, each name once. Names that are not a
// language's (empty, or holding anything but letters, digits and "_") are skipped.
std::vector<std::string> dictionary_names(std::span<const std::string_view> language_names);

// The desktop's language names, most preferred first (from LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
std::vector<std::string_view> desktop_language_names();

}  // namespace host::spelling
