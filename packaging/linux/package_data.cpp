// Prints the names and texts the desktop files and the package take from the program's own
// records, one `key=value` line each, so the build writes each of them in one place only.
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "records/context.hpp"

namespace {

void line(std::string_view key, std::string_view value) {
  // A line break in a value would start a line of its own.
  if (value.find('\n') != std::string_view::npos) {
    throw std::runtime_error("a line break in " + std::string(key));
  }
  std::cout << key << '=' << value << '\n';
}

}  // namespace

int main() {
  const context::Context record = context::build_context();
  const settings::ApplicationSettings& settings = record.settings;
  line("identifier", settings.identity.identifier);
  line("product_name", settings.identity.product_name);
  line("version", settings.identity.version);
  line("package_name", record.package.crate_name);
  line("description", record.package.description);
  line("authors", record.package.authors);
  for (const std::string& icon : settings.bundle.icon) line("icon", icon);
  return std::cout.flush() ? 0 : 1;
}
