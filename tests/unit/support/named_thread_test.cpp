/*
 * Checks running a function on a new thread with a given name and stack size. The result has two
 * layers: the outer one fails when the system does not start the thread, the inner one holds the
 * function's value or the error from its exception.
 */
#include "support/named_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

namespace {

TEST(NamedThread, CarriesTheOsNameAndTheRequestedStack) {
  // Linux keeps 15 characters of a thread's name and a terminating zero, so the long name is cut
  // to "generated host " with its last space.
  char os_name[16] = {};
  std::size_t stack_size = 0;
  auto outcome = support::run_on_named_thread<int>(
      "generated host context creation", 8 * 1024 * 1024, std::function<int()>([&] {
        pthread_getname_np(pthread_self(), os_name, sizeof os_name);
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack_size);
        pthread_attr_destroy(&attributes);
        return 7;
      }));
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->value(), 7);
  EXPECT_STREQ(os_name, "generated host ");
  EXPECT_EQ(stack_size, 8u * 1024 * 1024);
}

TEST(NamedThread, CatchesAnExceptionWhereTheThreadEnds) {
  testing::internal::CaptureStderr();
  // An exception that leaves a thread's function would end the process. It has to be caught on
  // that thread, then both reported on standard error and returned.
  auto outcome = support::run_on_named_thread<int>(
      "worker", 1 << 20, std::function<int()>([]() -> int { throw std::runtime_error("boom"); }));
  const std::string report = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(outcome.has_value());
  ASSERT_FALSE(outcome->has_value());
  EXPECT_EQ(outcome->error().message, "boom");
  EXPECT_EQ(report, "thread 'worker' panicked:\nboom\n");
}

TEST(NamedThread, ReportsAThreadTheSystemRefuses) {
  // A stack below the system minimum cannot be requested.
  auto started = support::run_named_thread("tiny", 1, [] {});
  ASSERT_FALSE(started.has_value());
  EXPECT_FALSE(started.error().message.empty());
}

}  // namespace
