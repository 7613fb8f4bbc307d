#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/listed_folder.h"

namespace kestrova::platform {

struct FolderListing {
  std::vector<std::string> files;    // entries that are not folders, raw bytes
  std::vector<std::string> folders;  // subfolders, raw bytes
};

struct ListingResult {
  int error = 0;  // errno of the failure, 0 when the folder was read
  FolderListing listing;

  bool ok() const { return error == 0; }
};

// Lists a folder's entries in the order the system gives them. Hidden names
// (beginning with ".") are left out; a symbolic link counts as what it points
// to, and a dangling one as a file.
ListingResult ListFolder(const std::string& folder);
// The same for a folder already open; its error when it could not be opened.
// With room for `expected_files` names made at once: a folder of a million
// names read again would otherwise hold its list twice over while it grows.
ListingResult ListFolder(const ListedFolder& folder, std::size_t expected_files = 0);

// Only the subfolders, as ListFolder gives them: the folder tree reads a
// folder of a million files without holding a name of one.
ListingResult ListSubfolders(const std::string& folder);

// Whether the folder can be entered and listed now.
bool CanEnterFolder(const std::string& folder);

}  // namespace kestrova::platform
