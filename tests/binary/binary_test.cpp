// Checks of the built program's file itself, apart from the unit tests so that those build and
// run without the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "process.hpp"

namespace {

TEST(Binary, CarriesTheSixteenByteBundleTypeSection) {
  const ProcessResult readelf = run_command("readelf -SW " + std::string(TESSALINE_BINARY_PATH));
  ASSERT_EQ(readelf.status, 0);
  const std::string& listing = readelf.output;
  const auto line_start = listing.find(" bndltyp ");
  ASSERT_NE(line_start, std::string::npos) << listing;
  const std::string line = listing.substr(line_start, listing.find('\n', line_start) - line_start);
  // Columns after the name: type, address, offset, size.
  char type[32] = {};
  unsigned long long address = 0, offset = 0, size = 0;
  ASSERT_EQ(
      std::sscanf(line.c_str(), " bndltyp %31s %llx %llx %llx", type, &address, &offset, &size), 4)
      << line;
  EXPECT_EQ(size, 16u);
}

}  // namespace
