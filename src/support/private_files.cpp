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

// The open folder or file is the user's own, and only the user's: another account's stays
// theirs (its modes would not keep them out), group and other permissions are taken away.
Result<void> keep_private(int descriptor, const std::string& path) {
  struct stat status;
  if (::fstat(descriptor, &status) != 0) return failure("cannot read the modes of ", path);
  if (status.st_uid != ::geteuid()) return fail(path + " belongs to another account");
  if ((status.st_mode & kOthers) != 0 && ::fchmod(descriptor, status.st_mode & kOwnerOnly) != 0) {
    return failure("cannot make ", path, " private");
  }
  return {};
}

}  // namespace

Result<void> make_private_folder(const std::string& path) {
  if (auto created = create_folder(path); !created) return created;
  // Opened, not looked up by name: a link put in its place must not lead the modes, or the
  // engine's data, elsewhere.
  const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    if (errno == ENOTDIR || errno == ELOOP) return fail(path + " is not a folder");
    return failure("cannot open the folder ", path);
  }
  const Result<void> outcome = keep_private(folder, path);
  ::close(folder);
  return outcome;
}

Result<void> make_private_file(const std::string& path) {
  const int file =
      ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
             S_IRUSR | S_IWUSR);
  if (file < 0) {
    if (errno == ELOOP) return fail(path + " is not a file");
    return failure("cannot create the file ", path);
  }
  struct stat status;
  Result<void> outcome;
  if (::fstat(file, &status) != 0) {
    outcome = failure("cannot read the modes of ", path);
  } else if (!S_ISREG(status.st_mode)) {
    outcome = fail(path + " is not a file");
  } else {
    outcome = keep_private(file, path);
  }
  ::close(file);
  return outcome;
}

}  // namespace support
