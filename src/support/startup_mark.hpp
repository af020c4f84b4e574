#pragma once

// Start-up marks for the benchmarks. A build configured with TESSALINE_BENCH_MARKS writes
// "bench-mark NAME SECONDS" (wall clock, the runner's clock) to standard error at each step of
// start-up; every other build compiles the calls away and reads nothing.
#if TESSALINE_BENCH_MARKS
#include <cstdio>
#include <ctime>
#include <string>

#include "support/diagnostics.hpp"
#endif

namespace support {

#if TESSALINE_BENCH_MARKS
inline void startup_mark(const char* name) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char seconds[48];
  std::snprintf(seconds, sizeof seconds, "%lld.%06ld", static_cast<long long>(now.tv_sec),
                now.tv_nsec / 1000);
  write_line(std::string("bench-mark ") + name + " " + seconds);
}
#else
inline void startup_mark(const char*) {}
#endif

}  // namespace support
