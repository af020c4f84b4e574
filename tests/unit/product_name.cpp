// The program's lines open with the product name from the settings, which the entry point sets
// before anything else runs; the tests' lines open with it as well.
#include <gtest/gtest.h>

#include "records/settings.hpp"
#include "support/diagnostics.hpp"

namespace {

class ProductName final : public ::testing::Environment {
 public:
  void SetUp() override { support::set_product_name(settings::product_name()); }
};

::testing::Environment* const kProductName = ::testing::AddGlobalTestEnvironment(new ProductName);

}  // namespace
