#pragma once

#include <string>

namespace support {

// An exclusive lock (flock) on a file only its owner may open, held while the object lives.
// The file is created with mode 0600 and opened without following a symbolic link, so another
// local user can neither take the lock in advance nor point it elsewhere; a file that is not a
// regular file of this user is not used.
class ExclusiveFileLock {
 public:
  enum class Status {
    kTaken,
    kHeld,    // another open of the file holds the lock
    kFailed,  // the file could not be opened, or is not this user's regular file
  };

  explicit ExclusiveFileLock(const std::string& path);
  ~ExclusiveFileLock();
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  Status status() const { return status_; }

 private:
  int fd_ = -1;
  Status status_ = Status::kFailed;
};

}  // namespace support
