#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

// Runs a shell command line; gives its exit status and what it wrote to the stream captured.
struct ProcessResult {
  int status = -1;
  std::string output;
};

inline ProcessResult run_command(const std::string& command_line) {
  ProcessResult result;
  FILE* pipe = popen(command_line.c_str(), "r");
  if (pipe == nullptr) {
    return result;
  }
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
    result.output.append(buffer, got);
  }
  const int wait_status = pclose(pipe);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return result;
}

// Standard error only; standard output is discarded.
inline ProcessResult run_capturing_stderr(const std::string& command) {
  return run_command(command + " 2>&1 1>/dev/null");
}
