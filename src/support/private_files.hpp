#pragma once

#include <string>

#include "support/error.hpp"

// Folders and files only their owner may open: website data holds the signed-in session.
namespace support {

// Creates the folder, and any missing parent, with mode 0700; an existing folder loses its
// group and other permissions. Fails when the path is a link or not a folder, or when the
// folder belongs to another account.
Result<void> make_private_folder(const std::string& path);

// Creates an empty file with mode 0600; an existing file keeps its content and loses its group
// and other permissions. Fails when the path is a link or not a file, or when the file belongs to
// another account.
Result<void> make_private_file(const std::string& path);

}  // namespace support
