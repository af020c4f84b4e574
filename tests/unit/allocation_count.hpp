#pragma once

#include <cstddef>

namespace test {

// The bytes this thread asks of operator new while `run` runs: how much of a tree a read
// builds, with no hook in the code under test. The unit tests' operator new counts them.
std::size_t bytes_allocated_during(void (*run)(void*), void* data);

template <typename Run>
std::size_t bytes_allocated_by(Run&& run) {
  return bytes_allocated_during([](void* data) { (*static_cast<Run*>(data))(); }, &run);
}

}  // namespace test
