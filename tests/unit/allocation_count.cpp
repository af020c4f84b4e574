// The unit tests' global operator new and delete, which count what a thread allocates while
// asked to. Alone in their file, so that no caller sees them paired with malloc and free.
#include "allocation_count.hpp"

#include <cstdlib>
#include <new>

namespace {
thread_local bool counting = false;
thread_local std::size_t counted_bytes = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (counting) counted_bytes += size;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}

namespace test {

std::size_t bytes_allocated_during(void (*run)(void*), void* data) {
  counted_bytes = 0;
  counting = true;
  run(data);
  counting = false;
  return counted_bytes;
}

}  // namespace test
