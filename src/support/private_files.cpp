#include "support/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace support {
namespace {

constexpr mode_t kOwnerOnly = S_IRWXU;
constexpr mode_t kOthers = S_IRWXG | S_IRWXO;

// Names the path, then why the system refused; errno is read before anything can change it.
std::unexpected<Error> failure(std::string_view before, const std::string& path,
                               std::string_view after = "") {
  const int error = errno;
  return fail(std::string(before) + path + std::string(after) + ": " + std::strerror(error));
}

// Missing parents are made private too: a folder this program creates is nobody else's.
Result<void> create_folder(const std::string& path) {
  if (::mkdir(path.c_str(), kOwnerOnly) == 0 || errno == EEXIST) return {};
  const std::size_t slash = path.rfind('/');
  if (errno == ENOENT && slash != std::string::npos && slash > 0) {
    if (auto parent = create_folder(path.substr(0, slash)); !parent) return parent;
    if (::mkdir(path.c_str(), kOwnerOnly) == 0 || errno == EEXIST) return {};
  }
  return failure("cannot create the folder ", path);
}

}  // namespace

Result<void> make_private_folder(const std::string& path) {
  if (auto created = create_folder(path); !created) return created;
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return failure("cannot read the modes of ", path);
  if (!S_ISDIR(status.st_mode)) return fail(path + " is not a folder");
  if ((status.st_mode & kOthers) != 0 && ::chmod(path.c_str(), status.st_mode & kOwnerOnly) != 0) {
    return failure("cannot make ", path, " private");
  }
  return {};
}

Result<void> make_private_file(const std::string& path) {
  const int file = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                          S_IRUSR | S_IWUSR);
  if (file < 0) return failure("cannot create the file ", path);
  struct stat status;
  Result<void> outcome;
  if (::fstat(file, &status) != 0) {
    outcome = failure("cannot read the modes of ", path);
  } else if (!S_ISREG(status.st_mode)) {
    outcome = fail(path + " is not a file");
  } else if ((status.st_mode & kOthers) != 0 && ::fchmod(file, status.st_mode & kOwnerOnly) != 0) {
    outcome = failure("cannot make ", path, " private");
  }
  ::close(file);
  return outcome;
}

}  // namespace support
