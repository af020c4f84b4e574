/*
 * Exercises URL parsing, origin comparison, relative resolution and rejection of bad text. Most
 * checks go through the serialised form, so they cover parsing and printing together. Each value()
 * call expects success; only the refusal test inspects the empty result.
 */
#include "support/url.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Url, ParsesAndNormalises) {
  const auto url = support::Url::parse("HTTPS://Tessaline.Example:443/desktop").value();
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.host(), "tessaline.example");
  EXPECT_EQ(url.path(), "/desktop");
  EXPECT_EQ(url.port_or_default(), 443);
  // Port 443 is the https default, so it vanishes from the text, while 3001 below stays and the
  // missing path becomes "/".
  EXPECT_EQ(url.text(), "https://tessaline.example/desktop");
  EXPECT_EQ(support::Url::parse("http://localhost:3001").value().text(), "http://localhost:3001/");
}

TEST(Url, ComparesOriginsWithDefaultPorts) {
  const auto page = support::Url::parse("https://tessaline.example/desktop").value();
  struct Case {
    const char* other;
    bool same;
  };
  for (const Case& c :
       {Case{"https://tessaline.example:443/x", true}, Case{"https://tessaline.example", true},
        Case{"http://tessaline.example/desktop", false},
        Case{"https://tessaline.example:8443/desktop", false},
        Case{"https://other.example/desktop", false}}) {
    EXPECT_EQ(page.same_origin(support::Url::parse(c.other).value()), c.same) << c.other;
  }
  EXPECT_EQ(support::Url::parse("http://localhost:3001/a").value().origin(),
            "http://localhost:3001");
}

TEST(Url, ResolvesRelativeReferences) {
  const auto base = support::Url::parse("https://tessaline.example/desktop").value();
  // The last path segment, "desktop", is replaced rather than extended.
  EXPECT_EQ(base.resolve("about.html").value().text(), "https://tessaline.example/about.html");
  EXPECT_EQ(base.resolve("https://other.example/x").value().text(), "https://other.example/x");
}

TEST(Url, KeepsAHostlessPathThatStartsWithTwoSlashes) {
  // Dot segments can leave "//h" as the path of a URL without a host.
  for (const char* text : {"v:/..//h", "v:/.//h"}) {
    const auto url = support::Url::parse(text).value();
    EXPECT_EQ(url.path(), "//h") << text;
    EXPECT_EQ(url.text(), "v:/.//h") << text;
    EXPECT_EQ(support::Url::parse(url.text()).value().path(), "//h") << text;
  }
}

TEST(Url, RefusesTextThatIsNotAnAbsoluteUrl) {
  for (const char* text : {"", "desktop", "/desktop", "http://exa mple.com/"}) {
    EXPECT_FALSE(support::Url::parse(text).has_value()) << text;
  }
}

}  // namespace
