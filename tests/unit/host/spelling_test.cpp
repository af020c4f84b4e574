#include "host/spelling.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(Spelling, DictionaryNamesFollowTheDesktopsLanguagesInOrder) {
  struct Case {
    std::vector<std::string_view> languages;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      // As the C library lists them for LANG=en_US.UTF-8.
      {{"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"en_US", "en"}},
      {{"de_DE.UTF-8@euro", "de_DE@euro", "de_DE", "de", "C"}, {"de_DE", "de"}},
      {{"sr_RS@latin", "sr_RS", "sr@latin", "sr", "C"}, {"sr_RS", "sr"}},
      // A list with only the long forms.
      {{"pt_PT.UTF-8", "ca_ES@valencia", "be_BY.UTF-8@latin"}, {"pt_PT", "ca_ES", "be_BY"}},
      // LANGUAGE=fr_CA:en_GB
      {{"fr_CA", "fr", "en_GB", "en", "C"}, {"fr_CA", "fr", "en_GB", "en"}},
      {{"C"}, {}},
      {{"POSIX", "C.UTF-8"}, {}},
      {{}, {}},
      // Not a language's name: nothing a dictionary could be looked up by.
      {{"", ".UTF-8", "@euro", "en US", "../../etc", "pt_BR"}, {"pt_BR"}},
      // At most four: each is a dictionary loaded.
      {{"a1", "b2", "c3", "d4", "e5"}, {"a1", "b2", "c3", "d4"}},
      {{"en", "en", "en.UTF-8", "nl"}, {"en", "nl"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::spelling::dictionary_names(c.languages), c.expected)
        << (c.languages.empty() ? "(none)" : c.languages.front());
  }
}

}  // namespace
