#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

// Runs a shell command line and gives its exit status and standard error.
struct ProcessResult {
  int status = -1;
  std::string standard_error;
};

inline ProcessResult run_capturing_stderr(const std::string& command) {
  ProcessResult result;
  FILE* pipe = popen((command + " 2>&1 1>/dev/null").c_str(), "r");
  if (pipe == nullptr) {
    return result;
  }
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
    result.standard_error.append(buffer, got);
  }
  const int wait_status = pclose(pipe);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return result;
}
