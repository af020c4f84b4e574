/*
 * Runs a function on a new thread with a given name and stack size, blocking the caller until it
 * ends, and writes the report for a thread that panicked. Because the caller waits, the start data
 * can stay on its stack and be passed by pointer.
 */
#include "support/named_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <memory>

#include "support/diagnostics.hpp"

namespace support {
namespace {

// Linux allows 16 bytes including the final zero; a longer name would be refused and not set.
constexpr std::size_t kOsThreadNameLimit = 15;

struct ThreadStart {
  std::string os_name;
  const std::function<void()>* body;
};

void* thread_main(void* arg) {
  auto* start = static_cast<ThreadStart*>(arg);
  pthread_setname_np(pthread_self(), start->os_name.c_str());
  (*start->body)();
  return nullptr;
}

}  // namespace

Result<void> run_named_thread(const std::string& name, std::size_t stack_size,
                              const std::function<void()>& body) {
  ThreadStart start{name.substr(0, kOsThreadNameLimit), &body};

  pthread_attr_t attributes;
  // The pthread calls return the error number instead of setting errno.
  if (int error = pthread_attr_init(&attributes); error != 0) {
    return fail(std::strerror(error));
  }
  std::unique_ptr<pthread_attr_t, int (*)(pthread_attr_t*)> guard(&attributes,
                                                                  pthread_attr_destroy);
  if (int error = pthread_attr_setstacksize(&attributes, stack_size); error != 0) {
    return fail(std::strerror(error));
  }
  pthread_t thread;
  if (int error = pthread_create(&thread, &attributes, thread_main, &start); error != 0) {
    return fail(std::strerror(error));
  }
  // Joining before returning keeps `start` and `body` alive for as long as the thread uses them.
  pthread_join(thread, nullptr);
  return {};
}

void report_thread_panic(const std::string& thread_name, const ThreadPanic& panic) {
  write_line("thread '" + thread_name + "' panicked:\n" + panic.message);
}

}  // namespace support
