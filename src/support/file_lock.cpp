/*
 * Takes the lock in the constructor without waiting and drops it by closing the descriptor in the
 * destructor.
 */
#include "support/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace support {

ExclusiveFileLock::ExclusiveFileLock(const std::string& path) {
  // Close-on-exec: a process this one starts must not keep the lock after it ends.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  // Early returns leave status_ at its initial kFailed.
  if (fd < 0) return;
  struct stat info {};
  // Checks the opened descriptor rather than the path, so the file cannot be swapped in between.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      ((info.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)) {
    ::close(fd);
    return;
  }
  int locked = 0;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // errno is read before close, which may change it.
    status_ = errno == EWOULDBLOCK ? Status::kHeld : Status::kFailed;
    ::close(fd);
    return;
  }
  fd_ = fd;
  status_ = Status::kTaken;
}

ExclusiveFileLock::~ExclusiveFileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace support
